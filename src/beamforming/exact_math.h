// The single-precision transcendentals of the signal chain, with results that are the same on
// every machine and C library: each is evaluated in double and rounded once to single, which over
// the arguments the chain gives them is the correctly rounded single value (the tests check it
// against the 80-bit functions). The single-precision library functions miss it for up to a few
// per cent of arguments, and which ones changes with the library's version; one unit in the last
// place is enough to move a beam value across a truncation edge and change an output byte.
//
// Where an angle in degrees becomes radians without a stated rule, it is multiplied by
// pi x (1/180) in single precision with pi = 3.141592654, as the display geometry does.
#pragma once

#include <cmath>

namespace orvolt {

inline float ExactSin(float x) {
  return float(std::sin(double(x)));
}
inline float ExactCos(float x) {
  return float(std::cos(double(x)));
}
inline float ExactAsin(float x) {
  return float(std::asin(double(x)));
}
// x to the power n.
inline float ExactPow(float x, int n) {
  return float(std::pow(double(x), double(n)));
}

inline constexpr float kRadiansPerDegree = 3.141592654f * (1.0f / 180.0f);

inline float RadiansFromDegrees(float degrees) {
  return degrees * kRadiansPerDegree;
}

// Relative distance from the fast logarithm's result (log10_series.inc) within which both it and
// the double library's log10 (at most two units of double precision off) lie; when the whole
// interval rounds to one single value, that is the library's value rounded. Otherwise, about
// once in 30000 arguments, the library is asked.
inline constexpr double kLog10Margin = 0x1p-40;
inline constexpr float kSqrtTwo = 1.41421356f;

// float(log10(double(x))), the same bits as the double library's log10 rounded to single, in a
// fraction of its time.
float ExactLog10(float x);

}  // namespace orvolt
