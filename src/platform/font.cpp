/*
 * Turns five compiled-in font texts into Font objects and answers glyph and width queries on them.
 * GetFont parses all five on its first call and aborts if one is malformed; later calls only index
 * the finished array. Font::Parse pulls lines through LineReader, and a glyph's header line
 * decides how many ink rows it pulls next. TextExtent measures through Find, so a substituted
 * glyph counts with its own advance.
 */
#include "platform/font.h"

#include <charconv>
#include <cstdlib>

namespace orvolt {
namespace {

constexpr std::string_view kImageFontText =
#include "../../resources/fonts/image_font.inc"
    ;
constexpr std::string_view kSystemFontText =
#include "../../resources/fonts/system_font.inc"
    ;
constexpr std::string_view kInterfaceFontText =
#include "../../resources/fonts/interface_font.inc"
    ;
constexpr std::string_view kPanelFontText =
#include "../../resources/fonts/panel_font.inc"
    ;
constexpr std::string_view kRangeLabelFontText =
#include "../../resources/fonts/range_label_font.inc"
    ;

// The lines handed out are views into the given text, which has to outlive them. Empty lines are
// skipped, and a last line without a newline still counts.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    while (pos_ < text_.size()) {
      size_t end = text_.find('\n', pos_);
      if (end == std::string_view::npos) end = text_.size();
      line = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
      if (!line.empty()) return true;
    }
    return false;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Splits "key value key value ..." words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// The whole word has to be a number: "12x" is refused, although out then already holds 12.
bool ToInt(std::string_view word, int& out) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return ec == std::errc() && end == word.data() + word.size();
}

}  // namespace

std::optional<Font> Font::Parse(std::string_view text) {
  Font font;
  LineReader reader(text);
  std::string_view line;
  int* header_fields[] = {&font.metrics_.height, &font.metrics_.ascent, &font.metrics_.average_width,
                          &font.metrics_.max_width};
  const std::string_view header_keys[] = {"height", "ascent", "average_width", "max_width"};
  while (reader.Next(line)) {
    const auto words = Words(line);
    if (words.size() == 2 && words[0] == "name") {
      font.name_ = std::string(words[1]);
      continue;
    }
    bool header = false;
    for (int k = 0; k < 4; ++k) {
      if (words.size() == 2 && words[0] == header_keys[k]) {
        if (!ToInt(words[1], *header_fields[k])) return std::nullopt;
        header = true;
      }
    }
    if (header) continue;
    int code = 0;
    Glyph glyph;
    // The size test comes first so that the word lookups stay in range. The height has to be known
    // before the first glyph, as it sets the number of ink rows.
    if (words.size() != 8 || words[0] != "char" || words[2] != "advance" || words[4] != "left" ||
        words[6] != "width" || !ToInt(words[1], code) || !ToInt(words[3], glyph.advance) ||
        !ToInt(words[5], glyph.left) || !ToInt(words[7], glyph.width) || code < 0 || code > 127 ||
        glyph.width < 0 || font.metrics_.height <= 0)
      return std::nullopt;
    const int h = font.metrics_.height;
    glyph.ink.assign(static_cast<size_t>(glyph.width) * h, 0);
    // A glyph of width 0 has no rows in the text: the reader skips empty lines, so asking for one
    // would swallow the next glyph's header.
    for (int row = 0; row < h && glyph.width > 0; ++row) {
      if (!reader.Next(line) || static_cast<int>(line.size()) != glyph.width) return std::nullopt;
      for (int x = 0; x < glyph.width; ++x) {
        if (line[x] != '#' && line[x] != '.') return std::nullopt;
        glyph.ink[static_cast<size_t>(row) * glyph.width + x] = line[x] == '#';
      }
    }
    font.glyphs_[code] = std::move(glyph);
  }
  // Also catches a text without a height line. With height 16 and ascent 13 the descent becomes 3.
  if (font.metrics_.height <= 0 || font.metrics_.ascent > font.metrics_.height) return std::nullopt;
  font.metrics_.descent = font.metrics_.height - font.metrics_.ascent;
  return font;
}

// The cast keeps bytes above 127 from turning into negative indexes where char is signed: 0xE9
// becomes 233, fails the range test and falls back to glyph 127.
const Glyph* Font::Find(char c) const {
  const auto code = static_cast<unsigned char>(c);
  if (code < 128 && glyphs_[code]) return &*glyphs_[code];
  return glyphs_[127] ? &*glyphs_[127] : nullptr;
}

Size Font::TextExtent(std::string_view text) const {
  int width = 0;
  for (char c : text)
    if (const Glyph* g = Find(c)) width += g->advance;
  return Size{width, metrics_.height};
}

const Font& GetFont(FontId id) {
  // Built once from the compiled-in data; a font that fails to parse is a build defect.
  static const std::array<Font, 5> fonts = [] {
    auto load = [](std::string_view text) {
      auto font = Font::Parse(text);
      if (!font) std::abort();
      return std::move(*font);
    };
    // The order has to follow the FontId enumerators, because the enum value is the index.
    return std::array<Font, 5>{load(kImageFontText), load(kSystemFontText), load(kInterfaceFontText),
                               load(kPanelFontText), load(kRangeLabelFontText)};
  }();
  return fonts[static_cast<int>(id)];
}

}  // namespace orvolt
