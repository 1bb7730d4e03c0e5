/*
 * Builds one shell line, reads standard output through a pipe until it closes, then picks up
 * standard error from a file in the work directory, so the two streams cannot block each other.
 */
#include "support/command_run.h"

#include <sys/wait.h>

#include <cstdio>

#include "support/file_bytes.h"

namespace orvolt::test {

CommandRun RunCommand(const WorkDir& dir, const std::string& program, const std::string& args,
                      const std::string& environment) {
  const std::string err_path = dir.File("stderr.txt").string();
  const std::string command = "cd '" + dir.Path().string() + "' && " + environment + " '" + program + "' " +
                              args + " 2>'" + err_path + "'";
  CommandRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // pclose waits for the shell to end, so stderr.txt is complete when read below.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadBytes(err_path);
  return run;
}

}  // namespace orvolt::test
