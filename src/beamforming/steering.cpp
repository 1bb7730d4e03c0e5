#include "beamforming/steering.h"

#include "program.h"

namespace orvolt {

// The beamformer's tables are not part of this build yet, so there is nothing to rebuild.
void RebuildGeometry(Program&) {}

}  // namespace orvolt
