// The main window's keyboard and mouse, driven through its window procedure on the headless
// host: keys with the key step, typed values and their warnings, the left-button tests with the
// dial press loop on the host's timer, the right button, and mouse moves.
#include "ui/operator_input.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "program.h"
#include "support/recording_host.h"
#include "ui/control_panel.h"
#include "ui/main_window.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

// The function keys have consecutive codes, so F4 is kF1 + 3. The failure label below turns a code
// back into its number with key - kF1 + 1.
constexpr int kF1 = key::kF1, kF2 = key::kF1 + 1, kF3 = key::kF1 + 2, kF4 = key::kF1 + 3, kF5 = key::kF1 + 4,
              kF6 = key::kF1 + 5;

// The four dial values: range index, gain, display gain and persistence.
struct Values {
  int range, gain, display, persistence;
  // Comparing all four at once also catches a key or click that changes a dial it should leave
  // alone.
  bool operator==(const Values&) const = default;
};

// GoogleTest finds this operator when an EXPECT_EQ on Values fails and prints named numbers
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Values& v) {
  return os << "{range " << v.range << ", gain " << v.gain << ", display " << v.display << ", persistence "
            << v.persistence << "}";
}

// Each test gets its own host and program. Messages go straight into MainWindowProc, so a test
// sees their effect as soon as Send returns; what the program posts for later stays in the host's
// queue until the test takes it.
class OperatorInputTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
    program->run.batch = true;  // no settings file, no output socket
    program->settings.ip_address_sonar1 = "127.0.0.2";
    program->settings.ip_address_output1 = "127.0.0.3";
    program->settings.com_port_gps_enable = false;
    // The palette has to be filled before Use paints, because the tests compare screen pixels with
    // its entries.
    program->display.drawing_palette = MakeDrawingPalette(0);
    SetStartValues();
    // SetStartValues sets the 30 seconds but not this flag, so it is switched on separately.
    program->settings.persistence_on = true;
    Use(RunMode::Head, DisplayMode::Sector);
  }

  // The modes, the panel laid out for them and painted, so every dial has its needle.
  void Use(RunMode run_mode, DisplayMode display_mode) {
    program->settings.run_mode = run_mode;
    program->settings.display_mode = display_mode;
    // Centre and DialOnScreen read the positions that this layout writes, so a test that changes
    // mode calls Use before it works out where to press.
    LayOutPanel(program->panel.layout, program->dials, display_mode);
    PaintMainWindow(*program, host, Rect{});
  }

  // param holds whatever the message type needs: a virtual key for key messages, a character for
  // Char.
  void Send(MessageType type, int param = 0, Point point = {}) {
    MainWindowProc(*program, host, Message{type, kMainWindow, param, point});
  }
  void Key(int virtual_key) { Send(MessageType::KeyDown, virtual_key); }
  // Enter and Escape are typed this way too, as the characters \r and \x1b, and not as KeyDown
  // messages.
  void Type(std::string_view characters) {
    for (char c : characters) Send(MessageType::Char, c);
  }
  Point Centre(Dial dial) const { return program->dials[dial].centre; }

  // Reads the screen afresh at each call. The right and bottom edges are left out, so the result
  // has Width times Height pixels in row order, and two readings of one rectangle can be compared
  // directly.
  std::vector<Rgb> ScreenArea(const Rect& r) const {
    const Surface screen = host.Screen(kMainWindow);
    std::vector<Rgb> pixels;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) pixels.push_back(screen.At(x, y));
    return pixels;
  }
  std::vector<Rgb> DialOnScreen(Dial dial) const { return ScreenArea(program->dials[dial].hit); }
  Rgb Entry(int index) const { return program->display.drawing_palette.colors[size_t(index)]; }
  Rgb ScreenAt(int x, int y) const { return host.Screen(kMainWindow).At(x, y); }

  // Range index 5 (30 m), gain 10 dB, display gain 50 %, persistence 30 s.
  void SetStartValues() {
    program->head.range_index = 5;
    program->head.start_gain = 10;
    program->settings.display_gain = 50;
    program->settings.persistence = 30;
  }

  // The order must match the fields of Values, since the aggregate is filled by position.
  Values Now() const {
    return {program->head.range_index, program->head.start_gain, program->settings.display_gain,
            program->settings.persistence};
  }

  test::RecordingHost host;
  std::unique_ptr<Program> program = MakeProgram();
};

