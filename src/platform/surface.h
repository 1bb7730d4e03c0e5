// Surface: a window's client area as 32-bit RGB pixels (0x00RRGGBB, rows top-down), the
// drawing target of the core and what the host puts on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics.h"

namespace orvolt {

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, Rgb fill = {});

  int width() const { return width_; }
  int height() const { return height_; }
  Rect Bounds() const { return Rect{0, 0, width_, height_}; }
  uint32_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const uint32_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  Rgb At(int x, int y) const { return UnpackRgb(Row(y)[x]); }
  void Set(int x, int y, Rgb c) { Row(y)[x] = PackRgb(c); }
  void Fill(Rgb c);
  // New size; pixels are kept where both sizes overlap, the rest filled.
  void Resize(int width, int height, Rgb fill = {});
  const std::vector<uint32_t>& pixels() const { return pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace orvolt
