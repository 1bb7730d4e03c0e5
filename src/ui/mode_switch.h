// Run-mode and display-mode switching: building the tables of the current display mode and
// setting the mode-dependent menus.
#pragma once

namespace orvolt {

struct Program;
class Host;

// Builds the tables of the current display mode with DisplayBusy set, showing progress on
// program.host (built quietly when there is none), then sets the mode's menus.
void SwitchDisplayMode(Program& program);

// The items that apply to one display mode only: Remove Background in Sector mode, the profile
// setup items in Profile mode. Entering Profile mode brings the Altitude window back as it was
// when Profile mode was left; leaving it closes the window and keeps its shown-flag aside. With
// windows null (a switch on the link thread without the desktop) only the items change; a later
// call with the desktop shows or closes the window.
void SetModeMenus(Program& program, Host* windows);

}  // namespace orvolt