TEST_F(OperatorInputTest, FunctionKeysStepTheValuesAndHeadOnlyKeysRestInFileMode) {
  struct Case {
    RunMode mode;
    int key;
    Values after;  // from range 5, gain 10, display 50, persistence 30
  };
  const Case cases[] = {
      {RunMode::Head, kF1, {4, 10, 50, 30}}, {RunMode::Head, kF2, {6, 10, 50, 30}},
      {RunMode::Head, kF3, {5, 9, 50, 30}},  {RunMode::Head, kF4, {5, 11, 50, 30}},
      {RunMode::Head, kF5, {5, 10, 49, 30}}, {RunMode::Head, kF6, {5, 10, 51, 30}},
      {RunMode::File, kF1, {5, 10, 50, 30}}, {RunMode::File, kF2, {5, 10, 50, 30}},
      {RunMode::File, kF3, {5, 10, 50, 30}}, {RunMode::File, kF4, {5, 10, 50, 30}},
      {RunMode::File, kF5, {5, 10, 49, 30}}, {RunMode::File, kF6, {5, 10, 51, 30}},
  };
  // Three values are put back for each case; persistence needs no reset, because none of these
  // keys changes it.
  for (const Case& c : cases) {
    program->head.range_index = 5;
    program->head.start_gain = 10;
    program->settings.display_gain = 50;
    Use(c.mode, DisplayMode::Sector);
    Key(c.key);
    // The release brings the key step back to 1; without it the step would grow from case to case
    // and the expected changes of one would not hold.
    Send(MessageType::KeyUp, c.key);
    EXPECT_EQ(Now(), c.after) << "F" << c.key - kF1 + 1 << (c.mode == RunMode::File ? " in File mode" : "");
  }

  // The dial shows the stepped value: what a fresh drawing of the new value gives.
  Use(RunMode::Head, DisplayMode::Sector);
  // Three pictures of one dial: before the key, after it, and after a separate drawing of the new
  // value. The last two must match, so the key has to leave nothing of the old needle or text
  // behind.
  const std::vector<Rgb> before = DialOnScreen(Dial::Gain);
  Key(kF4);
  const std::vector<Rgb> after = DialOnScreen(Dial::Gain);
  EXPECT_NE(after, before);
  DrawDialValue(*program, host, Dial::Gain);
  EXPECT_EQ(DialOnScreen(Dial::Gain), after);

  // At the bounds the values stay.
  program->head.start_gain = 20;
  // Gain 20, display gain 1 and range index 10 are the ends of their dials, and each key that
  // follows pushes further outward.
  program->settings.display_gain = 1;
  program->head.range_index = 10;
  Key(kF4);
  Key(kF5);
  Key(kF2);
  EXPECT_EQ(Now(), (Values{10, 20, 1, 30}));
}

TEST_F(OperatorInputTest, AHeldKeyGrowsTheStepUntilReleased) {
  program->settings.display_gain = 20;
  std::vector<int> seen;
  // The key is not released inside the loop, so each press adds 0.5 to the step. From 22 the third
  // press adds 2 and gives 24; the fourth adds 2.5, and 26.5 is cut to 26.
  for (int i = 0; i < 18; ++i) {
    Key(kF6);
    seen.push_back(program->settings.display_gain);
  }
  // +1, +1.5, +2, +2.5, ... with the sum truncated, never above 100.
  EXPECT_EQ(seen, (std::vector<int>{21, 22, 24, 26, 29, 32, 36, 40, 45, 50, 56, 62, 69, 76, 84, 92, 100, 100}));
  // With the 18 presses above this makes 38, which at 0.5 each would take the step from 1 to 20,
  // so the limit of 16 is really reached. The step goes on growing although the gain already rests
  // at 100.
  for (int i = 0; i < 20; ++i) Key(kF6);
  EXPECT_EQ(program->input.key_step, 16.0f) << "the step stops growing at 16";
  Send(MessageType::KeyUp, kF6);
  EXPECT_EQ(program->input.key_step, 1.0f);
  // From 100 a step still at 16 would give 84, so 99 proves the reset.
  Key(kF5);
  EXPECT_EQ(program->settings.display_gain, 99) << "after a release the first step is 1 again";
}

