// The control dials: placement per mode, the face and value drawn where their geometry puts
// them, the value texts, and turning by presses beside the needle.
#include "ui/control_dials.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/color_tables.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"
#include "dial_fixture.h"

namespace orvolt {
namespace {

class ControlDialsTest : public test::DialFixture {
 protected:
  Rgb Entry(int index) const { return program->display.drawing_palette.colors[size_t(index)]; }
  // The screen as the last drawing left it; Look() takes a copy once per drawing.
  void Look() { screen = host.Screen(kMainWindow); }
  Rgb Pixel(int x, int y) const { return screen.At(x, y); }

  Surface screen;
};

TEST_F(ControlDialsTest, PlacedPerModeWithoutPersistenceInProfile) {
  EXPECT_EQ(program->dials[Dial::Range].centre, (Point{402, 658}));
  EXPECT_EQ(program->dials[Dial::Persistence].centre, (Point{612, 658}));
  EXPECT_EQ(program->dials[Dial::Gain].hit, (Rect{445, 631, 500, 686}));
  EXPECT_TRUE(program->dials[Dial::Persistence].shown);
  PlaceDials(program->dials, DisplayMode::Profile);
  EXPECT_EQ(program->dials[Dial::Range].centre, (Point{437, 658}));
  EXPECT_EQ(program->dials[Dial::DisplayGain].centre, (Point{577, 658}));
  EXPECT_FALSE(program->dials[Dial::Persistence].shown);
}

TEST_F(ControlDialsTest, DialPointsFollowTheClockFace) {
  const Point c{100, 100};
  EXPECT_EQ(DialPoint(c, 5.0f, 15), (Point{100, 85})) << "straight up";
  EXPECT_EQ(DialPoint(c, 0.0f, 26), (Point{87, 123})) << "seven o'clock";
  EXPECT_EQ(DialPoint(c, 10.0f, 26), (Point{113, 123})) << "five o'clock";
  EXPECT_EQ(DialPoint(c, 2.0f, 20), (Point{80, 100})) << "nine o'clock";
}

TEST_F(ControlDialsTest, FaceHasDiscTicksAndGreysHeadDialsInFileMode) {
  struct Case {
    RunMode mode;
    Dial dial;
    int pen, brush;
  };
  const Case cases[] = {
      {RunMode::Head, Dial::Range, 123, 122},
      {RunMode::File, Dial::Range, 122, 121},
      {RunMode::File, Dial::Gain, 122, 121},
      {RunMode::File, Dial::DisplayGain, 123, 122},
  };
  for (const Case& c : cases) {
    program->settings.run_mode = c.mode;
    DrawDialFace(*program, host, c.dial);
    Look();
    const Point o = program->dials[c.dial].centre;
    const std::string label = std::to_string(int(c.dial)) + " mode " + std::to_string(int(c.mode));
    EXPECT_EQ(Pixel(o.x, o.y), Entry(c.brush)) << label;
    EXPECT_EQ(Pixel(o.x, o.y - 27), Entry(c.pen)) << "outline at the radius " << label;
    EXPECT_EQ(Pixel(o.x, o.y - 28), Rgb{}) << "nothing beyond it " << label;
    // The tick at p 5 runs straight up from distance 26 to 20 (the end left out).
    for (int d = 21; d <= 26; ++d) EXPECT_EQ(Pixel(o.x, o.y - d), Entry(125)) << d << " " << label;
    EXPECT_EQ(Pixel(o.x, o.y - 20), Entry(c.brush)) << label;
    // The name under the dial, in the pen colour on black.
    int ink = 0, black = 0;
    for (int y = o.y + 31; y < o.y + 31 + 13; ++y)
      for (int x = o.x - 30; x < o.x + 30; ++x) {
        ink += Pixel(x, y) == Entry(c.pen);
        black += Pixel(x, y) == Entry(125);
      }
    EXPECT_GT(ink, 15) << label;
    EXPECT_GT(black, 100) << label;
  }
}

TEST_F(ControlDialsTest, ValueDiscNeedleAndTextColour) {
  struct Case {
    int persistence;
    Point tip;  // relative to the centre
  };
  const Case cases[] = {{600, {8, 13}}, {0, {-7, 13}}, {300, {0, -15}}};
  for (const Case& c : cases) {
    program->settings.persistence = c.persistence;
    DrawDialFace(*program, host, Dial::Persistence);
    DrawDialValue(*program, host, Dial::Persistence);
    Look();
    const Point o = program->dials[Dial::Persistence].centre;
    const Point tip = program->dials[Dial::Persistence].needle_tip;
    EXPECT_EQ(tip, (Point{o.x + c.tip.x, o.y + c.tip.y})) << c.persistence;
    // The needle starts 7 pixels out; its tip pixel is left out by the line rule.
    const Point start = DialPoint(o, float(double(10 * c.persistence) * 0.0016666666666666668), 7);
    EXPECT_EQ(Pixel(start.x, start.y), Entry(120)) << c.persistence;
    EXPECT_EQ(Pixel(o.x + 15, o.y + 16), Entry(122)) << "value disc radius 15 " << c.persistence;
  }
  // Active value text is pure white; Range and Gain in File mode are drawn in entry 122.
  for (RunMode mode : {RunMode::Head, RunMode::File}) {
    program->settings.run_mode = mode;
    DrawDialValue(*program, host, Dial::Gain);
    Look();
    const Point o = program->dials[Dial::Gain].centre;
    int white = 0, grey = 0;
    for (int y = o.y - 8; y < o.y + 8; ++y)
      for (int x = o.x - 12; x < o.x + 12; ++x) {
        white += Pixel(x, y) == Rgb{255, 255, 255};
        grey += Pixel(x, y) == Entry(122);
      }
    EXPECT_EQ(white > 0, mode == RunMode::Head);
    EXPECT_EQ(grey > 0, mode == RunMode::File);
  }
}

TEST_F(ControlDialsTest, ValueTexts) {
  struct Case {
    Dial dial;
    int value;
    Units units;
    bool half_range;
    std::string text;
  };
  const Case cases[] = {
      {Dial::Range, 2, Units::Meters, true, "2.5"},
      {Dial::Range, 2, Units::Feet, true, "7.5"},
      {Dial::Range, 2, Units::Meters, false, "5"},
      {Dial::Range, 0, Units::Meters, false, "1.5"},
      {Dial::Range, 0, Units::Feet, false, "4.5"},
      {Dial::Range, 5, Units::Feet, false, "90"},
      {Dial::Range, 5, Units::Yards, false, "30"},
      {Dial::Gain, 13, Units::Meters, false, "13"},
      {Dial::DisplayGain, 100, Units::Meters, false, "100"},
      {Dial::Persistence, 600, Units::Meters, false, "600"},
  };
  for (const Case& c : cases) {
    program->settings.units = c.units;
    program->settings.half_range = c.half_range;
    program->head.range_index = c.value;
    program->head.start_gain = c.value;
    program->settings.display_gain = c.value;
    program->settings.persistence = c.value;
    std::array<char, 16> buffer;
    EXPECT_EQ(DialValueText(*program, c.dial, buffer), c.text) << c.text;
  }
}

TEST_F(ControlDialsTest, TurnsTowardsThePressedPoint) {
  // Gain 3 of 20: p 1, the needle up-left of the centre.
  program->head.start_gain = 3;
  DrawDialValue(*program, host, Dial::Gain);
  const Point o = program->dials[Dial::Gain].centre;
  const Point tip = program->dials[Dial::Gain].needle_tip;
  ASSERT_LT(tip.x, o.x);
  TurnDial(*program, host, Point{o.x - 20, tip.y - 3}, Dial::Gain, 0, 500);
  EXPECT_EQ(program->head.start_gain, 4) << "left of the centre, above the tip: up";
  TurnDial(*program, host, Point{o.x - 20, program->dials[Dial::Gain].needle_tip.y + 3}, Dial::Gain, 0, 500);
  EXPECT_EQ(program->head.start_gain, 3) << "below the tip: down";

  // A held press on the Display gain dial, right of the centre with the needle on the left:
  // 1 for five steps, then half the repeat count.
  program->settings.display_gain = 20;
  DrawDialValue(*program, host, Dial::DisplayGain);
  const Point d = program->dials[Dial::DisplayGain].centre;
  std::vector<int> steps;
  for (int count = 0; count <= 10; ++count) {
    const int before = program->settings.display_gain;
    TurnDial(*program, host, Point{d.x + 5, d.y - 20}, Dial::DisplayGain, count, count == 0 ? 500 : 75);
    steps.push_back(program->settings.display_gain - before);
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 1, 1, 1, 1, 2, 3, 3, 4, 4, 5}));

