/*
 * Forks and executes a program for a test and tracks it through one pid, which is positive only
 * while a child is still to be reaped. Wait clears the pid once the child is collected, so a
 * second Stop, such as the destructor's, does nothing and no signal goes to a pid the system may
 * have reused. The constructor does not see a failed exec: the child then ends with status 127,
 * which Wait reports.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace orvolt::test {

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                           const ChildOptions& options) {
  // Both arrays are filled before the fork, so the child allocates nothing; a heap lock held by
  // another thread at the fork would never be released there.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (const std::string& e : options.environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The child goes with the test: a test that dies leaves no server behind holding its output.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal misses a parent that died before prctl; a changed parent pid reveals that
    // case.
    if (getppid() != parent) _exit(127);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) _exit(127);
    if (options.file_size_limit > 0) {
      const rlimit limit{rlim_t(options.file_size_limit), rlim_t(options.file_size_limit)};
      // Ignored, the signal of an oversized write leaves the write to fail instead.
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || signal(SIGXFSZ, SIG_IGN) == SIG_ERR) _exit(127);
    }
    execve(path.c_str(), argv.data(), env.data());
    _exit(127);
  }
  if (pid > 0) pid_ = pid;
}

ChildProcess::~ChildProcess() { Stop(); }

void ChildProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

int ChildProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  // Time is counted in sleeps of 10 ms, so 25 gives up at the fourth check, and 0 checks once.
  for (int waited = 0;; waited += 10) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (r < 0 && errno != EINTR) {
      pid_ = -1;
      return -1;
    }
    if (waited >= timeout_ms) return -2;
    usleep(10000);
  }
}

int ChildProcess::Stop() {
  if (pid_ <= 0) return -1;
  constexpr int kEndMs = 10000;
  Signal(SIGTERM);
  const int status = Wait(kEndMs);
  if (status != -2) return status;
  Signal(SIGKILL);
  return Wait(kEndMs);
}

}  // namespace orvolt::test
