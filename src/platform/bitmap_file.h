// 8-bit palette picture files: the classic uncompressed bitmap (BMP) and an indexed PNG, both
// written to a temporary file beside the target and renamed over it, so a failed save never
// leaves a half-written file under the chosen name.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace orvolt {

// One colour table entry as a bitmap stores it: blue, green, red, then a flags byte.
struct BitmapColor {
  uint8_t blue = 0, green = 0, red = 0, flags = 0;
};

// An 8-bit picture: width x height indices, rows top-down.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::array<BitmapColor, 256> colors{};
  uint32_t colors_used = 256;  // what the bitmap header states
};

inline constexpr size_t kBitmapFileHeaderBytes = 14;
inline constexpr size_t kBitmapInfoHeaderBytes = 40;

// The whole file: 54 header bytes, 256 colour entries, rows bottom-up, each padded to 4 bytes.
std::vector<uint8_t> EncodeBitmap8(const IndexedPicture& picture);

// Write the file through a temporary name and rename it; false (and no file left behind) when any
// step fails.
bool SaveBitmap8(const std::string& path, const IndexedPicture& picture);
bool SavePng8(const std::string& path, const IndexedPicture& picture);

// Writes bytes to a temporary file in path's directory and renames it to path.
bool ReplaceFileWith(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace orvolt
