// The program's windows by id, as every subsystem that draws into one or asks whether it is shown
// names them; the main window is kMainWindow of the host interface.
#pragma once

#include "platform/host.h"

namespace orvolt {

inline constexpr WindowId kDiagnosticsWindow = 1;
inline constexpr WindowId kPlaybackWindow = 2;
inline constexpr WindowId kVideoPlaybackWindow = 3;
inline constexpr WindowId kTrackPlotterWindow = 4;
inline constexpr WindowId kAltitudeWindow = 5;
inline constexpr WindowId kSidescanWindow = 6;
inline constexpr WindowId kEchoSounderWindow = 7;

}  // namespace orvolt
