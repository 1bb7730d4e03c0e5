// Cursor readout and distance measurement on the display.
#pragma once

namespace orvolt {

struct Program;
class Host;

// Redraws the measuring line to the last mouse position while one is being drawn.
void RedrawMeasuringLine(Program& program, Host& host);
// Forgets the last readout position, so the next mouse move redraws the boxes (a full paint
// cleared them).
void ForgetCursorReadoutPosition(Program& program);

}  // namespace orvolt
