// The range grid of every display mode, written into the display image with GridMark (128) so
// that echo painting leaves it alone, or with 0 to erase it; and the large range label at the top
// left of the main window.
#pragma once

#include <cstdint>
#include <string_view>


namespace orvolt {

struct Program;
class Host;

// Draws the grid of the current mode with 128 when Grid is on, 0 when it is off.
void DrawGrid(Program& program);
// The Sector grid: centre line, edges, rings and range labels.
void DrawSectorGrid(Program& program);

// The range label's text for the current range, offset, units and HalfRange.
std::string_view RangeLabelText(const Program& program, char (&buffer)[32]);
// Draws the range label and puts it on the screen.
void PaintRangeLabel(Program& program, Host& host);

}  // namespace orvolt
