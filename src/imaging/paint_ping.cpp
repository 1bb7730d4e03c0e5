/*
 * Turns each ping's beam rows into the picture: values become beam bytes, PaintSectorPing paints
 * them through the lookup tables, and optional stages then rework the display image. PaintPing
 * fixes the order of these stages, which matters because each writes over the image the previous
 * one left. Persistence and background removal exclude each other and share the persistence array
 * and decay_step. Both keep their own float peaks and skip grid pixels when writing the image.
 * Linear mode takes a separate short path without beam bytes.
 */
#include "imaging/paint_ping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/linear_mode.h"
#include "imaging/perspective_mode.h"
#include "imaging/profile_display.h"
#include "imaging/sector_map.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr int kPointsOnly = 3;  // ProfileDisplayType: no echo painted

// Truncates towards zero before clamping, so 254.9 gives 254 and -3 gives 0.
uint8_t ByteOf(float value) {
  return uint8_t(std::clamp(int(value), 0, 255));
}

// Calls fn(row, x0, x1) for each row 0..541 with its span.
template <typename Fn>
void ForEachSpan(const RowSpans& spans, int first_row, int end_row, Fn&& fn) {
  // Callers treat a span as half-open, x0 included and x1 not, so a row with equal ends is
  // skipped.
  for (int y = first_row; y < end_row; ++y) fn(y, int(spans.start[size_t(y)]), int(spans.end[size_t(y)]));
}

// Empties the arrays behind the picture but not the display image itself; keep_reference spares
// the background array alone.
void ClearWorkingImages(DisplayState& display, bool keep_reference) {
  display.echo.Fill(0);
  if (!keep_reference) std::fill(display.background.begin(), display.background.end(), uint8_t{0});
  std::fill(display.difference.begin(), display.difference.end(), uint8_t{0});
  std::fill(display.background_shown.begin(), display.background_shown.end(), uint8_t{0});
  std::fill(display.persistence.begin(), display.persistence.end(), 0.0f);
}

// The building pass of background removal: the reference keeps every pixel's peak, widened by
// its eight neighbours, and is shown while it grows.
void BuildReferencePass(DisplayState& display) {
  uint8_t* reference = display.background.data();
  uint8_t* image = display.image.pixels().data();
  const uint8_t* echo = display.echo.pixels().data();
  ForEachSpan(display.row_spans, 0, kDisplayHeight, [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
      const size_t at = size_t(y) * kDisplayWidth + size_t(x);
      reference[at] = std::max(reference[at], echo[at]);
      // The reference is updated under the grid too; just the visible pixel is left, so the grid
      // survives.
      if (image[at] != kGridMark) image[at] = reference[at];
    }
  });
  static constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                            {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  for (const auto& n : kNeighbours) {
    // Turns a column and row step into one index step: {1, -1} becomes 1 - kDisplayWidth, the
    // pixel above and to the right.
    const ptrdiff_t offset = ptrdiff_t(n[1]) * kDisplayWidth + n[0];
    // The first and last rows are left out because their neighbours above or below would fall
    // outside the image.
    ForEachSpan(display.row_spans, 1, kDisplayHeight - 1, [&](int y, int x0, int x1) {
      for (int x = x0; x < x1; ++x) {
        const size_t at = size_t(y) * kDisplayWidth + size_t(x);
        // Reads the neighbour from echo and not from reference, so a peak spreads by exactly one
        // pixel instead of creeping further with each pass.
        reference[at] = std::max(reference[at], echo[ptrdiff_t(at) + offset]);
        if (image[at] != kGridMark) image[at] = reference[at];
      }
    });
  }
}

