#include "beamforming/profile_filter.h"

#include "program.h"

namespace orvolt {

// The filter chain is not part of this build yet.
void FillBetweenBeams(Program&, FillForm) {}
void FilterProfile(Program&) {}
void ShowRemovedPoints(Program&) {}
void ClearAlongTrack(Program&) {}

}  // namespace orvolt
