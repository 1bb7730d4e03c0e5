/*
 * Checks the altitude text and the window's placement, remembered position, painting and closing.
 * The fixture creates the windows of the table on a headless host; the tests then call the window
 * procedure directly and read back settings, menu checks and pixels. Placement comes before any
 * message, because both window tests work on the frame that it sets.
 */
#include "navigation/altitude_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

TEST(AltitudeText, UnitsAndNone) {
  struct Case {
    float altitude;
    bool detection;
    Units units;
    const char* text;
  };
  // The altitude is in metres and is rounded to one decimal after conversion: 12.34 / 0.3048 =
  // 40.49 gives "40.5". An altitude of 0 counts as no value even with detection on.
  const Case cases[] = {
      {12.34f, true, Units::Meters, "12.3"}, {12.34f, true, Units::Feet, "40.5"},
      {12.34f, true, Units::Yards, "13.5"},  {12.34f, false, Units::Meters, "n/a"},
      {0.0f, true, Units::Meters, "n/a"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    EXPECT_EQ(AltitudeText(c.altitude, c.detection, c.units, buffer), c.text)
        << c.altitude << " " << int(c.units);
  }
}

class AltitudeWindowTest : public ::testing::Test {
 protected:
  AltitudeWindowTest() : program_(MakeProgram()) {
    for (const WindowTableEntry& entry : WindowTable()) host_.CreateWindow(entry.id, entry.definition);
  }
  Program& program() { return *program_; }
  // Declared before program_, so it is built first and outlives the program at destruction.
  HeadlessHost host_;
  std::unique_ptr<Program> program_;
};

TEST_F(AltitudeWindowTest, PlacementAndRememberedPosition) {
  const SystemMetrics m = HeadlessHost::kMetrics;
  const Size client = AltitudeWindowSize();
  const int width = client.width + 2 * m.dialog_frame;
  // 2000 lies too far right, so the left edge is moved to leave 10 pixels beside the frame; 300
  // fits and stays.
  program().settings.altitude_window_position = ScreenPosition{2000, 300};
  PlaceAltitudeWindow(program(), host_);
  EXPECT_EQ(host_.WindowFrame(kAltitudeWindow).left, m.screen.width - width - 10) << "pulled back on screen";
  EXPECT_EQ(host_.WindowFrame(kAltitudeWindow).top, 300);

  struct Move {
    Point origin;
    ScreenPosition stored;
  };
  // The rows run in order on one program. Stored values are the client origin less 3 and 22: 110 -
  // 3 = 107, 200 - 22 = 178. The second row expects {2000, 300} again although the first has just
  // stored {107, 178}, so the loaded position is kept apart from the last stored one.
  const Move moves[] = {
      {{110, 200}, {107, 178}},               // less the frame and the caption
      {{13, 84}, {2000, 300}},                // the default placement keeps the loaded one
      {{1, 5}, {0, 0}},                       // below 0
      {{m.screen.width + 10, 100}, {0, 78}},  // beyond the screen
  };
  for (const Move& move : moves) {
    AltitudeWindowProc(program(), host_,
                       Message{.type = MessageType::Move, .window = kAltitudeWindow, .point = move.origin});
    EXPECT_EQ(program().settings.altitude_window_position, move.stored)
        << move.origin.x << ", " << move.origin.y;
  }
}

TEST_F(AltitudeWindowTest, PaintDrawsTheValueAndCloseHidesAndUnchecks) {
  PlaceAltitudeWindow(program(), host_);
  host_.ShowWindow(kAltitudeWindow);
  // Checked by hand, so that finding it unchecked at the end shows a change.
  program().menu.Check(kDisplayAltitudeCommand, true);
  auto count_text_pixels = [&] {
    const Surface screen = host_.Screen(kAltitudeWindow);
    const Rgb ink = program().display.drawing_palette.colors[0x7B];
    int n = 0;
    for (int y = 0; y < screen.height(); ++y)
      for (int x = 0; x < screen.width(); ++x) n += screen.At(x, y) == ink ? 1 : 0;
    return n;
  };
  program().profile_display.altitude = 12.34f;
  AltitudeWindowProc(program(), host_, Message{.type = MessageType::Paint, .window = kAltitudeWindow});
  const int value_ink = count_text_pixels();
  EXPECT_GT(value_ink, 20);
  // The altitude stays 12.34; switching detection off is enough to turn the text to n/a.
  program().settings.profile_point_detection = false;
  DrawAltitude(program(), host_);
  const int none_ink = count_text_pixels();
  EXPECT_GT(none_ink, 0);
  EXPECT_NE(none_ink, value_ink) << "the old value is cleared before n/a is drawn";

  AltitudeWindowProc(program(), host_, Message{.type = MessageType::Close, .window = kAltitudeWindow});
  EXPECT_FALSE(host_.IsWindowVisible(kAltitudeWindow));
  EXPECT_FALSE(program().settings.altitude_window);
  EXPECT_FALSE(program().menu.IsChecked(kDisplayAltitudeCommand));
}

}  // namespace
}  // namespace orvolt
