// Placeholders for the dial drawing and the cursor readout's reset, which the panel paint calls;
// their modules replace them.
#include "imaging/cursor_readout.h"
#include "program.h"
#include "ui/control_panel.h"

namespace orvolt {

void DrawDialFace(Program&, Host&, Dial) {}
void DrawDialValue(Program&, Host&, Dial) {}
void ForgetCursorReadoutPosition(Program&) {}

}  // namespace orvolt
