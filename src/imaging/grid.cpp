#include "imaging/grid.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void DrawGrid(Program&) {}
void DrawRangeLabel(Program&, Host&, bool) {}

}  // namespace orvolt
