// The four control dials of the panel: Range, Gain, Display gain and Persistence. Each is a disc
// with eleven ticks, a black value disc with the value and a needle, its unit and its name; a
// press beside the needle turns it one step towards the pressed point.
#pragma once

#include <array>
#include <string_view>

#include "model/settings.h"
#include "platform/graphics.h"

namespace orvolt {

struct Program;
class Host;

enum class Dial { Range = 0, Gain = 1, DisplayGain = 2, Persistence = 3 };

inline constexpr int kDialRadius = 27;

struct ControlDial {
  Point centre;
  Rect hit;           // centre +- radius, both ends included
  Point needle_tip;   // the needle's outer end as last drawn
  bool shown = true;  // the Persistence dial is not shown in Profile mode
};

struct ControlDials {
  std::array<ControlDial, 4> dial{};
  ControlDial& operator[](Dial d) { return dial[static_cast<size_t>(d)]; }
  const ControlDial& operator[](Dial d) const { return dial[static_cast<size_t>(d)]; }
};

// The dial centres and hit rectangles of the display mode: in Profile mode three dials moved
// right by 35 pixels and no Persistence dial.
void PlaceDials(ControlDials& dials, DisplayMode mode);

// Disc, ticks and name.
void DrawDialFace(Program& program, Host& host, Dial dial);
// Value disc, value, needle and unit; remembers the needle tip.
void DrawDialValue(Program& program, Host& host, Dial dial);
// One step of a press at client point `press`; repeat_count is the number of steps already
// taken in this press (at most 10), repeat_delay_ms the press loop's delay (above 499 ms on the
// first step of a press).
void TurnDial(Program& program, Host& host, Point press, Dial dial, int repeat_count, int repeat_delay_ms);

// What the value disc shows, written into the buffer.
std::string_view DialValueText(const Program& program, Dial dial, std::array<char, 16>& buffer);

// The point at distance d from the centre in the direction of dial position p (0 at seven
// o'clock, 5 straight up, 10 at five o'clock).
Point DialPoint(Point centre, float p, int d);

}  // namespace orvolt
