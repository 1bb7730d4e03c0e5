// Data From Head / File through the main window procedure: the run-mode update's menus, titles,
// windows and link, and the operator's head settings kept across a played file.
#include "ui/run_mode.h"

#include <gtest/gtest.h>

#include <mutex>

#include "acquisition/ping_pipeline.h"
#include "datafiles/playback_fixture.h"
#include "imaging/range_table.h"
#include "main_window_fixture.h"
#include "model/menu_ids.h"
#include "platform/clock.h"
#include "support/child_process.h"

namespace orvolt {
namespace {

using test::MainWindowFixture;
using test::QuietLoopback;

// Sanitizer builds form a ping many times slower: the waits for pings stretch with them.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 5;
#else
// Multiplies the 20000 ms limit in wait_for_pings, so an ordinary build gives up after 20 s and a
// sanitizer build after 100 s.
constexpr int kSlowdown = 1;
#endif

// Menu ids expected greyed in Head mode and enabled in File mode.
constexpr int kFileOnly[] = {10, 11, 12, 16};
// The reverse set: enabled in Head mode, greyed in File mode. Item 620 is in neither list because
// in Head mode it also depends on GPS input, so the tests check it by itself.
constexpr int kHeadOnly[] = {15, 106, 173, 174, 175, 200, 201, 830};

// GPS input on a device that is not there: the items that need it stay, no port opens.
test::WorkDirOptions WithAbsentGps(std::string extra = "") {
  // The extra lines go after the GPS ones, each as Key=value with its own newline.
  test::WorkDirOptions options = QuietLoopback();
  options.extra_settings = "ComPortGPSEnable=1\nComPortGPSDevice=/nonexistent/gps\n" + extra;
  return options;
}

TEST(RunMode, DataFromSwitchesMenusTitleWindowsAndTheLink) {
  MainWindowFixture f(WithAbsentGps("DiagnosticsWindow=1\n"));
  Program& p = f.program();
  HeadlessHost& host = f.host();
  f.StartRunMode();
  host.ShowWindow(kDiagnosticsWindow);
  // An ASSERT, because the later check that the link has stopped proves nothing unless it ran
  // first.
  ASSERT_TRUE(LinkRunning(p));
  for (int id : kFileOnly) EXPECT_TRUE(p.menu.IsGreyed(id)) << id;

  {
    std::lock_guard lock(p.state_mutex);  // the link thread reads them
    // Each of the three gets a value other than the one expected after the switch (false, 0,
    // false), so the checks below can only pass if the switch resets them.
    p.cursor.measure_mode = true;
    p.timing.transfer.ms = 17;
    p.run.hold = true;
  }
  // No answer was queued for the dialog, unlike in the playback test. The mode still becomes File,
  // with [No File] in the title.
  f.Command(kMenuDataFromFile);  // the file dialog is cancelled
  EXPECT_EQ(p.settings.run_mode, RunMode::File);
  EXPECT_TRUE(p.menu.IsChecked(2));
  EXPECT_FALSE(p.menu.IsChecked(1));
  for (int id : kFileOnly) EXPECT_FALSE(p.menu.IsGreyed(id)) << id;
  for (int id : kHeadOnly) EXPECT_TRUE(p.menu.IsGreyed(id)) << id;
  EXPECT_FALSE(p.menu.IsGreyed(620));
  EXPECT_EQ(host.WindowTitle(kMainWindow), "Orvolt Multibeam Sonar - [No File]");
  EXPECT_TRUE(host.IsWindowVisible(kPlaybackWindow));
  EXPECT_TRUE(host.IsWindowVisible(kDiagnosticsWindow)) << "shown again after the file dialog";
  // Also the baseline for the repeated command below, which must leave the count at 1.
  EXPECT_EQ(host.file_requests.size(), 1u);
  EXPECT_FALSE(LinkRunning(p));
  EXPECT_FALSE(p.cursor.measure_mode);
  EXPECT_EQ(p.timing.transfer.ms, 0);
  EXPECT_FALSE(p.run.hold);
  EXPECT_EQ(f.IniValue("RunMode"), "1");

  f.Command(kMenuDataFromFile);  // already File: nothing runs again
  EXPECT_EQ(host.file_requests.size(), 1u);

  f.Command(kMenuDataFromHead);
  EXPECT_EQ(p.settings.run_mode, RunMode::Head);
  EXPECT_TRUE(p.menu.IsChecked(1));
  EXPECT_FALSE(p.menu.IsChecked(2));
  for (int id : kFileOnly) EXPECT_TRUE(p.menu.IsGreyed(id)) << id;
  for (int id : kHeadOnly) EXPECT_FALSE(p.menu.IsGreyed(id)) << id;
  EXPECT_EQ(host.WindowTitle(kMainWindow), "Orvolt Multibeam Sonar");
  EXPECT_FALSE(host.IsWindowVisible(kPlaybackWindow));
  EXPECT_TRUE(LinkRunning(p));
  EXPECT_EQ(f.IniValue("RunMode"), "0");
}

TEST(RunMode, WithoutGpsHeadModeGreysAndClosesTheTrackPlotter) {
  // RunMode=1 starts the program in File mode, where 620 is enabled even with no GPS configured.
  MainWindowFixture f(QuietLoopback("RunMode=1\n"));
  Program& p = f.program();
  f.StartRunMode();
  EXPECT_FALSE(p.menu.IsGreyed(620));
  f.Command(620);
  // The window must really be open here, or the check that Head mode closes it would pass by
  // default.
  ASSERT_TRUE(f.host().IsWindowVisible(kTrackPlotterWindow));
  f.Command(kMenuDataFromHead);
  EXPECT_TRUE(p.menu.IsGreyed(620));
  EXPECT_FALSE(f.host().IsWindowVisible(kTrackPlotterWindow));
  EXPECT_FALSE(p.settings.track_plotter_window);
}

TEST(RunMode, PlayingAFileNeverLosesTheOperatorsHeadSettings) {
  // The pulse length follows the range in Head mode: 300 us is the one of range 7.
  MainWindowFixture f(
      QuietLoopback("Range=7\nGain=12\nPulseLength=300\nProfileTiltAngle=10\n"
                    "SoundVelocityMeters=1450.0\nSonarDepthMeters=3.50\nXdcr=1\n"));
  Program& p = f.program();
  f.StartRunMode();
  // A copy, not a reference: playback overwrites p.head, and the checks after it need the
  // operator's values.
  const SwitchSettings head = p.head;
  ASSERT_EQ(head.range_index, 7);
  ASSERT_EQ(head.start_gain, 12);
  ASSERT_EQ(head.xdcr, 1);
  ASSERT_EQ(head.pulse_length_us, AutoPulseLength(RangeEntryOf(7).range_m));
  // The names cross over: range_m in p.range is compared with metres of the table entry, while the
  // entry's range_m matches p.range.range, as checked at the end of this test.
  EXPECT_EQ(p.range.range_m, RangeEntryOf(7).metres) << "start-up applies the loaded range";

  const std::string path = f.dir().File("foreign.Q91").string();
  test::WriteFile(
      path, test::Join({test::ForeignHeadRecord(0), test::ForeignHeadRecord(1), test::ForeignHeadRecord(2)}));
  // The answer has to be queued before the command, since the dialog is asked for while the
  // command runs.
  f.host().QueueFileAnswer({path});
  f.Command(kMenuDataFromFile);
  ASSERT_TRUE(p.playback.open);
  {
    // The test steps playback itself, once for each of the three records written above, holding
    // the state mutex around the steps.
    std::lock_guard lock(p.state_mutex);
    for (int i = 0; i < 3; ++i) PlaybackStep(p, f.host());
  }
  // The file's values are in force while it plays...
  EXPECT_EQ(p.head.range_index, 3);
  EXPECT_EQ(p.head.start_gain, 15);
  EXPECT_EQ(p.head.pulse_length_us, 400);
  EXPECT_EQ(p.head.xdcr, 0);
  EXPECT_EQ(p.settings.profile_tilt_angle, -20);
  EXPECT_EQ(p.settings.sound_velocity, 1555.0f);
  // ...while the settings file keeps the operator's.
  f.Command(9999);
  // The values are compared as text, so the decimals count: 1450.0 and 3.50 must come back in just
  // that form.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"Range", "7"},
      {"Gain", "12"},
      {"ProfileTiltAngle", "10"},
      {"SoundVelocityMeters", "1450.0"},
      {"SonarDepthMeters", "3.50"},
      {"Xdcr", "1"},
      {"PulseLength", std::to_string(head.pulse_length_us)},
  };
  // Read while the file's values are still in force: p.head.range_index is 3 here, yet Range must
  // read 7.
  for (const auto& [key, value] : keys) {
    EXPECT_EQ(f.IniValue(key), value) << key;
  }

