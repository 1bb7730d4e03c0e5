/*
 * Checks, pixel by pixel, what text, grids and the range label put into the program's indexed
 * image and its main window. The tests start from a program built by one helper, set the fields
 * the drawing code reads, draw, and compare the result with worked-out places and palette indices.
 * Characters in the image are matched against a font table kept here. The label drawing tests also
 * need a window on a recording host, because that label goes to the screen and may bring the
 * geometry up to a new range.
 */
#include "imaging/grid.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>

#include "imaging/display_image.h"
#include "imaging/image_text.h"
#include "imaging/perspective_mode.h"
#include "program.h"
#include "support/recording_host.h"
#include "ui/mode_switch.h"

namespace orvolt {
namespace {

// A 120 degree sector at range index 5. The range is kept as an index, as 30.0 and as whole
// metres, and nothing here ties them together: a test that changes the index must also set the
// displayed range, unless it wants DrawRangeLabel to apply it.
std::unique_ptr<Program> SectorProgram() {
  auto program = MakeProgram();
  PrecomputeViewAngles(program->modes.view);
  program->settings.display_mode = DisplayMode::Sector;
  program->geometry.sector_angle_deg = 120.0f;
  program->geometry.beam_count = 480;
  program->head.range_index = 5;
  program->range.range = 30.0f;
  program->range.range_m = 30;
  return program;
}

// The image font's glyphs, rows 0..15, most significant bit leftmost.
constexpr std::array<std::pair<char, std::array<int, 16>>, 11> kGlyphs = {{
    {'0', {0, 0, 0, 60, 102, 102, 102, 102, 102, 102, 102, 102, 60, 0, 0, 0}},
    {'1', {0, 0, 0, 24, 120, 24, 24, 24, 24, 24, 24, 24, 24, 0, 0, 0}},
    {'2', {0, 0, 0, 60, 102, 102, 6, 12, 24, 48, 96, 96, 126, 0, 0, 0}},
    {'3', {0, 0, 0, 60, 102, 6, 6, 28, 6, 6, 6, 102, 60, 0, 0, 0}},
    {'4', {0, 0, 0, 6, 14, 30, 30, 54, 54, 102, 126, 6, 6, 0, 0, 0}},
    {'5', {0, 0, 0, 126, 96, 96, 96, 124, 102, 6, 6, 102, 60, 0, 0, 0}},
    {'6', {0, 0, 0, 60, 102, 96, 96, 124, 102, 102, 102, 102, 60, 0, 0, 0}},
    {'7', {0, 0, 0, 126, 6, 12, 12, 24, 24, 24, 48, 48, 48, 0, 0, 0}},
    {'8', {0, 0, 0, 60, 102, 102, 102, 60, 102, 102, 102, 102, 60, 0, 0, 0}},
    {'9', {0, 0, 0, 60, 102, 102, 102, 102, 62, 6, 6, 102, 60, 0, 0, 0}},
    {'.', {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 96, 96, 0, 0, 0}},
}};

// An unlisted character records a failure and returns the rows of '0', so the caller still has a
// valid reference and the test runs on.
const std::array<int, 16>& GlyphRows(char c) {
  for (const auto& [ch, rows] : kGlyphs)
    if (ch == c) return rows;
  ADD_FAILURE() << "no glyph " << c;
  return kGlyphs[0].second;
}

// Whether the glyph of c sits with its cell's top-left at (x, y) in value; strict: with nothing
// else inside its 8 x 16 cell.
::testing::AssertionResult GlyphAt(const Image8& image, char c, int x, int y, uint8_t value,
                                   bool strict = false) {
  const auto& rows = GlyphRows(c);
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 8; ++column) {
      // Bit 7 is column 0: row 3 of '0' is 60, binary 00111100, so its ink is in columns 2 to 5.
      const bool ink = (rows[size_t(row)] >> (7 - column)) & 1;
      const uint8_t got = image.At(x + column, y + row);
      if (ink ? got != value : strict && got != 0)
        return ::testing::AssertionFailure() << "'" << c << "' at (" << x << ", " << y << "): pixel ("
                                             << column << ", " << row << ") is " << int(got);
    }
  return ::testing::AssertionSuccess();
}

TEST(ImageText, EveryGlyphMatchesTheFontTable) {
  auto program = SectorProgram();
  for (const auto& [c, rows] : kGlyphs) {
    program->display.image.Fill(0);
    DrawImageText(*program, 100, 200, TextAlign::Left, std::string(1, c), true);
    EXPECT_TRUE(GlyphAt(program->display.image, c, 100, 200, 123, true));
  }
}

TEST(ImageText, AlignmentAndAdvancesPlaceEachCharacter) {
  struct Case {
    const char* text;
    TextAlign align;
    std::vector<std::pair<char, int>> glyphs;  // character and its cell's left column
  };
  // Digits advance 8 pixels and the point 4, but right and centre alignment reckon 8 per
  // character: "1.5" counts as 24 wide though it covers 20. In "1-2" the sign moves on by the 8 of
  // '1', 300 + 8 + 8 = 316, and in ".-2" by the 4 of '.'.
  const Case cases[] = {
      {"1.5", TextAlign::Left, {{'1', 300}, {'.', 308}, {'5', 312}}},
      {"1.5", TextAlign::Right, {{'1', 278}, {'.', 286}, {'5', 290}}},   // 300 + 2 - 24
      {"1.5", TextAlign::Centre, {{'1', 286}, {'.', 294}, {'5', 298}}},  // 300 - 12 - 2
      {" 6.0", TextAlign::Left, {{'6', 304}, {'.', 312}, {'0', 316}}},   // a blank is 4 left-aligned
      {" 6.0", TextAlign::Right, {{'6', 278}, {'.', 286}, {'0', 290}}},  // and 8 otherwise
      {"1-2", TextAlign::Left, {{'1', 300}, {'2', 316}}},  // the sign repeats the previous advance
      {".-2", TextAlign::Left, {{'.', 300}, {'2', 308}}},
      {"-2", TextAlign::Left, {{'2', 300}}},  // nothing before it: no advance
  };
  for (const Case& c : cases) {
    auto program = SectorProgram();
    DrawImageText(*program, 300, 100, c.align, c.text, true);
    int ink = 0;
    for (uint8_t v : program->display.image.pixels()) ink += v != 0;
    int expected_ink = 0;
    for (const auto& [ch, x] : c.glyphs) {
      // Not strict, because cells overlap after a point: the '.' cell covers 308 to 315 and the
      // '5' cell starts at 312. The ink count below catches stray pixels instead.
      EXPECT_TRUE(GlyphAt(program->display.image, ch, x, 100, 123)) << '"' << c.text << '"';
      for (int row : GlyphRows(ch)) expected_ink += std::popcount(unsigned(row));
    }
    EXPECT_EQ(ink, expected_ink) << '"' << c.text << "\": nothing drawn beyond the glyphs";
  }
}

TEST(ImageText, ValueFollowsTableVisibilityOffsetModeAndGrid) {
  struct Case {
    int color_table;
    bool visible;
    int offset;
    DisplayMode mode;
    bool grid;
    uint8_t value;
    int dx, dy;
  };
  // A value of 0 marks text that is erased. With the grid on, an offset turns the text to 128 and
  // moves it 4 pixels in Sector and Profile, in opposite vertical directions, while Linear keeps
  // its place. Perspective gives 128 even without an offset.
  const Case cases[] = {
      {0, true, 0, DisplayMode::Sector, true, 123, 0, 0},
      {4, true, 0, DisplayMode::Sector, true, 121, 0, 0},  // Rev Grey
      {0, false, 0, DisplayMode::Sector, true, 0, 0, 0},
      {0, false, 5, DisplayMode::Sector, true, 128, -4, 4},  // the offset wins over visibility
      {0, true, 5, DisplayMode::Profile, true, 128, -4, -4},
      {0, true, 5, DisplayMode::Linear, true, 128, 0, 0},
      {4, true, 0, DisplayMode::Perspective, true, 128, 0, 0},
      {0, true, 5, DisplayMode::Sector, false, 0, -4, 4},  // Grid off erases, at the same place
  };
  for (const Case& c : cases) {
    auto program = SectorProgram();
    program->settings.color_table = c.color_table;
    program->head.range_offset = c.offset;
    program->settings.display_mode = c.mode;
    program->settings.grid = c.grid;
    program->display.image.Fill(c.value == 0 ? 55 : 0);
    DrawImageText(*program, 300, 100, TextAlign::Left, "8", c.visible);
    if (c.value == 0) {
      // Erasing: the ink of "8" at the shifted place becomes 0 over a background of 55.
      EXPECT_EQ(program->display.image.At(300 + c.dx + 2, 100 + c.dy + 3), 0) << int(c.mode);
      EXPECT_EQ(program->display.image.At(300 + c.dx, 100 + c.dy + 3), 55);
    } else {
      EXPECT_TRUE(GlyphAt(program->display.image, '8', 300 + c.dx, 100 + c.dy, c.value)) << int(c.mode);
    }
  }
}

TEST(ImageText, ClipsAtTheImageBorder) {
  auto program = SectorProgram();
  DrawImageText(*program, 1008, 535, TextAlign::Left, "88", true);
  // Only columns 0..3 and rows 0..6 of the first '8' fall inside the image.
  int expected = 0;
  // The shift by 4 keeps columns 0 to 3. Rows 3 to 6 have two such pixels each, 8 in all; the
  // second '8' starts at column 1016, past the last column, 1011.
  for (int row = 0; row <= 6; ++row) expected += std::popcount(unsigned(GlyphRows('8')[size_t(row)] >> 4));
  int ink = 0;
  for (uint8_t v : program->display.image.pixels()) ink += v == 123;
  EXPECT_EQ(ink, expected);
  EXPECT_EQ(program->display.image.At(1010, 538), 123);
  EXPECT_EQ(program->display.image.At(1011, 538), 123);
}

TEST(SectorGrid, RingsEdgesCentreLineAndEdgeLabelsAt120Degrees) {
  struct Case {
    const char* what;
    int range_index;
    float range;
    Units units;
    std::vector<std::pair<int, int>> marks;
    char first_label_digit;
    int right_label_x, left_label_x, label_y;
  };
  // The apex is at (505, 541) and the range spans 500 rows. At 30 m ring 1 has radius 100, so 60
  // degrees out its labels sit at 505 +- 86.6 and row 541 - 50 = 491. In feet, 3 m is shown as 9
  // FT with rings 1.8 feet, or 0.54864 m, apart: 0.54864 / 3 * 500 = 91.44.
  const Case cases[] = {
      // f = 100: rings at rows 441..41 on the centre line; edge points at r = 250.
      {"30 m",
       5,
       30.0f,
       Units::Meters,
       {{505, 541}, {505, 42}, {505, 441}, {505, 41}, {722, 416}, {288, 416}},
       '6',
       592,
       418,
       491},
      // Feet at 3 m: f = 91.44, rings at radii 91, 182, ...; labels 1.8 .. 9.0.
      {"9 FT", 1, 3.0f, Units::Feet, {{505, 450}, {505, 84}, {505, 85}}, '1', 584, 426, 495},
  };
  for (const Case& c : cases) {
    auto program = SectorProgram();
    program->head.range_index = c.range_index;
    program->range.range = c.range;
    program->settings.units = c.units;
    DrawSectorGrid(*program);
    const Image8& image = program->display.image;
    for (const auto& [x, y] : c.marks)
      EXPECT_EQ(image.At(x, y), 128) << c.what << " (" << x << ", " << y << ")";
    // The row just past ring 5, 540 - 500 = 40 or 540 - 457 = 83, must be blank: neither the
    // centre line nor a ring goes further.
    EXPECT_EQ(image.At(505, 540 - int(5 * (c.units == Units::Meters ? 100 : 91.44f))), 0) << c.what;
    // " d.d": left-aligned after a 4-pixel blank on the right edge, right-aligned on the left edge.
    EXPECT_TRUE(GlyphAt(image, c.first_label_digit, c.right_label_x + 4, c.label_y, 123)) << c.what;
    EXPECT_TRUE(GlyphAt(image, c.first_label_digit, c.left_label_x + 2 - 32 + 8, c.label_y, 123)) << c.what;
  }
}

TEST(SectorGrid, OffsetMovesRingsWithTheApexAndLabelsTheCentreLine) {
  auto program = SectorProgram();
  // 10 m of offset is 10 / 30 * 500 = 166 rows, so the apex drops to row 541 + 166 = 707. Ring 1
  // then has radius 266 and still crosses row 441, but stands for 10 + 6 = 16 m. On the edge, r =
  // 400 gives x = 505 + 346 and row 707 - 200 = 507.
  program->head.range_offset = 10;  // K = 166
  DrawSectorGrid(*program);
  const Image8& image = program->display.image;
  EXPECT_EQ(image.At(505, 441), 128) << "ring 1 crosses the centre 100 rows up";
  EXPECT_EQ(image.At(851, 507), 128) << "the right edge, r = 400: the near part lies below the image";
  // "16.0" right-aligned at (505, 441), moved by (-4, +4): x = 505 - 4 + 2 - 32 = 471.
  EXPECT_TRUE(GlyphAt(image, '1', 471, 445, 128));
  EXPECT_TRUE(GlyphAt(image, '6', 479, 445, 128));
  EXPECT_TRUE(GlyphAt(image, '4', 471, 45, 128)) << "40.0 at ring 5";
}

TEST(SectorGrid, SlowSoundStretchesTheRingsBeyondTheFan) {
  auto program = SectorProgram();
  // 100 * 1500 / 1400 = 107.14; five times that, cut to 535, puts ring 5 at row 541 - 535 = 6,
  // above row 41 where it lies in the 30 m case.
  program->settings.sound_velocity = 1400.0f;  // f = 107.14: ring 5 at radius 535
  DrawSectorGrid(*program);
  EXPECT_EQ(program->display.image.At(505, 6), 128);
  EXPECT_EQ(program->display.image.At(505, 5), 0);
}

TEST(DrawGrid, GridOffErasesEveryPixelGridOnWrote) {
  for (DisplayMode mode :
       {DisplayMode::Sector, DisplayMode::Linear, DisplayMode::Perspective, DisplayMode::BeamTest}) {
    for (int offset : {0, 10}) {
      auto program = SectorProgram();
      program->settings.display_mode = mode;
      program->head.range_offset = offset;
      // A background of 40 lets a changed pixel be told from an untouched one; 0 would hide what
      // the second pass erases.
      program->display.image.Fill(40);
      DrawGrid(*program);
      std::vector<uint8_t> on = program->display.image.pixels();
      int drawn = 0;
      for (uint8_t v : on) drawn += v != 40;
      // Without this floor a grid that drew nothing would pass the comparison below.
      EXPECT_GT(drawn, 1000) << int(mode);
      program->settings.grid = false;
      DrawGrid(*program);
      const std::vector<uint8_t>& off = program->display.image.pixels();
      for (size_t i = 0; i < off.size(); ++i)
        ASSERT_EQ(off[i], on[i] == 40 ? 40 : 0)
            << "mode " << int(mode) << " offset " << offset << " pixel " << i;
    }
  }
}

TEST(RangeLabel, TextFollowsUnitsOffsetAndHalfRange) {
  struct Case {
    int range_index;
    int offset;
    Units units;
    bool half_range;
    const char* text;
  };
  // Feet are 3 per metre here: 30 M becomes 90 FT and 2.5 M becomes 7.5 FT. With an offset the
  // label gives both ends and stays in metres even when feet are set: offset 10 with range 30 is
  // "10 to 40 M".
  const Case cases[] = {
      {5, 0, Units::Meters, false, "30 M"},       {5, 0, Units::Feet, false, "90 FT"},
      {5, 0, Units::Yards, false, "30 YDS"},      {5, 10, Units::Feet, false, "10 to 40 M"},
      {2, 0, Units::Meters, true, "2.5 M"},       {2, 0, Units::Feet, true, "7.5 FT"},
      {2, 0, Units::Yards, true, "2.5 YDS"},      {2, 0, Units::Meters, false, "5 M"},
      {2, 3, Units::Meters, true, "3 to 5.50 M"}, {2, 3, Units::Meters, false, "3 to 8.0 M"},
      {0, 0, Units::Feet, true, "2.25 FT"},       {0, 1, Units::Meters, true, "1 to 1.75 M"},
  };
  for (const Case& c : cases) {
    auto program = SectorProgram();
    program->head.range_index = c.range_index;
    program->head_limits.min_range_index = c.range_index == 0 ? 0 : 2;
    program->range.range = kDisplayedRangeMeters[size_t(c.range_index)];
    program->range.range_m = kHeadRangeMeters[size_t(c.range_index)];
    program->head.range_offset = c.offset;
    program->settings.units = c.units;
    program->settings.half_range = c.half_range;
    char buffer[32];
    EXPECT_EQ(RangeLabelText(*program, buffer), c.text);
  }
}

// DrawRangeLabel draws in the main window, so SetUp creates that first. With false as its last
// argument the run mode decides whether a new range is applied; true applies it in File mode too.
class RangeLabelDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowDefinition main;
    main.frame = Rect{0, 0, 1032, 700};
    host.CreateWindow(kMainWindow, main);
    program = SectorProgram();
    FillInterpolationWeights(program->display);
    program->settings.ip_address_sonar1 = "127.0.0.1";
    program->settings.ip_address_output1 = "127.0.0.1";
  }
  test::RecordingHost host;
  std::unique_ptr<Program> program;
};

