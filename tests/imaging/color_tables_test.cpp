/*
 * Checks how colour tables become palettes. EchoColor computes the echo entries up to 118, and
 * MakeDrawingPalette and MakeImageColorTable combine them with fixed entries from 119 up.
 * SelectColorTable then stores both results in the program's display state and asks the main
 * window to repaint.
 */
#include "imaging/color_tables.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

struct EchoCase {
  ColorTable table;
  int index;
  Rgb expected;
};

TEST(ColorTables, EchoEntriesFollowTheirFormulas) {
  const EchoCase cases[] = {
      {ColorTable::NormHi, 0, {0, 0, 0}},
      {ColorTable::NormHi, 57, {195, 202, 0}},    // 130,135,0 by 1.5
      {ColorTable::NormHi, 98, {255, 255, 210}},  // components above 170 saturate
      {ColorTable::NormLo, 57, {130, 135, 0}},
      {ColorTable::NormLo, 118, {160, 0, 0}},
      {ColorTable::Green, 11, {0, 27, 0}},  // trunc(27.5)
      {ColorTable::Green, 118, {0, 255, 0}},
      {ColorTable::Grey, 59, {147, 147, 147}},
      {ColorTable::RevGrey, 0, {212, 212, 212}},
      {ColorTable::RevGrey, 18, {180, 180, 180}},  // plain 1.8: the fixed colours' 1.8f gives 179
      {ColorTable::RevGrey, 13, {189, 189, 189}},
      {ColorTable::RevGrey, 118, {0, 0, 0}},
      {ColorTable::BrownYellow, 59, {216, 88, 0}},
      {ColorTable::BrownYellow, 118, {255, 255, 0}},
      {ColorTable::GreenBlue, 59, {0, 216, 88}},
      {ColorTable::GreenYellow, 100, {232, 255, 0}},
      {ColorTable::Blue, 0, {0, 0, 0}},
      {ColorTable::Blue, 59, {0, 88, 216}},
  };
  for (const EchoCase& c : cases) {
    EXPECT_EQ(EchoColor(int(c.table), c.index), c.expected)
        << "table " << int(c.table) << " index " << c.index;
  }
}

TEST(ColorTables, EveryRevGreyEntryIsTheExactTenthsProduct) {
  // trunc(1.8 x n) is (9 n) div 5 exactly; a single-precision 1.8 falls one short wherever n is a
  // multiple of 5.
  for (int i = 0; i < kEchoLevels; ++i) {
    // Integer arithmetic avoids rounding error: index 13 gives 9 x 105 / 5 = 189. The largest
    // result, 212 at index 0, fits in a byte.
    const uint8_t v = uint8_t(9 * (118 - i) / 5);
    EXPECT_EQ(EchoColor(int(ColorTable::RevGrey), i), (Rgb{v, v, v})) << "index " << i;
  }
}

TEST(ColorTables, FixedEntriesAreScaledWithSinglePrecisionFactors) {
  struct Fixed {
    int index;
    // The two palettes agree up to 127 and part at 128. There the image entries checked are one
    // dark red, while the drawing palette has its own red and, at 129, white.
    Rgb drawing, image;
  };
  const Fixed cases[] = {
      {119, {0, 179, 0}, {0, 179, 0}},
      {120, {143, 179, 0}, {143, 179, 0}},
      {121, {71, 71, 71}, {71, 71, 71}},
      {122, {143, 143, 143}, {143, 143, 143}},
      {123, {215, 215, 215}, {215, 215, 215}},
      {124, {0, 0, 161}, {0, 0, 161}},
      {125, {0, 0, 0}, {0, 0, 0}},
      {126, {179, 0, 0}, {179, 0, 0}},
      {127, {255, 0, 0}, {255, 0, 0}},
      {128, {150, 0, 0}, {127, 0, 0}},
      {129, {255, 255, 255}, {127, 0, 0}},
      {130, {150, 0, 0}, {127, 0, 0}},
      {255, {150, 0, 0}, {127, 0, 0}},
  };
  // The fixed entries must be the same whichever echo table is selected.
  for (int table = 0; table < kColorTableCount; ++table) {
    const DrawingPalette palette = MakeDrawingPalette(table);
    const Palette image = ImagePaletteOf(MakeImageColorTable(table));
    for (const Fixed& c : cases) {
      EXPECT_EQ(palette.colors[size_t(c.index)], c.drawing) << "table " << table << " index " << c.index;
      EXPECT_EQ(image[size_t(c.index)], c.image) << "table " << table << " index " << c.index;
    }
    for (int i = 0; i < 256; ++i) ASSERT_EQ(palette.flags[size_t(i)], kPaletteReservedFlag);
    EXPECT_EQ(palette.version, 0x300);
    EXPECT_EQ(palette.colors[59], EchoColor(table, 59));
  }
}

TEST(ColorTables, ImageColorTableIsStoredBlueGreenRed) {
  const ImageColorTable table = MakeImageColorTable(int(ColorTable::BrownYellow));
  // EchoColor gives 216, 88, 0 for this entry. The stored order is reversed, as in a Windows
  // RGBQUAD, with a zero fourth byte.
  EXPECT_EQ(table[59], (RgbQuad{0, 88, 216, 0}));
}

TEST(ColorTables, SelectColorTableRecoloursImagesAndRepaints) {
  auto program = MakeProgram();
  HeadlessHost host;
  // The repaint request is addressed to this window.
  host.CreateWindow(kMainWindow, WindowTable()[0].definition);
  // Images start with Norm Hi colours before any table is selected.
  EXPECT_EQ(program->display.image.color_table()[98], (Rgb{255, 255, 210}));
  // The images already have colours at this point, but the drawing palette does not exist until a
  // table is selected.
  EXPECT_FALSE(program->display.drawing_palette.created);

  program->settings.color_table = int(ColorTable::Grey);
  SelectColorTable(*program, host);
  const DisplayState& d = program->display;
  EXPECT_EQ(d.image.color_table()[59], (Rgb{147, 147, 147}));
  // Entry 128 keeps its image colour after the switch; just the echo entries follow the table.
  EXPECT_EQ(d.image.color_table()[128], (Rgb{127, 0, 0}));
  EXPECT_EQ(d.drawing_palette.colors[59], (Rgb{147, 147, 147}));
  EXPECT_EQ(d.drawing_palette.colors[129], (Rgb{255, 255, 255}));
  EXPECT_TRUE(d.drawing_palette.created);

  std::optional<Message> paint = host.TakeMessage();
  // The paint request must be the first message waiting, with nothing queued ahead of it.
  ASSERT_TRUE(paint.has_value());
  EXPECT_EQ(paint->type, MessageType::Paint);
  EXPECT_EQ(paint->window, kMainWindow);
}

}  // namespace
}  // namespace orvolt
