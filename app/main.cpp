// The orvolt executable: the desktop host around the program's start-up and message loop.
// Usage: orvolt [FILE[.Q91]] [/p|/b]
// A conversion (/p, /b) that fails exits 1 with one line on standard error.
#include <QtWidgets/QApplication>
#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/startup.h"
#include "program.h"
#include "qt_host.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt takes the locale from the environment; numbers are read and written in the C locale.
  std::setlocale(LC_NUMERIC, "C");
  using namespace orvolt;
  // Qt has taken its own options out of argv; the rest is the program's command line.
  std::vector<std::string> arguments;
  // --video-test-pattern: the capture window shows the built-in test pattern instead of a camera.
  bool test_pattern = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--video-test-pattern")
      test_pattern = true;
    else
      arguments.emplace_back(argv[i]);
  }
  auto program = MakeProgram();  // before the host, which follows its menu to the end
  program->video.test_pattern = test_pattern;
  QtHost host;
  const int code = StartUp(*program, host, arguments);
  // The program closes without a box; a script still learns that a conversion failed.
  if (const auto line = ReadCommandLine(arguments); line && line->conversion != ConversionSwitch::None) {
    if (const auto failure = CommandLineConversionFailure(*program, line->conversion)) {
      std::fprintf(stderr, "orvolt: %s: %s\n", line->file_name.c_str(), failure->c_str());
      return 1;
    }
  }
  return code;
}
