// Exact pictures of every drawing primitive. Pictures are drawn into small index images:
// '.' index 0, '#' the pen or text colour (1), 'o' the brush or background colour (2).
#include "platform/device_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvolt {
namespace {

constexpr Color kPen = Color::Index(1);
constexpr Color kBrush = Color::Index(2);

// An index other than 0, 1 or 2 becomes '?', which no expected picture contains, so a stray colour
// fails the comparison.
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

// Ends every row with a newline, the last one too, because Picture does the same and the two
// strings are compared whole.
std::string Rows(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* r : rows) out += std::string(r) + '\n';
  return out;
}

// One drawing and its picture. The rows in expected must match size, since Picture prints the
// whole image.
struct PrimitiveCase {
  const char* name;
  Size size;
  std::function<void(DeviceContext&)> draw;
  std::string expected;
};

// GoogleTest finds this overload by the argument's namespace and prints the name for a failing
// parameter instead of its raw bytes.
void PrintTo(const PrimitiveCase& c, std::ostream* os) {
  *os << c.name;
}

class PrimitiveTest : public ::testing::TestWithParam<PrimitiveCase> {};

// Every case gets a new image and context with the same pen and brush, so a clip, a null pen or a
// wide pen set by one case cannot leak into the next.
TEST_P(PrimitiveTest, DrawsExactPixels) {
  const PrimitiveCase& c = GetParam();
  Image8 image(c.size.width, c.size.height);
  DeviceContext dc(image);
  dc.SetPen(kPen);
  dc.SetBrush(kBrush);
  c.draw(dc);
  EXPECT_EQ(Picture(image), c.expected) << c.name;
}

// Rectangles are left, top, right, bottom, with the right and bottom edges outside: {1, 1, 4, 3}
// covers x 1 to 3 and y 1 to 2.
const PrimitiveCase kPrimitives[] = {
    {"FillRectCoversLeftTopButNotRightBottom",
     {6, 4},
     [](DeviceContext& dc) {
       dc.FillRect({1, 1, 4, 3}, kPen);
     },
     Rows({"......", ".###..", ".###..", "......"})},
    {"FillRectClipsAtTheTargetEdges",
     {4, 3},
     [](DeviceContext& dc) {
       // Only x 0 to 1 and y 0 to 1 of this rectangle lie on the image.
       dc.FillRect({-2, -5, 2, 2}, kPen);
     },
     Rows({"##..", "##..", "...."})},
    {"ClipRectLimitsEveryPrimitive",
     {6, 4},
     [](DeviceContext& dc) {
       // The clip leaves columns 2 and 3 of rows 1 and 2. The line comes after the fill, so row 1
       // shows the pen and row 2 still shows the brush.
       dc.SetClipRect({2, 1, 4, 3});
       dc.FillRect({0, 0, 6, 4}, kBrush);
       dc.MoveTo(0, 1);
       dc.LineTo(6, 1);
     },
     Rows({"......", "..##..", "..oo..", "......"})},
    {"HorizontalLineLeavesOutItsEndPoint",
     {6, 2},
     [](DeviceContext& dc) {
       dc.MoveTo(1, 0);
       dc.LineTo(4, 0);
     },
     Rows({".###..", "......"})},
    {"VerticalLineUpward",
     {3, 5},
     [](DeviceContext& dc) {
       // The start at y 4 is drawn and the end at y 0 is not, whichever way the line runs.
       dc.MoveTo(1, 4);
       dc.LineTo(1, 0);
     },
     Rows({"...", ".#.", ".#.", ".#.", ".#."})},
    {"DiagonalLine",
     {4, 4},
     [](DeviceContext& dc) {
       dc.MoveTo(0, 0);
       dc.LineTo(4, 4);
     },
     Rows({"#...", ".#..", "..#.", "...#"})},
    {"ShallowLineRoundsToNearestRow",
     {8, 3},
     [](DeviceContext& dc) {
       dc.MoveTo(0, 0);
       // The row at each x is 2x/7 rounded: x 1 gives 0.29 and stays on row 0, x 2 gives 0.57 and
       // moves to row 1, x 6 gives 1.71 and moves to row 2. The end at x 7 is left out.
       dc.LineTo(7, 2);
     },
     Rows({"##......", "..####..", "......#."})},
    {"SameLineDrawnBackwards",
     {8, 3},
     [](DeviceContext& dc) {
       dc.MoveTo(7, 2);
       // The same rows as the forward line; only the missing pixel changes, from x 7 to x 0.
       dc.LineTo(0, 0);
     },
     Rows({".#......", "..####..", "......##"})},
    {"HalfwayTieGoesAwayFromTheStart",
     {5, 2},
     [](DeviceContext& dc) {
       dc.MoveTo(0, 0);
       // At x 2 the exact row is 0.5. Starting from row 0, the tie goes to row 1.
       dc.LineTo(4, 1);
     },
     Rows({"##...", "..##."})},
    {"HalfwayTieBackwards",
     {5, 2},
     [](DeviceContext& dc) {
       dc.MoveTo(4, 1);
       // Now the line starts on row 1, so the tie at x 2 goes to row 0. The two directions
       // therefore differ in an inner pixel as well as in their end points.
       dc.LineTo(0, 0);
     },
     Rows({".##..", "...##"})},
    {"SteepLine",
     {3, 5},
     [](DeviceContext& dc) {
       dc.MoveTo(0, 0);
       // Here y is the longer axis, so there is one pixel per row, at x = 2y/5 rounded: 0, 0.4,
       // 0.8, 1.2 and 1.6 give 0, 0, 1, 1 and 2.
       dc.LineTo(2, 5);
     },
     Rows({"#..", "#..", ".#.", ".#.", "..#"})},
    {"JoinedLinesAndCurrentPosition",
     {4, 3},
     [](DeviceContext& dc) {
       dc.MoveTo(0, 0);
       dc.LineTo(3, 0);
       // The corner (3, 0) was left out by the first line and is drawn as the start of this one,
       // so joined lines have no gap. The position moves to the end point although that pixel is
       // not drawn.
       dc.LineTo(3, 3);
       EXPECT_EQ(dc.CurrentPosition(), (Point{3, 3}));
     },
     Rows({"####", "...#", "...#"})},
    {"ZeroLengthLineDrawsNothing",
     {2, 2},
     [](DeviceContext& dc) {
       dc.MoveTo(1, 1);
       dc.LineTo(1, 1);
     },
     Rows({"..", ".."})},
    {"WidePenStampsSquaresAndKeepsTheEndPoint",
     {7, 4},
     [](DeviceContext& dc) {
       // A 3 x 3 square is centred on each point from x 1 to x 4, end included, which covers
       // columns 0 to 5 and rows 0 to 2.
       dc.SetPen(kPen, 3);
       dc.MoveTo(1, 1);
       dc.LineTo(4, 1);
     },
     Rows({"######.", "######.", "######.", "......."})},
    {"EvenWidePenExtendsRightAndDown",
     {6, 4},
     [](DeviceContext& dc) {
       // A square of even size has no centre pixel: the one at (x, y) covers x to x + 1 and y to y
       // + 1, so points 1 to 3 fill columns 1 to 4.
       dc.SetPen(kPen, 2);
       dc.MoveTo(1, 1);
       dc.LineTo(3, 1);
     },
     Rows({"......", ".####.", ".####.", "......"})},
    {"PolylineLeavesOutItsLastPoint",
     {5, 4},
     [](DeviceContext& dc) {
       const Point points[] = {{0, 0}, {3, 0}, {3, 3}};
       // A chain of LineTo calls would have left the position at (3, 3); Polyline does not take it
       // there.
       dc.Polyline(points);
       EXPECT_EQ(dc.CurrentPosition(), (Point{0, 0}));
     },
     Rows({"####.", "...#.", "...#.", "....."})},
    {"NullPenDrawsNoLine",
     {3, 1},
     [](DeviceContext& dc) {
       dc.SetNullPen();
       dc.LineTo(3, 0);
     },
     Rows({"..."})},
    {"RectangleOutlineAndFill",
     {7, 6},
     [](DeviceContext& dc) {
       dc.Rectangle({1, 1, 6, 5});
     },
     Rows({".......", ".#####.", ".#ooo#.", ".#ooo#.", ".#####.", "......."})},
    {"RectangleWithWidePenKeepsItsOuterEdge",
     {6, 6},
     [](DeviceContext& dc) {
       // The border grows inwards from the rectangle's edge, so a 6 x 6 rectangle with a pen of 2
       // keeps a 2 x 2 middle for the brush.
       dc.SetPen(kPen, 2);
       dc.Rectangle({0, 0, 6, 6});
     },
     Rows({"######", "######", "##oo##", "##oo##", "######", "######"})},
    {"RectangleWithNullPenFillsItAll",
     {4, 3},
     [](DeviceContext& dc) {
       // Without a pen the brush also covers the pixels that the outline would have taken.
       dc.SetNullPen();
       dc.Rectangle({0, 0, 3, 2});
     },
     Rows({"ooo.", "ooo.", "...."})},
    {"RectangleWithNullBrushIsHollow",
     {4, 4},
     [](DeviceContext& dc) {
       dc.SetNullBrush();
       dc.Rectangle({0, 0, 4, 4});
     },
     Rows({"####", "#..#", "#..#", "####"})},
    {"EllipseOfOddSquareRectIsADisc",
     {5, 5},
     [](DeviceContext& dc) {
       dc.Ellipse({0, 0, 5, 5});
     },
     Rows({".###.", "#ooo#", "#ooo#", "#ooo#", ".###."})},
    {"WideEllipse",
     {7, 5},
     [](DeviceContext& dc) {
       dc.Ellipse({0, 0, 7, 5});
     },
     Rows({".#####.", "#ooooo#", "#ooooo#", "#ooooo#", ".#####."})},
    {"EvenSizedEllipseFillsItsRect",
     {6, 4},
     [](DeviceContext& dc) {
       dc.Ellipse({0, 0, 6, 4});
     },
     Rows({".####.", "#oooo#", "#oooo#", ".####."})},
    {"OnePixelWideEllipseIsALine",
     {3, 4},
     [](DeviceContext& dc) {
       dc.Ellipse({1, 0, 2, 4});
     },
     Rows({".#.", ".#.", ".#.", ".#."})},
    {"EllipseWithWidePen",
     {7, 7},
     [](DeviceContext& dc) {
       dc.SetPen(kPen, 2);
       // As with Rectangle, the added thickness goes inwards and the shape stays inside its 7 x 7
       // rectangle.
       dc.Ellipse({0, 0, 7, 7});
     },
     Rows({"..###..", ".#####.", "##ooo##", "##ooo##", "##ooo##", ".#####.", "..###.."})},
    {"EllipseWithNullBrushIsHollow",
     {5, 5},
     [](DeviceContext& dc) {
       dc.SetNullBrush();
       dc.Ellipse({0, 0, 5, 5});
     },
     Rows({".###.", "#...#", "#...#", "#...#", ".###."})},
    {"ArcRunsCounterClockwiseFromStartToEnd",
     {5, 5},
     [](DeviceContext& dc) {
       // From the right-hand side to the top, counter-clockwise as seen on the screen, is the
       // short way through the upper right. The pixels at both ends are drawn.
       dc.Arc({0, 0, 5, 5}, {4, 2}, {2, 0});
     },
     Rows({"..##.", "....#", "....#", ".....", "....."})},
    {"ArcTheOtherWayRound",
     {5, 5},
     [](DeviceContext& dc) {
       // Swapping the points gives the rest of the outline. Both arcs contain (2, 0) and (4, 2),
       // and together they make up the whole ellipse.
       dc.Arc({0, 0, 5, 5}, {2, 0}, {4, 2});
     },
     Rows({".##..", "#....", "#...#", "#...#", ".###."})},
    {"ArcWithEqualDirectionsIsTheWholeOutline",
     {5, 5},
     [](DeviceContext& dc) {
       // The points give directions and need not lie on the ellipse: (4, 2) and (9, 2) are both
       // straight right of the middle pixel (2, 2). Equal directions mean a full turn, not an
       // empty arc.
       dc.Arc({0, 0, 5, 5}, {4, 2}, {9, 2});
     },
     Rows({".###.", "#...#", "#...#", "#...#", ".###."})},
    {"SetPixelOutsideIsDropped",
     {2, 1},
     [](DeviceContext& dc) {
       dc.SetPixel(1, 0, kPen);
       dc.SetPixel(2, 0, kPen);
       dc.SetPixel(-1, 0, kPen);
     },
     Rows({".#"})},
};

// The case name becomes part of the test name, so names in the table must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, PrimitiveTest, ::testing::ValuesIn(kPrimitives),
                         [](const auto& info) { return std::string(info.param.name); });

// A surface stores RGB values, so an index is looked up in the palette when the pixel is drawn.
TEST(DeviceContextColor, SurfaceStoresPaletteRgbAndExplicitRgb) {
  Palette palette{};
  palette[7] = Rgb{10, 20, 30};
  Surface surface(3, 1);
  DeviceContext dc(surface, palette);
  dc.SetPixel(0, 0, Color::Index(7));
  dc.SetPixel(1, 0, Color::FromRgb(255, 255, 255));
  EXPECT_EQ(surface.At(0, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(surface.At(1, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(surface.At(2, 0), (Rgb{0, 0, 0}));
  // A palette selected later applies to later drawing only, as with a realized palette.
  Palette other{};
  other[7] = Rgb{1, 2, 3};
  dc.SelectPalette(other);
  dc.SetPixel(2, 0, Color::Index(7));
  EXPECT_EQ(surface.At(0, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(surface.At(2, 0), (Rgb{1, 2, 3}));
}

// An image stores only indices, so an RGB colour has to be matched against its table. (180, 10, 0)
// differs from entry 3 by just 20 in red and 10 in green.
TEST(DeviceContextColor, RgbOnAnImageTakesTheNearestTableEntry) {
  Image8 image(1, 1);
  image.color_table()[3] = Rgb{200, 0, 0};
  image.color_table()[9] = Rgb{250, 250, 250};
  image.color_table()[10] = Rgb{250, 250, 250};  // a tie goes to the first entry
  DeviceContext dc(image);
  dc.SetPixel(0, 0, Color::FromRgb(255, 255, 255));
  EXPECT_EQ(image.At(0, 0), 9);
  dc.SetPixel(0, 0, Color::FromRgb(180, 10, 0));
  EXPECT_EQ(image.At(0, 0), 3);
}

// A 4 x 2 source whose indices are its own colours' blue components.
Image8 SourceImage() {
  Image8 image(4, 2);
  // Each pixel is a different single bit, so an OR of several pixels shows exactly which ones went
  // into it.
  const uint8_t pixels[] = {1, 2, 4, 8, 16, 32, 64, 128};
  for (int i = 0; i < 8; ++i) image.pixels()[i] = pixels[i];
  // The constant green of 0x10 keeps even index 0 apart from the black of an untouched surface.
  for (int i = 0; i < 256; ++i) image.color_table()[i] = Rgb{0, 0x10, static_cast<uint8_t>(i)};
  return image;
}

std::vector<uint32_t> Row(const Surface& s, int y) {
  return std::vector<uint32_t>(s.Row(y), s.Row(y) + s.width());
}

TEST(DeviceContextBlit, UnscaledGoesThroughTheImagesOwnTable) {
  const Image8 image = SourceImage();
  // The context's palette is all black, so a blit that used it by mistake would give 0 in place of
  // the 0x0010xx values.
  Palette palette{};
  Surface surface(4, 3, Rgb{9, 9, 9});
  DeviceContext dc(surface, palette);
  dc.BlitImage(1, 1, image, Rect{0, 0, 4, 2});  // the right column falls off the surface
  EXPECT_EQ(Row(surface, 0), (std::vector<uint32_t>{0x090909, 0x090909, 0x090909, 0x090909}));
  EXPECT_EQ(Row(surface, 1), (std::vector<uint32_t>{0x090909, 0x001001, 0x001002, 0x001004}));
  EXPECT_EQ(Row(surface, 2), (std::vector<uint32_t>{0x090909, 0x001010, 0x001020, 0x001040}));
}

TEST(DeviceContextBlit, UnscaledSourcePartAndClip) {
  const Image8 image = SourceImage();
  Palette palette{};
  Surface surface(3, 2);
  DeviceContext dc(surface, palette);
  // Source columns 2 and 3 land on x 0 and 1, inside the clip. The source is one row high, so row
  // 1 of the surface stays untouched.
  dc.SetClipRect({0, 0, 2, 2});
  // Source columns 2..4 of row 1 only; column 4 lies outside the image.
  dc.BlitImage(0, 0, image, Rect{2, 1, 5, 2});
  EXPECT_EQ(Row(surface, 0), (std::vector<uint32_t>{0x001040, 0x001080, 0}));
  EXPECT_EQ(Row(surface, 1), (std::vector<uint32_t>{0, 0, 0}));
}

TEST(DeviceContextBlit, OntoAnImageCopiesIndices) {
  const Image8 image = SourceImage();
  Image8 target(2, 1);
  DeviceContext dc(target);
  // The target's own colour table is never filled in here; the indices 64 and 128 arrive as they
  // are, with no colour matching.
  dc.BlitImage(0, 0, image, Rect{2, 1, 4, 2});
  EXPECT_EQ(target.pixels(), (std::vector<uint8_t>{64, 128}));
}

struct StretchCase {
  const char* name;
  StretchMode mode;
  Rect destination;
  Rect source;
  std::vector<std::vector<uint32_t>> rows;  // the 4 x 2 target, 0 where nothing was drawn
};

void PrintTo(const StretchCase& c, std::ostream* os) {
  *os << c.name;
}

// The colour of source index i.
constexpr uint32_t C(uint32_t i) {
  return 0x001000 | i;
}

class StretchTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchTest, MapsSourceBlocks) {
  const StretchCase& c = GetParam();
  const Image8 image = SourceImage();
  Palette palette{};
  Surface surface(4, 2);
  DeviceContext dc(surface, palette);
  dc.SetStretchMode(c.mode);
  dc.StretchImage(c.destination, image, c.source);
  for (int y = 0; y < 2; ++y) EXPECT_EQ(Row(surface, y), c.rows[y]) << c.name << " row " << y;
}

// Blocks are combined on the packed colour. ORing indices 1, 2, 16 and 32 gives blue 0x33 with
// green still 0x10; ANDing 1 and 2 leaves blue 0 but keeps the green, so that result is C(0) and
// not the 0 of an untouched pixel.
const StretchCase kStretches[] = {
    // Halving: each target pixel combines a 2 x 2 block, as whole RGB values.
    {"ShrinkWhiteOnBlackOrs",
     StretchMode::WhiteOnBlack,
     {0, 0, 2, 1},
     {0, 0, 4, 2},
     {{C(1 | 2 | 16 | 32), C(4 | 8 | 64 | 128), 0, 0}, {0, 0, 0, 0}}},
    {"ShrinkColorOnColorTakesTheFirst",
     StretchMode::ColorOnColor,
     {0, 0, 2, 1},
     {0, 0, 4, 2},
     {{C(1), C(4), 0, 0}, {0, 0, 0, 0}}},
    {"ShrinkBlackOnWhiteAnds",
     StretchMode::BlackOnWhite,
     {0, 0, 1, 1},
     {0, 0, 2, 1},
     {{C(0), 0, 0, 0}, {0, 0, 0, 0}}},
    // Doubling: each source pixel fills a 2 x 2 block.
    {"GrowRepeatsPixels",
     StretchMode::ColorOnColor,
     {0, 0, 4, 2},
     {1, 0, 3, 1},
     {{C(2), C(2), C(4), C(4)}, {C(2), C(2), C(4), C(4)}}},
    // Three source columns onto two: column 0, then columns 1 and 2.
    {"UnevenShrink",
     StretchMode::WhiteOnBlack,
     {1, 1, 3, 2},
     {0, 0, 3, 1},
     {{0, 0, 0, 0}, {0, C(1), C(2 | 4), 0}}},
    // Source pixels outside the image contribute nothing.
    {"SourceBeyondTheImage",
     StretchMode::ColorOnColor,
     {0, 0, 4, 1},
     {2, 1, 6, 2},
     {{C(64), C(128), 0, 0}, {0, 0, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Modes, StretchTest, ::testing::ValuesIn(kStretches),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvolt
