/*
 * Turns range figures into pixels. The scale functions derive the grid spacing and the label step
 * from units, sound velocity and range, FormatLabel makes the text, and DrawImageText writes it
 * into the display image. The grids use them together so that the numbers match the lines.
 */
#include "imaging/image_text.h"

#include <cmath>
#include <cstdio>

#include "imaging/color_tables.h"
#include "platform/font.h"
#include "program.h"

namespace orvolt {

uint8_t GridValue(const Program& program) {
  return program.settings.grid ? kGridMark : uint8_t{0};
}

void DrawImageText(Program& program, int x, int y, TextAlign alignment, std::string_view text, bool visible) {
  const Settings& settings = program.settings;
  // Later tests override earlier ones: an offset or Perspective mode replaces the color table's
  // value with 128, and Grid off ends in 0 whatever came before.
  uint8_t value = settings.color_table == kRevGreyTable ? 121 : 123;
  if (!visible) value = 0;
  if (program.head.range_offset != 0) {
    value = kGridMark;
    if (settings.display_mode == DisplayMode::Sector) {
      x -= 4;
      y += 4;
    } else if (settings.display_mode == DisplayMode::Profile) {
      x -= 4;
      y -= 4;
    }
  }
  if (settings.display_mode == DisplayMode::Perspective) value = kGridMark;
  if (!settings.grid) value = 0;

  const int length = int(text.size());
  // Right alignment counts 8 pixels per character although '.' advances only 4: "10.0" starts at x
  // - 30, advances 28 and ends at x - 2. A blank also advances 8 here, so " 5.0" ends at the same
  // column.
  if (alignment == TextAlign::Right) x = x + 2 - 8 * length;
  if (alignment == TextAlign::Centre) x = x - 4 * length - 2;

  const Font& font = GetFont(FontId::Image);
  Image8& image = program.display.image;
  int advance = 0;  // a sign or other unknown character repeats the previous advance
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    if (digit || c == '.') {
      if (const Glyph* glyph = font.Find(c)) {
        for (int row = 0; row < font.height(); ++row) {
          for (int column = 0; column < glyph->width; ++column) {
            if (!font.Ink(*glyph, column, row)) continue;
            const int px = x + glyph->left + column, py = y + row;
            if (px >= 0 && px < image.width() && py >= 0 && py < image.height()) image.Set(px, py, value);
          }
        }
      }
      advance = digit ? 8 : 4;
    } else if (c == ' ') {
      advance = alignment == TextAlign::Left ? 4 : 8;
    }
    x += advance;
  }
}

float UnscaledGridSpacing(const Program& program) {
  const float base = program.settings.units == Units::Meters ? 100.0f : 91.44f;
  // Slower sound covers less distance per sample, so a division takes more pixels: 1450 m/s in
  // metres gives about 103.4. The base of 91.44 fits a yard's 0.9144 m.
  return base * (1500.0f / program.settings.sound_velocity);
}

float GridSpacing(const Program& program) {
  return UnscaledGridSpacing(program) / program.protocol.range_scale;
}

float LabelStep(const Program& program) {
  const bool feet = program.settings.units == Units::Feet;
  const int index = program.head.range_index;
  // The fixed steps are a fifth of 0.75 and 2.5, tripled for feet. Otherwise a range of 10 gives
  // 2, or 6 in feet.
  if (program.settings.half_range && (index == 0 || index == 2)) {
    if (feet) return index == 0 ? 0.45f : 1.5f;
    return index == 0 ? 0.15f : 0.5f;
  }
  const float range = program.range.range;
  return feet ? range * 3.0f * 0.2f : range * 0.2f;
}

const char* LabelFormat(const Program& program) {
  return program.settings.half_range ? "%4.2f" : "%4.1f";
}

int FormatLabel(char (&out)[32], const char* format, float value) {
  const int n = std::snprintf(out, sizeof out, format, double(value));
  return n < 0 ? 0 : n >= int(sizeof out) ? int(sizeof out) - 1 : n;
}

}  // namespace orvolt
