// Run-mode and display-mode switching: building the tables of the current display mode and
// setting the mode-dependent menus.
#pragma once

namespace orvolt {

struct Program;

// Builds the tables of the current display mode with DisplayBusy set, showing progress on
// program.host (built quietly when there is none).
void SwitchDisplayMode(Program& program);

}  // namespace orvolt
