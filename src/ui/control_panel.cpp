#include "ui/control_panel.h"

#include "program.h"

namespace orvolt {

// Not built yet.

Point DialOrigin(const Program&, Dial) {
  return {};
}
void DrawDialValue(Program&, Host&, Dial) {}
void ShowDateTime(Program&, Host&) {}
void ShowPositionReadout(Program&, Host&) {}
void ShowSpeedReadout(Program&, Host&) {}
void ShowCourseReadout(Program&, Host&) {}

}  // namespace orvolt
