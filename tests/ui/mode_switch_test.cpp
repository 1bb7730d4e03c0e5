/*
 * Builds a bare program in a chosen display mode and checks what a mode change leaves behind: the
 * row spans, the grid style, the profile flag and the persistence settings. Two tests call
 * RebuildModeTables with no host, so nothing is drawn. The last goes through SwitchDisplayMode on
 * a recording host, where the progress drawing and the queued paint can be seen.
 */
#include "ui/mode_switch.h"

#include <gtest/gtest.h>

#include "imaging/perspective_mode.h"
#include "program.h"
#include "support/recording_host.h"

namespace orvolt {
namespace {

// The sector and beam count are fixed here so that the expected results do not hang on the
// program's defaults.
std::unique_ptr<Program> ModeProgram(DisplayMode mode) {
  auto program = MakeProgram();
  PrecomputeViewAngles(program->modes.view);
  FillInterpolationWeights(program->display);
  program->settings.display_mode = mode;
  program->geometry.sector_angle_deg = 120.0f;
  program->geometry.beam_count = 480;
  return program;
}

TEST(SwitchDisplayMode, BuildsEachModesTablesAndSetsItsGridStyle) {
  struct Case {
    DisplayMode mode;
    GridStyle style;
    int span_start_300, span_end_300;  // row 300's span after the build
  };
  const Case cases[] = {
      {DisplayMode::BeamTest, GridStyle::Circular, 433, 577},
      {DisplayMode::Perspective, GridStyle::Rectangular, 0, 1011},
      {DisplayMode::Linear, GridStyle::Circular, 7, 9},  // no table: the previous spans stay
  };
  for (const Case& c : cases) {
    auto program = ModeProgram(c.mode);
    // 7 and 9 are marks: a table build overwrites them, while Linear must still show them
    // afterwards.
    program->display.row_spans.start[300] = 7;
    program->display.row_spans.end[300] = 9;
    // The flag and the grid style start at the opposite of what is expected, so a rebuild that
    // leaves either untouched fails.
    program->modes.profile = true;
    program->modes.grid_style = c.style == GridStyle::Circular ? GridStyle::Rectangular : GridStyle::Circular;
    RebuildModeTables(*program);  // no desktop: built without progress
    EXPECT_EQ(program->modes.grid_style, c.style) << int(c.mode);
    EXPECT_FALSE(program->modes.profile) << int(c.mode);
    EXPECT_FALSE(program->display.display_busy.load());
    EXPECT_EQ(program->display.row_spans.start[300], c.span_start_300) << int(c.mode);
    EXPECT_EQ(program->display.row_spans.end[300], c.span_end_300) << int(c.mode);
  }
}

TEST(SwitchDisplayMode, ProfileSetsTheFlagGridFromSettingAndStopsPersistence) {
  for (int profile_grid : {0, 1}) {
    auto program = ModeProgram(DisplayMode::Profile);
    program->settings.profile_grid = profile_grid;
    // Persistence starts on and non-zero, so the zero below can come from the rebuild alone.
    program->settings.persistence = 12;
    program->settings.persistence_on = true;
    RebuildModeTables(*program);
    EXPECT_TRUE(program->modes.profile);
    EXPECT_EQ(program->modes.grid_style, profile_grid == 0 ? GridStyle::Circular : GridStyle::Rectangular);
    EXPECT_EQ(program->settings.persistence, 0);
    EXPECT_FALSE(program->settings.persistence_on);
  }
}

TEST(SwitchDisplayMode, WithADesktopShowsProgressAndRepaintsTheMainWindow) {
  test::RecordingHost host;
  WindowDefinition main;
  main.frame = Rect{0, 0, 1032, 700};
  host.CreateWindow(kMainWindow, main);
  auto program = ModeProgram(DisplayMode::BeamTest);
  program->settings.altitude_window = false;  // this desktop has no Altitude window to close
  const Surface before = host.WindowSurface(kMainWindow);
  SwitchDisplayMode(*program, host);
  EXPECT_FALSE(host.WindowSurface(kMainWindow).pixels() == before.pixels()) << "the progress box was drawn";
  // The paint must be the first message in the queue.
  const std::optional<Message> paint = host.TakeMessage();
  ASSERT_TRUE(paint.has_value());
  EXPECT_EQ(paint->type, MessageType::Paint);
  EXPECT_EQ(paint->window, kMainWindow);
}

}  // namespace
}  // namespace orvolt
