#include "acquisition/timing.h"

#include "program.h"

namespace orvolt {

// The interval timer and its rate readout are not part of this build yet.
void TakePingInterval(Program&) {}

}  // namespace orvolt
