// A program started for a test (the head simulator, the desktop program), stopped with SIGTERM
// and reaped when the object goes, so no test leaves a process behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvolt::test {

struct ChildOptions {
  std::string working_directory;         // empty: the test's own
  std::vector<std::string> environment;  // "NAME=value" entries added to the test's environment
  // > 0: no file the child writes grows beyond this many bytes; a write past it fails (EFBIG), as
  // on a full disk.
  long file_size_limit = 0;
};

class ChildProcess {
 public:
  ChildProcess(const std::string& path, const std::vector<std::string>& arguments,
               const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  // Waits at most the time for the end: the exit status, -1 when it did not exit normally,
  // -2 when it is still running.
  int Wait(int timeout_ms);
  // Sends SIGTERM and waits for the end, killing the child when it has not ended within 10 s;
  // the exit status as Wait gives it.
  int Stop();

 private:
  pid_t pid_ = -1;
};

}  // namespace orvolt::test
