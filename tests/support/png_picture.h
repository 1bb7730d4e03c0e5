// A PNG file the tools wrote, read back as RGB rows for pixel checks.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/graphics.h"

namespace orvolt::test {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  int Red(int x, int y) const { return rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
  // The brightest red component in the box of half-size h around (x, y).
  int Peak(int x, int y, int h) const {
    int peak = 0;
    for (int v = y - h; v <= y + h; ++v)
      for (int u = x - h; u <= x + h; ++u) peak = std::max(peak, Red(u, v));
    return peak;
  }
};

// An empty picture when the file is missing or not a PNG.
inline Picture ReadPng(const std::filesystem::path& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return Picture{};
  picture.width = int(image.width);
  picture.height = int(image.height);
  return picture;
}

}  // namespace orvolt::test
