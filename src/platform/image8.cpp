/*
 * Sizes and fills the index buffer, and finds the table entry nearest to a colour by trying the
 * entries in turn.
 */
#include "platform/image8.h"

#include <algorithm>

namespace orvolt {

Image8::Image8(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, 0) {}

void Image8::Fill(uint8_t value) {
  std::fill(pixels_.begin(), pixels_.end(), value);
}

uint8_t NearestPaletteIndex(const Palette& palette, Rgb color) {
  int best = 0;
  int best_distance = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    const int dr = palette[i].r - color.r, dg = palette[i].g - color.g, db = palette[i].b - color.b;
    const int d = dr * dr + dg * dg + db * db;
    // Strictly less, so of equally near entries the lowest index wins; an exact match ends the
    // search.
    if (d < best_distance) {
      best = i;
      best_distance = d;
      if (d == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace orvolt
