// The Beam Test display: element traces of the raw channels, its tables and grid.
#pragma once

namespace orvolt {

struct Program;
class Host;

void BuildBeamTestMode(Program& program, Host& host);
void PaintBeamTest(Program& program);

}  // namespace orvolt
