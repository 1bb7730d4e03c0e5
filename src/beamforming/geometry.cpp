#include "beamforming/geometry.h"

#include "program.h"

namespace orvolt {

void SetUpGeometry(Program&) {}

}  // namespace orvolt
