/*
 * Paints the main window's panel and keeps its small readouts current, among them the clock, the
 * typed entry field and the HOLD button. The drawing is largely split in two: a helper draws into
 * an open device context, and a public function opens that context, calls the helper and presents
 * the changed rectangle. PaintMainWindow combines several helpers for a repaint. ControlPanelState
 * remembers how far earlier text reached, so that the next drawing can erase a longer one.
 * LayOutPanel must run before painting, because it places the dials and sets the line height used
 * here.
 */
#include "ui/control_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "beamforming/sidescan.h"
#include "imaging/color_tables.h"
#include "imaging/cursor_readout.h"
#include "imaging/display_image.h"
#include "imaging/grid.h"
#include "imaging/profile_display.h"
#include "model/menu_ids.h"
#include "model/palette_names.h"
#include "navigation/gps_reader.h"
#include "navigation/navigation_readouts.h"
#include "platform/device_context.h"
#include "platform/font.h"
#include "platform/host.h"
#include "program.h"
#include "ui/mode_switch.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

#include "../../resources/bitmaps/panel_bitmaps.inc"

constexpr int kBitmapSize = 16;

constexpr Point kBackgroundMessageAt{508, 22};
constexpr Rect kProfileReadoutBox{950, 0, 1015, 14};
constexpr int kProfileReadoutRight = 1012;
constexpr std::string_view kProfileDisplayTypes[4] = {"High Mix", "Med Mix", "Low Mix", "Points Only"};


constexpr std::string_view kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool RevGrey(const Program& program) {
  return program.settings.color_table == kRevGreyTable;
}

// The light text colour of the panel, dark on the light Rev Grey panel.
uint8_t PanelText(const Program& program) {
  return RevGrey(program) ? kDarkGrey : kLightGrey;
}

bool FileMode(const Program& program) {
  return program.settings.run_mode == RunMode::File;
}

// All pixels of the 16 by 16 cell are written, with black for a letter that isn't listed, so a new
// picture fully replaces the old one. A row must hold at least 16 characters, since its length
// isn't checked.
void DrawBitmap(DeviceContext& dc, const char* const (&rows)[kBitmapSize], int x, int y) {
  for (int j = 0; j < kBitmapSize; ++j)
    for (int i = 0; i < kBitmapSize; ++i) {
      uint8_t index = kBlack;
      switch (rows[j][i]) {
        case 'd':
          index = kDarkGrey;
          break;
        case 'g':
          index = kMidGrey;
          break;
        case 'l':
          index = kLightGrey;
          break;
        case 'R':
          index = kBrightRed;
          break;
        case 'w':
          index = kWhite;
          break;
        default:
          break;
      }
      dc.SetPixel(x + i, y + j, Color::Index(index));
    }
}

Rect HoldButtonRect() {
  return Rect{kHoldButtonAt.x, kHoldButtonAt.y, kHoldButtonAt.x + kBitmapSize, kHoldButtonAt.y + kBitmapSize};
}

void DrawHold(DeviceContext& dc, bool hold) {
  DrawBitmap(dc, hold ? kHoldButtonDown : kHoldButtonUp, kHoldButtonAt.x, kHoldButtonAt.y);
}

void DrawColorScale(DeviceContext& dc, int line_height) {
  const int bottom = 701 + line_height;
  // Spreads palette indexes from 118 at the top to almost 0 at the bottom over however many rows
  // the line height gives. Rounding could take the running value slightly below 0, and converting
  // a float of -1 or less to uint8_t is undefined, so it is held at 0.
  const float step = 118.0f / float(bottom - kColorScaleTop);
  float c = 118.0f;
  for (int y = kColorScaleTop; y < bottom; ++y, c -= step)
    dc.FillRect(Rect{kColorScaleLeft, y, kColorScaleLeft + 8, y + 1},
                Color::Index(uint8_t(std::max(c, 0.0f))));
}

float UnitFactor(Units units) {
  if (units == Units::Feet) return 3.280839895013123f;
  if (units == Units::Yards) return 1.0936132983377076f;
  return 1.0f;
}

// The views cover whole string literals, so callers may pass data() to %s as a terminated string;
// a view cut from a longer text would break that. The leading space separates the unit from its
// number.
std::string_view UnitSuffix(Units units) {
  if (units == Units::Feet) return " FT";
  if (units == Units::Yards) return " YDS";
  return " M";
}

