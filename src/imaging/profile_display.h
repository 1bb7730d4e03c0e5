// The Profile display mode: its apex shift, profile points and waterfall.
#pragma once

namespace orvolt {

struct Program;
class Host;

// Horizontal shift of the fan's apex in the Profile display, from the sector and the tilt.
void ComputeApexShift(Program& program);
// Builds the profile point geometry and the altitude, then plots the points (Profile and Sector).
void PlotProfilePoints(Program& program);
// Scrolls the profile waterfall by one ping.
void UpdateProfileWaterfall(Program& program);
// Builds the Profile mode tables (the sector map with the downward apex).
void BuildProfileMode(Program& program, Host& host);

}  // namespace orvolt
