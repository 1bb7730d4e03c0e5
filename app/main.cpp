// The orvolt executable: the desktop host around the program's start-up and message loop.
// The command line is checked before the desktop starts, so --help, --version and every refusal
// work without a screen and touch no file.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/startup.h"
#include "datafiles/sonar_file.h"
#include "datafiles/sonar_input.h"
#include "platform/program_options.h"
#include "program.h"
#include "qt_host.h"

namespace {

constexpr const char* kHelp =
    "Usage: orvolt [--video-test-pattern] [FILE[.Q91] [/p|/P|/b|/B]]\n"
    "The operator program of a 16-element multibeam imaging sonar: runs the head live, or plays\n"
    "a .Q91 sonar data file, and converts recordings to profile point and beam output files.\n"
    "\n"
    "Without FILE it starts in the run mode Orvolt.INI stores: Head mode connects to port 4040\n"
    "of IPAddress_Sonar1, File mode asks for a file. With FILE it plays that file once and\n"
    "closes at its end. A file whose name starts with '-' is given as ./-name. Arguments other\n"
    "than the switch are joined by one blank into the name; \".Q91\" is added to a name with no\n"
    "extension.\n"
    "\n"
    "Options:\n"
    "  /p, /P     also write FILE.Q9P, the profile points of every ping\n"
    "  /b, /B     also write FILE.Q9B, the beams of every ping (120 beams over 120 degrees);\n"
    "             one switch at most. A conversion leaves Orvolt.INI as it found it, needs no\n"
    "             screen (it runs offscreen when there is none), and closes without a message\n"
    "             box\n"
    "  --video-test-pattern\n"
    "             the video capture window shows a moving test pattern instead of a camera\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Files:\n"
    "  Orvolt.INI in the current directory holds every setting, read at start and written after\n"
    "  every menu command and at close. Point IPAddress_Sonar1 and IPAddress_Output1 at\n"
    "  loopback addresses on a development machine.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY, WAYLAND_DISPLAY  the desktop to show the windows on\n"
    "  QT_QPA_PLATFORM  the Qt platform; offscreen runs without a screen\n"
    "  ORVOLT_THREADS   signal-chain threads, 1..32 (default: the usable CPUs, at most 4)\n"
    "\n"
    "Exit status:\n"
    "  0 when the program closed normally or a conversion wrote every record; 1 when FILE\n"
    "  cannot be played (missing, unreadable, a directory, not a .Q91 sonar data file, no valid\n"
    "  record), its output file cannot be made or a record could not be written, or there is no\n"
    "  display; each with one line on standard error. 2 for a usage error. Damage after the\n"
    "  valid records of FILE is skipped and named on standard error.\n";

constexpr const char* kName = "orvolt";

bool HasDisplay() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

// The arguments the program takes, checked before the desktop starts: the exit status when the
// command line is refused (one line said why), nullopt when the program is to run.
struct Arguments {
  std::vector<std::string> command_line;
  bool test_pattern = false;
};

std::optional<int> ReadArguments(int argc, char** argv, Arguments& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--video-test-pattern")
      out.test_pattern = true;
    else if (a.size() > 1 && a[0] == '-')
      return orvolt::UsageError(kName, "unknown option " + std::string(a));
    else
      out.command_line.emplace_back(a);
  }
  const auto line = orvolt::ReadCommandLine(out.command_line);
  if (!line) return std::nullopt;
  if (line->switches > 1) return orvolt::UsageError(kName, "one of /p, /P, /b or /B at most");
  const std::string& name = line->file_name;
  if (!orvolt::HasSonarFileExtension(name)) {
    std::fprintf(stderr, "%s: %s: not a .Q91 file name\n", kName, name.c_str());
    return 1;
  }
  const orvolt::SonarInput input = orvolt::CheckSonarInput(name, true);
  const std::string damage = orvolt::SonarInputDamage(input);
  const std::string& line_text = input.problem.empty() ? damage : input.problem;
  if (!line_text.empty()) std::fprintf(stderr, "%s: %s: %s\n", kName, name.c_str(), line_text.c_str());
  if (!input.problem.empty()) return 1;
  // A conversion needs no screen; the desktop program does.
  if (!HasDisplay() && line->conversion != orvolt::ConversionSwitch::None)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return std::nullopt;
}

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
  using namespace orvolt;
  if (const auto answered = AnswerHelpOrVersion(std::span(argv + 1, size_t(argc - 1)), kName, kHelp))
    return *answered;
  Arguments parsed;
  if (const auto refused = ReadArguments(argc, argv, parsed)) return *refused;
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "%s: no display (DISPLAY is not set); QT_QPA_PLATFORM=offscreen runs it without one\n",
                 kName);
    return 1;
  }
  // Qt sees no argument of ours: its own options are not taken (QT_QPA_PLATFORM and the like are).
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  // Qt takes the locale from the environment; numbers are read and written in the C locale.
  std::setlocale(LC_NUMERIC, "C");
  const std::vector<std::string>& arguments = parsed.command_line;
  auto program = MakeProgram();  // before the host, which follows its menu to the end
  program->video.test_pattern = parsed.test_pattern;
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