TEST_F(OperatorInputTest, CursorKeysMoveThePointerOrStepTheDialUnderIt) {
  host.SetCursorPosition(kMainWindow, Point{500, 300});
  // The move tells the program where the pointer is, and the line before tells the host; the
  // cursor keys are then tried with both in agreement.
  Send(MessageType::MouseMove, 0, Point{500, 300});
  Key(key::kRight);  // by 1
  Key(key::kRight);  // by 1.5
  // 500 + 1 is 501, and 501 + 1.5 is cut to 502.
  EXPECT_EQ(host.CursorPosition(kMainWindow), (Point{502, 300}));
  Key(key::kUp);  // by 2
  Key(key::kDown);  // by 2.5
  // The step goes on growing across different keys: Up takes 300 to 298 with a step of 2, and Down
  // adds 2.5, which is cut back to 300.
  EXPECT_EQ(host.CursorPosition(kMainWindow), (Point{502, 300}));
  // One release is enough to reset the step, although Right and Up had no KeyUp of their own; Left
  // then moves by 1, from 502 to 501.
  Send(MessageType::KeyUp, key::kDown);
  Key(key::kLeft);
  EXPECT_EQ(host.CursorPosition(kMainWindow), (Point{501, 300}));
  Send(MessageType::KeyUp, key::kLeft);

  struct Case {
    RunMode run_mode;
    DisplayMode display_mode;
    Dial dial;
    int key;
    Values after;  // from range 5, gain 10, display 50, persistence 30
  };
  const Case cases[] = {
      {RunMode::Head, DisplayMode::Sector, Dial::Range, key::kUp, {6, 10, 50, 30}},
      {RunMode::Head, DisplayMode::Sector, Dial::Range, key::kDown, {4, 10, 50, 30}},
      {RunMode::Head, DisplayMode::Sector, Dial::Gain, key::kDown, {5, 9, 50, 30}},
      {RunMode::Head, DisplayMode::Sector, Dial::DisplayGain, key::kUp, {5, 10, 51, 30}},
      {RunMode::Head, DisplayMode::Sector, Dial::Persistence, key::kDown, {5, 10, 50, 29}},
      {RunMode::File, DisplayMode::Sector, Dial::Range, key::kUp, {5, 10, 50, 30}},
      {RunMode::File, DisplayMode::Sector, Dial::Gain, key::kUp, {5, 10, 50, 30}},
      {RunMode::File, DisplayMode::Sector, Dial::DisplayGain, key::kDown, {5, 10, 49, 30}},
      {RunMode::Head, DisplayMode::Profile, Dial::Persistence, key::kUp, {5, 10, 50, 30}},
  };
  for (const Case& c : cases) {
    SetStartValues();
    Use(c.run_mode, c.display_mode);
    // A point off the dial's centre but still over the dial, so the whole dial has to take the
    // keys and not just its middle.
    const Point on_dial{Centre(c.dial).x + 3, Centre(c.dial).y - 20};
    // The program learns from this move that the pointer is over a dial. The host's pointer is
    // placed at the same point so that the last check can show the key did not shift it.
    Send(MessageType::MouseMove, 0, on_dial);
    host.SetCursorPosition(kMainWindow, on_dial);
    Key(c.key);
    Send(MessageType::KeyUp, c.key);
    const std::string label = "dial " + std::to_string(int(c.dial)) + " key " + std::to_string(c.key) +
                              " run mode " + std::to_string(int(c.run_mode));
    EXPECT_EQ(Now(), c.after) << label;
    EXPECT_EQ(host.CursorPosition(kMainWindow), on_dial) << "over a dial the pointer stays " << label;
  }

  // Down at the minimum range sets half range; Up from it returns to the minimum range.
  Use(RunMode::Head, DisplayMode::Sector);
  // Index 2 is the lowest range. Half range is a flag beside the index and not an index of its
  // own, so going up takes two presses: the first clears the flag, the second reaches 3.
  program->head.range_index = 2;
  Send(MessageType::MouseMove, 0, Centre(Dial::Range));
  Key(key::kDown);
  EXPECT_EQ(program->head.range_index, 2);
  EXPECT_TRUE(program->settings.half_range);
  Key(key::kUp);
  EXPECT_EQ(program->head.range_index, 2);
  EXPECT_FALSE(program->settings.half_range);
  Key(key::kUp);
  EXPECT_EQ(program->head.range_index, 3);
  // The persistence-on flag follows the dial.
  program->settings.persistence = 1;
  Send(MessageType::MouseMove, 0, Centre(Dial::Persistence));
  // Going from 1 to 0 clears the flag in the same step, so a dial at zero and persistence switched
  // on do not occur together here.
  Key(key::kDown);
  EXPECT_EQ(program->settings.persistence, 0);
  EXPECT_FALSE(program->settings.persistence_on);
}

