/*
 * Draws the panel's four round dials and turns presses on them into new values. ValueOf gives a
 * dial's value and limits, from which the drawing code works out the text and the needle angle.
 * PlaceDials has to run first, since drawing and turning both read the stored centres.
 * DrawDialFace paints a filled disc, so DrawDialValue must follow it; the latter also saves the
 * needle tip, which TurnDial compares with the press to pick a direction.
 */
#include "ui/control_dials.h"

#include <cmath>
#include <cstdio>

#include "imaging/color_tables.h"
#include "imaging/grid.h"
#include "imaging/range_table.h"
#include "model/palette_names.h"
#include "platform/device_context.h"
#include "platform/host.h"
#include "program.h"
#include "ui/mode_switch.h"
#include "ui/operator_actions.h"

namespace orvolt {

namespace {

constexpr int kValueRadius = 4 * kDialRadius / 7;  // 15

struct DialRange {
  int value, low, high;
};

// Range and Gain are the two dials whose values live in program.head and not in settings. The face
// and the value text both use this test, so they grey together.
bool GreyedInFileMode(const Program& program, Dial dial) {
  return program.settings.run_mode == RunMode::File && (dial == Dial::Range || dial == Dial::Gain);
}

DialRange ValueOf(const Program& program, Dial dial) {
  switch (dial) {
    case Dial::Range:
      return {program.head.range_index, program.head_limits.min_range_index,
              program.head_limits.max_range_index};
    case Dial::Gain:
      return {program.head.start_gain, 0, program.head_limits.gain_limit};
    case Dial::DisplayGain:
      return {program.settings.display_gain, 1, 100};
    case Dial::Persistence:
      return {program.settings.persistence, 0, 600};
  }
  return {};
}

// Maps a value to a dial position, measured from zero and not from the dial's low limit. Range and
// Gain use integer division, so their needle rests on whole ticks: 55 of a limit of 80 gives 550 /
// 80 = 6. The other two keep fractions: a display gain of 55 gives 5.5.
float NeedlePosition(const Program& program, Dial dial) {
  const DialRange v = ValueOf(program, dial);
  switch (dial) {
    case Dial::Range:
      return float(10 * v.value / (v.high > 0 ? v.high : 1));
    case Dial::Gain:
      return float(10 * v.value / (v.high > 0 ? v.high : 1));
    case Dial::DisplayGain:
      return float(10 * v.value) * 0.01f;
    case Dial::Persistence:
      // The factor is 1/600, the reciprocal of the dial's upper limit: 300 seconds gives 3000 /
      // 600 = 5, straight up.
      return float(double(10 * v.value) * 0.0016666666666666668);
  }
  return 0.0f;
}

const char* NameOf(Dial dial) {
  // The order must follow the values of Dial, which index this array.
  static constexpr const char* kNames[] = {"Range", "Gain", "Display", "Persistence"};
  return kNames[static_cast<int>(dial)];
}

const char* UnitOf(const Program& program, Dial dial) {
  switch (dial) {
    case Dial::Range:
      return program.settings.units == Units::Feet    ? "FT"
             : program.settings.units == Units::Yards ? "YDS"
                                                      : "M";
    case Dial::Gain:
      return "dB";
    case Dial::DisplayGain:
      return "%";
    case Dial::Persistence:
      return "sec";
  }
  return "";
}

// The part of the window a dial and its name cover.
Rect DialArea(Point c) {
  return Rect{c.x - 2 * kDialRadius, c.y - kDialRadius, c.x + 2 * kDialRadius + 1, c.y + kDialRadius + 20};
}

}  // namespace

void PlaceDials(ControlDials& dials, DisplayMode mode) {
  const bool profile = mode == DisplayMode::Profile;
  const int first_x = profile ? 437 : 402;
  for (int i = 0; i < 4; ++i) {
    ControlDial& d = dials.dial[size_t(i)];
    // Centres sit 70 pixels apart, so the last is at x 612, or 647 in Profile mode. The
    // Persistence dial still gets a centre and a hit rectangle there; only its shown flag tells
    // that it is absent.
    d.centre = Point{first_x + 70 * i, 658};
    d.hit = Rect{d.centre.x - kDialRadius, d.centre.y - kDialRadius, d.centre.x + kDialRadius + 1,
                 d.centre.y + kDialRadius + 1};
    d.shown = !(profile && i == static_cast<int>(Dial::Persistence));
  }
}

Point DialPoint(Point centre, float p, int d) {
  // One position is 30 degrees. The last term turns the angle back a quarter turn, because angle 0
  // points right and y grows downwards: p = 5 gives -90 degrees, straight up.
  const float theta = (30.0f * p - 150.0f) * 3.141592654f * (1.0f / 180.0f) - 1.570796327f;
  const float fd = float(d);
  return Point{int(std::trunc(float(centre.x) + fd * std::cos(theta) + 0.5f)),
               int(std::trunc(float(centre.y) + fd * std::sin(theta) + 0.5f))};
}

void DrawDialFace(Program& program, Host& host, Dial dial) {
  const Point c = program.dials[dial].centre;
  const int r = kDialRadius;
  const bool greyed = GreyedInFileMode(program, dial);
  const uint8_t pen = greyed ? kMidGrey : kLightGrey;
  {
    Surface& surface = host.WindowSurface(kMainWindow);
    DeviceContext dc(surface, program.display.drawing_palette.colors);
    dc.SetPen(Color::Index(pen));
    dc.SetBrush(Color::Index(greyed ? kDarkGrey : kMidGrey));
    dc.Ellipse(Rect{c.x - r, c.y - r, c.x + r + 1, c.y + r + 1});
    dc.SetPen(Color::Index(kBlack));
    for (int p = 0; p <= 10; ++p) {
      // Ticks run from radius 26 in to 20, outside the value disc of radius 15, so redrawing a
      // value leaves them whole.
      const Point outer = DialPoint(c, float(p), r - 1);
      const Point inner = DialPoint(c, float(p), 2 * r / 3 + 2);
      dc.MoveTo(outer.x, outer.y);
      dc.LineTo(inner.x, inner.y);
    }
    dc.SelectFont(FontId::Interface);
    if (program.settings.color_table == kRevGreyTable) {
      dc.SetTextColor(Color::Index(kDarkGrey));
      dc.SetBkColor(Color::Index(kPanelBackground));
    } else {
      dc.SetTextColor(Color::Index(pen));
      dc.SetBkColor(Color::Index(kBlack));
    }
    const char* name = NameOf(dial);
    dc.TextOut(c.x - dc.TextExtent(name).width / 2, c.y + r + 4, name);
  }
  host.Present(kMainWindow, DialArea(c));
}

std::string_view DialValueText(const Program& program, Dial dial, std::array<char, 16>& buffer) {
  const DialRange v = ValueOf(program, dial);
  const bool feet = program.settings.units == Units::Feet;
  int n = 0;
  // Half range is tested first because it shares the index of the lowest range, which may itself
  // be 0.
  if (dial == Dial::Range && v.value == v.low && program.settings.half_range) {
    n = std::snprintf(buffer.data(), buffer.size(), "%s", feet ? "7.5" : "2.5");
  } else if (dial == Dial::Range && v.value == 0) {
    const float range = kRangeTable[0].range_m * (feet ? 3.0f : 1.0f);
    n = std::snprintf(buffer.data(), buffer.size(), "%3.1f", double(range));
  } else if (dial == Dial::Range) {
    // An index outside the table is pulled to its nearest end before the lookup. Feet count as
    // three per metre, so 10 metres reads 30.
    const int index = v.value < 0 ? 0 : v.value >= kRangeCount ? kRangeCount - 1 : v.value;
    n = std::snprintf(buffer.data(), buffer.size(), "%d", kRangeTable[size_t(index)].metres * (feet ? 3 : 1));
  } else {
    n = std::snprintf(buffer.data(), buffer.size(), "%d", v.value);
  }
  // The view points into the caller's buffer, which has to outlive it.
  return std::string_view(buffer.data(), n > 0 ? size_t(n) : 0);
}

void DrawDialValue(Program& program, Host& host, Dial dial) {
  ControlDial& d = program.dials[dial];
  const Point c = d.centre;
  const int q = kValueRadius;
  {
    Surface& surface = host.WindowSurface(kMainWindow);
    DeviceContext dc(surface, program.display.drawing_palette.colors);
    dc.SetPen(Color::Index(kBlack));
    dc.SetBrush(Color::Index(kBlack));
    dc.Ellipse(Rect{c.x - q, c.y - q, c.x + q + 1, c.y + q + 1});

    std::array<char, 16> buffer;
    const std::string_view text = DialValueText(program, dial, buffer);
    dc.SetTextColor(GreyedInFileMode(program, dial) ? Color::Index(kMidGrey) : Color::FromRgb(255, 255, 255));
    dc.SetBkColor(Color::Index(kBlack));
    const Size extent = dc.TextExtent(text);
    dc.TextOut(c.x - extent.width / 2, c.y - extent.height / 2, text);

    const float p = NeedlePosition(program, dial);
    const Point inner = DialPoint(c, p, kDialRadius / 4 + 1);
    d.needle_tip = DialPoint(c, p, q);
    dc.SetPen(Color::Index(kYellowGreen));
    dc.MoveTo(inner.x, inner.y);
    dc.LineTo(d.needle_tip.x, d.needle_tip.y);

    const char* unit = UnitOf(program, dial);
    const std::string_view u(unit);
    const int k = u == "YDS" ? 1 : u == "sec" ? -1 : 0;
    dc.SelectFont(FontId::Interface);
    dc.SetTextColor(Color::Index(kBlack));
    // Transparent text lets the grey of the face show around the letters. The unit sits below the
    // value disc, which therefore doesn't erase it: after a change of units the face has to be
    // drawn again first.
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.TextOut(c.x - dc.TextExtent(u).width / 2 + k, c.y + kDialRadius - 12, u);
    dc.SetBkMode(BackgroundMode::Opaque);
  }
  host.Present(kMainWindow, DialArea(c));
}

void TurnDial(Program& program, Host& host, Point press, Dial dial, int repeat_count, int repeat_delay_ms) {
  const ControlDial& d = program.dials[dial];
  // Steps grow while the press is held: 1 for counts up to 4, then half the count, so 6 gives 3
  // and 10 gives 5.
  const int step = repeat_count < 5 ? 1 : repeat_count / 2;
  const DialRange range = ValueOf(program, dial);
  int v = range.value;
  const bool first = repeat_delay_ms > 499;
  const Point tip = d.needle_tip;
  const int cx = d.centre.x;
  // Raising a value turns the needle clockwise. With press and needle both on the left, a press
  // above the tip raises; with both on the right, a press below it does. With the needle on the
  // other half, a press on the left lowers and one on the right raises.
  if (press.x < cx) {
    // On repeat steps a value at the top stays there, so a held press on the left can't pull it
    // back down; only the first step of a press may leave that end. The right half guards the
    // bottom the same way.
    if (first || v != range.high) {
      if (tip.x < cx) {
        if (press.y < tip.y)
          v += step;
        else if (press.y > tip.y)
          v -= step;
      } else {
        v -= step;
      }
    }
  } else if (first || v != range.low) {
    if (tip.x < cx) {
      v += step;
    } else if (press.y > tip.y) {
      v += step;
    } else if (press.y < tip.y) {
      v -= step;
    }
  }

  switch (dial) {
    case Dial::Range: {
      Settings& s = program.settings;
      if (s.half_range && v > range.low) v = range.low;  // up from half range lands on the minimum
      // Half range lies one step below the lowest index. With a low of 2, stepping down to 1 sets
      // half_range and the index returns to 2; stepping up to 3 then gives 2 again with half_range
      // cleared.
      s.half_range = v < range.low;
      if (v < range.low) v = range.low;
      if (v > range.high) v = range.high;
      if (v < range.low) v = range.low;
      program.head.range_index = v;
      DrawRangeLabel(program, host, true);
      break;
    }
    case Dial::Gain:
      SetGain(program, host, v < 0 ? 0 : v > range.high ? range.high : v);
      return;
    case Dial::DisplayGain:
      SetDisplayGain(program, host, v < 1 ? 1 : v > 100 ? 100 : v);
      return;
    case Dial::Persistence:
      SetPersistence(program, host, v < 0 ? 0 : v > 600 ? 600 : v);
      return;
  }
  // Only Range gets here. The redraw saves the new needle tip, which the next step compares with
  // the press.
  DrawDialValue(program, host, dial);
}

}  // namespace orvolt
