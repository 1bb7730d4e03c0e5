#include "imaging/display_image.h"

#include "program.h"

namespace orvolt {

// No display image exists in this build yet: a redraw has nothing to repaint.
void RedrawDisplay(Program&) {}

}  // namespace orvolt