TEST_F(OperatorInputTest, TypedValuesAndTheirWarnings) {
  // The warnings are compared character by character, including the spaces at the end of the metre
  // and yard lists.
  const std::string meters_list =
      "Please use one of the following ranges:\n 5, 10, 20, 30, 40, 50, 60, 80 or 100 Meters    ";
  const std::string feet_list = "Please use one of the following ranges:\n 15, 30, 60, 90, 120, 150, 180, 240 or 300 Feet";
  const std::string yards_list =
      "Please use one of the following ranges:\n 5, 10, 20, 30, 40, 50, 60, 80 or 100 Yards    ";
  struct Case {
    RunMode run_mode;
    DisplayMode display_mode;
    Units units;
    const char* typed;
    Values after;  // from range 5 (30 m), gain 10, display 50, persistence 30
    std::string text, caption;  // the warning, if any
  };
  // A range is typed in the current units and looked up as an index: 20 m and 60 feet both give
  // index 4, and 5 yards gives 2. 20 is fine in metres but refused in feet, where the list has no
  // such value. A fraction is dropped, so 5.7 sets display gain 5. In "D\r7\r" the first Enter
  // leaves the field open, which is why the 7 still lands in it.
  const Case cases[] = {
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "R20\r", {4, 10, 50, 30}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "r100\r", {10, 10, 50, 30}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "R250\r", {5, 10, 50, 30}, meters_list, "Range"},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "R30\r", {5, 10, 50, 30}, meters_list, "Range"},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "R7\r", {5, 10, 50, 30}, meters_list, "Range"},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "R2\r", {5, 10, 50, 30}, meters_list, "Range"},
      {RunMode::Head, DisplayMode::Sector, Units::Feet, "R60\r", {4, 10, 50, 30}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Feet, "R20\r", {5, 10, 50, 30}, feet_list, "Range"},
      {RunMode::Head, DisplayMode::Sector, Units::Yards, "R5\r", {2, 10, 50, 30}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Yards, "R400\r", {5, 10, 50, 30}, yards_list, "Range"},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "G15\r", {5, 15, 50, 30}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "g0\r", {5, 0, 50, 30}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "G21\r", {5, 10, 50, 30},
       "Entered Gain is out of range!\nUse 0 to 20 dB", "Gain"},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "D75\r", {5, 10, 75, 30}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "d5.7\r", {5, 10, 5, 30}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "D0\r", {5, 10, 50, 30},
       "Entered Display Gain is out of range!\nUse 1 to 100 percent", "Display Gain"},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "D101\r", {5, 10, 50, 30},
       "Entered Display Gain is out of range!\nUse 1 to 100 percent", "Display Gain"},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "P600\r", {5, 10, 50, 600}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "p0\r", {5, 10, 50, 0}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "P601\r", {5, 10, 50, 30},
       "Entered Persistence is out of range!\nUse 0 to 600 seconds", "Persistenece"},
      // A fourth digit is ignored.
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "P1234\r", {5, 10, 50, 123}, "", ""},
      // Escape closes the field; Enter with nothing typed applies nothing.
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "D5\x1b\r", {5, 10, 50, 30}, "", ""},
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "D\r7\r", {5, 10, 7, 30}, "", ""},
      // Opening a field closes the one open, and its typed text goes.
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "D9G7\r", {5, 7, 50, 30}, "", ""},
      // Digits without a field do nothing.
      {RunMode::Head, DisplayMode::Sector, Units::Meters, "42\r", {5, 10, 50, 30}, "", ""},
      // File mode: Range and Gain cannot be typed; Display and Persistence can.
      {RunMode::File, DisplayMode::Sector, Units::Meters, "R20\r", {5, 10, 50, 30}, "", ""},
      {RunMode::File, DisplayMode::Sector, Units::Meters, "G5\r", {5, 10, 50, 30}, "", ""},
      {RunMode::File, DisplayMode::Sector, Units::Meters, "D30\r", {5, 10, 30, 30}, "", ""},
      {RunMode::File, DisplayMode::Sector, Units::Meters, "P12\r", {5, 10, 50, 12}, "", ""},
      // Profile mode has no persistence to type.
      {RunMode::Head, DisplayMode::Profile, Units::Meters, "P12\r", {5, 10, 50, 30}, "", ""},
  };
  for (const Case& c : cases) {
    SetStartValues();
    // Units are set before Use, so the panel is painted in the units in which the value is then
    // typed.
    program->settings.units = c.units;
    Use(c.run_mode, c.display_mode);
    // Warnings pile up in the host's list; clearing it here leaves the count below to this case
    // alone.
    host.messages.clear();
    Type(c.typed);
    // Enter and Escape become bars, so that the control characters do not garble a failure
    // message.
    std::string label = c.typed;
    for (char& ch : label)
      if (ch == '\r' || ch == '\x1b') ch = '|';
    EXPECT_EQ(Now(), c.after) << label;
    // Field 0 means that no field is open. This also holds after a refused value: the warning does
    // not leave the field open for another try.
    EXPECT_EQ(program->panel.entry.field, 0) << "closed after Enter or Escape " << label;
    EXPECT_EQ(program->panel.entry.text[0], '\0') << label;
    if (c.text.empty()) {
      // The streamed text is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(host.messages.empty()) << label << ": " << host.messages.front().text;
      continue;
    }
    // ASSERT and not EXPECT, because the lines below index the first message.
    ASSERT_EQ(host.messages.size(), 1u) << label;
    EXPECT_EQ(host.messages[0].text, c.text) << label;
    EXPECT_EQ(host.messages[0].caption, c.caption) << label;
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Warning) << label;
  }
}

TEST_F(OperatorInputTest, EntryFieldShowsTheTypedCharacters) {
  Type("D");
  EXPECT_EQ(program->panel.entry.field, 3);
  // The baseline is taken with the field open but empty, so the difference below comes from the
  // typed characters and not from the field's own frame or fill.
  const std::vector<Rgb> empty = ScreenArea(Rect{698, 651, 818, 667});
  Type("4.");
  EXPECT_EQ(std::string(program->panel.entry.text.data()), "4.");
  EXPECT_NE(ScreenArea(Rect{698, 651, 818, 667}), empty) << "the field shows what was typed";
  Type("\x1b");
  // The rectangle is 818 - 698 = 120 wide and 667 - 651 = 16 high. Every pixel must hold entry
  // 125, so a leftover part of a character or of the field fails the check.
  EXPECT_EQ(ScreenArea(Rect{698, 651, 818, 667}), std::vector<Rgb>(120 * 16, Entry(125))) << "erased";
}

