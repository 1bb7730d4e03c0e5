// The compiled-in fonts: their metrics, and exact pictures of text in each, drawn with TextOut
// one pixel right of the left edge ('#' ink, 'o' background, '.' untouched).
#include "platform/font.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device_context.h"

namespace orvolt {
namespace {

// Joins the rows in the form Picture gives, with a newline after each one.
std::string Rows(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* r : rows) out += std::string(r) + '\n';
  return out;
}

// Shows an index that is not background, ink or untouched as '?', so an unexpected colour cannot
// pass for one of them.
std::string Picture(const Image8& image) {
  std::string out;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const uint8_t v = image.At(x, y);
      out += v == 0 ? '.' : v == 1 ? '#' : v == 2 ? 'o' : '?';
    }
    out += '\n';
  }
  return out;
}

// Text drawn at (1, 0) into an image two pixels wider than the text.
std::string Draw(FontId id, std::string_view text, BackgroundMode mode) {
  // The image is sized from the measured extent, so a wrong TextExtent changes the picture's size
  // and fails the comparison. The two spare columns, one on each side, show ink or background that
  // strays outside the text.
  const Size extent = GetFont(id).TextExtent(text);
  Image8 image(extent.width + 2, extent.height);
  DeviceContext dc(image);
  dc.SelectFont(id);
  dc.SetTextColor(Color::Index(1));
  dc.SetBkColor(Color::Index(2));
  dc.SetBkMode(mode);
  dc.TextOut(1, 0, text);
  return Picture(image);
}

// The numbers in metrics are height, ascent, descent, average width and maximum width, in that
// order.
struct MetricsCase {
  FontId id;
  const char* name;
  TextMetrics metrics;
  int digits_width;  // extent of "0123456789"
};

// In every row ascent and descent add up to the height, as in 25 + 6 = 31 for Panel. The average
// width is not the width of a digit: Interface averages 6, yet its ten digits take 70.
TEST(FontMetrics, EachFontHasItsCellAndWidths) {
  const MetricsCase cases[] = {
      {FontId::Image, "Image", {16, 13, 3, 8, 8}, 80},
      {FontId::System, "System", {16, 13, 3, 8, 8}, 80},
      {FontId::Interface, "Interface", {13, 10, 3, 6, 12}, 70},
      {FontId::Panel, "Panel", {31, 25, 6, 12, 23}, 150},
      {FontId::RangeLabel, "RangeLabel", {52, 42, 10, 20, 39}, 240},
  };
  for (const MetricsCase& c : cases) {
    const Font& font = GetFont(c.id);
    EXPECT_EQ(font.name(), c.name);
    // The fields are compared one at a time so that a failure shows which number is off, and the
    // name says in which font.
    const TextMetrics& m = font.metrics();
    EXPECT_EQ(m.height, c.metrics.height) << c.name;
    EXPECT_EQ(m.ascent, c.metrics.ascent) << c.name;
    EXPECT_EQ(m.descent, c.metrics.descent) << c.name;
    EXPECT_EQ(m.average_width, c.metrics.average_width) << c.name;
    EXPECT_EQ(m.max_width, c.metrics.max_width) << c.name;
    EXPECT_EQ(font.TextExtent("0123456789"), (Size{c.digits_width, c.metrics.height})) << c.name;
  }
}

TEST(FontMetrics, SystemFontIsFixedWidthAndInterfaceFontIsNot) {
  const Font& system = GetFont(FontId::System);
  const Font& interface = GetFont(FontId::Interface);
  // Covers the printable ASCII characters, from the space to '~'. ASSERT stops at the first wrong
  // width rather than reporting up to 95 of them.
  for (char c = 32; c < 127; ++c) ASSERT_EQ(system.Find(c)->advance, 8) << c;
  EXPECT_LT(interface.TextExtent("i").width, interface.TextExtent("W").width);
}

