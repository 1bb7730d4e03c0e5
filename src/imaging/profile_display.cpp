#include "imaging/profile_display.h"

#include "program.h"

namespace orvolt {

// The Profile display is not part of this build yet: there is no apex to place.
void ComputeApexShift(Program&) {}
void PlotProfilePoints(Program&) {}
void UpdateProfileWaterfall(Program&) {}
void ShowWaterfallImage(Program&, Host&) {}
void DrawProfileGrid(Program&) {}

}  // namespace orvolt
