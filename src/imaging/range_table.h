// The fixed table of 17 operator ranges. The head is told whole metres (index 0 is 1 m although
// the display shows 1.5 m); all display geometry divides by the displayed range.
#pragma once

#include <array>

namespace orvolt {

inline constexpr int kRangeCount = 17;

inline constexpr std::array<float, kRangeCount> kDisplayedRangeMeters = {
    1.5f, 3, 5, 10, 20, 30, 40, 50, 60, 80, 100, 150, 200, 250, 300, 400, 500};

inline constexpr std::array<int, kRangeCount> kHeadRangeMeters = {1,  3,  5,   10,  20,  30,  40,  50, 60,
                                                                  80, 100, 150, 200, 250, 300, 400, 500};

inline constexpr int ClampRangeIndex(int index) { return index < 0 ? 0 : index >= kRangeCount ? kRangeCount - 1 : index; }

}  // namespace orvolt