TEST_F(OperatorInputTest, HeldDialStepsOnTheRepeatTimerUntilReleased) {
  program->settings.display_gain = 20;  // the needle left of the centre: a press right of it turns up
  Use(RunMode::Head, DisplayMode::Sector);
  // 5 right of the centre and 20 above it is on the dial, and at a gain of 20 it is also to the
  // right of the needle.
  const Point press{Centre(Dial::DisplayGain).x + 5, Centre(Dial::DisplayGain).y - 20};
  std::vector<int> values;
  bool link_could_run = false;
  // LeftDown does not return until the press ends, so the test acts from inside the wait. The
  // callback notes the value at each wait; the first one already includes the step made by the
  // press itself.
  host.WhileWaiting([&] {
    values.push_back(program->settings.display_gain);
    if (values.size() == 1) {
      // The state lock is let go while the press waits, so the link's pings go on.
      std::thread link([&] {
        // The attempt comes from a second thread, because trying a mutex from the thread that may
        // own it proves nothing and is undefined for std::mutex.
        link_could_run = program->state_mutex.try_lock();
        if (link_could_run) program->state_mutex.unlock();
      });
      // Joined before anything else, so the flag is settled and the mutex given back before the
      // press loop goes on.
      link.join();
      // What arrives meanwhile: a paint and a command are kept for later, input is consumed.
      host.Invalidate(kMainWindow, Rect{1, 2, 3, 4});
      // This command must survive the press and come out of the queue afterwards, while the typed
      // D that follows must be swallowed.
      host.PostMessage(Message{MessageType::Command, kMainWindow, 206});
      host.PostMessage(Message{MessageType::Char, kMainWindow, 'D'});
    }
    // Ten timer periods are let pass, each by moving the clock on by the interval last asked for,
    // and the eleventh wait delivers the release. The press must have asked for its timer before
    // it first waits, or back() would have no element.
    if (values.size() == 11)
      host.PostMessage(Message{MessageType::LeftUp, kMainWindow, 0, press});
    else
      host.AdvanceTime(host.timer_requests.back().interval_ms);
  });
  {
    std::lock_guard lock(program->state_mutex);  // as the run loop holds it for every message
    Send(MessageType::LeftDown, 0, press);
  }
  // The callback refers to local variables of this test, so it is taken out as soon as the press
  // is over.
  host.WhileWaiting({});
  EXPECT_TRUE(link_could_run);

  std::vector<int> steps;
  // The first difference is counted from the starting gain of 20, the others from the value
  // before.
  for (size_t i = 0; i < values.size(); ++i) steps.push_back(values[i] - (i == 0 ? 20 : values[i - 1]));
  // Five single steps, then growing ones: a short hold gives fine control and a long one crosses
  // the dial quickly. The eleven steps add up to 26, so the gain ends at 46.
  EXPECT_EQ(steps, (std::vector<int>{1, 1, 1, 1, 1, 2, 3, 3, 4, 4, 5}));
  std::vector<int> periods;
  for (const RecordedTimer& t : host.timer_requests) {
    EXPECT_EQ(t.window, kMainWindow);
    EXPECT_EQ(t.timer_id, kDialRepeatTimer);
    periods.push_back(t.interval_ms);
  }
  // One request for each recorded value: a long first wait of 500 ms, so that a click makes one
  // step, then 75 ms between repeats.
  EXPECT_EQ(periods, (std::vector<int>{500, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75}));
  // The delay and the count are back at their starting values, so the next press begins slowly
  // again.
  EXPECT_EQ(program->input.repeat_delay_ms, 500);
  EXPECT_EQ(program->input.repeat_count, 0);
  EXPECT_EQ(program->panel.entry.field, 0) << "the typed D was consumed by the press";

  // The kept messages come out in the order in which they were queued, with the paint's rectangle
  // intact.
  const auto paint = host.TakeMessage();
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->type, MessageType::Paint);
  EXPECT_EQ(paint->rect, (Rect{1, 2, 3, 4}));
  const auto command = host.TakeMessage();
  ASSERT_TRUE(command);
  EXPECT_EQ(command->type, MessageType::Command);
  EXPECT_EQ(command->param, 206);
  // 1000 ms is longer than either period, so a timer still running would have put a message in the
  // queue.
  host.AdvanceTime(1000);
  EXPECT_FALSE(host.TakeMessage()) << "the repeat timer is gone";

  // Leaving the dial with the button still down ends the press too.
  host.timer_requests.clear();
  int waits = 0;
  // The first wait lets the 500 ms pass and brings the second step; the second wait moves the
  // pointer 40 pixels to the right, off the dial.
  host.WhileWaiting([&] {
    if (++waits == 2)
      host.PostMessage(Message{MessageType::MouseMove, kMainWindow, 0, Point{press.x + 40, press.y}});
    else
      host.AdvanceTime(host.timer_requests.back().interval_ms);
  });
  const int before = program->settings.display_gain;
  Send(MessageType::LeftDown, 0, press);
  host.WhileWaiting({});
  // One step from the press and one from the timer; the move itself adds none.
  EXPECT_EQ(program->settings.display_gain, before + 2);
  EXPECT_EQ(host.timer_requests.size(), 2u);

  // So does a close, which is then handled as usual.
  host.timer_requests.clear();
  waits = 0;
  // The release at the twentieth wait is a way out: if the close did not end the press, the test
  // would fail on the number of timer requests instead of hanging.
  host.WhileWaiting([&] {
    if (++waits == 2)
      host.PostMessage(Message{MessageType::Close, kMainWindow});
    else if (waits == 20)
      host.PostMessage(Message{MessageType::LeftUp, kMainWindow, 0, press});
    else
      host.AdvanceTime(host.timer_requests.back().interval_ms);
  });
  Send(MessageType::LeftDown, 0, press);
  host.WhileWaiting({});
  EXPECT_EQ(host.timer_requests.size(), 2u) << "the press went on after the close";
  // The close ends the press without being used up; it is back in the queue for the run loop to
  // handle.
  const auto close = host.TakeMessage();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->type, MessageType::Close);
}

