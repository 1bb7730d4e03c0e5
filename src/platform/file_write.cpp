#include "platform/file_write.h"

#include <unistd.h>

#include <cerrno>

namespace orvolt {

WriteOutcome WriteFully(int fd, std::span<const uint8_t> bytes) {
  WriteOutcome outcome;
  while (outcome.written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + outcome.written, bytes.size() - outcome.written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      outcome.error = errno;
      break;
    }
    if (n == 0) {  // no progress and no error: treat as a full device rather than spin
      outcome.error = ENOSPC;
      break;
    }
    outcome.written += size_t(n);
  }
  return outcome;
}

}  // namespace orvolt
