#include "beamforming/sidescan.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void UpdateSidescanData(Program&) {}
void UpdateEchoSounderData(Program&) {}
void RepaintSidescan(Program&, Host&) {}
void RepaintEchoSounder(Program&, Host&) {}
void ClearWaterfalls(Program&) {}

}  // namespace orvolt
