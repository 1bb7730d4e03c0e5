// The program's icon, drawn rather than stored so the window icon and the installed icon files
// (every hicolor size) come from one picture: a sonar fan over a seabed line on a dark tile.
#pragma once

#include <cstdint>
#include <vector>

namespace orvolt {

// size × size pixels, row by row from the top, each 0xAARRGGBB (straight alpha).
std::vector<uint32_t> DrawProgramIcon(int size);

}  // namespace orvolt
