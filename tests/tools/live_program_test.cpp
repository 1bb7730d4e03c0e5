// The desktop program against the head simulator, offscreen: a terminate signal closes it as Exit
// does whatever waits, and a message box leaves the live pings going.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "support/child_process.h"
#include "support/loopback_receiver.h"
#include "support/work_dir.h"
#include "ui/external_control.h"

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

bool SettingsSaved(const test::WorkDir& dir) {
  // The whole file is written, not only the keys the test gave.
  return Contents(dir.IniPath()).find("DisplayType=") != std::string::npos;
}

// Waits at most the time for the condition.
bool Eventually(const std::function<bool()>& condition, int timeout_ms) {
  const int64_t end = MonotonicMilliseconds() + timeout_ms;
  while (!condition() && MonotonicMilliseconds() < end) SleepMilliseconds(20);
  return condition();
}

uintmax_t RecordedBytes(const test::WorkDir& dir) {
  uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    if (entry.path().extension() == ".q91") bytes += entry.file_size();
  return bytes;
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
  EXPECT_TRUE(SettingsSaved(dir));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminateSignal,
                         testing::Values(SignalCase{SIGTERM, "127.0.4.1"}, SignalCase{SIGINT, "127.0.4.2"}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.signal == SIGTERM ? "Term" : "Int");
                         });

class StartUpFileDialog : public testing::TestWithParam<int> {};

// File mode with no file named asks for one at start-up; the signal ends that dialog too.
TEST_P(StartUpFileDialog, SignalClosesLikeExit) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the Qt program under ThreadSanitizer";
#endif
  test::WorkDir dir({"127.0.1.31", "127.0.1.32", "RunMode=1\n"});
  test::ChildProcess program(ORVOLT_PATH, {}, {dir.Path().string(), {"QT_QPA_PLATFORM=offscreen"}});
  ASSERT_TRUE(program.Started());
  SleepMilliseconds(1500);
  const int64_t start = MonotonicMilliseconds();
  program.Signal(GetParam());
  EXPECT_EQ(program.Wait(5000), 0);
  EXPECT_LT(MonotonicMilliseconds() - start, 5000);
  EXPECT_TRUE(SettingsSaved(dir));
}

INSTANTIATE_TEST_SUITE_P(Signals, StartUpFileDialog, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

// A full disk stops the recording with a message box. Behind the box the pings go on being
// received and sent at the rate they had, and SIGTERM closes the program as Exit does.
TEST(RecordingStoppedBox, LivePingsGoOnBehindItAndTheSignalClosesLikeExit) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the Qt program under ThreadSanitizer";
#endif
  test::LoopbackReceiver output("127.0.1.34");
  const std::string settings = "RunMode=0\nRemotePort_Output1=" + std::to_string(output.Port()) + "\n";
  test::WorkDir dir({"127.0.1.33", "127.0.1.34", settings});
  test::ChildProcess sim(HEADSIM_PATH, {"--address", "127.0.1.33", "--rate", "20"});
  // About fifty records fit before a write fails.
  constexpr long kDiskBytes = 400 * 1024;
  test::ChildOptions options{dir.Path().string(), {"QT_QPA_PLATFORM=offscreen"}, kDiskBytes};
  test::ChildProcess program(ORVOLT_PATH, {}, options);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(Eventually([&] { return output.Count() >= 20; }, 30000));

  // A window of pings in which every line of a live run moves on.
  auto rate = [&](int window_ms) {
    const uint64_t first = output.Count();
    const int64_t start = MonotonicMilliseconds();
    SleepMilliseconds(window_ms);
    return double(output.Count() - first) * 1000.0 / double(MonotonicMilliseconds() - start);
  };
  constexpr int kWindowMs = 3000;
  const double before = rate(kWindowMs);

  // An external controller starts the recording.
  std::array<uint8_t, control::kUsedSize> start_recording;
  start_recording.fill(control::kLeaveAlone);
  start_recording[0] = start_recording[1] = start_recording[2] = 0;
  start_recording[control::kControl] = 1;
  start_recording[control::kRecord] = 1;
  ASSERT_TRUE(output.Answer(start_recording));
  ASSERT_TRUE(Eventually([&] { return RecordedBytes(dir) > 0; }, 10000));
  // The disk is full once the file stops growing short of the limit; the box is up then.
  uintmax_t last = 0;
  ASSERT_TRUE(Eventually(
      [&] {
        const uintmax_t now = RecordedBytes(dir);
        const bool stopped = now == last;
        last = now;
        SleepMilliseconds(500);
        return stopped;
      },
      30000));
  const double behind_box = rate(kWindowMs);
  EXPECT_GE(behind_box, 0.9 * before) << "datagrams/s before " << before;
  EXPECT_EQ(RecordedBytes(dir), last);

  const int64_t start = MonotonicMilliseconds();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(5000), 0);
  EXPECT_LT(MonotonicMilliseconds() - start, 5000);
  EXPECT_TRUE(SettingsSaved(dir));
}

}  // namespace
}  // namespace orvolt
