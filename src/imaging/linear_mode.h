// Linear mode: the beams side by side, one column per beam with range upward, painted straight
// from the beam rows (no lookup table), and its grid of frame lines.
#pragma once

#include <cstdint>

namespace orvolt {

struct Program;
class Host;

// The mode has no table: it shows the build's progress and redraws the display.
void BuildLinearMode(Program& program, Host* progress);
// Paints the current BeamImage into the display image; grid pixels (128) are left alone.
void PaintLinearPing(Program& program);
// Draws the Linear grid with value (128 to show it, 0 to erase it).
void DrawLinearGrid(Program& program, uint8_t value);

}  // namespace orvolt
