#include "imaging/linear_mode.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void BuildLinearMode(Program&, Host&) {}
void PaintLinearPing(Program&) {}

}  // namespace orvolt
