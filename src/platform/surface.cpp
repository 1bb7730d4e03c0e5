/*
 * Fills and resizes a row-major pixel buffer that holds width times height packed values.
 */
#include "platform/surface.h"

#include <algorithm>

namespace orvolt {

Surface::Surface(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, PackRgb(fill)) {}

void Surface::Fill(Rgb c) {
  std::fill(pixels_.begin(), pixels_.end(), PackRgb(c));
}

void Surface::Resize(int width, int height, Rgb fill) {
  if (width == width_ && height == height_) return;
  std::vector<uint32_t> next(static_cast<size_t>(width) * height, PackRgb(fill));
  const int w = std::min(width, width_), h = std::min(height, height_);
  // Row() still steps by the old width_, so the members change only after this copy. Growing 2x2
  // to 3x3 copies two pixels in each of two rows.
  for (int y = 0; y < h; ++y) std::copy(Row(y), Row(y) + w, next.data() + static_cast<size_t>(y) * width);
  pixels_ = std::move(next);
  width_ = width;
  height_ = height;
}

}  // namespace orvolt
