// A ping's profile points, as detection and the filters leave them and the display, the output
// records and the Altitude window read them.
#pragma once

#include <array>

#include "model/array_limits.h"

namespace orvolt {

// One profile point per beam: sample index into the beam's row (0 = none), angle, across-track
// distance and depth in sample units, and the echo strength there.
struct ProfilePointSet {
  std::array<int, kMaxBeams> range{};
  std::array<float, kMaxBeams> angle{};
  std::array<float, kMaxBeams> x{};
  std::array<float, kMaxBeams> z{};
  std::array<int, kMaxBeams> intensity{};  // PointIntensity, 0..255
};

}  // namespace orvolt
