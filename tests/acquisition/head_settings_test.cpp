// The operator's head settings from Orvolt.INI as the head receives them (the simulator's log of
// every command) and as the program holds them: from the start, after each return from File mode
// with a file whose values all differ, and after the program starts again on the file it wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "datafiles/playback_fixture.h"
#include "imaging/range_table.h"
#include "live_program.h"
#include "model/menu_ids.h"
#include "program.h"

namespace orvolt {
namespace {

using test::kSlowdown;
using test::LiveProgram;
using test::LoggedCommand;

// One head value: the key that sets it (none for the two values the backup holds without a key),
// and where it shows: a byte of every command, or the program's state.
struct HeadValue {
  const char* key;
  const char* text;
  int command_byte;  // -1: state
  std::function<double(const Program&)> state;
  double expected;
};

TEST(HeadSettings, ReachTheHeadFromTheFirstCommandThroughRoundTripsAndARestart) {
  const int range_m = RangeEntryOf(7).metres;
  const std::vector<HeadValue> values = {
      {"Range", "7", 3, nullptr, double(range_m)},
      {"Gain", "12", 8, nullptr, 12},
      // In Head mode the pulse length follows the range.
      {"PulseLength", "400", 14, nullptr, double(AutoPulseLength(RangeEntryOf(7).range_m) / 10)},
      {"SwitchDelay", "7", 24, nullptr, 3},
      {nullptr, "range offset", 4, nullptr, 0},
      {nullptr, "model coefficient", 10, nullptr, 10},
      {"Xdcr", "1", -1, [](const Program& p) { return double(p.head.xdcr); }, 1},
      {"ProfileTiltAngle", "10", -1, [](const Program& p) { return double(p.settings.profile_tilt_angle); },
       10},
      {"SoundVelocityMeters", "1450.0", -1,
       [](const Program& p) { return double(p.settings.sound_velocity); }, 1450},
      {"SonarDepthMeters", "3.50", -1, [](const Program& p) { return double(p.settings.sonar_depth); }, 3.5},
  };
  std::string settings;
  for (const HeadValue& v : values)
    if (v.key != nullptr) settings += std::string(v.key) + "=" + v.text + "\n";
  LiveProgram live("127.0.2.13", {}, settings);
  const std::string file = live.File("foreign.Q91").string();
  test::WriteFile(
      file, test::Join({test::ForeignHeadRecord(0), test::ForeignHeadRecord(1), test::ForeignHeadRecord(2)}));

  struct Phase {
    std::string name;
    int first_connection;  // the phase's commands are those of this connection and later ones
    std::vector<double> state;
  };
  std::vector<Phase> phases;
  auto last_connection = [&] {
    const std::vector<LoggedCommand> log = test::ReadLog(live.Log());
    return log.empty() ? 0 : log.back().connection;
  };
  auto run_phase = [&](const std::string& name, int first_connection) {
    SCOPED_TRACE(name);
    const uint64_t seen = live.Pings();
    ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= seen + 2; }, 20000 * kSlowdown));
    Phase phase{name, first_connection, {}};
    std::lock_guard lock(live.program().state_mutex);
    for (const HeadValue& v : values) phase.state.push_back(v.state ? v.state(live.program()) : 0.0);
    phases.push_back(phase);
  };
  auto command = [&](int id) { live.host().PostMessage(Message{MessageType::Command, kMainWindow, id}); };

  run_phase("start", 1);
  for (int round = 1; round <= 2; ++round) {
    live.host().QueueFileAnswer({file});
    command(kMenuDataFromFile);
    ASSERT_TRUE(live.WaitFor(
        [&] {
          std::lock_guard lock(live.program().state_mutex);
          const Program& p = live.program();
          return p.settings.run_mode == RunMode::File && p.head.start_gain == 15 &&
                 p.head.model_coefficient == 3;
        },
        20000 * kSlowdown))
        << "the played file's values are in force";
    const int after = last_connection() + 1;  // the link has ended with its connection
    command(kMenuDataFromHead);
    run_phase("after round trip " + std::to_string(round), after);
  }
  const int after_restart = last_connection() + 1;
  ASSERT_TRUE(live.Restart());
  run_phase("after a restart", after_restart);
  ASSERT_TRUE(live.Close());

  const std::vector<LoggedCommand> log = test::ReadLog(live.Log());
  ASSERT_FALSE(log.empty());
  for (size_t i = 0; i < values.size(); ++i) {
    const HeadValue& v = values[i];
    const std::string what = v.key != nullptr ? std::string(v.key) + "=" + v.text : std::string(v.text);
    std::string figure = "[ figure ] " + what + " ->";
    for (size_t n = 0; n < phases.size(); ++n) {
      const Phase& phase = phases[n];
      SCOPED_TRACE(what + ", " + phase.name);
      if (v.command_byte < 0) {
        EXPECT_EQ(phase.state[i], v.expected);
        figure += " " + std::to_string(phase.state[i]).substr(0, 6);
        continue;
      }
      const int last = n + 1 < phases.size() ? phases[n + 1].first_connection : 1 << 30;
      std::set<int> seen;
      size_t commands = 0;
      for (const LoggedCommand& c : log) {
        if (c.connection < phase.first_connection || c.connection >= last) continue;
        ++commands;
        seen.insert(c.bytes[size_t(v.command_byte)]);
      }
      EXPECT_GE(commands, 16u);
      EXPECT_EQ(seen, std::set<int>{int(v.expected)}) << "byte " << v.command_byte;
      figure += " byte " + std::to_string(v.command_byte) + " =";
      for (const int b : seen) figure += " " + std::to_string(b);
    }
    std::printf("%s  (start, round trip 1, round trip 2, restart)\n", figure.c_str());
  }
  // From the very first command.
  EXPECT_EQ(log.front().bytes[24], 3);
}

}  // namespace
}  // namespace orvolt