  f.Command(kMenuDataFromHead);
  EXPECT_FALSE(p.playback.open);
  EXPECT_EQ(p.head.range_index, 7);
  EXPECT_EQ(p.head.start_gain, 12);
  EXPECT_EQ(p.head.pulse_length_us, head.pulse_length_us);
  EXPECT_EQ(p.head.xdcr, 1);
  // Item 200 carries the check mark again once xdcr is back at 1.
  EXPECT_TRUE(p.menu.IsChecked(200));
  EXPECT_EQ(p.settings.profile_tilt_angle, 10);
  EXPECT_EQ(p.settings.sound_velocity, 1450.0f);
  EXPECT_EQ(p.settings.sonar_depth, 3.5f);
  EXPECT_EQ(p.range.range_m, RangeEntryOf(7).metres);
  EXPECT_EQ(p.range.range, RangeEntryOf(7).range_m);
  EXPECT_EQ(p.geometry.range_index, 7) << "the geometry follows the restored range";
  // Checked a second time because the return to Head must not leave any of the file's values in
  // the settings either.
  for (const auto& [key, value] : keys) {
    EXPECT_EQ(f.IniValue(key), value) << key;
  }
}

// The same while the link runs against a simulated head: the switches leave the operator's
// values in force and the pings flow again after each return to Head.
TEST(RunMode, SwitchingWhileTheLinkRunsKeepsTheHeadSettings) {
  test::WorkDirOptions options = QuietLoopback(
      "Range=6\nGain=9\nPulseLength=240\nProfileTiltAngle=-5\nSoundVelocityMeters=1480.0\n"
      "SonarDepthMeters=2.00\nXdcr=1\n");
  options.sonar_address = "127.0.6.1";
  // Declared before the fixture, so it is destroyed after it and the simulated head outlives the
  // program that talks to it.
  test::ChildProcess sim(HEADSIM_PATH, {"--address", options.sonar_address, "--rate", "0"});
  ASSERT_TRUE(sim.Started());
  MainWindowFixture f(options);
  Program& p = f.program();
  f.StartRunMode();
  // Takes an absolute count, not a number of further pings. The final load decides the result, so
  // a ping that arrives right at the deadline still counts.
  auto wait_for_pings = [&](uint64_t n) {
    const int64_t end = MonotonicMilliseconds() + 20000 * kSlowdown;
    while (p.link.pings_processed.load() < n && MonotonicMilliseconds() < end) SleepMilliseconds(10);
    return p.link.pings_processed.load() >= n;
  };
  ASSERT_TRUE(wait_for_pings(2));
  // Takes the mutex itself because the link thread is running, so call it without holding the
  // lock. Everything becomes double so that one vector comparison covers all seven values.
  auto values = [&] {
    std::lock_guard lock(p.state_mutex);
    const SwitchSettings& h = p.head;
    return std::vector<double>{double(h.range_index),
                               double(h.start_gain),
                               double(h.pulse_length_us),
                               double(h.xdcr),
                               double(p.settings.sound_velocity),
                               double(p.settings.profile_tilt_angle),
                               double(p.settings.sonar_depth)};
  };
  const std::vector<double> operators = values();
  // Ties the baseline to the settings text above after pings have been processed, so the rounds
  // below do not compare against values that had already drifted.
  EXPECT_EQ(operators, (std::vector<double>{6, 9, 240, 1, 1480, -5, 2}));
  // The second round starts from a link that was itself restarted by a switch, not by start-up.
  for (int round = 0; round < 2; ++round) {
    f.Command(kMenuDataFromFile);  // the file dialog is cancelled
    EXPECT_FALSE(LinkRunning(p));
    f.Command(kMenuDataFromHead);
    EXPECT_EQ(values(), operators) << round;
    // Read after the switch back, so the wait needs new pings: with 5 seen it waits for 7.
    const uint64_t seen = p.link.pings_processed.load();
    ASSERT_TRUE(wait_for_pings(seen + 2)) << round;
    // Compared again because the first check may run before any ping of the restarted link has
    // been processed.
    EXPECT_EQ(values(), operators) << round;
  }
}

}  // namespace
}  // namespace orvolt
