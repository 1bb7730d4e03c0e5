// Linear mode: its column table, per-ping painting and grid.
#pragma once

namespace orvolt {

struct Program;
class Host;

void BuildLinearMode(Program& program, Host& host);
void PaintLinearPing(Program& program);

}  // namespace orvolt