// The waterfall's frame, its colour bar and the depth ticks with their labels.
void DrawWaterfallScale(const Program& program, DeviceContext& dc) {
  const Settings& s = program.settings;
  dc.SetPen(Color::Index(kMidGrey));
  dc.SetBrush(Color::Index(kPanelBackground));
  dc.Rectangle(Rect{430, 61, 932, 581});
  float c = 118.0f;
  // 400 rows of 0.295 make 118, so this bar runs through the same indexes as the main colour
  // scale.
  for (int y = 181; y <= 580; ++y, c -= 0.295f)
    dc.FillRect(Rect{942, y, 952, y + 1}, Color::Index(uint8_t(std::max(c, 0.0f))));
  const float range = program.range.range;
  // Offset and span count in 500ths of the range, and their sum is capped at 500. With a range of
  // 50 m, an offset of 100 and a span of 500, start is 10 m and end is 50 m; the step is then 8 m
  // and the labels read 10.0, 18.0 and so on up to 50.0.
  const float start = 0.002f * float(s.profile_waterfall_offset) * range;
  const float end =
      0.002f * float(std::min(s.profile_waterfall_offset + s.profile_waterfall_span, 500)) * range;
  const float step = 0.2f * (end - start);
  const float factor = UnitFactor(s.units);
  dc.SetTextColor(Color::Index(kMidGrey));
  dc.SetBkColor(Color::Index(kPanelBackground));
  dc.SetBkMode(BackgroundMode::Opaque);
  for (int i = 0; i <= 5; ++i) {
    // Six ticks 80 pixels apart run from 181 to 581, the length of the colour bar beside them. A
    // change to the bar's height has to change this spacing too.
    const int y = 181 + 80 * i;
    dc.MoveTo(954, y);
    dc.LineTo(960, y);
    char text[32];
    std::snprintf(text, sizeof text, "%3.1f%s", double((start + float(i) * step) * factor),
                  UnitSuffix(s.units).data());
    dc.TextOut(964, y - 7, text);
  }
}

void DrawLabels(const Program& program, DeviceContext& dc) {
  dc.SelectFont(FontId::System);
  dc.SetTextColor(Color::Index(kMidGrey));
  dc.SetBkColor(Color::Index(kPanelBackground));
  dc.SetBkMode(BackgroundMode::Opaque);
  const bool circular = program.modes.grid_style == GridStyle::Circular;
  dc.TextOut(844, 680, circular ? "RNG:" : "HOR:");
  dc.TextOut(844, 698, circular ? "BRG:" : "VER:");
  // UpdateClock runs the navigation timeout under the same condition, so the two have to change
  // together.
  if (FileMode(program) || program.settings.com_port_gps_enable) {
    dc.TextOut(844, 608, "LAT:");
    dc.TextOut(844, 626, "LNG:");
    dc.TextOut(844, 644, "SPD:");
  }
}

void PushButton(DeviceContext& dc, int x, int y, int w, int h, bool raised, std::string_view text) {
  dc.SetPen(Color::Index(kBlack));
  dc.SetBrush(Color::Index(kMidGrey));
  dc.Rectangle(Rect{x, y, x + w, y + h});
  // Rectangles leave out their right column and bottom row, so a fill that ends at these values
  // stops just inside the black outline.
  const int right = x + w - 1, bottom = y + h - 1;  // the outline's far column and row
  if (raised) {
    dc.FillRect(Rect{x + 1, y + 1, right, y + 2}, Color::Index(kLightGrey));
    dc.FillRect(Rect{x + 1, y + 1, x + 2, bottom}, Color::Index(kLightGrey));
    // The dark edges are 2 pixels wide and drawn after the light ones, so they take the corners
    // that both cover.
    dc.FillRect(Rect{right - 2, y + 1, right, bottom}, Color::Index(kDarkGrey));
    dc.FillRect(Rect{x + 1, bottom - 2, right, bottom}, Color::Index(kDarkGrey));
  } else {
    dc.FillRect(Rect{x + 1, y + 1, right, y + 2}, Color::Index(kDarkGrey));
    dc.FillRect(Rect{x + 1, y + 1, x + 2, bottom}, Color::Index(kDarkGrey));
  }
  dc.SelectFont(FontId::Interface);
  dc.SetTextColor(Color::Index(kBlack));
  dc.SetBkColor(Color::Index(kMidGrey));
  dc.SetBkMode(BackgroundMode::Opaque);
  const int width = dc.TextExtent(text).width;
  // A pressed button moves its text one pixel right and down to follow the changed edges.
  dc.TextOut(x + (w - width) / 2 + (raised ? 0 : 1), y + (raised ? 2 : 3), text);
}

