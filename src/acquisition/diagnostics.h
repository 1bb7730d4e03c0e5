// The Diagnostics window: the raw header bytes of the last ping, the stage times of the link
// and the pipeline, the ping rate and the main settings in force, one row each.
#pragma once

#include <span>

namespace orvolt {

struct Program;
class Host;
struct Message;

// Hides the window and gives it its size: 24 average character widths by 28 character heights
// minus 3 of the main window's font; it stays at (2, 55).
void CreateDiagnosticsWindow(Host& host);
void DiagnosticsWindowProc(Program& program, Host& host, const Message& message);
// Draws every value into its box; timed by the diagnostics timer.
void RefreshDiagnostics(Program& program, Host& host);
// The value text of a row (0..24; empty for the rows without a value).
void FormatDiagnosticsValue(const Program& program, int row, std::span<char> out);
// Menu command Diagnostics: shows or hides the window.
void ToggleDiagnostics(Program& program, Host& host);

}  // namespace orvolt
