// The colours behind the palette indices: the nine echo color tables (indices 0..118), the fixed
// interface and overlay colours above them, the drawing palette that index-coded drawing colours
// use and the image color table attached to every 8-bit image. Switching tables rewrites 256
// entries and never touches pixels.
#pragma once

#include <array>
#include <cstdint>

#include "model/menu_ids.h"
#include "platform/graphics.h"

namespace orvolt {

struct Program;
class Host;

inline constexpr int kColorTableCount = 9;
inline constexpr int kEchoLevels = 119;          // EchoLevel 0..118
inline constexpr uint8_t kMaxEchoLevel = 118;    // image formation never writes more
inline constexpr uint8_t kGridMark = 128;        // echo painting never overwrites it
inline constexpr int kRevGreyTable = 4;          // the one table whose "no echo" is light

enum class ColorTable {
  NormHi = 0,
  NormLo = 1,
  Green = 2,
  Grey = 3,
  RevGrey = 4,
  BrownYellow = 5,
  GreenBlue = 6,
  GreenYellow = 7,
  Blue = 8,
};

inline constexpr uint8_t kPaletteReservedFlag = 1;
inline constexpr uint16_t kPaletteVersion = 0x300;

// The colours of index-coded drawing colours, with a flag byte per entry as a logical palette has.
struct DrawingPalette {
  Palette colors{};
  std::array<uint8_t, 256> flags{};
  uint16_t version = kPaletteVersion;
  bool created = false;  // a palette exists and is selected for drawing
};

// One entry of a classic color table: blue, green, red, zero.
struct RgbQuad {
  uint8_t blue = 0, green = 0, red = 0, reserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};
using ImageColorTable = std::array<RgbQuad, 256>;

// The BaseEchoColors entry i (0..118).
Rgb BaseEchoColor(int i);
// Entry i (0..118) of color table t (0..8).
Rgb EchoColor(int table, int i);
// Entries 119..255 as the drawing palette draws them (entry 129 white) and as images show them.
Rgb FixedDrawingColor(int index);
Rgb FixedImageColor(int index);

// The whole 256-entry sets for table t.
DrawingPalette MakeDrawingPalette(int table);
ImageColorTable MakeImageColorTable(int table);
Palette ImagePaletteOf(const ImageColorTable& table);  // as an Image8 stores it

// Makes the table named by the Colors setting current: image colours first (every image follows
// at its next display), then a new drawing palette, then every window is repainted.
void SelectColorTable(Program& program, Host& host);

}  // namespace orvolt
