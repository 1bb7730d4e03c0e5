// The orvolt executable: the desktop host around the program's start-up and message loop.
// Usage: orvolt [FILE[.Q91]] [/p|/b]
// A conversion (/p, /b) that fails exits 1 with one line on standard error.
#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/startup.h"
#include "program.h"
#include "qt_host.h"

namespace {

// SIGTERM and SIGINT end the program as Exit does. The handler only writes a byte to a pipe; the
// GUI thread reads it and closes the main window there (settings saved, link stopped, files closed).
int g_signal_pipe[2] = {-1, -1};  // written by the signal handler only, which may touch nothing else

extern "C" void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signal_pipe[1], &byte, 1);
}

bool CatchTerminateSignals() {
  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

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

  std::unique_ptr<QSocketNotifier> terminate_notifier;
  if (CatchTerminateSignals()) {
    terminate_notifier = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(terminate_notifier.get(), &QSocketNotifier::activated, [&host] {
      char bytes[16];
      while (read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {
      }
      host.CancelModals();
      host.PostMessage(Message{MessageType::Close, kMainWindow});
    });
  }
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