void ReferenceButtons(DeviceContext& dc) {
  for (int i = 0; i < 3; ++i)
    PushButton(dc, kReferenceButtonLeft, kReferenceButtonTops[i], kPushButtonWidth, kPushButtonHeight, true,
               kReferenceButtonTexts[i]);
}

void HalfRangeArrow(const Program& program, DeviceContext& dc) {
  const Point c = DialOrigin(program, Dial::Range);
  // The arrow points the way the range can go from here: up out of half range, or down into it.
  DrawBitmap(dc, program.settings.half_range ? kArrowUp : kArrowDown, c.x - 40, c.y + 29);
}

// The status line's cell, wide enough to cover the text drawn before.
Rect StatusLineRect(const Program& program) {
  const Font& font = GetFont(FontId::System);
  // Takes the wider of the new text and the one last drawn. If the old text was 150 pixels wide
  // and the new one is 120, the cell is 150 wide and the leftover 30 pixels are cleared too.
  const int width = font.TextExtent(program.panel.status_text.data()).width;
  return Rect{kStatusLineAt.x, kStatusLineAt.y, kStatusLineAt.x + std::max(width, program.panel.status_width),
              kStatusLineAt.y + font.height()};
}

void StatusLine(Program& program, DeviceContext& dc) {
  dc.FillRect(StatusLineRect(program), Color::Index(kPanelBackground));
  // Updated only after the fill, which needs the old width. From here on StatusLineRect covers
  // just the new text.
  program.panel.status_width = GetFont(FontId::System).TextExtent(program.panel.status_text.data()).width;
  dc.SelectFont(FontId::System);
  dc.SetTextColor(Color::Index(PanelText(program)));
  dc.SetBkColor(Color::Index(kPanelBackground));
  dc.SetBkMode(BackgroundMode::Opaque);
  dc.TextOut(kStatusLineAt.x, kStatusLineAt.y, program.panel.status_text.data());
}

void ProfileDisplayReadout(const Program& program, DeviceContext& dc) {
  dc.FillRect(kProfileReadoutBox, Color::Index(kPanelBackground));
  const Settings& s = program.settings;
  // The box is already cleared at this point, so switching point detection off leaves it blank.
  if (!s.profile_point_detection) return;
  char text[24];
  // The clamp keeps a stored type outside 0 to 3 from reading past the table. The longest result,
  // "Points Only-A", has 13 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%s%s",
                kProfileDisplayTypes[std::clamp(s.profile_display_type, 0, 3)].data(),
                s.profile_point_type == 1 ? "-A" : "");
  dc.SelectFont(FontId::Interface);
  dc.SetTextColor(Color::Index(RevGrey(program) ? kDarkGrey : kMidGrey));
  dc.SetBkColor(Color::Index(kPanelBackground));
  dc.SetBkMode(BackgroundMode::Opaque);
  dc.TextOut(kProfileReadoutRight - dc.TextExtent(text).width, 1, text);
}

void BackgroundMessage(const Program& program, Host& host, std::string_view text, uint8_t text_color) {
  Surface& surface = host.WindowSurface(kMainWindow);
  Rect box;
  {
    DeviceContext dc(surface, program.display.drawing_palette.colors);
    dc.SelectFont(FontId::Interface);
    dc.SetTextColor(Color::Index(text_color));
    dc.SetBkColor(Color::Index(kBlack));
    dc.SetBkMode(BackgroundMode::Opaque);
    const Size size = dc.TextExtent(text);
    // The text is centred on the anchor, so both its start and its width depend on the string.
    // Showing and hiding cover the same pixels only when they are given the same text.
    const int x = kBackgroundMessageAt.x - size.width / 2;
    dc.TextOut(x, kBackgroundMessageAt.y, text);
    box = Rect{x, kBackgroundMessageAt.y, x + size.width, kBackgroundMessageAt.y + size.height};
  }
  host.Present(kMainWindow, box);
}


}  // namespace

