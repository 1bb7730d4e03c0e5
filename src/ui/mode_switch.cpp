#include "ui/mode_switch.h"

#include "program.h"

namespace orvolt {

// No display mode has tables in this build yet.
void SwitchDisplayMode(Program&) {}

}  // namespace orvolt
