/*
 * Produces the 256-entry colour tables for the display from a chosen echo scheme and a set of
 * fixed colours. The low entries, one per echo level, come from EchoColor and vary with the
 * scheme; the rest come from FixedColor and do not. Drawing and image tables share the echo
 * colours but scale the high fixed ones differently. SelectColorTable ties this together: it
 * refreshes both tables in the display state and then requests a repaint.
 */
#include "imaging/color_tables.h"

#include <algorithm>
#include <cmath>

#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

// clang-format off
constexpr uint8_t kBaseEchoColors[kEchoLevels][3] = {
    {0, 0, 0},      {0, 0, 1},      {0, 0, 3},      {0, 0, 5},      {0, 0, 10},     {0, 0, 15},
    {0, 0, 20},     {0, 0, 25},     {0, 0, 30},     {0, 0, 35},     {0, 0, 40},     {0, 0, 45},
    {0, 0, 50},     {0, 0, 55},     {0, 0, 60},     {0, 0, 65},     {0, 0, 70},     {0, 0, 75},
    {0, 0, 80},     {0, 20, 80},    {0, 25, 75},    {0, 30, 70},    {0, 35, 65},    {0, 40, 60},
    {0, 45, 55},    {0, 50, 50},    {0, 55, 45},    {0, 60, 40},    {0, 65, 35},    {0, 70, 30},
    {0, 75, 25},    {0, 80, 20},    {0, 85, 15},    {0, 90, 10},    {0, 95, 5},     {0, 100, 0},
    {0, 105, 0},    {0, 110, 0},    {0, 115, 0},    {0, 120, 0},    {5, 125, 0},    {10, 130, 0},
    {20, 135, 0},   {20, 140, 0},   {20, 145, 0},   {20, 150, 0},   {20, 155, 0},   {20, 160, 0},
    {20, 165, 0},   {40, 170, 0},   {60, 175, 0},   {70, 180, 0},   {80, 185, 0},   {90, 175, 0},
    {100, 165, 0},  {110, 155, 0},  {120, 145, 0},  {130, 135, 0},  {140, 125, 0},  {150, 110, 0},
    {155, 105, 0},  {160, 100, 0},  {165, 100, 0},  {170, 100, 0},  {175, 100, 0},  {180, 100, 0},
    {185, 100, 0},  {190, 100, 0},  {195, 100, 0},  {200, 100, 0},  {205, 105, 0},  {210, 110, 0},
    {215, 115, 0},  {210, 120, 0},  {200, 125, 0},  {190, 130, 0},  {180, 135, 0},  {170, 140, 0},
    {160, 145, 0},  {150, 150, 0},  {155, 155, 0},  {160, 160, 0},  {165, 165, 0},  {170, 170, 0},
    {175, 175, 0},  {180, 180, 0},  {185, 185, 0},  {190, 190, 0},  {195, 195, 0},  {200, 200, 50},
    {205, 205, 60}, {210, 210, 70}, {215, 215, 80}, {220, 220, 90}, {225, 225, 100}, {230, 230, 110},
    {235, 235, 120}, {240, 240, 130}, {245, 245, 140}, {180, 180, 180}, {185, 185, 185}, {190, 190, 190},
    {195, 195, 195}, {200, 200, 200}, {205, 205, 205}, {210, 210, 210}, {215, 215, 215}, {220, 220, 220},
    {225, 225, 225}, {230, 230, 230}, {235, 235, 235}, {240, 240, 240}, {240, 240, 240}, {240, 240, 240},
    {240, 240, 240}, {160, 0, 0},   {160, 0, 0},    {160, 0, 0},    {160, 0, 0},
};
// clang-format on

// Indices 119..127 before scaling; 128..255 are all 150,0,0.
constexpr uint8_t kFixedColors[9][3] = {
    {0, 100, 0}, {80, 100, 0}, {40, 40, 40}, {80, 80, 80}, {120, 120, 120},
    {0, 0, 90},  {0, 0, 0},    {100, 0, 0},  {148, 0, 0},
};
// One colour serves the whole upper half, which is why FixedColor needs no table lookup there.
constexpr uint8_t kHighFixedColor[3] = {150, 0, 0};

// The fixed colours are scaled by single-precision factors, with the products formed at double
// precision before truncating, which is what makes 100 x 1.8 come out as 179 there. The echo
// tables use plain double constants (Rev Grey gives 180 for the same product).
constexpr double kInterfaceScale = double(1.8f);
constexpr double kDrawingHighScale = double(1.0f);
// Makes the high fixed colour darker in images: its red of 150 becomes 127, while drawing keeps
// 150.
constexpr double kImageHighScale = double(0.85f);

uint8_t Scaled(double factor, int value) {
  const int v = int(std::trunc(factor * value));
  return uint8_t(std::clamp(v, 0, 255));
}

// a runs from 0 to pi/2 over the echo range.
double EchoAngle(int i) {
  // The divisor is the last echo level, so level 118 lands on pi/2.
  return i * 0.5 * 3.141592654 / 118;
}
// Follows a sine, steep at the low levels, and saturates before the last level because of the
// factor 1.2. Level 59 gives 180, scaled to 216.
uint8_t RisesQuickly(int i) {
  return Scaled(1.2, int(std::trunc(std::sin(EchoAngle(i)) * 255)));
}
// The counterpart of RisesQuickly, flat at the low levels: level 59 gives 74, scaled to 88.
// Pairing the two makes the hue shift as the level grows.
uint8_t RisesSlowly(int i) {
  return Scaled(1.2, int(std::trunc(255 - std::cos(EchoAngle(i)) * 255)));
}

