/*
 * Copies a bottom-up 24-bit bitmap onto a surface, cut to the surface's edges, and turns each
 * stored blue, green, red triple into one packed pixel.
 */
#include "platform/video_device.h"

#include <algorithm>

namespace orvolt {

void BlitBitmap24(Surface& surface, Point at, Size size, std::span<const uint8_t> pixels) {
  if (size.width <= 0 || size.height <= 0 || pixels.size() < BitmapImageSize24(size)) return;
  const size_t stride = BitmapStride24(size.width);
  const int left = std::max(0, at.x), right = std::min(surface.width(), at.x + size.width);
  const int top = std::max(0, at.y), bottom = std::min(surface.height(), at.y + size.height);
  for (int y = top; y < bottom; ++y) {
    // The last stored row is the top one: with height 10, the first screen row reads stored row 9.
    const uint8_t* row = pixels.data() + size_t(size.height - 1 - (y - at.y)) * stride;
    uint32_t* out = surface.Row(y);
    for (int x = left; x < right; ++x) {
      const uint8_t* p = row + 3 * size_t(x - at.x);
      out[x] = PackRgb(Rgb{p[2], p[1], p[0]});
    }
  }
}

}  // namespace orvolt
