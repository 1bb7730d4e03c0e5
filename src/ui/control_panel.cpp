#include "ui/control_panel.h"

#include "program.h"

namespace orvolt {

// Not built yet.

Point DialOrigin(const Program&, Dial) {
  return {};
}
void DrawDialValue(Program&, Host&, Dial) {}
void ShowDateTime(Program&, Host&) {}

}  // namespace orvolt
