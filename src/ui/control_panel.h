// The control panel below the display and the fixed places around it: the layout of the dials,
// the paint of the whole main window, the HOLD button, the keyboard value-entry field, the date
// and time line, the navigation readouts, the colour scale, the reference push buttons, the
// background message and the profile display readout. Every colour is an index of the drawing
// palette; the panel colour is entry 0. The dials themselves are drawn by their own module; the
// paint calls DrawDialFace and DrawDialValue.
#pragma once

#include <array>
#include <string_view>

#include "model/settings.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "ui/control_dials.h"

namespace orvolt {

struct Program;
class Host;

// Client positions of the panel's fixed elements.
inline constexpr Point kHoldButtonAt{668, 652};
inline constexpr Point kEntryFieldBoxAt{698, 651};
inline constexpr Point kEntryFieldTextAt{700, 653};
inline constexpr int kEntryFieldEraseRight = 818;
inline constexpr Point kStatusLineAt{10, 698};
inline constexpr int kColorScaleLeft = 1006;
inline constexpr int kColorScaleTop = 605;
inline constexpr int kPushButtonWidth = 120;
inline constexpr int kPushButtonHeight = 22;
inline constexpr int kReferenceButtonLeft = 225;
inline constexpr int kReferenceButtonTops[3] = {636, 660, 684};
inline constexpr std::string_view kReferenceButtonTexts[3] = {"Build Reference", "Store Reference",
                                                              "Clear Image"};

// What LayOutPanel derives for the current display mode.
struct PanelLayout {
  Size arrow_bitmap;                         // the half-range arrow bitmaps
  Size letter_x;                             // "X" in the default interface font
  int line_height = 13;                      // of the entry field, the date line and the scale
};

// The keyboard value-entry field: which value is typed (0 none, 1 Range, 2 Gain, 3 Display gain,
// 4 Persistence) and at most three typed characters.
struct EntryField {
  int field = 0;
  std::array<char, 5> text{};
  int right = 0;  // right edge of the box as last drawn, so closing erases all of it
};

struct ControlPanelState {
  PanelLayout layout;
  EntryField entry;
  bool background_message_shown = false;

  // The status text of the date line: the clock's date and time, the played file's, or empty.
  std::array<char, 32> status_text{};
  int status_width = 0;                // of the status text as last drawn
  LocalTime clock{};                   // the last clock reading, with its hundredths and milliseconds texts
  std::array<char, 4> hundredths{};    // ".cc"
  std::array<char, 5> milliseconds{};  // ".mmm"
  int last_clock_second = -1;          // -1: the next reading redraws the date line
  bool position_mark_on = false;       // the '*' after the latitude blinks with every update
};

// Dial centres and hit rectangles for the mode (through the dials' own placement), the arrow
// bitmap size, the line height from the letter "X", and the window rectangle.
void LayOutPanel(PanelLayout& layout, ControlDials& dials, DisplayMode mode);
// The dial's centre as last laid out.
Point DialOrigin(const Program& program, Dial dial);

// The paint handler of the main window: the whole window in the fixed order; drawing on the
// panel is kept to area (empty: all), and the painted part is presented.
void PaintMainWindow(Program& program, Host& host, const Rect& area);

// The HOLD button's click area (bounds exclusive).
bool HoldButtonHit(Point p);
// Toggles HOLD, draws the button and greys Xdcr Up/Down while it is on.
void ToggleHold(Program& program, Host& host);

// The value-entry field: show draws it with the typed text (or "?") and its unit; otherwise its
// area is erased. CloseEntryField clears the text, closes the field and erases it.
void DrawEntryField(Program& program, Host& host, bool show);
void CloseEntryField(Program& program, Host& host);
// "Range: 10 M", "Gain: ? dB", ...: what the open field shows; empty when none is open.
std::string_view EntryFieldText(const ControlPanelState& panel, Units units, char (&buffer)[40]);

// Reads the local time; redraws the date line when the second changed, and then runs the
// once-a-second navigation time-out.
void UpdateClock(Program& program, Host& host);
// Head mode: what the GPS reader composed goes to the track and the readouts, and the clock runs
// with its navigation time-out. The pipeline calls it for every ping and the main window's clock
// timer between pings (a silent or absent head), both under the state lock; the clock counts a
// second only when its second has changed, so the callers never count one twice.
void UpdateLiveReadouts(Program& program, Host& host);
inline constexpr int kClockTimer = 0x434C;
inline constexpr int kClockTimerMs = 100;
// The played record's date and time on the date line.
void ShowDateTime(Program& program, Host& host);
// Sets the status text ("" empties it); it shows at the next DrawStatusLine.
void SetStatusText(ControlPanelState& panel, std::string_view text);
void DrawStatusLine(Program& program, Host& host);
// "dd-MMM-yyyy  hh:mm:ss".
void FormatClockLine(const LocalTime& time, std::array<char, 32>& out);

// Navigation readouts beside LAT:, LNG: and SPD:, from the GPS fix; off shows "n/a". The
// navigation module draws them (navigation_readouts.cpp).
void ShowPositionReadout(Program& program, Host& host, bool on = true);
void ShowSpeedReadout(Program& program, Host& host, bool on = true);
void ShowCourseReadout(Program& program, Host& host);
// In playback, the three readouts again as the last record with navigation data left them
// (without the activity blink or a track point): a record redraws the speed and course only
// when they change.
void RedrawPlayedNavigation(Program& program, Host& host);

void DrawProfileDisplayReadout(Program& program, Host& host);
void ShowBackgroundMessage(Program& program, Host& host, std::string_view text);
void HideBackgroundMessage(Program& program, Host& host, std::string_view text);
// A 120 x 22 style button: raised, or pressed.
void DrawPushButton(Program& program, Host& host, int x, int y, int w, int h, bool raised,
                    std::string_view text);
// The three reference buttons, raised.
void DrawReferenceButtons(Program& program, Host& host);

// Drawn by the dials' own module.
void DrawDialFace(Program& program, Host& host, Dial dial);
void DrawDialValue(Program& program, Host& host, Dial dial);

}  // namespace orvolt
