// The built-in bitmap fonts and their metrics. Glyph data lives in resources/fonts (compiled in),
// so text has the same pixels on every machine. A glyph is `height` rows tall and sits in the
// text cell: row 0 is the cell's top row; `left` places its first column relative to the pen
// position and `advance` moves the pen. Characters a font lacks are drawn with its glyph 127
// when it has one, else they draw nothing and do not advance.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"

namespace orvolt {

enum class FontId {
  Image,       // 8 x 16 digits and '.' written into the display image
  System,      // fixed width, 16 high, 8 wide
  Interface,   // the default variable-width interface font, 13 high
  Panel,       // bold, 31 high, average 12 wide
  RangeLabel,  // bold serif, 52 high, average 20 wide
};

struct TextMetrics {
  int height = 0;  // cell height: ascent + descent
  int ascent = 0;
  int descent = 0;
  int average_width = 0;
  int max_width = 0;
};

struct Glyph {
  int advance = 0;
  int left = 0;
  int width = 0;
  std::vector<uint8_t> ink;  // width x height, row-major, 1 = set
};

class Font {
 public:
  // The text form of resources/fonts/README.md; nullopt when it is malformed.
  static std::optional<Font> Parse(std::string_view text);

  const std::string& name() const { return name_; }
  const TextMetrics& metrics() const { return metrics_; }
  int height() const { return metrics_.height; }
  // The glyph drawn for c, or nullptr.
  const Glyph* Find(char c) const;
  bool Ink(const Glyph& glyph, int column, int row) const {
    return glyph.ink[static_cast<size_t>(row) * glyph.width + column] != 0;
  }
  // Sum of the advances by the cell height.
  Size TextExtent(std::string_view text) const;

 private:
  std::string name_;
  TextMetrics metrics_;
  std::array<std::optional<Glyph>, 128> glyphs_;
};

// The compiled-in fonts, parsed on first use and never changed afterwards.
const Font& GetFont(FontId id);

}  // namespace orvolt
