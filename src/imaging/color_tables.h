// The drawing palette, the nine echo color tables and the image color table.
#pragma once

namespace orvolt {

struct Program;
class Host;

void SelectColorTable(Program& program, Host& host);

}  // namespace orvolt