TEST_F(OperatorInputTest, DialClicksFollowTheModesAndHold) {
  struct Case {
    RunMode run_mode;
    DisplayMode display_mode;
    bool hold;
    Dial dial;
    bool turns;
  };
  // Range and Gain rest in File mode, Persistence rests in Profile mode, and HOLD stops the mouse
  // on dials that would otherwise turn.
  const Case cases[] = {
      {RunMode::Head, DisplayMode::Sector, false, Dial::Range, true},
      {RunMode::Head, DisplayMode::Sector, false, Dial::Gain, true},
      {RunMode::Head, DisplayMode::Sector, false, Dial::Persistence, true},
      {RunMode::File, DisplayMode::Sector, false, Dial::Range, false},
      {RunMode::File, DisplayMode::Sector, false, Dial::Gain, false},
      {RunMode::File, DisplayMode::Sector, false, Dial::DisplayGain, true},
      {RunMode::File, DisplayMode::Sector, false, Dial::Persistence, true},
      {RunMode::Head, DisplayMode::Profile, false, Dial::DisplayGain, true},
      {RunMode::Head, DisplayMode::Profile, false, Dial::Persistence, false},
      {RunMode::Head, DisplayMode::Sector, true, Dial::DisplayGain, false},
      {RunMode::Head, DisplayMode::Sector, true, Dial::Range, false},
  };
  for (const Case& c : cases) {
    SetStartValues();
    program->run.hold = c.hold;
    Use(c.run_mode, c.display_mode);
    host.timer_requests.clear();
    const Point press{Centre(c.dial).x + 20, Centre(c.dial).y};
    // The release arrives at the first wait, so a dial that turns makes a single step. For a dial
    // that does not turn there is no wait, and this callback does not run.
    host.WhileWaiting([&] { host.PostMessage(Message{MessageType::LeftUp, kMainWindow, 0, press}); });
    const Values before = Now();
    Send(MessageType::LeftDown, 0, press);
    host.WhileWaiting({});
    Send(MessageType::LeftUp, 0, press);
    const std::string label = "dial " + std::to_string(int(c.dial)) + " run mode " + std::to_string(int(c.run_mode)) +
                              " display mode " + std::to_string(int(c.display_mode)) + (c.hold ? " hold" : "");
    // Just a change is asked for, because whether the value goes up or down depends on where the
    // needle stands relative to the press.
    EXPECT_EQ(Now() != before, c.turns) << label;
    // The timer request shows whether the press loop was entered at all: a refused press must not
    // start it, even if the value happens to stay the same.
    EXPECT_EQ(host.timer_requests.size(), c.turns ? 1u : 0u) << label;
  }
  // While HOLD is on the keyboard still changes the values.
  program->run.hold = true;
  Use(RunMode::Head, DisplayMode::Sector);
  // The last case left the display gain at 50 under HOLD, so one step gives 51.
  Key(kF6);
  EXPECT_EQ(program->settings.display_gain, 51);
}

TEST_F(OperatorInputTest, HalfRangeArrowOnlyInFileModeAtTheMinimumRange) {
  struct Case {
    RunMode run_mode;
    int range_index;
    Point offset;  // from the Range dial's centre
    bool toggles;
  };
  // The first two rows hit the arrow and the next three step just past it: x -39 is on it and -40
  // is off, as are x -24 and y 45. The last two put a good click at a higher range and in Head
  // mode.
  const Case cases[] = {
      {RunMode::File, 2, {-32, 37}, true},  {RunMode::File, 2, {-39, 30}, true},
      {RunMode::File, 2, {-40, 37}, false}, {RunMode::File, 2, {-24, 37}, false},
      {RunMode::File, 2, {-32, 45}, false}, {RunMode::File, 3, {-32, 37}, false},
      {RunMode::Head, 2, {-32, 37}, false},
  };
  for (const Case& c : cases) {
    program->head.range_index = c.range_index;
    // The click toggles the flag, so it has to start cleared in every case.
    program->settings.half_range = false;
    Use(c.run_mode, DisplayMode::Sector);
    const Point click{Centre(Dial::Range).x + c.offset.x, Centre(Dial::Range).y + c.offset.y};
    Send(MessageType::LeftDown, 0, click);
    EXPECT_EQ(program->settings.half_range, c.toggles) << c.offset.x << ", " << c.offset.y;
  }
  std::array<char, 16> buffer;
  // The last case left range index 2 with the flag off, so the full minimum range of 5 is shown;
  // the click below halves it to 2.5.
  EXPECT_EQ(DialValueText(*program, Dial::Range, buffer), "5");
  Use(RunMode::File, DisplayMode::Sector);
  Send(MessageType::LeftDown, 0, Point{Centre(Dial::Range).x - 32, Centre(Dial::Range).y + 37});
  EXPECT_TRUE(program->settings.half_range);
  EXPECT_EQ(DialValueText(*program, Dial::Range, buffer), "2.5");
}

