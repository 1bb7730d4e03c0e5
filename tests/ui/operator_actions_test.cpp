// The operations the menus, keys, dials and external control share: each takes a valid value with
// its check marks and geometry, and refuses one outside its range without changing anything.
#include "ui/operator_actions.h"

#include <gtest/gtest.h>

#include <functional>

#include "main_window_fixture.h"
#include "model/menu_ids.h"

namespace orvolt {
namespace {

using test::MainWindowFixture;

TEST(OperatorActions, ValidValuesMoveTheirCheckMarksAndOthersAreRefused) {
  struct Case {
    const char* name;
    // Setters differ in whether they take the host; the lambdas bring them to one signature and
    // convert the int where a setter wants another type.
    std::function<bool(Program&, Host&, int)> apply;
    int valid, invalid;
    std::function<int(const Program&)> value;
    int checked, unchecked;  // items after the valid value (0: none)
    bool rebuilds;           // the valid value forces a geometry rebuild
  };
  const Case cases[] = {
      {"sector size", [](Program& p, Host& h, int v) { return SetSectorSize(p, h, v); }, 1, 4,
       [](const Program& p) { return p.settings.sector_size; }, 771, 773, true},
      {"beamwidth", [](Program& p, Host&, int v) { return SetProcessingMode(p, v); }, 0, -1,
       [](const Program& p) { return p.settings.processing_mode; }, 750, 753, false},
      {"beams", [](Program& p, Host& h, int v) { return SetStepSize(p, h, v); }, 1, 3,
       [](const Program& p) { return p.settings.step_size; }, 761, 760, true},
      {"xdcr", [](Program& p, Host&, int v) { return SetXdcr(p, v); }, 1, 2,
       [](const Program& p) { return p.head.xdcr; }, 200, 201, false},
      {"units", [](Program& p, Host& h, int v) { return SetUnits(p, h, v); }, 2, 3,
       [](const Program& p) { return int(p.settings.units); }, 212, 210, false},
      {"tilt", [](Program& p, Host& h, int v) { return SetProfileTiltAngle(p, h, v); }, -30, 31,
       [](const Program& p) { return p.settings.profile_tilt_angle; }, 0, 0, true},
      {"sound velocity", [](Program& p, Host& h, int v) { return SetSoundVelocity(p, h, float(v)); }, 1400,
       1601, [](const Program& p) { return int(p.settings.sound_velocity); }, 0, 0, true},
      {"mode", [](Program& p, Host& h, int v) { return RequestDisplayMode(p, h, v); }, 1, 5,
       [](const Program& p) { return int(p.settings.requested_display_mode); }, 401, 403, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new program for each case, so that no check mark or geometry carries over from the setter
    // before.
    MainWindowFixture f;
    Program& p = f.program();
    const int before = c.value(p);
    // The refused value goes first, while the setting still has its start-up value to compare
    // with.
    EXPECT_FALSE(c.apply(p, f.host(), c.invalid));
    EXPECT_EQ(c.value(p), before);
    // Set after the refused call, so that what is seen below belongs to the valid one. A rebuild
    // replaces the 1; without a rebuild it must still be there, which the equality with c.rebuilds
    // checks both ways.
    p.geometry.last_frequency_khz = 1;  // a value no update leaves behind
    EXPECT_TRUE(c.apply(p, f.host(), c.valid));
    EXPECT_EQ(c.value(p), c.valid);
    if (c.checked != 0) {
      EXPECT_TRUE(p.menu.IsChecked(c.checked));
      EXPECT_FALSE(p.menu.IsChecked(c.unchecked));
    }
    EXPECT_EQ(p.geometry.last_frequency_khz != 1, c.rebuilds);
  }
}

TEST(OperatorActions, RequestedModeSwitchesAtOnceOnlyInFileMode) {
  for (RunMode run : {RunMode::Head, RunMode::File}) {
    MainWindowFixture f;
    Program& p = f.program();
    p.settings.run_mode = run;
    // The expectations rest on this start: in Head mode the request is accepted, yet the display
    // stays in Profile with its flag set.
    ASSERT_EQ(p.settings.display_mode, DisplayMode::Profile);
    ASSERT_TRUE(RequestDisplayMode(p, f.host(), int(DisplayMode::Sector)));
    EXPECT_EQ(p.settings.display_mode, run == RunMode::File ? DisplayMode::Sector : DisplayMode::Profile);
    EXPECT_EQ(p.modes.profile, run == RunMode::Head);
  }
}

TEST(OperatorActions, AveragingTakesTheMenuCountsAndSwitchesOffBelowTwo) {
  MainWindowFixture f;
  Program& p = f.program();
  struct Case {
    int shots;
    bool accepted, on;
    int filter_index;  // AvgFilterIndex afterwards
    int checked;       // the one Averaging item checked, 0 none
  };
  // The rows run in order on one program, so each starts from what the last one left. 4 is
  // accepted but has no menu item, so nothing is checked; 11 is refused and 4 stays; 1 and 0
  // switch averaging off and keep the index, 4 and then 15.
  const Case cases[] = {
      {7, true, true, 7, 516}, {25, true, true, 25, 534}, {4, true, true, 4, 0},   {11, false, true, 4, 0},
      {1, true, false, 4, 0},  {15, true, true, 15, 524}, {0, true, false, 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shots);
    EXPECT_EQ(SetAveraging(p, c.shots, false), c.accepted);
    EXPECT_EQ(p.settings.averaging_on, c.on);
    EXPECT_EQ(p.settings.avg_filter_index, c.filter_index);
    // An item's id is 509 plus its shot count: 7 shots is 516 and 25 shots is 534. Going through
    // all of them also proves that the previous mark was removed.
    for (int n : kAveragingMenuShots) EXPECT_EQ(p.menu.IsChecked(509 + n), 509 + n == c.checked) << n;
  }
}

TEST(OperatorActions, BeamOutputForcesBeamsAndSectorAndGreysThem) {
  MainWindowFixture f;
  Program& p = f.program();
  // Both settings start away from the values that beam output forces, 2 and 3, so the change can
  // be seen.
  ASSERT_TRUE(SetStepSize(p, f.host(), 0));
  ASSERT_TRUE(SetSectorSize(p, f.host(), 1));
  EXPECT_FALSE(SetOutputType(p, f.host(), 2));
  ASSERT_TRUE(SetOutputType(p, f.host(), 1));
  // The stored type is one more than the argument: 1 is kept as 2, and 0 further down as 1.
  EXPECT_EQ(p.settings.data_output_type, 2);
  EXPECT_TRUE(p.settings.beam_output_mode);
  EXPECT_EQ(p.settings.step_size, 2);
  EXPECT_EQ(p.settings.sector_size, 3);
  EXPECT_EQ(p.geometry.beam_count, 120);
  for (int id : {760, 761, 762, 770, 771, 772, 773}) EXPECT_TRUE(p.menu.IsGreyed(id)) << id;
  EXPECT_TRUE(p.menu.IsChecked(762));
  EXPECT_TRUE(p.menu.IsChecked(773));
  // The call still reports success although the step size stays at 2, so its result does not tell
  // whether the value was taken.
  ASSERT_TRUE(SetStepSize(p, f.host(), 0));  // beam output keeps 120 beams
  EXPECT_EQ(p.settings.step_size, 2);

  ASSERT_TRUE(SetOutputType(p, f.host(), 0));
  EXPECT_EQ(p.settings.data_output_type, 1);
  EXPECT_FALSE(p.settings.beam_output_mode);
  for (int id : {760, 761, 762, 770, 771, 772, 773}) EXPECT_FALSE(p.menu.IsGreyed(id)) << id;
  // The same call as under beam output now takes effect, and the beam count rises above the forced
  // 120.
  ASSERT_TRUE(SetStepSize(p, f.host(), 0));
  EXPECT_EQ(p.settings.step_size, 0);
  EXPECT_GT(p.geometry.beam_count, 120);
}

}  // namespace
}  // namespace orvolt