// The index must be at least kEchoLevels, since the table lookup subtracts it; both callers limit
// it first. high_scale affects only indices from 128 up.
Rgb FixedColor(int index, double high_scale) {
  if (index < 128) {
    const uint8_t* c = kFixedColors[index - kEchoLevels];
    return Rgb{Scaled(kInterfaceScale, c[0]), Scaled(kInterfaceScale, c[1]), Scaled(kInterfaceScale, c[2])};
  }
  const uint8_t* c = kHighFixedColor;
  return Rgb{Scaled(high_scale, c[0]), Scaled(high_scale, c[1]), Scaled(high_scale, c[2])};
}

}  // namespace

Rgb BaseEchoColor(int i) {
  const uint8_t* c = kBaseEchoColors[std::clamp(i, 0, kEchoLevels - 1)];
  return Rgb{c[0], c[1], c[2]};
}

Rgb EchoColor(int table, int i) {
  // Levels and table numbers outside their ranges take the nearest valid one, so no input reads
  // outside the base colours.
  i = std::clamp(i, 0, kEchoLevels - 1);
  const Rgb base = BaseEchoColor(i);
  switch (ColorTable(std::clamp(table, 0, kColorTableCount - 1))) {
    case ColorTable::NormHi:
      return Rgb{Scaled(1.5, base.r), Scaled(1.5, base.g), Scaled(1.5, base.b)};
    case ColorTable::NormLo:
      return base;
    case ColorTable::Green:
      return Rgb{0, Scaled(2.5, i), 0};
    case ColorTable::Grey: {
      // Reaches full white at level 102 (2.5 x 102 = 255); higher levels look the same.
      const uint8_t v = Scaled(2.5, i);
      return Rgb{v, v, v};
    }
    case ColorTable::RevGrey: {
      // Level 0 is the brightest at 212 and level 118 is black.
      const uint8_t v = Scaled(1.8, 118 - i);
      return Rgb{v, v, v};
    }
    case ColorTable::BrownYellow:
      return Rgb{RisesQuickly(i), RisesSlowly(i), 0};
    case ColorTable::GreenBlue:
      return Rgb{0, RisesQuickly(i), RisesSlowly(i)};
    case ColorTable::GreenYellow:
      return Rgb{RisesSlowly(i), RisesQuickly(i), 0};
    case ColorTable::Blue:
      return Rgb{0, RisesSlowly(i), RisesQuickly(i)};
  }
  // Covers a table number that has no case above.
  return base;
}

Rgb FixedDrawingColor(int index) {
  // White exists only in the drawing palette; the image table keeps index 129 in the common high
  // colour.
  if (index == 129) return Rgb{255, 255, 255};
  return FixedColor(std::clamp(index, kEchoLevels, 255), kDrawingHighScale);
}

Rgb FixedImageColor(int index) {
  return FixedColor(std::clamp(index, kEchoLevels, 255), kImageHighScale);
}

// The palette is rebuilt whole, fixed entries included, and every entry carries the reserved flag.
DrawingPalette MakeDrawingPalette(int table) {
  DrawingPalette palette;
  for (int i = 0; i < 256; ++i) {
    palette.colors[size_t(i)] = i < kEchoLevels ? EchoColor(table, i) : FixedDrawingColor(i);
    palette.flags[size_t(i)] = kPaletteReservedFlag;
  }
  palette.version = kPaletteVersion;
  palette.created = true;
  return palette;
}

ImageColorTable MakeImageColorTable(int table) {
  ImageColorTable colors;
  for (int i = 0; i < 256; ++i) {
    const Rgb c = i < kEchoLevels ? EchoColor(table, i) : FixedImageColor(i);
    // RgbQuad takes blue first, the reverse of Rgb.
    colors[size_t(i)] = RgbQuad{c.b, c.g, c.r, 0};
  }
  return colors;
}

// Restores the red, green, blue order and drops the fourth byte; indices stay the same.
Palette ImagePaletteOf(const ImageColorTable& table) {
  Palette palette;
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = Rgb{table[i].red, table[i].green, table[i].blue};
  return palette;
}

void SelectColorTable(Program& program, Host& host) {
  DisplayState& display = program.display;
  // Only this local copy is limited; the setting itself keeps its value.
  const int table = std::clamp(program.settings.color_table, 0, kColorTableCount - 1);

  // Entries 119..255 never change, so rewriting 0..118 is the whole change.
  const ImageColorTable fresh = MakeImageColorTable(table);
  std::copy(fresh.begin(), fresh.begin() + kEchoLevels, display.image_colors.begin());
  // Follows the copy above, so the colours being attached are already the new ones.
  AttachImageColors(display);

  // The Sidescan and Echo Sounder windows rebuild their own colours when they exist; neither
  // keeps colours in this build.

  // The palette is a plain table here: making it cannot fail.
  display.drawing_palette = MakeDrawingPalette(table);

  // The repaint is requested last, when the image colours and the drawing palette both belong to
  // the new scheme.
  host.Invalidate(kMainWindow, Rect{});
}

}  // namespace orvolt
