/*
 * Paints each beam as a column of the display image and frames the columns with a grid of fixed
 * row spacing. Both work outward from column 505 by half the beam count, so the grid's outer lines
 * follow the painted width. The painter skips pixels that hold the grid mark, so a grid drawn
 * earlier survives painting.
 */
#include "imaging/linear_mode.h"

#include <algorithm>
#include <cmath>

#include "imaging/color_tables.h"
#include "imaging/sector_map.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr int kCentreColumn = 505;
constexpr int kBottomRow = 541;
constexpr int kLinearProgressSteps = 256;

// Half the grid's width: the beam count rounded up to even, halved.
int HalfWidth(int beams) {
  return (beams + (beams & 1)) / 2;
}

}  // namespace

void BuildLinearMode(Program& program, Host* progress) {
  // No work is done between the steps; the loop only runs the progress display from 0 to 256, and
  // a null progress skips that.
  for (int step = 0; step <= kLinearProgressSteps; ++step)
    if (progress != nullptr) ShowModeProgress(program, *progress, false, step, kLinearProgressSteps);
  RedrawDisplay(program);
}

void PaintLinearPing(Program& program) {
  const int beams = std::clamp(program.geometry.beam_count, 0, kMaxBeams);
  const bool pairs = program.protocol.nsamp > kBeamSlotBytes;  // DataType 0x56: 1000 samples
  const int rows = std::min(pairs ? program.protocol.nsamp / 2 : program.protocol.nsamp, kBeamSlotBytes);
  Image8& image = program.display.image;
  for (int i = 0; i < beams; ++i) {
    // Beam 0 is the rightmost column: with 480 beams it lands on 745 and beam 479 on 266.
    const int x = kCentreColumn + beams / 2 - i;
    if (x < 0 || x >= kDisplayWidth) continue;
    const SampleRow& row = program.signal.beam_image.row[size_t(i)];
    // Sample 0 lands on row 542, below the image.
    for (int j = 1; j < rows; ++j) {
      const int y = kDisplayHeight - j;
      if (y < 0) break;
      const float value = pairs ? std::max(row[size_t(2 * j)], row[size_t(2 * j + 1)]) : row[size_t(j)];
      uint8_t& pixel = image.Row(y)[x];
      // The cap of 118 keeps echoes below the label values 121 and 123 and the grid mark 128.
      if (pixel != kGridMark) pixel = uint8_t(std::min(int(std::trunc(value)), 118));
    }
  }
}

void DrawLinearGrid(Program& program, uint8_t value) {
  const int w = HalfWidth(program.geometry.beam_count);
  Image8& image = program.display.image;
  auto put = [&](int x, int y) {
    if (x >= 0 && x < kDisplayWidth && y >= 0 && y < kDisplayHeight) image.Set(x, y, value);
  };
  for (int x : {kCentreColumn - w, kCentreColumn, kCentreColumn + w})
    for (int y = 43; y <= kBottomRow; ++y) put(x, y);
  // These are rows 541, 441 and so on up to 41. The right end is left to the vertical line at
  // kCentreColumn + w.
  for (int y = kBottomRow; y >= 41; y -= 100)
    for (int x = kCentreColumn - w; x < kCentreColumn + w; ++x) put(x, y);
}

}  // namespace orvolt
