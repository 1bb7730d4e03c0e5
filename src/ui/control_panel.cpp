#include "ui/control_panel.h"

#include "program.h"

namespace orvolt {

// Not built yet.

Point DialOrigin(const Program& program, Dial dial) {
  return program.dials[dial].centre;
}
void ShowDateTime(Program&, Host&) {}
void ShowPositionReadout(Program&, Host&) {}
void ShowSpeedReadout(Program&, Host&) {}
void ShowCourseReadout(Program&, Host&) {}

}  // namespace orvolt
