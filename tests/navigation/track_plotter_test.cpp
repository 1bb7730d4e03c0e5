/*
 * These tests follow a position from its text form to the plotted track. The first ones check the
 * arithmetic alone: metres from the degree texts, the filter that holds back jumps, and the zoom
 * and grid steps. The window tests then put texts into the fix, add and plot the point, and count
 * coloured pixels on the headless screen. The last test opens and closes the navigation windows
 * through menu commands and checks that visibility, check marks and the setting agree.
 */
#include "navigation/track_plotter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imaging/color_tables.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/work_dir.h"
#include "ui/main_window.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

// Copies exactly kGpsTextLength bytes without looking for a terminator, so the literal must be at
// least that long.
std::array<char, kGpsTextLength> T(const char* text) {
  std::array<char, kGpsTextLength> t{};
  std::memcpy(t.data(), text, kGpsTextLength);
  return t;
}

TEST(TrackPosition, MetresFromTheTexts) {
  // 12 deg 34.5678 min: 12 * 111120 + 34 * 1852 + 56780 * 0.01852 = 1397459.56 -> 1397459.
  const TrackPoint p = LocalPosition(T(" 12.34.56780 N"), T("045.06.70890 W"));
  EXPECT_EQ(p.north, 1397459);
  // A degree is 60 minutes of 1852 m, and the last five digits count 0.01852 m each. The sum,
  // 5012824.88, shrinks by the cosine of the whole degrees of latitude, 12, to about 4903282.
  EXPECT_EQ(p.east, int32_t(std::trunc(std::cos(12 * 0.01745329) * (70890 * 0.01852 + 45 * 111120.0 + 6 * 1852.0))));
  const TrackPoint q = LocalPosition(T(" 12.34.56780 S"), T("045.06.70890 E"));
  // Exact negation holds because the metres are cut towards zero; rounding down would make the two
  // differ by one.
  EXPECT_EQ(q.north, -p.north) << "south is negative";
  EXPECT_EQ(q.east, -p.east) << "east is negative: the value grows towards the west";
}

TEST(TrackStore, JumpsAreHeldBackAndFarJumpsStartAgain) {
  TrackState track;
  const TrackPoint start{1000000, 2000000};
  EXPECT_TRUE(StoreTrackPoint(track, start, false)) << "the first point starts a track";
  const TrackPoint away{1000030, 2000000};  // 30 m north
  // The filter counts repeated jumps: the new place is believed only once enough fixes agree, and
  // until then the last accepted point stays.
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(StoreTrackPoint(track, away, false));
    EXPECT_EQ(track.previous, start) << "held back, fix " << i + 1;
  }
  StoreTrackPoint(track, away, false);
  EXPECT_EQ(track.previous, away) << "the sixth such fix is taken in Head mode";
  // Seven calls so far: the first point, five held back and one taken. The held-back ones count in
  // the write position too.
  EXPECT_EQ(track.write_position, 7);

  // A fresh state, so no held-back count carries over from Head mode.
  TrackState file;
  StoreTrackPoint(file, start, true);
  for (int i = 0; i < 10; ++i) StoreTrackPoint(file, away, true);
  EXPECT_EQ(file.previous, start) << "File mode holds back ten";
  StoreTrackPoint(file, away, true);
  EXPECT_EQ(file.previous, away);

  // 1500 m north of the last accepted point, 1000030. Such a distance is not held back but
  // accepted at once.
  const TrackPoint far{1001530, 2000000};
  EXPECT_TRUE(StoreTrackPoint(track, far, false)) << "1500 m clears the track";
  EXPECT_EQ(track.origin, far) << "and re-centres on the new point";
  int stored = 0;
  // Empty slots equal a default point, so one remaining entry proves that the old track was wiped.
  for (const TrackPoint& p : track.ring) stored += p != TrackPoint{};
  EXPECT_EQ(stored, 1);
}

TEST(TrackScale, ZoomStepsAndGridDivisions) {
  EXPECT_EQ(TrackScale(5), 1.0f);
  // Index 11 is one past the highest that clicks can reach, and still gives 10.
  EXPECT_EQ(TrackScale(11), 10.0f);
  EXPECT_EQ(GridDivision(TrackScale(5)), 50);
  EXPECT_EQ(GridDivision(10.0f), 10);
  EXPECT_EQ(GridDivision(2.0f), 20);
  EXPECT_EQ(GridDivision(0.5f), 100);
  EXPECT_EQ(GridDivision(0.4f), 200);
}

class TrackWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = MakeProgram();
    for (const WindowTableEntry& entry : WindowTable()) host_.CreateWindow(entry.id, entry.definition);
    SelectColorTable(*program_, host_);
    program_->settings.track_plotter_window = true;
  }
  // Feeds a position without port or reader. The texts must be in place before the point is added,
  // and the point added before it is plotted.
  void Fix(const char* lat, const char* lon) {
    program_->gps.latitude = T(lat);
    program_->gps.longitude = T(lon);
    AddTrackPoint(*program_, host_);
    PlotNewestPoint(*program_, host_, true);
  }
  // Pixels of the entry in the window as it shows on the screen.
  int Count(uint8_t index) {
    const Rgb c = program_->display.drawing_palette.colors[index];
    // Reads the screen copy, not the window's surface, so pixels that were drawn but never
    // presented do not count.
    const Surface s = host_.Screen(kTrackPlotterWindow);
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x) n += s.At(x, y) == c;
    return n;
  }
  HeadlessHost host_;
  std::unique_ptr<Program> program_;
};