TEST_F(OperatorInputTest, ReferenceButtonsBuildStoreAndClear) {
  // Set before Use, so that the paint inside it already draws the reference buttons that are
  // sampled below.
  program->display.remove_background = true;
  Use(RunMode::Head, DisplayMode::Sector);
  // Presses and releases at one height and returns the pixel seen in between. The buttons begin at
  // rows 636, 660 and 684; 640 is in the first, so row 637 is read, just inside its edge.
  auto press = [&](int y) {
    Send(MessageType::LeftDown, 0, Point{300, y});
    const Rgb inner = ScreenAt(226, (y < 660 ? 636 : y < 684 ? 660 : 684) + 1);
    Send(MessageType::LeftUp, 0, Point{300, y});
    return inner;
  };
  EXPECT_EQ(ScreenAt(226, 637), Entry(123)) << "raised";
  // A mark in the reference picture: Build Reference has to wipe it, which a picture that is zero
  // from the start could not show.
  program->display.background[1000] = 77;
  EXPECT_EQ(press(640), Entry(121)) << "pressed while held";
  EXPECT_EQ(ScreenAt(226, 637), Entry(123)) << "raised again on release";
  EXPECT_TRUE(program->display.building_reference);
  EXPECT_TRUE(program->panel.background_message_shown);
  EXPECT_EQ(program->display.background[1000], 0) << "Build Reference starts from nothing";

  // The mark is set again because Build Reference has just cleared it. It must then outlast both
  // the press at 670 and Clear Image, which wipes the difference picture only.
  program->display.background[1000] = 77;
  program->display.difference[1000] = 5;
  press(670);
  EXPECT_FALSE(program->display.building_reference);
  EXPECT_FALSE(program->panel.background_message_shown);
  press(690);
  EXPECT_EQ(program->display.background[1000], 77) << "Clear Image keeps the reference";
  EXPECT_EQ(program->display.difference[1000], 0);

  // Not between the buttons, not while HOLD is on, not without background removal.
  press(659);
  EXPECT_FALSE(program->display.building_reference);
  program->run.hold = true;
  press(640);
  EXPECT_FALSE(program->display.building_reference);
  program->run.hold = false;
  program->display.remove_background = false;
  press(640);
  EXPECT_FALSE(program->display.building_reference);
}

TEST_F(OperatorInputTest, WaterfallWindowByLeftPressAndRightRelease) {
  program->settings.profile_waterfall = true;
  program->settings.profile_waterfall_offset = 20;
  program->settings.profile_waterfall_span = 200;
  Use(RunMode::Head, DisplayMode::Profile);
  Send(MessageType::LeftDown, 0, Point{100, 100});
  // The waterfall is drawn at half size from row 61 down, so a click counts double: (100 - 61) * 2
  // = 78.
  EXPECT_EQ(program->settings.profile_waterfall_offset, 78);
  Send(MessageType::RightUp, 0, Point{100, 110});  // 98 rows: only 20 beyond the offset
  // A span of 20 is too small to be taken, so the 200 from the start stays.
  EXPECT_EQ(program->settings.profile_waterfall_span, 200);
  Send(MessageType::RightUp, 0, Point{100, 111});
  // (111 - 61) * 2 = 100, which is 22 beyond the offset of 78: one screen row further than the
  // refused release makes two rows of span.
  EXPECT_EQ(program->settings.profile_waterfall_span, 22);
  Send(MessageType::RightUp, 0, Point{385, 200});  // outside the half-size fan
  EXPECT_EQ(program->settings.profile_waterfall_span, 22);
  Send(MessageType::LeftUp, 0, Point{100, 300});
  EXPECT_EQ(program->settings.profile_waterfall_span, 22) << "the left release leaves the span";
  // The right release that starts measuring elsewhere in Profile mode sets the span here, and the
  // one at x 385 did neither.
  EXPECT_FALSE(program->cursor.measure_mode) << "no measuring over the waterfall";
}