void SubtractReferencePass(Program& program) {
  DisplayState& display = program.display;
  const uint8_t* reference = display.background.data();
  const uint8_t* echo = display.echo.pixels().data();
  uint8_t* difference = display.difference.data();
  uint8_t* shown = display.background_shown.data();
  uint8_t* image = display.image.pixels().data();
  float* peak = display.persistence.data();
  ForEachSpan(display.row_spans, 0, kDisplayHeight, [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
      const size_t at = size_t(y) * kDisplayWidth + size_t(x);
      // Echo 90 over reference 60 leaves 30; echo 50 over the same reference gives 0 instead of
      // wrapping round.
      difference[at] = uint8_t(std::max(int(echo[at]) - int(reference[at]), 0));
    }
  });
  display.decay_step =
      BackgroundDecayStep(program.timing.ping_interval_ms, program.settings.persistence, display.decay_step);
  const float decay = display.decay_step;
  ForEachSpan(display.row_spans, 0, kDisplayHeight, [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
      const size_t at = size_t(y) * kDisplayWidth + size_t(x);
      // Peak hold: a stronger difference replaces the decayed peak at once, a weaker one leaves it
      // standing.
      peak[at] = std::max(float(difference[at]), peak[at]);
      shown[at] = uint8_t(peak[at]);
      if (image[at] != kGridMark) image[at] = shown[at];
    }
  });
  // The decay follows the display step, so a new peak is seen once at full strength. With a factor
  // of 0.5, a difference of 100 followed by none shows 100, 50, 25. Afterwards background_shown
  // holds the decayed values, one step behind the image.
  ForEachSpan(display.row_spans, 0, kDisplayHeight, [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
      const size_t at = size_t(y) * kDisplayWidth + size_t(x);
      peak[at] = peak[at] * decay;
      shown[at] = uint8_t(peak[at]);
    }
  });
}

}  // namespace

void FillBeamBytes(const BeamImage& beams, int beam_count, uint8_t data_type, BeamBytes& bytes) {
  // Slots n down to 1 are filled, so slot 0 and those above n stay as they were. The limit of
  // kBeamSlots - 2 keeps at least one such slot at each end.
  const int n = std::clamp(beam_count, 0, kBeamSlots - 2);
  const bool pairs = data_type == kDataType56;
  for (int i = 0; i < n; ++i) {
    const float* row = beams.row[size_t(i)].data();
    // Reverses the beam order: with three beams, beam 0 goes to slot 3 and beam 2 to slot 1.
    uint8_t* slot = bytes.slot[size_t(n - i)].data();
    int k = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, the same as ByteOf: truncation, then the two saturating packs
    // clamp to 0..255. The pairs' maximum keeps std::max's operand order.
    for (; k + 16 <= kBeamSlotBytes; k += 16) {
      __m128 v[4];
      for (int q = 0; q < 4; ++q) {
        if (pairs) {
          const __m128 a = _mm_loadu_ps(row + 2 * (k + 4 * q));
          const __m128 b = _mm_loadu_ps(row + 2 * (k + 4 * q) + 4);
          const __m128 even = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
          const __m128 odd = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
          // With a NaN in either operand this returns the second one, the even sample, just as
          // std::max(even, odd) does in the scalar loop.
          v[q] = _mm_max_ps(odd, even);
        } else {
          v[q] = _mm_loadu_ps(row + k + 4 * q);
        }
      }
      // Packing saturates in two stages: 300 passes the signed 16-bit pack and becomes 255 in the
      // unsigned 8-bit one, while -5 becomes 0.
      const __m128i low = _mm_packs_epi32(_mm_cvttps_epi32(v[0]), _mm_cvttps_epi32(v[1]));
      const __m128i high = _mm_packs_epi32(_mm_cvttps_epi32(v[2]), _mm_cvttps_epi32(v[3]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + k), _mm_packus_epi16(low, high));
    }
#endif
    // Finishes what is left after the blocks of sixteen, or does the whole slot when SSE2 is not
    // available.
    for (; k < kBeamSlotBytes; ++k) slot[k] = ByteOf(pairs ? std::max(row[2 * k], row[2 * k + 1]) : row[k]);
  }
}

// Works in place and doubles each near byte: 1 2 3 4 followed by four far bytes becomes 1 1 2 2 3
// 3 4 4. The far half is lost, so it must run once per fresh fill.
void ApplyHalfRange(BeamBytes& bytes) {
  for (auto& slot : bytes.slot) {
    // Going down from the far end reads each near byte before it is overwritten.
    for (int j = kBeamSlotBytes / 2 - 1; j >= 0; --j) {
      const uint8_t v = slot[size_t(j)];
      slot[size_t(2 * j)] = v;
      slot[size_t(2 * j + 1)] = v;
    }
  }
}

