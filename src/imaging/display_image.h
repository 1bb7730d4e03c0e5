// The display image and its lookup tables: the 1012 x 542 picture of palette indices shown at
// client (2, 61) of the main window, its echo-only twin, the 8-bit beam store the painters read,
// the per-pixel map of the current mode, the painted span of each row and the beam interpolation
// weights; also the colour sets and the per-ping working images (persistence, background
// removal). Tables are rebuilt when the mode or geometry changes (DisplayBusy set meanwhile) and
// read every ping; nothing here is reallocated after MakeProgram.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "imaging/color_tables.h"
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

// The weights of the previous, own and next beam of a pixel.
struct InterpolationTriple {
  int16_t previous = 0, own = 0, next = 0;
};

// Per image pixel (index y * kDisplayWidth + x): ray, beam and sample indices and the weights of
// the previous, own and next beam. All 0 where nothing maps. The painter reads beam slots
// beam .. beam + 2, so a mapped beam is at most kBeamSlots - 3; sample is 0..499.
struct PixelMap {
  std::vector<int32_t> ray, beam, sample;
  std::vector<uint8_t> w1, w2, w3;

  void Set(size_t at, int32_t ray_index, int32_t beam_index, int32_t sample_index,
           const InterpolationTriple& w) {
    ray[at] = ray_index;
    beam[at] = beam_index;
    sample[at] = sample_index;
    w1[at] = uint8_t(w.previous);
    w2[at] = uint8_t(w.own);
    w3[at] = uint8_t(w.next);
  }
  void Clear() {
    for (auto* v : {&ray, &beam, &sample}) std::fill(v->begin(), v->end(), 0);
    for (auto* v : {&w1, &w2, &w3}) std::fill(v->begin(), v->end(), uint8_t{0});
  }
  void Copy(size_t to, size_t from) {
    ray[to] = ray[from];
    beam[to] = beam[from];
    sample[to] = sample[from];
    w1[to] = w1[from];
    w2[to] = w2[from];
    w3[to] = w3[from];
  }
};

// First painted column and past-the-end column of each row; start >= end paints nothing.
struct RowSpans {
  std::array<int16_t, kDisplayHeight> start{}, end{};
};

using InterpolationWeights = std::array<InterpolationTriple, 20>;

// The painter's own form of PixelMap over the row spans it was made for. Each ping the painter
// copies BeamBytes sample-major (sample i of slots 0..491 side by side, kPaintStride apart), so
// that the previous, own and next beam of a pixel are three neighbouring bytes. Per span pixel in
// row order: the offset of the previous beam's byte in that copy, and the weights w1, w2, w3 in
// bytes 0..2 of a word. Remade from PixelMap by every table build; when the spans
// differ from the ones it was made for, or PixelMap holds an entry outside BeamBytes, the plain
// painter runs instead.
inline constexpr int kPaintStride = kBeamSlots + 4;  // room for a 4-byte read at the last slot
// The painted rows go in this many bands of rows to the signal chain's threads.
inline constexpr int kPaintBands = 8;
constexpr int PaintBandFirstRow(int band) {
  return band * (kDisplayHeight - 1) / kPaintBands;
}
struct PaintTable {
  std::vector<uint32_t> offset = std::vector<uint32_t>(kDisplayPixels);
  std::vector<uint32_t> weights = std::vector<uint32_t>(kDisplayPixels);
  std::vector<uint8_t> by_sample = std::vector<uint8_t>(size_t(kBeamSlotBytes) * kPaintStride);
  std::array<size_t, kPaintBands + 1> band_entry{};  // the entry of each band's first row
  RowSpans spans;
  bool valid = false;
};

inline constexpr std::string_view kBuildingReferenceText = "Building Background Reference....";

class WorkerPool;

struct DisplayState {
  DisplayState();

  Image8 image{kDisplayWidth, kDisplayHeight};  // DisplayImage, through the ImageColorTable
  Image8 echo{kDisplayWidth, kDisplayHeight};   // EchoCopy: echo values only, never grid pixels
  PixelMap pixel_map;
  RowSpans row_spans;
  InterpolationWeights interpolation{};
  PaintTable paint_table;
  std::atomic<bool> display_busy{false};  // DisplayBusy: tables are being rebuilt

  DrawingPalette drawing_palette;  // what index-coded drawing colours draw with
  ImageColorTable image_colors;    // what every image of the display shows through

  int profile_apex_shift = 0;  // ProfileApexShift X: columns the Profile apex sits right of 505

  // Per-ping display processing.
  std::vector<float> persistence = std::vector<float>(kDisplayPixels);     // PersistenceImage
  std::vector<uint8_t> background = std::vector<uint8_t>(kDisplayPixels);  // BackgroundReference
  std::vector<uint8_t> difference = std::vector<uint8_t>(kDisplayPixels);  // echo minus reference
  std::vector<uint8_t> background_shown = std::vector<uint8_t>(kDisplayPixels);
  float decay_step = 0.5f;  // DecayStep
  bool remove_background = false;
  bool building_reference = false;
  std::string_view status_text;  // what the control panel shows about background removal

  int progress_length = -1;  // bar length the progress box drew last
  // The signal chain's worker threads, lent for painting in bands (none yet: rows in turn).
  WorkerPool* threads = nullptr;
};

// The interpolation weights of the sub-ray positions: entry k is
// (trunc(1.28 (95 - 5k)), trunc(1.28 x 105), trunc(1.28 x 5k)).
void FillInterpolationWeights(DisplayState& display);

// The display's fixed tables (interpolation weights, perspective view angles) and empty beam
// slots, as start-up makes them.
void InitDisplay(Program& program);

// Remakes the paint table from PixelMap and RowSpans; every mode's table build calls it.
void PreparePaintTable(DisplayState& display);

// Copies the image color table into the colour table of every image of the display.
void AttachImageColors(DisplayState& display);

// Fills the display image and the echo copy with 0 and zeroes the persistence image.
void ClearDisplay(Program& program);
// Clears and repaints the display image for the current mode and geometry (its grid).
void RedrawDisplay(Program& program);
// Puts the display image on the main window at (kDisplayLeft, kDisplayTop); waits for
// DisplayBusy to clear first.
void ShowDisplayImage(Program& program, Host& host);

}  // namespace orvolt
