// The menu commands of the main window: what each command id does, through the operations the
// keys, dials and external control share, and the check marks that mirror the settings when the
// window is created.
#pragma once

namespace orvolt {

struct Program;
class Host;

// One menu command, then the settings file is written (for every id, known or not; a batch run
// never writes it). Commands that do not apply to the run mode are ignored.
void MenuCommand(Program& program, Host& host, int id);

// After the settings are loaded: every check mark from state, Com Ports deleted without GPS
// input, and the Beams and Sector Size items greyed in beam output mode.
void CheckMarksFromState(Program& program);

}  // namespace orvolt
