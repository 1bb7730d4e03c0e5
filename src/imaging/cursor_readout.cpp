#include "imaging/cursor_readout.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void RedrawMeasuringLine(Program&, Host&) {}

}  // namespace orvolt
