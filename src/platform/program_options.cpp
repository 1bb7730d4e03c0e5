#include "platform/program_options.h"

#include <cstdio>
#include <cstring>

#include "orvolt_version.h"

namespace orvolt {

std::optional<int> AnswerHelpOrVersion(std::span<char* const> arguments, std::string_view name,
                                       std::string_view help) {
  for (const char* argument : arguments) {
    const std::string_view a = argument;
    if (a == "--") break;
    if (a == "--help") {
      std::fwrite(help.data(), 1, help.size(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (a == "--version") {
      std::printf("%.*s %s\n", int(name.size()), name.data(), kOrvoltVersion);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  return std::nullopt;
}

int UsageError(std::string_view name, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s (see %.*s --help)\n", int(name.size()), name.data(), int(message.size()),
               message.data(), int(name.size()), name.data());
  return 2;
}

std::string SystemReason(int code) {
  return std::strerror(code);
}

}  // namespace orvolt
