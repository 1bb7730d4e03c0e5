// The desktop program in Head mode against the head simulator, offscreen.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "support/child_process.h"
#include "support/work_dir.h"

namespace orvolt {
namespace {

size_t LogLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct SignalCase {
  int signal;
  const char* address;
};

class TerminateSignal : public testing::TestWithParam<SignalCase> {};

// The signal closes the main window as Exit does, within 5 s although the head has stopped
// answering in the middle of a ping.
TEST_P(TerminateSignal, ClosesLikeExitWhileAReceiveIsStalled) {
#if defined(__SANITIZE_THREAD__)
  // The desktop program paints through Qt, whose own threads the sanitizer cannot see into
  // (Debian's Qt is not built with it): it would report Qt's hand-overs, not ours.
  GTEST_SKIP() << "the Qt program under ThreadSanitizer";
#endif
  const SignalCase& c = GetParam();
  test::WorkDir dir({c.address, "127.0.0.3", "RunMode=0\n"});
  const auto log = dir.File("headsim.log");
  test::ChildProcess sim(HEADSIM_PATH, {"--address", c.address, "--log", log.string(), "--stall", "3",
                                        "--stall-ms", "60000"});
  test::ChildProcess program(ORVOLT_PATH, {}, {dir.Path().string(), {"QT_QPA_PLATFORM=offscreen"}});
  ASSERT_TRUE(program.Started());
  // Two pings of 8 requests, then the request for sub-packet 1 of ping 3 stays unanswered.
  const int64_t end = MonotonicMilliseconds() + 20000;
  while (LogLines(log) < 18 && MonotonicMilliseconds() < end) SleepMilliseconds(20);
  ASSERT_GE(LogLines(log), 18u);
  SleepMilliseconds(300);

  const int64_t start = MonotonicMilliseconds();
  program.Signal(c.signal);
  EXPECT_EQ(program.Wait(5000), 0);
  EXPECT_LT(MonotonicMilliseconds() - start, 5000);
  // The settings were saved: the whole file is written, not only the keys the test gave.
  EXPECT_NE(Contents(dir.IniPath()).find("DisplayType="), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminateSignal,
                         testing::Values(SignalCase{SIGTERM, "127.0.4.1"}, SignalCase{SIGINT, "127.0.4.2"}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.signal == SIGTERM ? "Term" : "Int");
                         });

}  // namespace
}  // namespace orvolt
