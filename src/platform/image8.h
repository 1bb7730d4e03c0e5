// Image8: an 8-bit palette-indexed picture with its own 256-entry colour table, rows top-down,
// one byte per pixel and no row padding (the display image, waterfalls, sidescan). Its size is set
// when it is made; pixels are indices and the table decides how they look when blitted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics.h"

namespace orvolt {

class Image8 {
 public:
  Image8() = default;
  Image8(int width, int height);  // all pixels 0, colour table all black

  int width() const { return width_; }
  int height() const { return height_; }
  uint8_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const uint8_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  uint8_t At(int x, int y) const { return Row(y)[x]; }
  void Set(int x, int y, uint8_t value) { Row(y)[x] = value; }
  void Fill(uint8_t value);
  std::vector<uint8_t>& pixels() { return pixels_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

  Palette& color_table() { return color_table_; }
  const Palette& color_table() const { return color_table_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
  Palette color_table_{};
};

}  // namespace orvolt
