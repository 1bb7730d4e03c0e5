// The Profile display mode: its apex shift, profile points and waterfall.
#pragma once

namespace orvolt {

struct Program;

// Horizontal shift of the fan's apex in the Profile display, from the sector and the tilt.
void ComputeApexShift(Program& program);

}  // namespace orvolt