// The sizes come from the interface font, and line_height feeds the colour scale's length and the
// entry field's box. The display mode decides the dial positions, so a change of mode needs this
// call again before the repaint.
void LayOutPanel(PanelLayout& layout, ControlDials& dials, DisplayMode mode) {
  PlaceDials(dials, mode);
  layout.arrow_bitmap = Size{kBitmapSize, kBitmapSize};
  layout.letter_x = GetFont(FontId::Interface).TextExtent("X");
  layout.line_height = layout.letter_x.height;
}

Point DialOrigin(const Program& program, Dial dial) {
  return program.dials[dial].centre;
}

void PaintMainWindow(Program& program, Host& host, const Rect& area) {
  const Settings& s = program.settings;
  const ControlPanelState& panel = program.panel;
  const bool profile = s.display_mode == DisplayMode::Profile;
  const bool waterfall = profile && s.profile_waterfall;
  Surface& surface = host.WindowSurface(kMainWindow);
  // An empty area stands for the whole window; another one is cut to the surface.
  const Rect paint = area.Empty() ? surface.Bounds() : Intersect(area, surface.Bounds());
  const Palette& palette = program.display.drawing_palette.colors;
  {
    DeviceContext dc(surface, palette);
    // The clip belongs to this context alone. DrawDialFace and DrawDialValue open their own, so
    // the dials are drawn whole even when a small area is repainted.
    dc.SetClipRect(paint);
    const int width = std::max(program.run.screen_width, surface.width());
    const int height = std::max(program.run.screen_height, surface.height());
    // The background goes first because it covers everything inside the clip; whatever is drawn
    // below lies on top of it.
    dc.FillRect(Rect{0, 0, width, height}, Color::Index(kPanelBackground));
    DrawColorScale(dc, panel.layout.line_height);
    if (waterfall) DrawWaterfallScale(program, dc);
    if (s.display_mode == DisplayMode::Sector && program.display.remove_background) ReferenceButtons(dc);
    DrawLabels(program, dc);
    DrawHold(dc, program.run.hold);
  }
  RedrawPlayedNavigation(program, host);
  if (!program.display.display_busy.load()) {
    for (Dial dial : {Dial::Range, Dial::Gain, Dial::DisplayGain, Dial::Persistence}) {
      if (dial == Dial::Persistence && profile) continue;
      // The face has to come before the value: its filled disc would cover the number and the
      // needle.
      DrawDialFace(program, host, dial);
      DrawDialValue(program, host, dial);
    }
  }
  ShowDisplayImage(program, host);
  DrawRangeLabel(program, host, false);
  {
    DeviceContext dc(surface, palette);
    dc.SetClipRect(paint);
    // Half range has a meaning only at the lowest range index, so the arrow is drawn only there.
    if (FileMode(program) && program.head.range_index == program.head_limits.min_range_index)
      HalfRangeArrow(program, dc);
  }
  if (waterfall) ShowWaterfallImage(program, host);
  ForgetCursorReadoutPosition(program);
  {
    DeviceContext dc(surface, palette);
    dc.SetClipRect(paint);
    ProfileDisplayReadout(program, dc);
  }
  if (host.IsWindowVisible(kSidescanWindow)) RepaintSidescan(program, host);
  if (host.IsWindowVisible(kEchoSounderWindow)) RepaintEchoSounder(program, host);
  host.Present(kMainWindow, paint);
}

bool HoldButtonHit(Point p) {
  // The strict comparisons accept x 669 to 683 and y 653 to 667, 15 pixels each way. The bounds
  // are literals, so moving kHoldButtonAt means changing them as well.
  return p.x > 668 && p.x < 684 && p.y > 652 && p.y < 668;
}

void ToggleHold(Program& program, Host& host) {
  // A reference into the run state, so the flip on the next line is also what a later
  // PaintMainWindow draws.
  bool& hold = program.run.hold;
  hold = !hold;
  // The GPS reader keeps reading while HOLD is on but takes nothing of what it reads.
  program.gps_reader.drop_input.store(hold || FileMode(program));
  {
    DeviceContext dc(host.WindowSurface(kMainWindow), program.display.drawing_palette.colors);
    DrawHold(dc, hold);
  }
  host.Present(kMainWindow, HoldButtonRect());
  // Xdcr belongs to the head: File mode keeps the items greyed when HOLD goes off.
  const bool enable = !hold && !FileMode(program);
  program.menu.Enable(kMenuXdcrUp, enable);
  program.menu.Enable(kMenuXdcrDown, enable);
}

