// Run-mode and display-mode switching: building the tables of the current display mode and
// setting the mode-dependent menus.
#pragma once

namespace orvolt {

struct Program;

void SwitchDisplayMode(Program& program);

}  // namespace orvolt
