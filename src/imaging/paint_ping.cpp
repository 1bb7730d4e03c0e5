#include "imaging/paint_ping.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void PaintPing(Program&) {}

}  // namespace orvolt
