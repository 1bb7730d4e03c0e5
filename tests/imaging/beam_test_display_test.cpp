/*
 * Checks the BeamTest display from pixel map to painted image. SetUp fills the interpolation
 * weights and then builds the map, which links display pixels to a ray, a beam and a sample.
 * PaintBeamTestPing uses the map to turn beam_bytes into image levels and leaves grid pixels of
 * level 128 alone, while DrawBeamTestGrid draws or erases that grid.
 */
#include "imaging/beam_test_display.h"

#include <gtest/gtest.h>

#include "imaging/display_image.h"
#include "program.h"
#include "support/recording_host.h"

namespace orvolt {
namespace {

// Index into the row-by-row map arrays; x and y must lie inside the display, as nothing is checked
// here.
size_t At(int x, int y) {
  return size_t(y) * kDisplayWidth + size_t(x);
}

class BeamTestDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowDefinition main;
    main.frame = Rect{0, 0, 1032, 700};
    host.CreateWindow(kMainWindow, main);
    program = MakeProgram();
    FillInterpolationWeights(program->display);
    program->settings.display_mode = DisplayMode::BeamTest;
    // A previous mode's table must not leak into this one.
    std::fill(program->display.pixel_map.sample.begin(), program->display.pixel_map.sample.end(), 321);
    BuildBeamTestMap(*program, &host);
  }
  test::RecordingHost host;
  std::unique_ptr<Program> program;
};

// For pixel 436, 200 the ray is 436 - 217 = 219, the beam 219 / 9 = 24 and the sample 541 - 200 =
// 341. Within a beam the weight entry rises from 0 at the first column to 17 at the ninth.
TEST_F(BeamTestDisplay, TableHasNineColumnVirtualBeamsOverTheCentre) {
  const PixelMap& map = program->display.pixel_map;
  struct Case {
    int x, y, ray, beam, sample, weight_entry;
  };
  // Column 217 + g is ray g, virtual column g / 9; row 541 - i is sample i.
  for (const Case c :
       {Case{217, 541, 0, 0, 0, 0}, Case{433, 541, 216, 24, 0, 0}, Case{441, 300, 224, 24, 241, 17},
        Case{442, 42, 225, 25, 499, 0}, Case{576, 42, 359, 39, 499, 17}, Case{436, 200, 219, 24, 341, 6},
        Case{792, 100, 575, 63, 441, 17}}) {
    const size_t at = At(c.x, c.y);
    EXPECT_EQ(map.ray[at], c.ray) << c.x << "," << c.y;
    EXPECT_EQ(map.beam[at], c.beam) << c.x << "," << c.y;
    EXPECT_EQ(map.sample[at], c.sample) << c.x << "," << c.y;
    const InterpolationTriple& w = program->display.interpolation[size_t(c.weight_entry)];
    EXPECT_EQ(map.w1[at], w.previous) << c.x;
    EXPECT_EQ(map.w3[at], w.next) << c.x;
  }
  // Just outside the mapped area the sample must be 0, not the 321 left by SetUp.
  for (const auto& [x, y] : {std::pair{216, 300}, std::pair{793, 300}, std::pair{505, 41}, std::pair{505, 0}})
    EXPECT_EQ(map.sample[At(x, y)], 0) << "unmapped " << x << "," << y;
  for (int y = 0; y < kDisplayHeight; ++y) {
    // The end is exclusive: 433 to 576 are 144 columns, 16 blocks of nine.
    ASSERT_EQ(program->display.row_spans.start[size_t(y)], 433);
    ASSERT_EQ(program->display.row_spans.end[size_t(y)], 577);
  }
}

TEST_F(BeamTestDisplay, PaintsChannelSlotsAsBlocksAndKeepsTheGrid) {
  BeamBytes& bytes = program->beam_bytes;
  // A slot is the beam number plus 45. Column 433 is ray 216, beam 24, hence slot 69, and sample
  // 10 is drawn on row 541 - 10 = 531.
  bytes.slot[69][10] = 127;  // channel 0 (Xdcr Up) in the leftmost block 433..441
  bytes.slot[84][10] = 40;   // the rightmost block 568..576
  bytes.slot[70][499] = 5;   // top mapped row 42
  bytes.slot[45][0] = 9;     // what the unmapped rows 0..41 read
  bytes.slot[68][10] = 77;   // left of the painted columns: never shown
  Image8& image = program->display.image;
  image.Fill(0);
  // A grid pixel placed before painting, inside the leftmost block; it must survive between
  // neighbours painted 118.
  image.Set(437, 531, 128);

  PaintBeamTestPing(*program);
  EXPECT_EQ(image.At(433, 531), 118) << "levels are limited to 118";
  EXPECT_EQ(image.At(441, 531), 118);
  EXPECT_EQ(image.At(437, 531), 128);
  EXPECT_EQ(image.At(442, 531), 0);
  EXPECT_EQ(image.At(568, 531), 40);
  EXPECT_EQ(image.At(576, 531), 40);
  EXPECT_EQ(image.At(445, 42), 5);
  EXPECT_EQ(image.At(500, 0), 9);
  EXPECT_EQ(image.At(500, 41), 9);
  EXPECT_EQ(image.At(432, 531), 0) << "columns outside 433..576 are untouched";
  EXPECT_EQ(image.At(577, 531), 0);
}

TEST_F(BeamTestDisplay, GridIsSeventeenChannelLinesAndTwoRows) {
  Image8& image = program->display.image;
  image.Fill(0);
  DrawBeamTestGrid(*program, 128);
  int marks = 0;
  // The line at column 432 lies just left of the horizontal rows, so 16 of the 17 lines share a
  // pixel with row 541.
  for (uint8_t v : image.pixels()) marks += v == 128;
  // 17 columns of rows 43..541, rows 41 and 541 over 433..576 (row 541 shares 16 pixels).
  EXPECT_EQ(marks, 17 * 499 + 2 * 144 - 16);
  for (int k = 0; k <= 16; ++k) {
    EXPECT_EQ(image.At(432 + 9 * k, 43), 128);
    EXPECT_EQ(image.At(432 + 9 * k, 42), 0);
  }
  EXPECT_EQ(image.At(433, 41), 128);
  EXPECT_EQ(image.At(576, 41), 128);
  EXPECT_EQ(image.At(432, 41), 0);
  // Drawing with 0 must clear exactly the pixels that drawing with 128 set.
  DrawBeamTestGrid(*program, 0);
  for (uint8_t v : image.pixels()) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace orvolt
