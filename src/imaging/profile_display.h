// The Profile display mode: its apex shift, profile points and waterfall.
#pragma once

#include <cstdint>

namespace orvolt {

inline constexpr uint8_t kProfileMark = 106;  // ProfileMark: a profile point on the echo image

struct Program;
class Host;

// Horizontal shift of the fan's apex in the Profile display, from the sector and the tilt.
void ComputeApexShift(Program& program);
// Builds the profile point geometry and the altitude, then plots the points (Profile and Sector).
void PlotProfilePoints(Program& program);
// Scrolls the profile waterfall by one ping.
void UpdateProfileWaterfall(Program& program);
// Puts the waterfall image on the main window at (431, 62).
void ShowWaterfallImage(Program& program, Host& host);

// Draws the Profile grid (circular or rectangular) with the grid value.
void DrawProfileGrid(Program& program);

}  // namespace orvolt
