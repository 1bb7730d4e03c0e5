// The fixed entries of the palette that drawing code names, one name each; the echo levels 0..118
// below them follow the selected color table (imaging/color_tables.h).
#pragma once

#include <cstdint>

namespace orvolt {

inline constexpr uint8_t kPanelBackground = 0;  // echo level 0, which the panel is filled with
inline constexpr uint8_t kGreen = 119;
inline constexpr uint8_t kYellowGreen = 120;
inline constexpr uint8_t kDarkGrey = 121;   // frames
inline constexpr uint8_t kMidGrey = 122;    // panel face
inline constexpr uint8_t kLightGrey = 123;  // panel text, highlights
inline constexpr uint8_t kDarkBlue = 124;
inline constexpr uint8_t kBlack = 125;
inline constexpr uint8_t kRed = 126;
inline constexpr uint8_t kBrightRed = 127;
inline constexpr uint8_t kWhite = 129;

}  // namespace orvolt
