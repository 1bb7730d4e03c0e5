// The control panel below the display: dials, readouts and the status box.
#pragma once

#include "platform/graphics.h"

namespace orvolt {

struct Program;
class Host;

enum class Dial { Range, Gain, DisplayGain, Persistence };

// Top-left of the dial's rectangle in the main window's client area.
Point DialOrigin(const Program& program, Dial dial);
void DrawDialValue(Program& program, Host& host, Dial dial);
void ShowDateTime(Program& program, Host& host);
// The navigation readouts (drawn by navigation): on, or "n/a" when the fixes stopped.
void ShowPositionReadout(Program& program, Host& host, bool on = true);
void ShowSpeedReadout(Program& program, Host& host, bool on = true);
void ShowCourseReadout(Program& program, Host& host);

}  // namespace orvolt