TEST_F(RangeLabelDraw, DrawsTheLabelAndAppliesANewRangeInHeadMode) {
  program->run.startup_complete = true;
  program->settings.run_mode = RunMode::Head;
  // Just the index changes; range.range still holds 30 until the call below applies the new range,
  // so 10.0 afterwards shows that the call set it.
  program->head.range_index = 3;  // 10 m, not yet applied
  DrawRangeLabel(*program, host, false);

  EXPECT_EQ(program->geometry.range_index, 3) << "the geometry follows the new range";
  EXPECT_FLOAT_EQ(program->range.range, 10.0f);
  const Surface screen = host.Screen(kMainWindow);
  int lit = 0;
  const Rgb text = program->display.drawing_palette.colors[123];
  for (int y = 0; y < 52; ++y)
    for (int x = 10; x < 300; ++x) lit += screen.At(x, y) == text;
  EXPECT_GT(lit, 100) << "\"10 M\" drawn in index 123";
  EXPECT_EQ(program->modes.last_label_range_index, 3);
}

TEST_F(RangeLabelDraw, ANewRangeRebuildsTheGeometryEvenWithTheFrequencyUnchanged) {
  program->run.startup_complete = true;
  program->settings.run_mode = RunMode::Head;
  DrawRangeLabel(*program, host, false);  // applies range index 5 at 260 kHz
  // The second call proves something only if the geometry already stands at index 5 for this
  // frequency: a rebuild decided by frequency alone would then leave index 5 in place.
  ASSERT_EQ(program->geometry.range_index, 5);
  program->head.range_index = 7;
  DrawRangeLabel(*program, host, false);
  EXPECT_EQ(program->geometry.range_index, 7);
  EXPECT_FLOAT_EQ(program->range.range, 50.0f);
}

TEST_F(RangeLabelDraw, FileModeAppliesTheRangeOnlyWhenForced) {
  program->run.startup_complete = true;
  program->settings.run_mode = RunMode::File;
  program->head.range_index = 3;
  DrawRangeLabel(*program, host, false);
  EXPECT_NE(program->geometry.range_index, 3);
  DrawRangeLabel(*program, host, true);
  EXPECT_EQ(program->geometry.range_index, 3);
}

}  // namespace
}  // namespace orvolt
