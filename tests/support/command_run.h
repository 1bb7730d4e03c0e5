// Runs a command line in a test's work directory and collects its exit status and output.
#pragma once

#include <string>

#include "support/work_dir.h"

namespace orvolt::test {

struct CommandRun {
  int status = -1;  // the exit code, -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with the argument text (shell words) in the work directory, with the given
// environment assignments ("NAME=value ...") before it.
CommandRun RunCommand(const WorkDir& dir, const std::string& program, const std::string& args,
                      const std::string& environment = "");

}  // namespace orvolt::test
