// The 8-bit beam data the display modes read: 492 slots of 500 bytes. The Beam Test decode
// writes its element rows straight into slots 61.. and 69...
#pragma once

#include <array>
#include <cstdint>

namespace orvolt {

struct Program;

inline constexpr int kBeamSlots = 492;
inline constexpr int kBeamSlotBytes = 500;

struct BeamBytes {
  std::array<std::array<uint8_t, kBeamSlotBytes>, kBeamSlots> slot{};
};

// Clears and repaints the display image for the current mode and geometry.
void RedrawDisplay(Program& program);

}  // namespace orvolt
