/*
 * Shows receive channels as vertical strips by looking up a prepared map for each pixel.
 * BuildBeamTestMap must run first, since it stores the virtual column and sample that
 * PaintBeamTestPing reads on each ping. The grid shares the image with the echoes and survives
 * painting only through its reserved pixel value.
 */
#include "imaging/beam_test_display.h"

#include <algorithm>
#include <cmath>

#include "imaging/color_tables.h"
#include "imaging/sector_map.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr int kColumnWidth = 9;
constexpr int kVirtualColumns = 64;
constexpr int kTableColumns = kColumnWidth * kVirtualColumns;  // 576, centred on column 505

}  // namespace

void BuildBeamTestMap(Program& program, Host* progress) {
  PixelMap& map = program.display.pixel_map;
  map.Clear();

  const InterpolationWeights& weights = program.display.interpolation;
  for (int g = 0; g < kTableColumns; ++g) {
    if (progress != nullptr) ShowModeProgress(program, *progress, false, g, kTableColumns);
    // This comes to 217 + g, so the painted columns 433..576 are g 216..359, virtual columns
    // 24..39, which the painter reads from slots 69..84.
    const int x = int(std::trunc(505.0f - float(kColumnWidth * kVirtualColumns) * 0.5f + float(g)));
    if (x < 0 || x >= kDisplayWidth) continue;
    // Spreads the nine pixels of a column over the weight table, from index 0 to 17.
    const InterpolationTriple& w = weights[size_t(std::trunc((20.0f / 9.0f) * float(g % kColumnWidth)))];
    for (int i = 0; i < kBeamSlotBytes; ++i) {
      // Sample 0 lands on the last row and later samples on lower row numbers.
      const int y = kDisplayHeight - 1 - i;
      map.Set(size_t(y) * kDisplayWidth + size_t(x), g, g / kColumnWidth, i, w);
    }
  }
  RowSpans& spans = program.display.row_spans;
  spans.start.fill(kBeamTestFirstColumn);
  spans.end.fill(kBeamTestEndColumn);
  PreparePaintTable(program.display);
  RedrawDisplay(program);
}

void PaintBeamTestPing(Program& program) {
  const PixelMap& map = program.display.pixel_map;
  Image8& image = program.display.image;
  for (int y = 0; y < kDisplayHeight; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = kBeamTestFirstColumn; x < kBeamTestEndColumn; ++x) {
      const size_t at = size_t(y) * kDisplayWidth + size_t(x);
      const int slot = std::clamp(kBeamTestFirstSlot + map.beam[at], 0, kBeamSlots - 1);
      const int sample = std::clamp(map.sample[at], 0, kBeamSlotBytes - 1);
      const uint8_t v = std::min(program.beam_bytes.slot[size_t(slot)][size_t(sample)], kMaxEchoLevel);
      // Once DrawBeamTestGrid erases the grid with 0, the next ping fills these pixels again.
      if (row[x] != kGridMark) row[x] = v;
    }
  }
}

void DrawBeamTestGrid(Program& program, uint8_t value) {
  Image8& image = program.display.image;
  // Seventeen lines, at x 432 to 576, enclose sixteen columns.
  for (int k = 0; k <= 16; ++k)
    for (int y = 43; y < kDisplayHeight; ++y) image.Set(432 + kColumnWidth * k, y, value);
  for (int y : {541, 41})
    for (int x = kBeamTestFirstColumn; x < kBeamTestEndColumn; ++x) image.Set(x, y, value);
}

}  // namespace orvolt