// The result is a number of levels to subtract per ping, chosen so that 80 levels fade over the
// persistence time. At 100 ms there are 10 pings per second, so 2 s of persistence gives 80 / 20 =
// 4. The guard also keeps both divisions away from zero.
float PersistenceDecayStep(int interval_ms, int persistence_s, float previous) {
  if (interval_ms <= 0 || interval_ms >= 1000 || persistence_s <= 0) return previous;
  const float pings_per_second = 1.0f / (float(interval_ms) * 0.001f);
  return 80.0f / (float(persistence_s) * pings_per_second);
}

// The result is a factor to multiply by, not an amount to subtract. At 100 ms and 3 s it is 1 - 3
// / 30 = 0.9. Slow pings with a short persistence would push it to zero or below, as 500 ms and 1
// s give -0.5, so 0.5 is the floor. A persistence under 1 s counts as 1 s.
float BackgroundDecayStep(int interval_ms, int persistence_s, float previous) {
  if (interval_ms < 1 || interval_ms >= 1000) return previous;
  const float seconds = float(std::max(persistence_s, 1));
  const float pings_per_second = 1.0f / (float(interval_ms) * 0.001f);
  const float step = 1.0f - 3.0f / (seconds * pings_per_second);
  return std::max(step, 0.5f);
}

void ApplyPersistence(Program& program) {
  DisplayState& display = program.display;
  display.decay_step =
      PersistenceDecayStep(program.timing.ping_interval_ms, program.settings.persistence, display.decay_step);
  const float decay = display.decay_step;
  const uint8_t* echo = display.echo.pixels().data();
  uint8_t* image = display.image.pixels().data();
  float* peak = display.persistence.data();
  ForEachSpan(display.row_spans, 0, kDisplayHeight, [&](int y, int x0, int x1) {
    const size_t row = size_t(y) * kDisplayWidth;
    for (int x = x0; x < x1; ++x) {
      const size_t at = row + size_t(x);
      // The held peak is shown before it decays: with a step of 4, peak 60 and echo 50 show 60 and
      // store 56. An echo of 58 on the next ping then takes over. Peaks under grid pixels are
      // tracked as well.
      const float p = std::max(float(echo[at]), peak[at]);
      if (image[at] != kGridMark) image[at] = uint8_t(p);
      peak[at] = std::max(p - decay, 0.0f);
    }
  });
}

void SubtractBackground(Program& program) {
  if (program.display.building_reference)
    BuildReferencePass(program.display);
  else
    SubtractReferencePass(program);
}

// Draws sixteen vertical bars, one per channel, from the raw ping bytes, with the first samples at
// the bottom. It writes without checking for grid pixels. The samples start at byte 12 of the ping
// buffer, interleaved as sixteen bytes per time step.
void DrawSignalLevel(Program& program) {
  DisplayState& display = program.display;
  const Settings& settings = program.settings;
  const bool narrow = settings.display_mode == DisplayMode::Profile && settings.profile_waterfall;
  const int width = narrow ? 3 : 5;
  const int left = narrow ? 116 : 51;
  const bool pairs = program.protocol.expected_data_type == kDataType56;
  const uint8_t* samples = program.protocol.ping_buffer.data() + 12;
  // Distance from the midpoint 127: bytes 127, 0 and 255 give 0, 127 and 128.
  auto level = [](uint8_t byte) { return std::abs(int(byte) - 127); };

  for (int c = 0; c < 16; ++c) {
    // When xdcr is 0 the channels are mirrored, so channel 0 becomes the rightmost bar.
    const int d = program.head.xdcr == 0 ? 15 - c : c;
    const int x0 = left + width * d;
    int y = kDisplayHeight - 1;
    int g = 0;
    for (int n = 0; n < 500; ++n) {
      // For paired data 1000 time steps are read, and each pair counts as one sample with the
      // larger level.
      const int j = pairs ? 2 * n : n;
      int v = level(samples[16 * j + c]);
      if (pairs) v = std::max(v, level(samples[16 * (j + 1) + c]));
      // g gathers the peak of the three samples sharing a row. The row is refilled after each
      // sample, so the last fill holds that peak, and the final row is still drawn although it
      // gets just two samples.
      g = std::max(g, std::min(v, int(kMaxEchoLevel)));
      uint8_t* row = display.image.Row(y);
      std::fill(row + x0, row + x0 + width, uint8_t(g));
      if (n % 3 == 2) {
        --y;
        g = 0;
      }
    }
  }

  const int right = left + 16 * width;
  // 500 samples at three per row take 167 rows, 541 up to 375, and top is the last of them. The
  // frame is drawn after the bars and covers their outermost rows and the first bar's left column.
  const int top = kDisplayHeight - 1 - 166;
  std::fill(display.image.Row(top) + left, display.image.Row(top) + right, uint8_t{121});
  std::fill(display.image.Row(kDisplayHeight - 1) + left, display.image.Row(kDisplayHeight - 1) + right,
            uint8_t{121});
  for (int y = top; y < kDisplayHeight; ++y) {
    display.image.Set(left, y, 121);
    display.image.Set(right, y, 121);
  }
}

namespace {

// In Points Only the beam bytes keep the previous ping's values, already stretched when
// HalfRange is on: stretching them again every ping would smear them towards their first byte.
bool BeamBytesRefreshed(const Settings& settings) {
  return !(settings.profile_point_detection && settings.profile_display_type == kPointsOnly);
}

// The stretch works in place, so it has to follow a new fill directly.
void RefreshBeamBytes(Program& program) {
  FillBeamBytes(program.signal.beam_image, program.geometry.beam_count, program.protocol.expected_data_type,
                program.beam_bytes);
  if (program.settings.half_range) ApplyHalfRange(program.beam_bytes);
}

}  // namespace

void PaintPing(Program& program) {
  const Settings& settings = program.settings;
  DisplayState& display = program.display;
  // Linear mode paints from the beam rows, so it skips the beam bytes, persistence, profile and
  // background stages; the signal level bars still apply.
  if (settings.display_mode == DisplayMode::Linear) {
    PaintLinearPing(program);
    if (settings.signal_level_on) DrawSignalLevel(program);
    return;
  }

  // When the beam bytes are not refreshed the sector painter is skipped too, and the later stages
  // find the echo image as it was.
  if (BeamBytesRefreshed(settings)) {
    RefreshBeamBytes(program);
    PaintSectorPing(program);
  }

  // Persistence rewrites the non-grid pixels inside the row spans, so it must run before the
  // profile points are marked or it would paint over them.
  if (!display.remove_background && settings.persistence_on) ApplyPersistence(program);
  if (settings.profile_point_detection) {
    // Brings the points up to date for this ping before either plot call marks them.
    UpdateProfileGeometry(program);
    if (settings.display_mode == DisplayMode::Perspective)
      PlotPerspectiveProfilePoints(program);
    else
      PlotProfilePoints(program);
  }
  if (settings.display_mode == DisplayMode::Profile && settings.profile_waterfall)
    UpdateProfileWaterfall(program);
  if (display.remove_background) SubtractBackground(program);
  // Comes last so that no earlier stage paints over the bars.
  if (settings.signal_level_on) DrawSignalLevel(program);
}

// Follows the same conditions as PaintPing for the beam bytes and the profile geometry, so a
// change to either there has to be repeated here.
void PreparePingUnpainted(Program& program) {
  const Settings& settings = program.settings;
  if (settings.display_mode == DisplayMode::Linear) return;
  // Only the beam records read the beam bytes when nothing is painted.
  if (settings.beam_output_mode && BeamBytesRefreshed(settings)) RefreshBeamBytes(program);
  if (settings.profile_point_detection) UpdateProfileGeometry(program);
}

void SetRemoveBackground(Program& program, Host& host, bool on) {
  program.display.remove_background = on;
  if (on)
    ClearDisplay(program);
  else
    RedrawDisplay(program);
  host.Invalidate(kMainWindow, Rect{});
  // This drops the reference as well. With an empty one the subtraction leaves the echo unchanged
  // until a new reference is built.
  ClearWorkingImages(program.display, false);
}

void BuildBackgroundReference(Program& program) {
  program.display.building_reference = true;
  program.display.status_text = kBuildingReferenceText;
  // The building pass can only raise the reference, so old peaks would stay in it for good if it
  // were not emptied here.
  ClearWorkingImages(program.display, false);
}

void StoreBackgroundReference(Program& program) {
  // Nothing is copied, because the background array already holds the finished reference. Clearing
  // the flag makes SubtractBackground switch from building to subtracting.
  program.display.building_reference = false;
  program.display.status_text = {};
}

void ClearBackgroundImage(Program& program) {
  // Clearing the held peaks lets the picture start afresh, and later pings are still compared with
  // the same reference.
  ClearWorkingImages(program.display, true);
}

}  // namespace orvolt
