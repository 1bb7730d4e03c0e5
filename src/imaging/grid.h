// Grids of every display mode, the image font text and the range label.
#pragma once

namespace orvolt {

struct Program;
class Host;

void DrawGrid(Program& program);
void DrawRangeLabel(Program& program, Host& host, bool force);

}  // namespace orvolt