TEST(FontMetrics, ImageFontAdvancesDigitsByEightAndThePointByFour) {
  const Font& font = GetFont(FontId::Image);
  // The widths are written out per character: three digits of 8 and the point of 4 make 28.
  EXPECT_EQ(font.TextExtent("12.5").width, 8 + 8 + 4 + 8);
  // The image font has no other glyphs: the rest draws nothing and takes no room.
  EXPECT_EQ(font.Find(' '), nullptr);
  // The minus has no glyph and adds 0, so the width is that of the '1' alone.
  EXPECT_EQ(font.TextExtent("-1").width, 8);
}

TEST(FontMetrics, CharactersOutsideTheFontUseItsMissingGlyph) {
  const Font& font = GetFont(FontId::Interface);
  // The glyph at 0x7f stands in for characters the font lacks. The ASSERT matters because the
  // comparisons below would also hold if every lookup returned null.
  ASSERT_NE(font.Find('\x7f'), nullptr);
  // Comparing pointers shows that the very same glyph is returned, not one that merely looks
  // alike.
  EXPECT_EQ(font.Find('\x01'), font.Find('\x7f'));
  // Where char is signed, '\xe9' is negative, so the lookup must not use it directly as a table
  // index.
  EXPECT_EQ(font.Find('\xe9'), font.Find('\x7f'));
}

// One text and its picture, which must have as many rows as the font's cell is high.
struct TextCase {
  FontId id;
  const char* text;
  std::string expected;
};

// The background is transparent, so only ink marks the image and 'o' never appears. Each picture
// is as wide as the text plus the two margin columns: "1.5" in the Image font is 8 + 4 + 8 + 2 =
// 22 columns, and the single Panel digit is 15 + 2 = 17. A change to any glyph, advance or offset
// used here shows up as a changed picture.
TEST(FontText, EachFontDrawsExactPixels) {
  // clang-format off
  const TextCase cases[] = {
    {FontId::Image, "1.5",
     Rows({
       "......................",
       "......................",
       "......................",
       "....##........######..",
       "..####........##......",
       "....##........##......",
       "....##........##......",
       "....##........#####...",
       "....##........##..##..",
       "....##............##..",
       "....##............##..",
       "....##....##..##..##..",
       "....##....##...####...",
       "......................",
       "......................",
       "......................"})},
    {FontId::System, "Ag",
     Rows({
       "..................",
       "..................",
       "..................",
       ".....#............",
       "....#.#...........",
       "....#.#....###.#..",
       "....#.#....#..##..",
       "....#.#...#....#..",
       "...#...#..#....#..",
       "...#####..#....#..",
       "...#...#..#....#..",
       "..#.....#..#..##..",
       "..#.....#..###.#..",
       "...............#..",
       "...........#...#..",
       "............###..."})},
    {FontId::Interface, "Hi!",
     Rows({
       "................",
       "................",
       "..#....#..#..#..",
       "..#....#.....#..",
       "..#....#..#..#..",
       "..######..#..#..",
       "..#....#..#..#..",
       "..#....#..#..#..",
       "..#....#..#.....",
       "..#....#..#..#..",
       "................",
       "................",
       "................"})},
    {FontId::Panel, "1",
     Rows({
       ".................",
       ".................",
       ".................",
       ".................",
       ".................",
       ".....######......",
       "...########......",
       "...########......",
       "...##..####......",
       ".......####......",
       ".......####......",
       ".......####......",
       ".......####......",
       ".......####......",
       ".......####......",
       ".......####......",
       ".......####......",
       ".......####......",
       ".......####......",
       ".......####......",
       ".......####......",
       ".......####......",
       "....##########...",
       "....##########...",
       "....##########...",
       ".................",
       ".................",
       ".................",
       ".................",
       ".................",
       "................."})},
    {FontId::RangeLabel, "1",
     Rows({
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "...........######.........",
       "..........#######.........",
       ".........########.........",
       "........#########.........",
       "......####.######.........",
       "......###..######.........",
       "......##...######.........",
       "......#....######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "...........######.........",
       "......################....",
       "......################....",
       "......################....",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       "..........................",
       ".........................."})},
  };
  // clang-format on
  for (const TextCase& c : cases)
    EXPECT_EQ(Draw(c.id, c.text, BackgroundMode::Transparent), c.expected)
        << GetFont(c.id).name() << " " << c.text;
}

