#include "imaging/perspective_mode.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void BuildPerspectiveMap(Program&, Host&) {}
void DrawPerspectiveGrid(Program&) {}

}  // namespace orvolt
