#include "imaging/beam_test_display.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void BuildBeamTestMode(Program&, Host&) {}
void PaintBeamTest(Program&) {}

}  // namespace orvolt