// The "i" is 3 wide, so columns 1 to 3 are filled over all 13 rows of the cell, including those
// above and below the letter, while the margin columns stay untouched. Ink has to be drawn after
// the fill, or the fill would cover it.
TEST(FontText, OpaqueBackgroundFillsTheCellsThenInkGoesOnTop) {
  EXPECT_EQ(Draw(FontId::Interface, "i", BackgroundMode::Opaque),
            Rows({".ooo.", ".ooo.", ".o#o.", ".ooo.", ".o#o.", ".o#o.", ".o#o.", ".o#o.", ".o#o.", ".o#o.",
                  ".ooo.", ".ooo.", ".ooo."}));
}

TEST(FontText, InkBeyondTheCellIsKeptAndClipped) {
  // A glyph with a negative left offset reaches left of the pen position; the clip rectangle
  // still cuts it.
  const auto font = Font::Parse(
      "name T\nheight 2\nascent 2\naverage_width 2\nmax_width 2\n"
      "char 65 advance 2 left -1 width 3\n###\n#.#\n");
  // The font is dereferenced below, so the test has to stop here if parsing failed.
  ASSERT_TRUE(font);
  Image8 image(5, 2);
  DeviceContext dc(image);
  dc.SelectFont(*font);
  dc.SetTextColor(Color::Index(1));
  dc.SetBkColor(Color::Index(2));
  dc.SetClipRect({0, 0, 4, 2});
  // The first glyph starts at pen position 2 with its ink one pixel to the left, at x 1 to 3. The
  // pen then moves 2 to the right, and the second glyph's ink falls on x 3 to 5, of which the clip
  // keeps only x 3. On the lower row the gap at x 2 shows the background.
  dc.TextOut(2, 0, "AA");
  // The background covers the advances (x 2..5, clipped at 4); ink overhangs it at x 1.
  EXPECT_EQ(Picture(image), Rows({".###.", ".#o#."}));
}

TEST(FontParse, RejectsMalformedText) {
  // The height of 2 in this header means that each glyph of non-zero width must be followed by
  // exactly two rows.
  const std::string header = "name T\nheight 2\nascent 1\naverage_width 1\nmax_width 1\n";
  const char* const bad[] = {
      "",                                          // no height
      "name T\nheight 0\nascent 0\n",              // empty cell
      "name T\nheight 2\nascent 3\n",              // ascent beyond the cell
      "char 65 advance 1 left 0 width 1\n#\n#\n",  // glyph before the height
  };
  for (const char* text : bad) EXPECT_FALSE(Font::Parse(text)) << text;
  // Each of these follows the valid header, so the glyph line or its rows are the only reason to
  // refuse the text. The cases with width 0 need no rows, which leaves the bad code or the bad
  // number as their one mistake.
  const char* const bad_glyphs[] = {
      "char 65 advance 1 left 0 width 2\n##\n#\n",  // short row
      "char 65 advance 1 left 0 width 1\n#\n",      // missing row
      "char 65 advance 1 left 0 width 1\n#\nx\n",   // neither ink nor blank
      "char 128 advance 1 left 0 width 0\n",        // code beyond the table
      "char 65 advance x left 0 width 0\n",         // not a number
      "char 65 advance 1 left 0\n",                 // missing field
      "glyph 65\n",                                 // unknown line
  };
  for (const char* glyph : bad_glyphs) EXPECT_FALSE(Font::Parse(header + glyph)) << glyph;
  // The accepted counterpart: it shows that the header is sound, so the refusals above come from
  // the glyphs. It also shows that '.' is a blank pixel and that a glyph of width 0, such as a
  // space, has no rows at all.
  EXPECT_TRUE(
      Font::Parse(header + "char 65 advance 1 left 0 width 1\n#\n.\nchar 32 advance 1 left 0 width 0\n"));
}

}  // namespace
}  // namespace orvolt
