// The link thread never makes a host call that only the GUI thread may: the cases that rebuild
// the geometry or switch the display mode while the link runs, each against the head simulator.
// LiveProgram fails the test on any such call (HeadlessHost::ForeignCalls).
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "acquisition/head_link.h"
#include "live_program.h"
#include "program.h"
#include "ui/operator_actions.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

using test::kSlowdown;
using test::LiveProgram;

struct ThreadCase {
  const char* name;
  const char* address;
  std::vector<std::string> sim;
  std::string settings;
  // Done as the GUI thread does it, between two pipeline runs; none for a change the head makes.
  std::function<void(Program&, Host&)> act;
  std::function<void(const Program&, HeadlessHost&)> check;
};

class LinkThread : public testing::TestWithParam<ThreadCase> {};

TEST_P(LinkThread, RebuildsWithoutAHostCallOnlyTheGuiThreadMayMake) {
  const ThreadCase& c = GetParam();
  LiveProgram live(c.address, c.sim, c.settings);
  Program& program = live.program();
  ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= 3; }, 20000 * kSlowdown))
      << "pings: " << live.Pings();
  if (c.act) {
    std::lock_guard lock(program.state_mutex);
    c.act(program, live.host());
  }
  const uint64_t after = live.Pings() + 6;
  ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= after; }, 20000 * kSlowdown))
      << "pings: " << live.Pings();
  {
    std::lock_guard lock(program.state_mutex);
    c.check(program, live.host());
  }
  ASSERT_TRUE(live.Close()) << "the program did not end";
}

// Model 6 (code 2): 675 kHz, the sector from the grating limit, so the Sector Size items grey.
void ExpectModel6(const Program& p, HeadlessHost&) {
  EXPECT_EQ(p.head_model.head_model, 6);
  EXPECT_EQ(p.head.frequency_khz, 675);
  EXPECT_TRUE(p.geometry.sector_from_grating);
  EXPECT_EQ(p.geometry.last_frequency_khz, 675);
  for (int i = 0; i < kSectorMenuCount; ++i) EXPECT_TRUE(p.menu.IsGreyed(kSectorMenuFirst + i)) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkThread,
    testing::Values(
        ThreadCase{"ModelCodeAtTheFirstPing", "127.0.3.40", {"--model-code", "2"}, "", nullptr, ExpectModel6},
        ThreadCase{
            "ModelCodeChangesMidRun", "127.0.3.41", {"--model-code-from", "6,2"}, "", nullptr, ExpectModel6},
        ThreadCase{"RangeOffsetChange",
                   "127.0.3.42",
                   {},
                   "",
                   [](Program& p, Host& host) {
                     p.head.range_offset = 2;  // as a played file leaves it for the head backup
                     StepRange(p, host, +1);
                   },
                   [](const Program& p, HeadlessHost&) {
                     EXPECT_EQ(p.geometry.last_range_offset, 2);
                     EXPECT_EQ(p.geometry.range_index, p.head.range_index);
                   }},
        ThreadCase{"DisplayModeChange",
                   "127.0.3.43",
                   {},
                   "DisplayType=0\nAltitudeWindow=1\n",
                   [](Program& p, Host& host) { RequestDisplayMode(p, host, int(DisplayMode::Profile)); },
                   [](const Program& p, HeadlessHost& host) {
                     EXPECT_EQ(p.settings.display_mode, DisplayMode::Profile);
                     EXPECT_TRUE(p.modes.profile);
                     EXPECT_TRUE(host.IsWindowVisible(kAltitudeWindow))
                         << "the GUI thread showed the mode's window";
                   }}),
    [](const testing::TestParamInfo<ThreadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvolt
