/*
 * Draws the activity mark and the No Connection box on a headless host and checks them by the
 * pixels on the main window's screen. The fixture prepares windows and colours, and Count looks
 * for a palette entry's colour inside a rectangle. Both indicators remember between calls whether
 * they are lit, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "acquisition/indicators.h"
#include "imaging/color_tables.h"
#include "platform/device_context.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

class IndicatorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = MakeProgram();
    for (const WindowTableEntry& entry : WindowTable()) host_.CreateWindow(entry.id, entry.definition);
    SelectColorTable(*program_, host_);
  }
  // Pixels of the drawing palette's entry in the rectangle, as the screen shows them.
  int Count(const Rect& r, uint8_t index) {
    const Surface screen = host_.Screen(kMainWindow);
    // Pixels are matched by colour and not by index, so two palette entries of the same colour
    // cannot be told apart.
    const Rgb colour = program_->display.drawing_palette.colors[index];
    int n = 0;
    for (int y = r.top; y < std::min(r.bottom, screen.height()); ++y)
      for (int x = r.left; x < std::min(r.right, screen.width()); ++x) n += screen.At(x, y) == colour;
    return n;
  }
  HeadlessHost host_;
  std::unique_ptr<Program> program_;
};

TEST_F(IndicatorsTest, ActivityMarkBlinksWithValidPingsAndOnlyClearsForInvalidOnes) {
  const Rect mark{181, 700, 200, 740};
  ToggleActivity(*program_, host_, true);
  EXPECT_GT(Count(mark, 123), 0);
  ToggleActivity(*program_, host_, true);
  EXPECT_EQ(Count(mark, 123), 0);
  // The mark is off by now; if invalid pings made it blink, the first pass would light it.
  for (int i = 0; i < 3; ++i) {
    ToggleActivity(*program_, host_, false);
    EXPECT_EQ(Count(mark, 123), 0);
  }
}

TEST_F(IndicatorsTest, NoConnectionFlashesAndAConnectionClearsIt) {
  const Rect box{205, 698, 305, 720};
  ShowConnectionStatus(*program_, host_, true);
  EXPECT_GT(Count(box, 127), 0);
  EXPECT_GT(Count(box, 123), 0);  // the text
  ShowConnectionStatus(*program_, host_, true);
  EXPECT_EQ(Count(box, 127), 0);
  // Lights the box again, so that the call with false has something to clear.
  ShowConnectionStatus(*program_, host_, true);
  ShowConnectionStatus(*program_, host_, false);
  EXPECT_EQ(Count(box, 127), 0);
  EXPECT_EQ(Count(box, 123), 0);
}

TEST_F(IndicatorsTest, NoConnectionShowsWholeInsideItsBox) {
  ShowConnectionStatus(*program_, host_, true);
  const Surface screen = host_.Screen(kMainWindow);
  // The same text is drawn over a copy of the screen. Had the indicator cut off part of it, the
  // redrawn pixels would differ.
  Surface expected = screen;
  DeviceContext dc(expected, program_->display.drawing_palette.colors);
  dc.SelectFont(kStatusBoxFont);
  dc.SetTextColor(Color::Index(123));
  dc.SetBkColor(Color::Index(127));
  dc.TextOut(208, 698, "No Connection");
  const Size text = dc.TextExtent("No Connection");
  EXPECT_LE(208 + text.width, 305) << "the text ends inside the filled box";
  for (int y = 698; y < 698 + text.height; ++y)
    for (int x = 208; x < 208 + text.width; ++x)
      ASSERT_EQ(screen.At(x, y), expected.At(x, y)) << "at (" << x << ", " << y << ")";
  EXPECT_EQ(Count(Rect{315, 690, 500, 760}, 123) + Count(Rect{315, 690, 500, 760}, 127), 0)
      << "nothing is drawn beyond the box";
}

}  // namespace
}  // namespace orvolt
