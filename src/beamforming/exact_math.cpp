/*
 * Computes log10 from a split into mantissa and exponent and a series in double, and falls back to
 * the library where the rounding is in doubt.
 */
#include "beamforming/exact_math.h"

#include <bit>
#include <cfloat>
#include <cstdint>

namespace orvolt {

namespace {
#include "beamforming/log10_series.inc"
}  // namespace

float ExactLog10(float x) {
  // Written as a negation so that NaN also goes to the library.
  if (!(x >= 1.0f && x <= FLT_MAX)) return float(std::log10(double(x)));
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  int e = int(bits >> 23) - 127;
  float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);
  // For example, 3 splits into m = 1.5 and e = 1, which become 0.75 and 2.
  if (m > kSqrtTwo) {
    m = m * 0.5f;
    e = e + 1;
  }
  double r;
  Log10Series(double(m) - 1.0, double(e), r);
  const float lo = float(r - r * kLog10Margin), hi = float(r + r * kLog10Margin);
  return lo == hi ? lo : float(std::log10(double(x)));
}

}  // namespace orvolt
