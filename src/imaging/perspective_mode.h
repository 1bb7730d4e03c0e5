// Perspective mode: the projection, its pixel map with hole filling and its grid.
#pragma once

namespace orvolt {

struct Program;
class Host;

void BuildPerspectiveMap(Program& program, Host& host);
void DrawPerspectiveGrid(Program& program);

}  // namespace orvolt