TEST_F(TrackWindow, ZoomLimitsTheTrackLineAndTheEdgeRecentre) {
  Message click{MessageType::LeftDown, kTrackPlotterWindow};
  for (int i = 0; i < 8; ++i) TrackPlotterWindowProc(*program_, host_, click);
  EXPECT_EQ(program_->track.zoom_index, 10) << "zooming in stops at 10 pixels per metre";
  click.type = MessageType::RightDown;
  // More clicks than the ten steps from 10 down to 0, so the lower limit is tested as well.
  for (int i = 0; i < 14; ++i) TrackPlotterWindowProc(*program_, host_, click);
  EXPECT_EQ(program_->track.zoom_index, 0);
  // Five steps up from 0 reach index 5, 1 pixel per metre, on which the distances below rely.
  for (int i = 0; i < 5; ++i) TrackPlotterWindowProc(*program_, host_, Message{MessageType::LeftDown, kTrackPlotterWindow});
  ASSERT_EQ(program_->track.zoom_index, 5);

  Fix(" 12.34.56780 N", "045.06.70890 W");
  const TrackPoint first = program_->track.origin;
  EXPECT_EQ(Count(0x7B), 49) << "the 7 x 7 marker";
  // 1000 units of 0.01852 m. The step is short enough to be accepted at once, unlike the 30 m jump
  // above.
  Fix(" 12.34.57780 N", "045.06.70890 W");  // 18 m north
  EXPECT_GT(Count(0x77), 0) << "a track line joins the two";
  EXPECT_EQ(Count(0x7B), 49) << "only the newest point carries the marker";
  EXPECT_EQ(program_->track.origin, first);

  // Steps of 18.5 m at 1 pixel per metre: the fifth, 92 m north of the centre of the 200-pixel-high
  // window, lies within 10 pixels of its top edge.
  for (const char* lat : {" 12.34.58780 N", " 12.34.59780 N", " 12.34.60780 N"}) {
    // These points lie about 37, 56 and 74 m from the centre, still clear of the edge zone.
    Fix(lat, "045.06.70890 W");
    EXPECT_EQ(program_->track.origin, first);
  }
  for (const char* lat : {" 12.34.61780 N"})
    Fix(lat, "045.06.70890 W");
  EXPECT_NE(program_->track.origin, first) << "a point near the edge re-centres the plot on it";
  EXPECT_EQ(program_->track.origin, program_->track.previous);
}

TEST_F(TrackWindow, CloseHidesAndSwitchesTheSettingOff) {
  // Windows start hidden, so without this the check for a hidden window would prove nothing.
  host_.ShowWindow(kTrackPlotterWindow);
  TrackPlotterWindowProc(*program_, host_, Message{MessageType::Close, kTrackPlotterWindow});
  EXPECT_FALSE(host_.IsWindowVisible(kTrackPlotterWindow));
  EXPECT_FALSE(program_->settings.track_plotter_window);
}

}  // namespace
}  // namespace orvolt

namespace orvolt {
namespace {

TEST(NavigationWindows, MenuTogglesShowAndCloseThem) {
  test::WorkDir dir;
  auto program = MakeProgram();
  HeadlessHost host;
  for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
  // Places the settings file in the temporary directory, so whatever the toggles save stays inside
  // the test.
  program->settings_file = SettingsFileLocationFor(dir.Path().string());
  LoadDefaults(*program);
  SelectColorTable(*program, host);
  const std::pair<int, WindowId> windows[] = {{620, kTrackPlotterWindow}, {621, kSidescanWindow}, {622, kEchoSounderWindow}};
  for (const auto& [command, window] : windows) {
    // The same command is sent twice per window: the first shows it, the second closes it.
    MainWindowProc(*program, host, Message{MessageType::Command, kMainWindow, command});
    EXPECT_TRUE(host.IsWindowVisible(window)) << command;
    EXPECT_TRUE(program->menu.IsChecked(command)) << command;
    if (window != kTrackPlotterWindow) {
      const Waterfall& w = window == kSidescanWindow ? program->waterfalls.sidescan : program->waterfalls.echo_sounder;
      // The image width is a multiple of 4: a client width of 299 gives 300, while 298 gives 296.
      EXPECT_EQ(w.image.width(), (host.ClientSize(window).width + 1) / 4 * 4) << "the size message made the image";
    }
    MainWindowProc(*program, host, Message{MessageType::Command, kMainWindow, command});
    EXPECT_FALSE(host.IsWindowVisible(window)) << command;
    EXPECT_FALSE(program->menu.IsChecked(command)) << command;
  }
  EXPECT_FALSE(program->settings.track_plotter_window);
}

}  // namespace
}  // namespace orvolt
