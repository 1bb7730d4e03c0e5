// The sizes every stage of the ping path is built for: the array's elements, the samples per
// element and the beams a ping can be formed into.
#pragma once

namespace orvolt {

inline constexpr int kElementCount = 16;
inline constexpr int kMaxSamples = 1010;
inline constexpr int kMaxBeams = 492;

}  // namespace orvolt
