// The control panel below the display: dials, readouts and the status box.
#pragma once

#include "platform/graphics.h"
#include "ui/control_dials.h"

namespace orvolt {

struct Program;
class Host;

// The dial's centre in the main window's client area.
Point DialOrigin(const Program& program, Dial dial);
void ShowDateTime(Program& program, Host& host);
void ShowPositionReadout(Program& program, Host& host);
void ShowSpeedReadout(Program& program, Host& host);
void ShowCourseReadout(Program& program, Host& host);

}  // namespace orvolt
