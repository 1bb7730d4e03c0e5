/*
 * Paints beam samples as columns of the display image and frames them with a grid, checking single
 * pixels and total counts. LinearProgram sets the beam count, which fixes the width, and the
 * sample count, which decides whether samples are painted singly or in pairs. The paint tests fill
 * the beam image first and then paint one ping; the grid tests need no samples and pass the pixel
 * value directly.
 */
#include "imaging/linear_mode.h"

#include <gtest/gtest.h>

#include "imaging/display_image.h"
#include "program.h"

namespace orvolt {
namespace {

std::unique_ptr<Program> LinearProgram(int beams, int nsamp) {
  auto program = MakeProgram();
  program->settings.display_mode = DisplayMode::Linear;
  program->geometry.beam_count = beams;
  program->protocol.nsamp = nsamp;
  return program;
}

TEST(LinearPaint, BeamZeroIsTheRightmostColumnAndRangeRunsUpward) {
  // Beam b goes to column 505 + 240 - b and sample s to row 542 - s. Sample 0 would need row 542,
  // one past the last row.
  auto program = LinearProgram(480, 500);
  BeamImage& beams = program->signal.beam_image;
  beams.row[0][1] = 50.7f;     // beam 0, sample 1: column 745, row 541
  beams.row[0][499] = 200.0f;  // sample 499: row 43, limited to 118
  beams.row[479][10] = 33.0f;  // the last beam: column 266
  beams.row[0][0] = 99.0f;     // sample 0 falls below the image
  // The mark must be set before painting: sample 10 of beam 0 lands on this very pixel, and its 90
  // has to give way to 128.
  program->display.image.Set(745, 532, 128);
  beams.row[0][10] = 90.0f;  // lands on the grid mark

  PaintLinearPing(*program);
  const Image8& image = program->display.image;
  EXPECT_EQ(image.At(745, 541), 50);
  EXPECT_EQ(image.At(745, 43), 118);
  EXPECT_EQ(image.At(266, 532), 33);
  EXPECT_EQ(image.At(745, 532), 128) << "grid marks survive every ping";
  EXPECT_EQ(image.At(746, 541), 0) << "nothing right of beam 0";
  EXPECT_EQ(image.At(265, 532), 0) << "nothing left of the last beam";
  EXPECT_EQ(image.At(745, 42), 0) << "rows above 43 stay free";
  EXPECT_EQ(program->display.echo.At(745, 541), 0) << "Linear paints the display image only";
}

TEST(LinearPaint, ThousandSampleRowsShowThePairwiseMaximum) {
  auto program = LinearProgram(120, 1000);
  BeamImage& beams = program->signal.beam_image;
  beams.row[60][20] = 40.0f;  // pair 10: max(40, 70) = 70 at row 532
  beams.row[60][21] = 70.0f;
  beams.row[60][999] = 12.0f;  // pair 499: row 43
  PaintLinearPing(*program);
  EXPECT_EQ(program->display.image.At(505, 532), 70);  // 505 + 60 - 60
  EXPECT_EQ(program->display.image.At(505, 43), 12);
}

TEST(LinearGrid, FramesTheBeamColumnsWithEvenHalfWidth) {
  struct Case {
    int beams, left, right;
  };
  // Half the width is rounded up, so 121 beams give 61 columns either side of 505, keeping the
  // frame symmetric.
  for (const Case c : {Case{480, 265, 745}, Case{121, 444, 566}, Case{120, 445, 565}}) {
    auto program = LinearProgram(c.beams, 500);
    DrawLinearGrid(*program, 128);
    const Image8& image = program->display.image;
    for (int x : {c.left, 505, c.right}) {
      EXPECT_EQ(image.At(x, 43), 128) << c.beams << " beams, column " << x;
      EXPECT_EQ(image.At(x, 300), 128);
      EXPECT_EQ(image.At(x, 42), 0) << "verticals stop at row 43";
    }
    for (int y : {541, 441, 341, 241, 141, 41}) {
      EXPECT_EQ(image.At(c.left, y), 128) << c.beams << " beams, row " << y;
      EXPECT_EQ(image.At(c.right - 1, y), 128);
      EXPECT_EQ(image.At(c.left - 1, y), 0);
    }
    EXPECT_EQ(image.At(c.right, 41), 0) << "rows end one column short of the right line";
    EXPECT_EQ(image.At(c.left + 1, 440), 0);
    // Three verticals of 499 rows, six rows of 2w columns, ten crossings counted once.
    int marks = 0;
    for (uint8_t v : image.pixels()) marks += v == 128;
    // The ten crossings are five rows times the left and centre lines: row 41 lies above the
    // verticals, and rows stop before the right line. For 480 beams this gives 1497 + 2880 - 10 =
    // 4367.
    const int w = c.right - 505;
    EXPECT_EQ(marks, 3 * 499 + 6 * 2 * w - 10) << c.beams;
  }
}

TEST(LinearGrid, ValueZeroErasesIt) {
  auto program = LinearProgram(480, 500);
  DrawLinearGrid(*program, 128);
  DrawLinearGrid(*program, 0);
  for (uint8_t v : program->display.image.pixels()) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace orvolt
