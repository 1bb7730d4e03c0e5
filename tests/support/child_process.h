// A program started for a test (the head simulator), stopped with SIGTERM and reaped when the
// object goes, so no test leaves a server behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvolt::test {

class ChildProcess {
 public:
  ChildProcess(const std::string& path, const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Sends SIGTERM and waits for the end; the exit status, -1 when it did not exit normally.
  int Stop();

 private:
  pid_t pid_ = -1;
};

}  // namespace orvolt::test
