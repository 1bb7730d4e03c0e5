#include "navigation/track_plotter.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void AddTrackPoint(Program&, Host&) {}
void RestartTrack(Program&) {}
void ClearTrackPoints(Program&) {}

}  // namespace orvolt