std::string_view EntryFieldText(const ControlPanelState& panel, Units units, char (&buffer)[40]) {
  static constexpr std::string_view kNames[] = {"", "Range: ", "Gain: ", "Display: ", "Persistence: "};
  static constexpr std::string_view kUnits[] = {"", "", " dB", " %", " sec"};
  const int field = panel.entry.field;
  // Checked before the arrays are indexed. Field 0 means that no entry is open, and its empty view
  // makes DrawEntryField erase the box.
  if (field < 1 || field > 4) return {};
  // A question mark stands in until something is typed. At most three typed characters are
  // printed: field 2 with "45" gives "Gain: 45 dB", and field 1 in feet with "30" gives "Range: 30
  // FT". The returned view points into the caller's buffer.
  const char* typed = panel.entry.text[0] != 0 ? panel.entry.text.data() : "?";
  const std::string_view unit = field == 1 ? UnitSuffix(units) : kUnits[field];
  const int n = std::snprintf(buffer, sizeof buffer, "%s%.3s%s", kNames[field].data(), typed, unit.data());
  return std::string_view(buffer, size_t(std::clamp(n, 0, int(sizeof buffer) - 1)));
}

// Draws the box around the current text, or blacks it out when show is false or no field is open.
// panel.entry.right holds the right edge of the last drawing, and 0 when nothing is on screen.
void DrawEntryField(Program& program, Host& host, bool show) {
  ControlPanelState& panel = program.panel;
  const int line_height = panel.layout.line_height;
  Rect changed;
  {
    DeviceContext dc(host.WindowSurface(kMainWindow), program.display.drawing_palette.colors);
    dc.SelectFont(FontId::System);
    // The erase covers whatever the field last drew: the box, and the system font's taller cell.
    const int erase_bottom = std::max(654 + line_height, kEntryFieldTextAt.y + dc.GetTextMetrics().height);
    // Built from the old right edge, so it has to be worked out before that edge is replaced
    // below.
    const Rect erase{kEntryFieldBoxAt.x, kEntryFieldBoxAt.y,
                     std::max(kEntryFieldEraseRight, panel.entry.right),
                     std::max(erase_bottom, 655 + line_height)};
    char buffer[40];
    const std::string_view text =
        show ? EntryFieldText(panel, program.settings.units, buffer) : std::string_view{};
    if (text.empty()) {
      dc.FillRect(erase, Color::Index(kBlack));
      panel.entry.right = 0;
      changed = erase;
    } else {
      const int right = 703 + dc.TextExtent(text).width;
      // A box at least as wide as the last one covers it without an erase. If the last edge was
      // 800 and the new one is 780, the 20 pixels between them would otherwise stay light grey.
      if (right < panel.entry.right) dc.FillRect(erase, Color::Index(kBlack));  // a shorter text
      dc.SetPen(Color::Index(kBlack));
      dc.SetBrush(Color::Index(kLightGrey));
      const Rect box{kEntryFieldBoxAt.x, kEntryFieldBoxAt.y, right, 655 + line_height};
      dc.Rectangle(box);
      dc.SetTextColor(Color::Index(kBlack));
      dc.SetBkColor(Color::Index(kLightGrey));
      dc.SetBkMode(BackgroundMode::Opaque);
      dc.TextOut(kEntryFieldTextAt.x, kEntryFieldTextAt.y, text);
      // The union presents the erased strip along with the new box, whichever reaches further.
      changed = Union(erase, box);
      panel.entry.right = right;
    }
  }
  host.Present(kMainWindow, changed);
}

void CloseEntryField(Program& program, Host& host) {
  // Clearing the field number as well as the text means that a later DrawEntryField with show set
  // finds nothing to draw.
  program.panel.entry.text = {};
  program.panel.entry.field = 0;
  DrawEntryField(program, host, false);
}

// The remainders and the month clamp bound the fields, so the line normally takes 21 characters of
// the 32. A month of 0 prints as JAN and one of 13 as DEC.
void FormatClockLine(const LocalTime& t, std::array<char, 32>& out) {
  std::snprintf(out.data(), out.size(), "%02d-%s-%04d  %02d:%02d:%02d", t.day % 100,
                kMonths[std::clamp(t.month, 1, 12) - 1].data(), t.year % 10000, t.hour % 100, t.minute % 100,
                t.second % 100);
}

