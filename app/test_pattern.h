// A test pattern for the main window until start-up draws the real display: every drawing
// primitive, an 8-bit image blitted 1:1 and stretched, and text in every font, through a
// drawing palette shaped like the program's.
#pragma once

#include "platform/graphics.h"
#include "platform/surface.h"

namespace orvolt {

// A grey echo ramp in 0..118 and the fixed interface colours above it.
Palette TestPatternPalette();

void DrawTestPattern(Surface& surface, const Palette& palette);

}  // namespace orvolt
