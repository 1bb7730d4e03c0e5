// The Beam Test display: the 16 raw receive channels side by side, each a 9-pixel column of level
// against range, read from BeamBytes slots 69..84 where the return decoding puts them. Owns the
// mode's pixel map and spans, the per-ping painter and the channel grid.
#pragma once

#include <cstdint>

namespace orvolt {

struct Program;
class Host;

inline constexpr int kBeamTestFirstColumn = 433;  // painted columns 433..576
inline constexpr int kBeamTestEndColumn = 577;
inline constexpr int kBeamTestFirstSlot = 45;  // virtual column b reads slot 45 + b

// Builds PixelMap and RowSpans of the mode (576 progress steps), then redraws the display.
void BuildBeamTestMap(Program& program, Host* progress);
// Paints the channel levels of BeamBytes; grid pixels (128) are left alone.
void PaintBeamTestPing(Program& program);
// Draws the channel grid with value (128 to show it, 0 to erase it).
void DrawBeamTestGrid(Program& program, uint8_t value);

}  // namespace orvolt