  // Persistence at 0 with a press right of the centre below the needle would go down: held, it
  // stays at 0 without trying again.
  program->settings.persistence = 12;
  program->settings.persistence_on = true;
  DrawDialValue(*program, host, Dial::Persistence);
  const Point p = program->dials[Dial::Persistence].centre;
  program->dials[Dial::Persistence].needle_tip = Point{p.x + 10, p.y + 5};  // on the right half
  for (int count = 0; count < 10; ++count) {
    TurnDial(*program, host, Point{p.x + 5, p.y - 10}, Dial::Persistence, count, count == 0 ? 500 : 75);
    program->dials[Dial::Persistence].needle_tip = Point{p.x + 10, p.y + 5};
  }
  EXPECT_EQ(program->settings.persistence, 0);
  EXPECT_FALSE(program->settings.persistence_on);
}

TEST_F(ControlDialsTest, RangeDialSetsAndLeavesHalfRange) {
  program->head.range_index = 2;  // the minimum
  program->settings.half_range = false;
  DrawDialValue(*program, host, Dial::Range);
  const Point o = program->dials[Dial::Range].centre;
  // The needle at p 2 is left of the centre; a press left of it and below the tip turns down.
  TurnDial(*program, host, Point{o.x - 20, o.y + 10}, Dial::Range, 0, 500);
  EXPECT_EQ(program->head.range_index, 2);
  EXPECT_TRUE(program->settings.half_range);
  std::array<char, 16> buffer;
  EXPECT_EQ(DialValueText(*program, Dial::Range, buffer), "2.5");
  // Up from half range: the minimum range again, not the one above.
  TurnDial(*program, host, Point{o.x + 20, o.y}, Dial::Range, 0, 500);
  EXPECT_EQ(program->head.range_index, 2);
  EXPECT_FALSE(program->settings.half_range);
  EXPECT_EQ(DialValueText(*program, Dial::Range, buffer), "5");
  TurnDial(*program, host, Point{o.x + 20, o.y}, Dial::Range, 0, 500);
  EXPECT_EQ(program->head.range_index, 3);
}

}  // namespace
}  // namespace orvolt
