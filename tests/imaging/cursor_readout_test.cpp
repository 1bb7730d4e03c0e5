// The cursor readout in every display mode (range and bearing, horizontal and vertical, range
// and channel) with the sound velocity, half range, offset and units applied; the boxes, the
// anchor mark and the distance text as drawn.
#include "imaging/cursor_readout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/color_tables.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

// The defaults give plain numbers: 0.06 m per pixel over 500 pixels is the 30 m range, and 1500
// m/s needs no correction. Cases override fields with designated initializers, which must follow
// the declaration order, so reordering the fields breaks the tables below.
struct ReadoutSetup {
  DisplayMode mode = DisplayMode::Sector;
  float range_m = 30.0f;
  float mpp = 0.06f;
  int offset_m = 0;
  float sound_velocity = 1500.0f;
  bool half_range = false;
  Units units = Units::Meters;
  GridStyle grid = GridStyle::Circular;
  bool waterfall = false;
  int xdcr = 0;
  int ray = 0, sample = 0;  // pixel map entry under the cursor
};

// The cursor must be the point later given to ComputeCursorReadout, because the ray and sample are
// written to the map at that one pixel and nowhere else.
std::unique_ptr<Program> ReadoutProgram(const ReadoutSetup& s, Point cursor) {
  auto program = MakeProgram();
  program->settings.display_mode = s.mode;
  program->range.range = s.range_m;
  program->range.metres_per_pixel = s.mpp;
  program->head.range_offset = s.offset_m;
  program->settings.sound_velocity = s.sound_velocity;
  program->protocol.range_scale = 1.0f;
  program->settings.half_range = s.half_range;
  program->settings.units = s.units;
  program->modes.grid_style = s.grid;
  program->settings.profile_waterfall = s.waterfall;
  program->head.xdcr = s.xdcr;
  // 120 degrees over 480 beams is a quarter degree per beam, which the Linear bearings below rely
  // on.
  program->geometry.sector_angle_deg = 120.0f;
  program->geometry.beam_count = 480;
  // The pixel read, limited to the image as the readout limits it (row y - 60 reaches 542).
  const int column =
      std::clamp(cursor.x - (s.mode == DisplayMode::Perspective ? 3 : 2), 0, kDisplayWidth - 1);
  const int row = std::clamp(cursor.y - 60, 0, kDisplayHeight - 1);
  const size_t at = size_t(row) * kDisplayWidth + size_t(column);
  program->display.pixel_map.ray[at] = s.ray;
  program->display.pixel_map.sample[at] = s.sample;
  return program;
}

// The setups are traced from a few numbers. In Sector mode the apex is at 507, 602, so a cursor at
// 507, 302 is 300 pixels away: 300 x 0.06 = 18.00 M. A sound velocity of 1530 scales that by 1530
// / 1500 to 18.36, half range halves it to 9.00, and in yards it is 18 / 0.9144 = 19.69.
TEST(CursorReadout, EveryDisplayMode) {
  struct Case {
    const char* what;
    ReadoutSetup setup;
    Point cursor;
    std::string box1, box2;
  };
  using M = DisplayMode;
  constexpr auto kRect = GridStyle::Rectangular;
  const ReadoutSetup sector;
  // 500 pixels at 0.02 m is the full 10 m, or 32.81 feet.
  const ReadoutSetup feet10{.range_m = 10.0f, .mpp = 0.02f, .units = Units::Feet};
  // A column 100 pixels right of centre is 100 x 0.25 = 25 degrees. The same distance to the left
  // is -25, shown as 335.
  const ReadoutSetup linear{.mode = M::Linear};
  // The fan opens downwards here, so 100 pixels right and 100 down is 45 degrees at 8.49 m, the
  // root of 6 squared plus 6 squared. Bearings to the left stay negative instead of wrapping to
  // 315.
  const ReadoutSetup profile{.mode = M::Profile};
  // Ray 288 is (288 - 216) / 9 = 8 blocks from the left, and the channels are numbered from the
  // right: 16 - 8 = Beam 8. Ray 359 is block 15, hence Beam 1. Rays left of 216 give empty boxes.
  const ReadoutSetup beam_test{.mode = M::BeamTest, .ray = 288};
  // The fan is drawn at half size beside the waterfall, so a pixel there stands for 0.12 m instead
  // of 0.06.
  const ReadoutSetup waterfall{.mode = M::Profile, .waterfall = true};
  // Ray 960 is the centre, and 480 rays further is 30 degrees. Sample 300 is 18 m away, split into
  // 18 x sin 30 = 9.00 across and 18 x cos 30 = 15.59 ahead. A sample of 0 gives zeros even with
  // an offset set.
  auto perspective = [](int ray, int sample, int offset_m = 0) {
    return ReadoutSetup{
        .mode = M::Perspective, .offset_m = offset_m, .grid = kRect, .ray = ray, .sample = sample};
  };
  // clang-format off
  const Case cases[] = {
      {"sector, straight up", sector, {507, 302}, "18.00 M", "000.0 Deg"},
      {"sector, right", sector, {807, 602}, "18.00 M", "090.0 Deg"},
      {"sector, left", sector, {207, 602}, "18.00 M", "270.0 Deg"},
      {"sector, on the apex", sector, {507, 602}, "0.00 M", "000.0 Deg"},
      {"10 m in feet", feet10, {507, 102}, "32.81 FT", "000.0 Deg"},
      {"yards", {.units = Units::Yards}, {507, 302}, "19.69 YDS", "000.0 Deg"},
      {"sound velocity", {.sound_velocity = 1530.0f}, {507, 302}, "18.36 M", "000.0 Deg"},
      {"half range", {.half_range = true}, {507, 302}, "9.00 M", "000.0 Deg"},
      {"offset", {.offset_m = 10}, {507, 602}, "9.96 M", "000.0 Deg"},
      {"linear, right", linear, {607, 302}, "17.76 M", "025.0 Deg"},
      {"linear, left", linear, {407, 302}, "17.76 M", "335.0 Deg"},
      {"profile, right", profile, {607, 160}, "8.49 M", "045.0 Deg"},
      {"profile, left", profile, {407, 160}, "8.49 M", "-45.0 Deg"},
      {"profile, rectangular", {.mode = M::Profile, .grid = kRect}, {607, 160}, " 6.00 M", "-5.94 M"},
      {"profile waterfall, over the waterfall", waterfall, {500, 200}, "n/a", "n/a"},
      {"profile waterfall, half-size fan", waterfall, {224, 161}, "12.00 M", "000.0 Deg"},
      {"beam test", beam_test, {100, 302}, "18.00 M", "Beam 8"},
      {"beam test, last channel", {.mode = M::BeamTest, .ray = 359}, {100, 302}, "18.00 M", "Beam 1"},
      {"beam test, xdcr up at the left pair", {.mode = M::BeamTest, .xdcr = 1, .ray = 216}, {100, 302}, "", ""},
      {"beam test, outside the channels", {.mode = M::BeamTest, .ray = 100}, {100, 302}, "", ""},
      {"perspective, centre ray", perspective(960, 300), {103, 302}, " 0.00 M", "18.00 M"},
      {"perspective, 30 degrees", perspective(1440, 300), {103, 302}, " 9.00 M", "15.59 M"},
      {"perspective, no sample", perspective(1440, 0, 5), {103, 302}, " 0.00 M", " 0.00 M"},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto program = ReadoutProgram(c.setup, c.cursor);
    const CursorTexts texts = ComputeCursorReadout(*program, c.cursor);
    // The texts are compared exactly, including the leading space in the rectangular readings.
    EXPECT_EQ(std::string(texts.box1.data()), c.box1) << c.what;
    EXPECT_EQ(std::string(texts.box2.data()), c.box2) << c.what;
  }
}

TEST(CursorReadout, AnchorDistanceWhileMeasuring) {
  struct Case {
    DisplayMode mode;
    bool allowed;
    float distance;
  };
  const Case cases[] = {
      {DisplayMode::Sector, true, 6.0f},      {DisplayMode::Profile, true, 6.0f},
      {DisplayMode::Perspective, true, 0.0f}, {DisplayMode::Linear, false, 0.0f},
      {DisplayMode::BeamTest, false, 0.0f},
  };
  for (const Case& c : cases) {
    ReadoutSetup setup;
    setup.mode = c.mode;
    auto program = ReadoutProgram(setup, {507, 402});
    EXPECT_EQ(MeasuringAllowed(*program), c.allowed) << int(c.mode);
    // The toggle itself does not ask whether measuring is allowed, so measure_mode turns on even
    // in Linear and BeamTest. There the distance simply stays 0. In Sector and Profile the cursor
    // is 100 pixels from the anchor: 6 m.
    ToggleMeasureMode(program->cursor, {507, 302});
    EXPECT_TRUE(program->cursor.measure_mode);
    EXPECT_NEAR(ComputeCursorReadout(*program, {507, 402}).anchor_distance, c.distance, 1e-4) << int(c.mode);
    // The point passed when turning off is ignored.
    ToggleMeasureMode(program->cursor, {1, 1});
    EXPECT_FALSE(program->cursor.measure_mode);
    EXPECT_EQ(program->cursor.anchor, (Point{507, 302})) << "turning off keeps the anchor";
  }
  // No measuring over the background removal in Sector mode or over the profile waterfall.
  ReadoutSetup setup;
  auto program = ReadoutProgram(setup, {507, 402});
  program->display.remove_background = true;
  EXPECT_FALSE(MeasuringAllowed(*program));
  program->settings.display_mode = DisplayMode::Profile;
  program->settings.profile_waterfall = true;
  EXPECT_FALSE(MeasuringAllowed(*program));
}

// The headless host keeps the window's pixels, so these tests judge the readout by the colours
// found on the screen.
class CursorDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    host.CreateWindow(kMainWindow, WindowTable()[0].definition);
    program = ReadoutProgram(ReadoutSetup{}, {507, 302});
    program->display.drawing_palette = MakeDrawingPalette(0);
  }
  Rgb Entry(int i) const { return program->display.drawing_palette.colors[size_t(i)]; }
  // Counts pixels of exactly one colour, leaving out the right and bottom edges of the rectangle.
  // It takes a new copy of the screen on each call, so it sees the latest drawing.
  int Count(const Rect& r, Rgb colour) {
    const Surface screen = host.Screen(kMainWindow);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += screen.At(x, y) == colour;
    return n;
  }
  HeadlessHost host;
  std::unique_ptr<Program> program;
};

TEST_F(CursorDrawing, BoxesAreWrittenInsideAndClearedOutside) {
  CursorReadout(*program, host, {507, 302});
  // A lower bound instead of an exact count keeps the test independent of the precise letter
  // shapes.
  EXPECT_GT(Count(kReadoutBox1, Entry(123)), 20);
  EXPECT_GT(Count(kReadoutBox2, Entry(123)), 20);
  EXPECT_EQ(program->cursor.last, (Point{507, 302}));
  // Both are needed: the setting decides which entry the text uses, and the palette decides what
  // colour that entry has.
  program->settings.color_table = kRevGreyTable;
  program->display.drawing_palette = MakeDrawingPalette(kRevGreyTable);
  CursorReadout(*program, host, {507, 302});
  EXPECT_GT(Count(kReadoutBox1, Entry(121)), 20) << "Rev Grey writes in 121";
  CursorReadout(*program, host, {1014, 302});  // left the image: only cleared
  const int area = kReadoutBox1.Width() * kReadoutBox1.Height();
  // A full count of entry 0 shows the old text is gone and the whole box was filled. One area
  // serves both boxes, so they must stay the same size.
  EXPECT_EQ(Count(kReadoutBox1, Entry(0)), area);
  EXPECT_EQ(Count(kReadoutBox2, Entry(0)), area);
}

TEST_F(CursorDrawing, AnchorMarkAndDistanceText) {
  ToggleMeasureMode(program->cursor, {300, 300});
  // This call stores the distance and the cursor position. It has to come before
  // RedrawMeasuringLine, which is not given a cursor.
  CursorReadout(*program, host, {300, 200});  // 100 pixels above the anchor: 6.00 M
  EXPECT_FLOAT_EQ(program->cursor.anchor_distance, 6.0f);
  RedrawMeasuringLine(*program, host);
  const Surface screen = host.Screen(kMainWindow);
  struct Expect {
    int dx, dy, index;
  };
  // The mark has light lines in 123 with a dark edge in 125. Its arms reach 8 pixels from the
  // anchor, with the edge at 9, and a square runs 5 pixels out, edged at 4 and 6.
  const Expect marks[] = {{0, 0, 123},  {8, 0, 123}, {0, -8, 123}, {5, 5, 123}, {-5, 2, 123}, {6, 6, 125},
                          {4, -4, 125}, {9, 0, 125}, {0, 9, 125},  {3, 1, 125}, {-9, -1, 125}};
  for (const Expect& e : marks)
    EXPECT_EQ(screen.At(300 + e.dx, 300 + e.dy), Entry(e.index)) << e.dx << "," << e.dy;
  // The text sits above the cursor (it is above the anchor), dark-edged light text.
  const Rect text{270, 175, 330, 175 + 13};
  // Both colours must appear in the text area, the light letters and their dark edge.
  EXPECT_GT(Count(text, Entry(123)), 15);
  EXPECT_GT(Count(text, Entry(125)), 15);
  // The flag must be down again once drawing has finished.
  EXPECT_FALSE(program->cursor.drawing_marks.load());

  // Near the image's corner the marks stay inside it.
  const Surface before = host.Screen(kMainWindow);
  // From here arms of 8 pixels would reach past the image's left and top edges.
  program->cursor.anchor = {3, 62};
  DrawAnchorMark(*program, host);
  const Surface after = host.Screen(kMainWindow);
  for (int y = 50; y < 75; ++y)
    for (int x = 0; x < 15; ++x)
      if (x < 2 || y < 61) {
        // Columns below 2 and rows below 61 lie outside the image, so the mark must leave them
        // unchanged.
        EXPECT_EQ(after.At(x, y), before.At(x, y)) << x << "," << y;
      }
  // The part inside the image is still drawn, so the mark is clipped and not skipped.
  EXPECT_EQ(after.At(3, 62), Entry(123));
}

}  // namespace
}  // namespace orvolt
