#include "imaging/profile_display.h"

#include <gtest/gtest.h>

#include <memory>

#include "imaging/paint_ping.h"
#include "imaging/sector_map.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

TEST(ProfileApexShift, CentresTheFanEdgesOnColumn505) {
  struct Case {
    float sector;
    int tilt;
    int shift;
  };
  const Case cases[] = {
      {120, 0, 0},      // e 938, d 72
      {120, 30, -125},  // e 1005, d 255
      {120, -30, 125},  // e 755, d 5
      {60, 45, -241},   // both right of 505: e 988
      {60, -45, 242},   // both left: d 22 (truncation makes it one off the mirror image)
      {150, 0, 0},      // the sector is taken as 120 at most
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApexShift(c.sector, c.tilt), c.shift) << c.sector << " deg, tilt " << c.tilt;
}

// A Profile-mode program over a 480-beam, 120 degree fan at 30 m with its tables built.
std::unique_ptr<Program> ProfileProgram(int tilt = 0) {
  auto p = MakeProgram();
  InitDisplay(*p);
  p->geometry.beam_count = 480;
  p->geometry.sector_angle_deg = 120.0f;
  p->range.range = 30.0f;
  p->protocol.nsamp = 500;
  p->settings.display_mode = DisplayMode::Profile;
  p->settings.profile_tilt_angle = tilt;
  p->settings.grid = false;
  p->modes.profile = true;
  ComputeApexShift(*p);
  BuildSectorTables(*p, CurrentSectorGeometry(*p), nullptr);
  return p;
}

TEST(ProfilePointGeometry, DisplayOrderMetresAndAngles) {
  auto p = ProfileProgram(10);
  p->head.range_offset = 5;
  p->signal.points.range[479] = 250;  // the beamformer's last beam is display beam 0
  p->signal.points.intensity[479] = 77;
  p->signal.points.range[0] = 100;
  UpdateProfileGeometry(*p);
  const ProfileDisplayState& g = p->profile_display;
  EXPECT_EQ(g.points[0].sample, 250);
  EXPECT_EQ(g.points[0].intensity, 77);
  EXPECT_EQ(g.points[0].range_m, 250.0f * 30.0f / 500.0f + 5.0f);
  EXPECT_EQ(g.points[479].sample, 100);
  EXPECT_EQ(g.points[0].angle_deg, 10.0f + (-60.0f + 0.125f));
  EXPECT_EQ(g.points[240].angle_deg, 10.0f + (-60.0f + 0.125f) + 240.0f * 120.0f / 480.0f);
}

TEST(ProfileAltitude, MedianOfTheNineBeamsBelowTheHeadOverThreePings) {
  ProfileDisplayState g;
  g.count = 480;
  // Tilt 30: c = 480 x 30 / 120 + 240 = 360.
  auto ping = [&](std::array<float, 9> ranges) {
    for (auto& e : g.points) e.range_m = 0.0f;
    for (int k = 0; k < 9; ++k) g.points[size_t(356 + k)].range_m = ranges[size_t(k)];
    g.points[355].range_m = 99.0f;  // outside the nine
    UpdateAltitude(g, 480, 30, 1.0f, 1500.0f);
  };
  ping({9, 1, 12, 10, 50, 11, 0, 10, 12});  // sorted 0 1 9 10 [10] 11 12 12 50
  EXPECT_FLOAT_EQ(g.last_valid_altitude, 10.0f);
  EXPECT_FLOAT_EQ(g.altitude, 10.0f / 3);
  ping({0, 0, 0, 0, 0, 3, 4, 5, 6});  // median 0: the last valid value stays
  EXPECT_FLOAT_EQ(g.last_valid_altitude, 10.0f);
  EXPECT_FLOAT_EQ(g.altitude, 20.0f / 3);
  ping({12, 12, 12, 12, 12, 12, 12, 12, 12});
  EXPECT_FLOAT_EQ(g.altitude, (10.0f + 10.0f + 12.0f) * (1.0f / 3));
  UpdateAltitude(g, 480, 30, 2.0f, 1400.0f);  // RangeScale and sound velocity scale the ranges
  EXPECT_FLOAT_EQ(g.last_valid_altitude, 12.0f * 2.0f * 1400.0f * (1.0f / 1500));
}

TEST(PlotProfilePoints, MarksInsideTheSpanOnly) {
  auto p = ProfileProgram();
  p->settings.profile_display_type = 0;
  // Display beam 240 (beamformer 239) points almost straight down from the apex (505, 0).
  p->signal.points.range[239] = 200;
  p->signal.points.range[0] = 490;  // the display's last beam: at the right edge of the fan
  UpdateProfileGeometry(*p);
  PlotProfilePoints(*p);
  int marks = 0;
  for (int y = 0; y < kDisplayHeight; ++y)
    for (int x = 0; x < kDisplayWidth; ++x) marks += p->display.image.At(x, y) == kProfileMark ? 1 : 0;
  EXPECT_EQ(marks, 1) << "the edge beam's mark would fall within two columns of the span end";
  // 0.25 degrees right of straight down on screen: column 505 - 200 x sin 0.25 deg.
  EXPECT_EQ(p->display.image.At(504, 200), kProfileMark);
}

