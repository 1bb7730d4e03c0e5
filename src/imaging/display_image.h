// The display image and its lookup tables: the 1012 x 542 picture of palette indices shown at
// client (2, 61) of the main window, its echo-only twin, the 8-bit beam store the painters read,
// the per-pixel map of the current mode, the painted span of each row and the beam interpolation
// weights. Tables are rebuilt when the mode or geometry changes (DisplayBusy set meanwhile) and
// read every ping; nothing here is reallocated after MakeProgram.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/image8.h"

namespace orvolt {

struct Program;
class Host;

inline constexpr int kBeamSlots = 492;
inline constexpr int kBeamSlotBytes = 500;
inline constexpr int kDisplayWidth = 1012;
inline constexpr int kDisplayHeight = 542;
inline constexpr int kDisplayPixels = kDisplayWidth * kDisplayHeight;
inline constexpr int kDisplayLeft = 2;  // client position of image pixel (0, 0)
inline constexpr int kDisplayTop = 61;

// Image beam b (0 = leftmost on screen) is slot b + 1; slots 0 and N + 1 stay 0.
struct BeamBytes {
  std::array<std::array<uint8_t, kBeamSlotBytes>, kBeamSlots> slot{};
};

// Per image pixel (index y * kDisplayWidth + x): ray, beam and sample indices and the weights of
// the previous, own and next beam. All 0 where nothing maps.
struct PixelMap {
  std::vector<int32_t> ray, beam, sample;
  std::vector<uint8_t> w1, w2, w3;
};

// First painted column and past-the-end column of each row; start == end paints nothing.
struct RowSpans {
  std::array<int16_t, kDisplayHeight> start{}, end{};
};

struct InterpolationTriple {
  int16_t previous = 0, own = 0, next = 0;
};
using InterpolationWeights = std::array<InterpolationTriple, 20>;

struct DisplayState {
  Image8 image{kDisplayWidth, kDisplayHeight};  // DisplayImage, through the ImageColorTable
  Image8 echo{kDisplayWidth, kDisplayHeight};   // EchoCopy: echo values only, never grid pixels
  PixelMap pixel_map;
  RowSpans row_spans;
  InterpolationWeights interpolation{};
  std::atomic<bool> display_busy{false};  // DisplayBusy: tables are being rebuilt
};

// Fills the display image and the echo copy with 0 and zeroes the persistence image.
void ClearDisplay(Program& program);
// Clears and repaints the display image for the current mode and geometry (its grid).
void RedrawDisplay(Program& program);
// Puts the display image on the main window at (kDisplayLeft, kDisplayTop).
void ShowDisplayImage(Program& program, Host& host);

}  // namespace orvolt
