#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvolt {

void LowerCurrentThreadPriority() {
  // On Linux a thread id names just that thread here, not the whole process.
  ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 19);
}

}  // namespace orvolt