TEST(PlotProfilePoints, DimmingByDisplayType) {
  struct Case {
    int type;
    uint8_t expected;  // of 100
  };
  for (const Case c : {Case{0, 100}, Case{1, 50}, Case{2, 25}, Case{3, 0}}) {
    auto p = ProfileProgram();
    p->settings.profile_display_type = c.type;
    p->display.image.Set(505, 300, 100);
    p->display.image.Set(505, 301, kGridMark);
    UpdateProfileGeometry(*p);
    PlotProfilePoints(*p);
    EXPECT_EQ(p->display.image.At(505, 300), c.expected) << "type " << c.type;
    EXPECT_EQ(p->display.image.At(505, 301), kGridMark) << "grid pixels are never dimmed";
  }
  auto p = ProfileProgram();
  p->settings.profile_display_type = 2;
  p->settings.profile_point_type = 1;  // the Artificial Bottom marking has dimmed the image
  p->display.image.Set(505, 300, 100);
  PlotProfilePoints(*p);
  EXPECT_EQ(p->display.image.At(505, 300), 100);
}

TEST(ProfileWaterfall, WindowDepthAndHistory) {
  auto p = ProfileProgram();
  p->settings.profile_waterfall = true;
  p->settings.profile_waterfall_offset = 400;
  p->settings.profile_waterfall_span = 200;  // beyond row 500: the window ends there
  p->settings.profile_threshold = 25;
  // A bottom at row 450 under columns 256 + 10 .. 256 + 29, and a 5-column gap at 20 .. 24.
  for (int d = 10; d < 30; ++d)
    if (d < 20 || d >= 25) p->display.echo.Set(256 + d, 450, 40);
  p->display.echo.Set(256 + 40, 450, 24);  // below the threshold
  UpdateProfileWaterfall(*p);
  const Image8& image = p->display.image;
  EXPECT_EQ(image.At(110, 400), 121);
  EXPECT_EQ(image.At(911, 500), 121);
  EXPECT_EQ(image.At(256, 450), 121);
  EXPECT_EQ(image.At(100, 400), 118) << "the colour scale starts at 118";
  EXPECT_EQ(image.At(100, 499), uint8_t(118.0f - 99 * (118.0f / 200)));
  const Image8& fall = p->profile_display.waterfall;
  const int n = 118 - (450 - 400) * 118 / 200;  // 89
  for (int d = 10; d < 30; ++d) {
    EXPECT_EQ(fall.At(d, kWaterfallHistoryRow), n) << "column " << d << ", gaps take the depth before them";
    EXPECT_EQ(fall.At(d, 118 - n), kProfileMark) << "column " << d;
  }
  EXPECT_EQ(fall.At(39, kWaterfallHistoryRow), n) << "the tenth column after the last depth";
  EXPECT_EQ(fall.At(40, kWaterfallHistoryRow), 0) << "the eleventh, whose echo is below the threshold";
  EXPECT_EQ(fall.At(5, kWaterfallHistoryRow), 0);

  // The next ping moves the history down by one row and draws the new profile.
  p->display.echo.Fill(0);
  UpdateProfileWaterfall(*p);
  EXPECT_EQ(fall.At(15, kWaterfallHistoryRow + 1), n);
  EXPECT_EQ(fall.At(15, kWaterfallHistoryRow), 0);
  EXPECT_EQ(fall.At(15, 118 - n), 0) << "the current profile is cleared every ping";
}

TEST(ProfileWaterfall, TurningOnAndOffAndTheMouseSetsTheWindow) {
  auto p = ProfileProgram();
  HeadlessHost host;
  for (const WindowTableEntry& w : WindowTable()) host.CreateWindow(w.id, w.definition);
  p->settings.grid = true;
  p->display.image.Set(505, 300, 90);
  SetProfileWaterfall(*p, host, true);
  EXPECT_EQ(p->display.image.At(505, 300), 0) << "on clears the display";
  EXPECT_TRUE(p->menu.IsChecked(kProfileWaterfallCommand));
  struct Press {
    bool down;
    int x, y;
    int offset, span;
  };
  const Press presses[] = {
      {true, 200, 100, 78, 200},  // 2 x 100 - 122
      {false, 200, 120, 78, 40},  // 118 - 78
      {false, 200, 105, 78, 40},  // 10 rows beyond the offset: too short
      {true, 400, 150, 78, 40},   // right of the half-size fan
      {true, 100, 340, 78, 40},   // below it
  };
  for (const Press& press : presses) {
    WaterfallWindowMouse(*p, host, press.down, press.x, press.y);
    EXPECT_EQ(p->settings.profile_waterfall_offset, press.offset) << press.x << ", " << press.y;
    EXPECT_EQ(p->settings.profile_waterfall_span, press.span) << press.x << ", " << press.y;
  }
  SetProfileWaterfall(*p, host, false);
  EXPECT_EQ(p->display.image.At(505, 250), kGridMark) << "off redraws the grid";
  WaterfallWindowMouse(*p, host, true, 200, 200);
  EXPECT_EQ(p->settings.profile_waterfall_offset, 78) << "without the waterfall the mouse leaves it";
}

TEST(ProfileGrid, CircularAndRectangularShapes) {
  for (GridStyle style : {GridStyle::Circular, GridStyle::Rectangular}) {
    auto p = ProfileProgram();
    p->settings.grid = true;
    p->modes.grid_style = style;
    p->display.image.Fill(0);
    DrawProfileGrid(*p);
    const Image8& image = p->display.image;
    // f = 100: the far ring or arc at radius 500 straight below the apex, for both shapes.
    EXPECT_EQ(image.At(505, 500), kGridMark) << int(style);
    if (style == GridStyle::Circular) {
      EXPECT_EQ(image.At(505, 250), kGridMark) << "the centre line";
      EXPECT_EQ(image.At(505, 300), kGridMark) << "ring 3";
    } else {
      EXPECT_EQ(image.At(301, 200), kGridMark) << "dotted row 200 at an odd column";
      EXPECT_EQ(image.At(300, 200), 0) << "and not at an even one";
      EXPECT_EQ(image.At(605, 301), kGridMark) << "dotted column 505 + f";
    }
  }
}

}  // namespace
}  // namespace orvolt
