// The dial values' operations: range stepping with half range, and the value setters that
// refuse what lies outside a value's range and redraw the dial of what they accept.
#include <gtest/gtest.h>

#include <string>

#include "imaging/color_tables.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/control_dials.h"
#include "ui/operator_actions.h"
#include "ui/window_table.h"
#include "dial_fixture.h"

namespace orvolt {
namespace {

class ValueActionsTest : public test::DialFixture {
 protected:
  std::string Shown(Dial dial) {
    std::array<char, 16> buffer;
    return std::string(DialValueText(*program, dial, buffer));
  }
  // The value disc of the dial on the screen, as the last Present left it.
  std::vector<Rgb> Disc(Dial dial) const {
    const Surface screen = host.Screen(kMainWindow);
    const Point c = program->dials[dial].centre;
    std::vector<Rgb> pixels;
    for (int y = c.y - 15; y <= c.y + 15; ++y)
      for (int x = c.x - 15; x <= c.x + 15; ++x) pixels.push_back(screen.At(x, y));
    return pixels;
  }

};

TEST_F(ValueActionsTest, RangeSteppingWithHalfRange) {
  struct Case {
    int index;
    bool half;
    int direction;
    int new_index;
    bool new_half;
    const char* shown;
  };
  // The minimum index is 2 and the maximum 10.
  const Case cases[] = {
      {5, false, +1, 6, false, "40"},
      {5, false, -1, 4, false, "20"},
      {10, false, +1, 10, false, "100"},  // clamped to the maximum
      {3, false, -1, 2, false, "5"},
      {2, false, -1, 2, true, "2.5"},   // below the minimum: half range
      {2, true, -1, 2, true, "2.5"},    // stays there
      {2, true, +1, 2, false, "5"},     // up from half range: the minimum, not the one above
      {2, false, +1, 3, false, "10"},
      {6, true, -1, 2, false, "5"},     // a stale half range above the minimum goes down to it
  };
  for (const Case& c : cases) {
    program->head.range_index = c.index;
    program->settings.half_range = c.half;
    StepRange(*program, host, c.direction);
    const std::string label = std::to_string(c.index) + (c.half ? " half " : " ") + std::to_string(c.direction);
    EXPECT_EQ(program->head.range_index, c.new_index) << label;
    EXPECT_EQ(program->settings.half_range, c.new_half) << label;
    EXPECT_EQ(Shown(Dial::Range), c.shown) << label;
  }
}

TEST_F(ValueActionsTest, SettersRefuseOutOfRangeAndRedrawTheDial) {
  struct Case {
    Dial dial;
    int value;
    bool accepted;
  };
  const Case cases[] = {
      {Dial::Range, 1, false},        {Dial::Range, 2, true},         {Dial::Range, 10, true},
      {Dial::Range, 11, false},       {Dial::Gain, -1, false},        {Dial::Gain, 0, true},
      {Dial::Gain, 20, true},         {Dial::Gain, 21, false},        {Dial::DisplayGain, 0, false},
      {Dial::DisplayGain, 1, true},   {Dial::DisplayGain, 100, true}, {Dial::DisplayGain, 101, false},
      {Dial::Persistence, -1, false}, {Dial::Persistence, 0, true},   {Dial::Persistence, 600, true},
      {Dial::Persistence, 601, false},
  };
  auto set = [&](Dial dial, int value) {
    switch (dial) {
      case Dial::Range:
        return SetRangeIndex(*program, host, value);
      case Dial::Gain:
        return SetGain(*program, host, value);
      case Dial::DisplayGain:
        return SetDisplayGain(*program, host, value);
      case Dial::Persistence:
        return SetPersistence(*program, host, value);
    }
    return false;
  };
  for (const Case& c : cases) {
    // Start from a value none of the cases sets, its dial drawn.
    program->head.range_index = 5;
    program->head.start_gain = 7;
    program->settings.display_gain = 50;
    program->settings.persistence = 300;
    program->settings.persistence_on = true;
    program->settings.half_range = true;
    DrawDialValue(*program, host, c.dial);
    const std::string before = Shown(c.dial);
    const std::vector<Rgb> disc = Disc(c.dial);
    const std::string label = std::to_string(int(c.dial)) + " " + std::to_string(c.value);
    EXPECT_EQ(set(c.dial, c.value), c.accepted) << label;
    if (!c.accepted) {
      EXPECT_EQ(Shown(c.dial), before) << label;
      EXPECT_TRUE(program->settings.half_range) << label;
      continue;
    }
    EXPECT_NE(Disc(c.dial), disc) << "the dial shows the new value " << label;
    const int stored[] = {program->head.range_index, program->head.start_gain, program->settings.display_gain,
                          program->settings.persistence};
    EXPECT_EQ(stored[int(c.dial)], c.value) << label;
    if (c.dial == Dial::Range) {
      EXPECT_FALSE(program->settings.half_range) << "a chosen range leaves half range";
    }
    if (c.dial == Dial::Persistence) {
      EXPECT_EQ(program->settings.persistence_on, c.value != 0) << label;
    }
  }
}

TEST_F(ValueActionsTest, PersistenceIsRefusedInProfileMode) {
  program->settings.display_mode = DisplayMode::Profile;
  program->settings.persistence = 0;
  EXPECT_FALSE(SetPersistence(*program, host, 30));
  EXPECT_EQ(program->settings.persistence, 0);
  EXPECT_FALSE(program->settings.persistence_on);
}

}  // namespace
}  // namespace orvolt
