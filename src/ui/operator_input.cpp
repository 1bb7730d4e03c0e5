/*
 * Turns keys, typed characters and mouse events into the operations of operator_actions. The mouse
 * position kept by MouseMove decides whether the Up and Down keys step a dial or move the pointer,
 * and key_step makes held keys move faster until KeyUp resets it. Letters open an entry field,
 * digits fill it, and Enter sends the value through the same setters as the dials. A press on a
 * dial runs its own message loop inside LeftButtonDown until the button is released, so that call
 * can last as long as the operator holds the button.
 */
#include "ui/operator_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imaging/cursor_readout.h"
#include "imaging/display_image.h"
#include "imaging/grid.h"
#include "imaging/paint_ping.h"
#include "imaging/profile_display.h"
#include "imaging/range_table.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/owned_mutex.h"
#include "program.h"
#include "ui/control_dials.h"
#include "ui/control_panel.h"
#include "ui/mode_switch.h"
#include "ui/operator_actions.h"

namespace orvolt {

namespace {

// KeyDown adds 0.5 per key message starting from 1, so this ceiling is reached after 30 messages
// without a key release.
constexpr float kMaxKeyStep = 16.0f;
constexpr char kEnter = 13;
constexpr char kEscape = 27;
// Three characters are enough for 600, the largest persistence; a decimal point counts as one of
// them.
constexpr int kMaxTyped = 3;

// Zero has to mean that no field is open: the typing code tests entry.field against it before it
// accepts digits, Enter or Escape.
enum EntryFieldKind { kNoField = 0, kRangeField = 1, kGainField = 2, kDisplayGainField = 3, kPersistenceField = 4 };

bool HeadMode(const Program& program) {
  return program.settings.run_mode == RunMode::Head;
}

bool ProfileMode(const Program& program) {
  return program.settings.display_mode == DisplayMode::Profile;
}

// The Range and Gain dials set head values: in File mode the played file sets them.
bool DialTurns(const Program& program, Dial dial) {
  switch (dial) {
    case Dial::Range:
    case Dial::Gain:
      return HeadMode(program);
    case Dial::DisplayGain:
      return true;
    case Dial::Persistence:
      return !ProfileMode(program);
  }
  return false;
}

constexpr Dial kDials[] = {Dial::Range, Dial::Gain, Dial::DisplayGain, Dial::Persistence};

// The result points into kDials, so it stays valid after the return. The loop variable must remain
// a reference, or the address would be that of a local copy. Null means that no dial lies under
// the point.
const Dial* DialAt(const Program& program, Point p) {
  for (const Dial& dial : kDials)
    if (program.dials[dial].hit.Contains(p.x, p.y)) return &dial;
  return nullptr;
}

void WarningBox(Host& host, std::string_view text, std::string_view caption) {
  host.ShowMessage(kMainWindow, text, caption, MessageIcon::Warning);
}

// The display gain moved by the key step as it was before this key; the sum is truncated.
void StepDisplayGain(Program& program, Host& host, int direction) {
  // Truncation makes fractional steps uneven. From 50 with a key step of 1.5, up gives 51.5 and so
  // 51, down gives 48.5 and so 48.
  const float moved = float(program.settings.display_gain) + float(direction) * program.input.key_step;
  SetDisplayGain(program, host, std::clamp(int(moved), 1, 100));
}

// Moves by 1 dB whatever the key step is. The clamp keeps a key held at either end inside the
// range that SetGain accepts.
void StepGain(Program& program, Host& host, int direction) {
  SetGain(program, host, std::clamp(program.head.start_gain + direction, 0, program.head_limits.gain_limit));
}

void StepPersistence(Program& program, Host& host, int direction) {
  SetPersistence(program, host, std::clamp(program.settings.persistence + direction, 0, 600));
}

// The new position is computed from where the pointer is now and truncated to whole pixels: from x
// = 100 with a step of 2.5, right gives 102 and left gives 97.
void MovePointer(Program& program, Host& host, int dx, int dy) {
  const Point at = host.CursorPosition(kMainWindow);
  const float step = program.input.key_step;
  host.SetCursorPosition(kMainWindow, Point{int(float(at.x) + float(dx) * step), int(float(at.y) + float(dy) * step)});
}

// Up (+1) or Down (-1): the dial under the last mouse position steps, else the pointer moves.
void UpDownKey(Program& program, Host& host, int direction) {
  const Dial* dial = DialAt(program, program.input.last_mouse);
  if (!dial) {
    // Window y grows downwards, so the Up key (+1) has to become a negative dy.
    MovePointer(program, host, 0, -direction);
    return;
  }
  // Over a dial that may not turn, the key does nothing at all; it does not fall back to moving
  // the pointer.
  if (!DialTurns(program, *dial)) return;
  switch (*dial) {
    case Dial::Range:
      StepRange(program, host, direction);
      break;
    case Dial::Gain:
      StepGain(program, host, direction);
      break;
    case Dial::DisplayGain:
      StepDisplayGain(program, host, direction);
      break;
    case Dial::Persistence:
      StepPersistence(program, host, direction);
      break;
  }
}

// Any open field is closed first, so there is one field at a time. The new number is stored after
// the close, so that closing cannot disturb it.
void OpenEntryField(Program& program, Host& host, int field) {
  CloseEntryField(program, host);
  program.panel.entry.field = field;
  DrawEntryField(program, host, true);
}

// The typed number is looked up as a range in the current units, not taken as an index. A number
// that matches no range gives -1.
void ApplyTypedRange(Program& program, Host& host, int typed) {
  const HeadLimits& limits = program.head_limits;
  const int index = TypedRangeIndex(typed, program.settings.units);
  if (index == program.head.range_index || !SetRangeIndex(program, host, index))
    WarningBox(host, RangeListText(limits.min_range_index, limits.max_range_index, program.settings.units),
               "Range");
}

void ApplyTypedValue(Program& program, Host& host) {
  // The fraction is dropped, so 7.5 counts as 7. A lone decimal point reads as 0, which is a valid
  // gain but is refused as a display gain.
  const int v = int(std::atof(program.panel.entry.text.data()));
  switch (program.panel.entry.field) {
    case kRangeField:
      ApplyTypedRange(program, host, v);
      break;
    case kGainField:
      if (!SetGain(program, host, v)) {
        char text[64];
        std::snprintf(text, sizeof text, "Entered Gain is out of range!\nUse 0 to %d dB",
                      program.head_limits.gain_limit);
        WarningBox(host, text, "Gain");
      }
      break;
    case kDisplayGainField:
      if (!SetDisplayGain(program, host, v))
        WarningBox(host, "Entered Display Gain is out of range!\nUse 1 to 100 percent", "Display Gain");
      break;
    case kPersistenceField:
      // The display mode may have changed to Profile since the field was opened. Leaving here
      // avoids a box about the range of values when the mode is the reason for the refusal.
      if (ProfileMode(program)) break;
      if (!SetPersistence(program, host, v))
        WarningBox(host, "Entered Persistence is out of range!\nUse 0 to 600 seconds", "Persistenece");
      break;
    default:
      break;
  }
}

// The dial turns once at the press and then on every tick of the repeat timer, first after
// 500 ms and then every 75 ms, until the button is released or the pointer leaves the dial.
// The window's own messages are consumed meanwhile; those that are not input are kept back and
// queued again afterwards, so no paint, notice or socket event is lost.
void PressDial(Program& program, Host& host, Dial dial, Point press) {
  InputState& input = program.input;
  // Copied once, so the area that keeps the dial turning stays the same for the whole press.
  const Rect hit = program.dials[dial].hit;
  std::vector<Message> kept_back;
  bool pressed = true;
  while (pressed) {
    TurnDial(program, host, press, dial, input.repeat_count, input.repeat_delay_ms);
    // The timer is set again after each turn with the delay in force: the first wait uses the long
    // delay, and the assignment below switches later waits to the short one.
    host.SetTimer(kMainWindow, kDialRepeatTimer, input.repeat_delay_ms);
    input.repeat_delay_ms = kDialRepeatMs;
    input.repeat_count = std::min(input.repeat_count + 1, kDialMaxRepeatCount);
    // Takes messages until a timer tick asks for the next turn or something ends the press. Other
    // messages in between do not turn the dial.
    for (bool tick = false; pressed && !tick;) {
      Message m;
      {
        // The link runs its pings while the button is held.
        UnlockWhileWaiting unlocked(program.state_mutex);
        // The state mutex is released only for this wait, so the caller must hold it on entry.
        // Program state may have changed by the time the wait returns, which is why nothing but
        // the dial's rectangle is carried over from before.
        m = host.WaitWindowMessage(kMainWindow);
      }
      switch (m.type) {
        case MessageType::Timer:
          if (m.param == kDialRepeatTimer)
            tick = true;
          else
            kept_back.push_back(m);
          break;
        case MessageType::MouseMove:
          // The next turn uses the latest pointer position, so the operator can steer the dial
          // without letting go.
          press = m.point;
          pressed = hit.Contains(press.x, press.y);
          break;
        case MessageType::LeftUp:
          pressed = false;
          break;
        // A close (a terminate signal) is not kept waiting for the button to come up.
        case MessageType::Quit:
        case MessageType::Close:
          kept_back.push_back(m);
          pressed = false;
          break;
        case MessageType::LeftDown:
        case MessageType::RightDown:
        case MessageType::RightUp:
        case MessageType::KeyDown:
        case MessageType::KeyUp:
        case MessageType::Char:
          break;
        default:
          kept_back.push_back(m);
          break;
      }
    }
  }
  host.KillTimer(kMainWindow, kDialRepeatTimer);
  // Both repeat values go back to their starting point, otherwise the next press would begin with
  // the short delay and the count built up in this one.
  input.repeat_delay_ms = kDialFirstRepeatMs;
  input.repeat_count = 0;
  // Messages go back in the order they arrived. A paint is turned into an invalidation of the same
  // rectangle, so the window system produces a new paint for it; the rest are posted as they were.
  for (const Message& m : kept_back) {
    if (m.type == MessageType::Paint)
      host.Invalidate(m.window, m.rect);
    else
      host.PostMessage(m);
  }
}

// The reference button under the point (0 Build, 1 Store, 2 Clear), or -1; only while the
// Sector display removes the background.
int ReferenceButtonAt(const Program& program, Point p) {
  if (program.settings.display_mode != DisplayMode::Sector || !program.display.remove_background) return -1;
  // The edges themselves do not count as a hit, here and in the vertical test below.
  if (p.x <= kReferenceButtonLeft || p.x >= kReferenceButtonLeft + kPushButtonWidth) return -1;
  for (int i = 0; i < 3; ++i)
    if (p.y > kReferenceButtonTops[i] && p.y < kReferenceButtonTops[i] + kPushButtonHeight) return i;
  return -1;
}

void DrawReferenceButton(Program& program, Host& host, int button, bool raised) {
  DrawPushButton(program, host, kReferenceButtonLeft, kReferenceButtonTops[button], kPushButtonWidth,
                 kPushButtonHeight, raised, kReferenceButtonTexts[button]);
}

// Draws the button pressed and leaves it so; LeftButtonUp draws it raised again. Build puts up a
// message that stays until Store takes it down, and both must pass the same text. The default case
// is button 2, Clear.
void PressReferenceButton(Program& program, Host& host, int button) {
  DrawReferenceButton(program, host, button, false);
  switch (button) {
    case 0:
      BuildBackgroundReference(program);
      ShowBackgroundMessage(program, host, kBuildingReferenceText);
      break;
    case 1:
      StoreBackgroundReference(program);
      HideBackgroundMessage(program, host, kBuildingReferenceText);
      break;
    default:
      ClearBackgroundImage(program);
      break;
  }
}

bool HalfRangeArrowHit(const Program& program, Point p) {
  if (HeadMode(program) || program.head.range_index != program.head_limits.min_range_index) return false;
  const Point c = program.dials[Dial::Range].centre;
  // The arrow's box is placed relative to the dial's centre. For a centre at (100, 100) it covers
  // x from 61 to 75 and y from 130 to 144.
  return p.x > c.x - 40 && p.x < c.x - 24 && p.y > c.y + 29 && p.y < c.y + 45;
}

bool InWaterfallFan(const Program& program, Point p) {
  return ProfileMode(program) && program.settings.profile_waterfall && p.x > 41 && p.x < 385 && p.y > 60 &&
         p.y < 332;
}

}  // namespace

// Typed numbers arrive without their fraction, so the smallest range, index 0, is matched by
// either of two whole numbers: 1 or 2, or in feet 4 or 5. The other entries must match exactly,
// with feet counted as three times the metres: an entry of 10 metres is found by typing 30. Yards
// use the same numbers as metres. The result is -1 when nothing matches.
int TypedRangeIndex(int typed, Units units) {
  const bool feet = units == Units::Feet;
  if (feet ? (typed == 4 || typed == 5) : (typed == 1 || typed == 2)) return 0;
  for (int i = 1; i < kRangeCount; ++i)
    if (kRangeTable[size_t(i)].metres * (feet ? 3 : 1) == typed) return i;
  return -1;
}

// Joins the ranges with commas and puts "or" before the last one, so indices 1 to 3 read as "a, b
// or c". A maximum beyond the table ends the list at the last entry.
std::string RangeListText(int min_index, int max_index, Units units) {
  const bool feet = units == Units::Feet;
  std::string text = "Please use one of the following ranges:\n ";
  for (int i = std::max(min_index, 0); i <= max_index && i < kRangeCount; ++i) {
    if (i > min_index) text += i == max_index ? " or " : ", ";
    char number[16];
    // Entry 0 is printed from its floating-point range so that a fraction survives; the others are
    // whole numbers.
    if (i == 0)
      std::snprintf(number, sizeof number, "%g", double(kRangeTable[0].range_m * (feet ? 3.0f : 1.0f)));
    else
      std::snprintf(number, sizeof number, "%d", kRangeTable[size_t(i)].metres * (feet ? 3 : 1));
    text += number;
  }
  text += feet ? " Feet" : units == Units::Yards ? " Yards    " : " Meters    ";
  return text;
}

// The function keys work in pairs, the lower key stepping down and the higher one up: F1 and F2
// for range, F3 and F4 for gain, F5 and F6 for display gain. The first two pairs are ignored
// outside Head mode.
void KeyDown(Program& program, Host& host, int virtual_key) {
  const bool head = HeadMode(program);
  switch (virtual_key) {
    case key::kF1:
    case key::kF1 + 1:
      if (head) StepRange(program, host, virtual_key == key::kF1 ? -1 : +1);
      break;
    case key::kF1 + 2:
    case key::kF1 + 3:
      if (head) StepGain(program, host, virtual_key == key::kF1 + 2 ? -1 : +1);
      break;
    case key::kF1 + 4:
    case key::kF1 + 5:
      StepDisplayGain(program, host, virtual_key == key::kF1 + 4 ? -1 : +1);
      break;
    case key::kLeft:
    case key::kRight:
      MovePointer(program, host, virtual_key == key::kLeft ? -1 : +1, 0);
      break;
    case key::kUp:
    case key::kDown:
      UpDownKey(program, host, virtual_key == key::kUp ? +1 : -1);
      break;
    default:
      break;
  }
  // The step grows after the key was handled, so the first key moves by exactly 1 and the next
  // ones by 1.5, 2 and so on. Keys with no action here add to it as well.
  float& step = program.input.key_step;
  step = std::min(step + 0.5f, kMaxKeyStep);
}

// Releasing any key resets the step, even while another one is still held.
void KeyUp(InputState& input) {
  input.key_step = 1.0f;
}

// Letters act as commands even while a field is open, so typing G in the Range field closes it and
// opens Gain. Only characters that are not commands reach the digit handling at the end.
void TypeCharacter(Program& program, Host& host, int character) {
  EntryField& entry = program.panel.entry;
  switch (character) {
    case 'R':
    case 'r':
      if (HeadMode(program)) OpenEntryField(program, host, kRangeField);
      return;
    case 'G':
    case 'g':
      if (HeadMode(program)) OpenEntryField(program, host, kGainField);
      return;
    case 'D':
    case 'd':
      OpenEntryField(program, host, kDisplayGainField);
      return;
    case 'P':
    case 'p':
      if (!ProfileMode(program)) OpenEntryField(program, host, kPersistenceField);
      return;
    case 'H':
    case 'h':
      ToggleHold(program, host);
      return;
    case 'C':
    case 'c':
      RedrawDisplay(program);
      return;
    case kEnter:
      // Enter on an empty field does nothing and leaves the field open. With text in it, the value
      // is applied before the close, because ApplyTypedValue reads both the field number and the
      // text from the entry.
      if (entry.field != kNoField && entry.text[0] != 0) {
        ApplyTypedValue(program, host);
        CloseEntryField(program, host);
      }
      return;
    case kEscape:
      if (entry.field != kNoField) CloseEntryField(program, host);
      return;
    default:
      break;
  }
  if (!((character >= '0' && character <= '9') || character == '.') || entry.field == kNoField) return;
  // The length is not stored; it is the position of the first terminator. For 600 the digits go to
  // positions 0 to 2 and the terminator to position 3, so the array needs room for kMaxTyped + 1
  // characters.
  const auto typed = int(std::find(entry.text.begin(), entry.text.end(), '\0') - entry.text.begin());
  if (typed >= kMaxTyped) return;
  entry.text[size_t(typed)] = char(character);
  entry.text[size_t(typed) + 1] = '\0';
  DrawEntryField(program, host, true);
}

// The order of the tests is the rule here: the first area that contains the point takes the click.
// The waterfall fan, the HOLD button and the half-range arrow come before the hold test and so
// keep working during a hold; HOLD itself must, or it could not be released.
void LeftButtonDown(Program& program, Host& host, Point p) {
  if (InWaterfallFan(program, p)) {
    WaterfallWindowMouse(program, host, true, p.x, p.y);
    return;
  }
  if (HoldButtonHit(p)) {
    ToggleHold(program, host);
    return;
  }
  if (HalfRangeArrowHit(program, p)) {
    program.settings.half_range = !program.settings.half_range;
    // The half-range flag changes without the range index moving, so the label has to be forced to
    // redraw the picture.
    DrawRangeLabel(program, host, true);
    DrawDialValue(program, host, Dial::Range);
    host.Invalidate(kMainWindow, Rect{});
    return;
  }
  // HOLD freezes the picture: the panel's buttons and dials ignore the mouse meanwhile.
  if (program.run.hold) return;
  if (const int button = ReferenceButtonAt(program, p); button >= 0) {
    PressReferenceButton(program, host, button);
    return;
  }
  const Dial* dial = DialAt(program, p);
  if (dial && DialTurns(program, *dial)) PressDial(program, host, *dial, p);
}

// A dial press does not end here: PressDial takes the button release out of the queue itself. What
// arrives is the release after any other click.
void LeftButtonUp(Program& program, Host& host, Point p) {
  if (const int button = ReferenceButtonAt(program, p); button >= 0) {
    SleepMilliseconds(100);  // long enough for the pressed look to be seen
    DrawReferenceButton(program, host, button, true);
  }
  program.input.repeat_delay_ms = kDialFirstRepeatMs;
}

void RightButtonUp(Program& program, Host& host, Point p) {
  if (InWaterfallFan(program, p)) {
    // Window y is converted to the waterfall's own scale at two units per pixel, with y = 61 as
    // zero. The click counts only more than 20 units past the offset: with an offset of 100, y =
    // 121 gives 120 and is ignored, y = 122 gives 122 and is passed on.
    if (2 * p.y - 122 > program.settings.profile_waterfall_offset + 20)
      WaterfallWindowMouse(program, host, false, p.x, p.y);
    return;
  }
  if (!MeasuringAllowed(program) || p.x <= 1 || p.x >= 1014 || p.y <= 60 || p.y >= 603) return;
  // Measuring is toggled before the readout and the line are drawn, so that both show the new
  // state.
  ToggleMeasureMode(program.cursor, p);
  CursorReadout(program, host, p);
  RedrawMeasuringLine(program, host);
}

void MouseMove(Program& program, Host& host, Point p) {
  InputState& input = program.input;
  // Recorded before the area test, since the arrow keys need the position over the dials as well
  // as over the picture.
  input.last_mouse = p;
  if (!InDisplayArea(p)) {
    host.SetCursor(CursorShape::Arrow);
    // The flag limits the clearing to the first move outside the picture; further moves out there
    // leave the readout alone.
    if (input.cursor_inside) {
      input.cursor_inside = false;
      CursorReadout(program, host, p);  // clears the readout boxes
    }
    return;
  }
  host.SetCursor(program.settings.display_mode == DisplayMode::BeamTest ? CursorShape::Arrow
                                                                        : CursorShape::Crosshair);
  input.cursor_inside = true;
  CursorReadout(program, host, p);
  RedrawMeasuringLine(program, host);
}

}  // namespace orvolt