TEST_F(OperatorInputTest, RightReleaseTogglesMeasuringWhereAllowed) {
  struct Case {
    DisplayMode mode;
    bool remove_background;
    Point click;
    bool measures;
  };
  // Sector, Perspective and Profile can measure; background removal, Linear and BeamTest rule it
  // out. The last three rows test the edges of the display area: x 1 is outside, the corner 1013,
  // 602 is still inside, and y 603 is outside.
  const Case cases[] = {
      {DisplayMode::Sector, false, {500, 300}, true},      {DisplayMode::Perspective, false, {500, 300}, true},
      {DisplayMode::Profile, false, {500, 300}, true},     {DisplayMode::Sector, true, {500, 300}, false},
      {DisplayMode::Linear, false, {500, 300}, false},     {DisplayMode::BeamTest, false, {500, 300}, false},
      {DisplayMode::Sector, false, {1, 300}, false},       {DisplayMode::Sector, false, {1013, 602}, true},
      {DisplayMode::Sector, false, {500, 603}, false},
  };
  for (const Case& c : cases) {
    // A release toggles the mode, so a case that began with it on would end with the opposite of
    // what the table says.
    program->cursor.measure_mode = false;
    program->display.remove_background = c.remove_background;
    Use(RunMode::Head, c.mode);
    Send(MessageType::RightUp, 0, c.click);
    const std::string label = std::to_string(int(c.mode)) + " at " + std::to_string(c.click.x) + ", " +
                              std::to_string(c.click.y);
    EXPECT_EQ(program->cursor.measure_mode, c.measures) << label;
    if (c.measures) {
      // The anchor is compared where measuring began; after a refused click its value is left
      // open.
      EXPECT_EQ(program->cursor.anchor, c.click) << label;
    }
  }
  // A second release ends it.
  Use(RunMode::Head, DisplayMode::Sector);
  program->display.remove_background = false;
  // The last case was refused and left measuring off, so this release starts it and the next one,
  // at another point, ends it instead of moving the anchor.
  Send(MessageType::RightUp, 0, Point{400, 200});
  EXPECT_TRUE(program->cursor.measure_mode);
  Send(MessageType::RightUp, 0, Point{450, 250});
  EXPECT_FALSE(program->cursor.measure_mode);
}

TEST_F(OperatorInputTest, MovesSetThePointerReadoutAndMeasuringMarks) {
  const Rect box = kReadoutBox1;
  // An empty readout box is one in which every pixel is palette entry 0.
  const std::vector<Rgb> cleared(size_t(box.Width() * box.Height()), Entry(0));
  struct Step {
    DisplayMode mode;
    Point at;
    CursorShape shape;
    bool readout;
  };
  // The steps walk over the edges of the display area: x 1014 is just outside on the right, and
  // row 61 is the first inside while 60 is not. In BeamTest the arrow stays even in the middle of
  // the picture.
  const Step steps[] = {
      {DisplayMode::Sector, {500, 300}, CursorShape::Crosshair, true},
      {DisplayMode::Sector, {1014, 300}, CursorShape::Arrow, false},
      {DisplayMode::Sector, {2, 61}, CursorShape::Crosshair, true},
      {DisplayMode::Sector, {2, 60}, CursorShape::Arrow, false},
      {DisplayMode::BeamTest, {500, 300}, CursorShape::Arrow, false},
  };
  for (const Step& s : steps) {
    // The screen is painted again only when the mode changes, so the steps in one mode build on
    // each other: the readout drawn at 500, 300 has to be erased by the move to 1014, 300.
    if (program->settings.display_mode != s.mode) Use(RunMode::Head, s.mode);
    Send(MessageType::MouseMove, 0, s.at);
    const std::string label = std::to_string(s.at.x) + ", " + std::to_string(s.at.y);
    EXPECT_EQ(host.cursor, s.shape) << label;
    EXPECT_EQ(program->input.last_mouse, s.at) << label;
    EXPECT_EQ(program->input.cursor_inside, InDisplayArea(s.at)) << label;
    // The box is not compared in BeamTest, where its contents are left open.
    if (s.mode != DisplayMode::BeamTest) {
      EXPECT_EQ(ScreenArea(box) != cleared, s.readout) << "the readout box " << label;
    }
  }

  // Measuring: each move draws the anchor's mark again.
  Use(RunMode::Head, DisplayMode::Sector);
  const Point anchor{400, 300};
  Send(MessageType::RightUp, 0, anchor);
  ShowDisplayImage(*program, host);  // a new picture covers the mark
  // The pixel 5 left of and 5 above the anchor is the corner of the square drawn around it.
  const Rgb before = ScreenAt(anchor.x - 5, anchor.y - 5);
  // Without this the last check could pass on a pixel that had the mark's colour from the start.
  ASSERT_NE(before, Entry(123));
  // The move ends well away from the anchor, so the mark has to come from the redrawing and not
  // from anything drawn at the pointer.
  Send(MessageType::MouseMove, 0, Point{450, 260});
  EXPECT_EQ(ScreenAt(anchor.x - 5, anchor.y - 5), Entry(123)) << "the anchor's square";
}

}  // namespace
}  // namespace orvolt
