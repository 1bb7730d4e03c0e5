#include "datafiles/recording.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "datafiles/sonar_file.h"
#include "program.h"

namespace orvolt {

void WriteCopyBytes(Program& program, std::span<const uint8_t> bytes) {
  CopyFile& copy = program.recording.copy;
  if (copy.fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(copy.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  copy.bytes_written += int64_t(done);
}

void ShowCopyingTitle(Program& program, Host& host) {
  CopyFile& copy = program.recording.copy;
  const int64_t k = copy.bytes_written / 1024;
  if (k == copy.kilobytes_shown) return;
  copy.kilobytes_shown = k;
  char kilobytes[32];
  std::snprintf(kilobytes, sizeof kilobytes, "%d kB", int(k));
  copy.title.assign(kProgramTitle).append(" - Copying to ").append(copy.name).append(" - ").append(kilobytes);
  host.SetWindowTitle(kMainWindow, copy.title);
}

}  // namespace orvolt
