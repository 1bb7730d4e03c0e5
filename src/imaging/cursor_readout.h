// Cursor readout and distance measurement on the display.
#pragma once

namespace orvolt {

struct Program;
class Host;

// Redraws the measuring line to the last mouse position while one is being drawn.
void RedrawMeasuringLine(Program& program, Host& host);

}  // namespace orvolt
