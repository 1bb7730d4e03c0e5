// Fan-edge angles shared by the outlines and grids of the display modes (the ray geometry itself
// lives with the sector map).
#pragma once

#include "imaging/sector_map.h"

namespace orvolt {

inline constexpr float kArcStep = 0.0008726645f;  // 0.05 degrees in radians

// The angle (single precision) of a fan edge of the upward fan: side +1 is the left edge on
// screen, -1 the right one.
inline float EdgeAngle(float sector_deg, int side) {
  const float degrees = 90.0f + float(side) * sector_deg / 2.0f;
  return float(double(degrees) * kDegreesToRadians + kDisplayHalfPi);
}

// Calls plot(a) for the angles along the fan's far arc: from the right edge on, 0.05 degrees
// added (in single precision) before each point, 20 points per degree of the sector.
template <typename Plot>
void ForEachArcAngle(float sector_deg, Plot&& plot) {
  float a = EdgeAngle(sector_deg, -1);
  for (int step = 0; float(step) < sector_deg * 2.0f * 10.0f; ++step) {
    a += kArcStep;
    plot(a);
  }
}

}  // namespace orvolt
