// Text and scale values of the range labels that the grids write into the display image: the
// 8 x 16 image font writer, the grid value, the grid spacing in pixels and the label step in
// range units.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvolt {

struct Program;

enum class TextAlign { Left = 0, Right = 1, Centre = 2 };

// 128 (GridMark) when Grid is on, 0 when it is off: drawing with 0 erases the grid.
uint8_t GridValue(const Program& program);

// Writes text into the display image with the image font: digits and '.', a blank advances,
// every other character draws nothing. The value and a small shift follow the mode, the offset,
// the color table and Grid.
void DrawImageText(Program& program, int x, int y, TextAlign alignment, std::string_view text, bool visible);

// GridSpacing: pixels per division (five make the 500-pixel range at 1500 m/s), before the
// range scale of the head.
float UnscaledGridSpacing(const Program& program);
// GridSpacing divided by the head's RangeScale.
float GridSpacing(const Program& program);
// LabelStep: range units per division, in the display's Units.
float LabelStep(const Program& program);
// "%4.2f" with HalfRange, else "%4.1f".
const char* LabelFormat(const Program& program);

// Formats value with format into out (NUL-terminated); the text's length.
int FormatLabel(char (&out)[32], const char* format, float value);

}  // namespace orvolt