void SetStatusText(ControlPanelState& panel, std::string_view text) {
  // The whole array is zeroed and the copy stops one short of its size, so the text stays
  // terminated and longer input is cut.
  panel.status_text = {};
  std::memcpy(panel.status_text.data(), text.data(), std::min(text.size(), panel.status_text.size() - 1));
}

void DrawStatusLine(Program& program, Host& host) {
  // Taken before StatusLine replaces the stored width. Asked for afterwards, it would miss the
  // part of a longer old text that was just erased.
  const Rect box = StatusLineRect(program);
  {
    DeviceContext dc(host.WindowSurface(kMainWindow), program.display.drawing_palette.colors);
    StatusLine(program, dc);
  }
  host.Present(kMainWindow, box);
}

void UpdateClock(Program& program, Host& host) {
  ControlPanelState& panel = program.panel;
  const LocalTime now = CurrentLocalTime();
  panel.clock = now;
  const int ms = std::clamp(now.millisecond, 0, 999);
  auto digit = [](int v) { return char('0' + v % 10); };
  // Digits are cut off, not rounded: 437 ms gives ".43" here and ".437" below. Both are refreshed
  // on every call, ahead of the early return.
  panel.hundredths = {'.', digit(ms / 100), digit(ms / 10), 0};
  panel.milliseconds = {'.', digit(ms / 100), digit(ms / 10), digit(ms), 0};
  // The rest runs only when the second has changed, so frequent calls don't redraw the line, and
  // the navigation timeout advances at most one step per changed second.
  if (now.second == panel.last_clock_second) return;
  panel.last_clock_second = now.second;
  FormatClockLine(now, panel.status_text);
  DrawStatusLine(program, host);
  if (FileMode(program) || program.settings.com_port_gps_enable) NavigationTimeoutStep(program, host);
}

void UpdateLiveReadouts(Program& program, Host& host) {
  // GPS input is taken first, so the timeout step inside UpdateClock runs after whatever this pass
  // has delivered.
  TakeGpsUpdates(program, host);
  UpdateClock(program, host);
}

void ShowDateTime(Program& program, Host& host) {
  const FileValues& file = program.file;
  char text[32];
  // The precisions cap the text at 11 + 2 + 8 = 21 characters, the same layout as FormatClockLine.
  // A later UpdateClock that sees a new second writes over it.
  std::snprintf(text, sizeof text, "%.11s  %.8s", file.date_text.data(), file.time_text.data());
  SetStatusText(program.panel, text);
  DrawStatusLine(program, host);
}

void DrawProfileDisplayReadout(Program& program, Host& host) {
  {
    DeviceContext dc(host.WindowSurface(kMainWindow), program.display.drawing_palette.colors);
    ProfileDisplayReadout(program, dc);
  }
  host.Present(kMainWindow, kProfileReadoutBox);
}

void ShowBackgroundMessage(Program& program, Host& host, std::string_view text) {
  BackgroundMessage(program, host, text, kLightGrey);
  program.panel.background_message_shown = true;
}

void HideBackgroundMessage(Program& program, Host& host, std::string_view text) {
  // Erases by drawing the text again in black on black, so the caller must pass the string that
  // was shown. A different one could leave the ends of the old message visible.
  BackgroundMessage(program, host, text, kBlack);
  program.panel.background_message_shown = false;
}

void DrawPushButton(Program& program, Host& host, int x, int y, int w, int h, bool raised,
                    std::string_view text) {
  {
    DeviceContext dc(host.WindowSurface(kMainWindow), program.display.drawing_palette.colors);
    PushButton(dc, x, y, w, h, raised, text);
  }
  host.Present(kMainWindow, Rect{x, y, x + w, y + h});
}

void DrawReferenceButtons(Program& program, Host& host) {
  {
    DeviceContext dc(host.WindowSurface(kMainWindow), program.display.drawing_palette.colors);
    ReferenceButtons(dc);
  }
  // One rectangle from the first button's top to the third one's bottom covers all three, which
  // relies on kReferenceButtonTops being in ascending order.
  host.Present(kMainWindow,
               Rect{kReferenceButtonLeft, kReferenceButtonTops[0], kReferenceButtonLeft + kPushButtonWidth,
                    kReferenceButtonTops[2] + kPushButtonHeight});
}

}  // namespace orvolt
