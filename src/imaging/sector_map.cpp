/*
 * Builds lookup tables for a fan-shaped picture and paints each ping through them. A build walks
 * the fan's rays to record beam, sample and weights for the pixels they hit, then draws the
 * outline to find each row's span, and finally prepares the paint table. Painting reorders the
 * beam bytes by sample and fills the spans with weighted sums of three neighbouring beams. It
 * therefore relies on an earlier build for the same geometry.
 */
#include "imaging/sector_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imaging/mode_geometry.h"
#include "platform/device_context.h"
#include "platform/host.h"
#include "platform/worker_pool.h"
#include "program.h"

namespace orvolt {

namespace {

// The painters step between beams by adding kBeamSlotBytes to a pointer, so the slots must lie
// back to back without padding.
static_assert(sizeof(BeamBytes) == size_t(kBeamSlots) * kBeamSlotBytes, "BeamBytes must be one block");

int Trunc(double v) {
  return int(std::trunc(v));
}

// One outline point: the column is held inside the image, a row outside it is not drawn.
void PlotOutline(Image8& image, int x0, int y0, int shift, int r, float a) {
  // The angle counts from straight down the image, so sine gives the column; the rays in
  // BuildSectorTables use cosine for it. Clamping leaves a mark at the image's side where the fan
  // is wider than the image.
  const int x = std::clamp(Trunc(x0 + r * std::sin(double(a)) + 0.5), 0, kDisplayWidth - 1);
  const int y = Trunc(y0 + r * std::cos(double(a)) + 0.5 + shift);
  if (y >= 0 && y < kDisplayHeight) image.Set(x, y, kGridMark);
}

// The outline of the fan in GridMark, then the painted span of each row strictly between its
// left and right outline pixels (ComputeSectorSpans).
void ComputeSectorSpans(Program& program, const SectorGeometry& g, int x0, int y0, int shift, int k) {
  DisplayState& display = program.display;
  ClearDisplay(program);
  const float s = g.sector_deg;
  // Minus pi plus the tilt here matches minus pi minus the tilt in BuildSectorTables, because the
  // two angles run in opposite directions. Change both together, or the spans no longer fit the
  // fan.
  auto plotted = [&](float a) {
    return g.profile ? float(double(a) - kDisplayPi + g.tilt_deg * kDegreesToRadians) : a;
  };
  const float left = EdgeAngle(s, +1);
  const float right = EdgeAngle(s, -1);
  for (int i = 0; i < kSamplesPerRay; ++i) {
    PlotOutline(display.image, x0, y0, shift, k + i, plotted(left));
    PlotOutline(display.image, x0, y0, shift, k + i, plotted(right));
  }
  ForEachArcAngle(
      s, [&](float a) { PlotOutline(display.image, x0, y0, shift, k + kSamplesPerRay - 1, plotted(a)); });

  // Spans are half open: marks at columns 100 and 900 give start 101 and end 900, so 101 to 899
  // are painted. A row without marks gets x0 for both, and a lone mark at 300 gives 301 and 300;
  // the painters treat both as empty.
  RowSpans& spans = display.row_spans;
  for (int y = 0; y < kDisplayHeight - 1; ++y) {
    const uint8_t* row = display.image.Row(y);
    int start = x0;
    for (int x = 0; x < kDisplayWidth; ++x) {
      if (row[x] >= kGridMark) {
        start = x + 1 >= kDisplayWidth - 1 ? x0 : x + 1;
        break;
      }
    }
    int end = x0;
    for (int x = kDisplayWidth - 1; x >= 1; --x) {
      if (row[x] >= kGridMark) {
        end = x;
        break;
      }
    }
    spans.start[size_t(y)] = int16_t(start);
    spans.end[size_t(y)] = int16_t(end);
  }
  ClearDisplay(program);
}

}  // namespace

SectorRays SectorRaysFor(float sector_deg, int beam_count) {
  SectorRays rays;
  // For 120 degrees and 480 beams t is 3.75, which rounds to 4 sub-rays per beam and 1920 rays. An
  // even count centres the weights on entry 10: 4 sub-rays use entries 8 to 11, and 20 use 0 to
  // 19.
  const float t = sector_deg * 15 / float(beam_count);
  int per_beam = int(std::trunc(t + 0.5f));
  if (per_beam % 2 != 0) ++per_beam;
  per_beam = std::min(per_beam, 20);
  rays.per_beam = per_beam;
  rays.count = per_beam * beam_count;
  rays.weight_first = 10 - per_beam / 2;
  return rays;
}

int ApexOffsetPixels(int range_offset_m, float range_m) {
  // The full range covers 500 pixels, so an offset of 6 m at 30 m range is 100 pixels. A range of
  // zero or less gives 0 instead of dividing by it.
  return range_m > 0.0f ? int(std::trunc(float(range_offset_m * 500) / range_m)) : 0;
}

double SectorStartAngle(float sector_deg, int step_size) {
  static constexpr double kHalfStep[3] = {0.125, 0.25, 0.5};
  const double h = kHalfStep[std::clamp(step_size, 0, 2)];
  // Rows grow downward, so subtracting a quarter turn points the middle of the fan up. A 120
  // degree sector with step_size 0 starts at -59.875 - 90 = -149.875 degrees.
  return (-double(sector_deg) / 2 + h) * kDegreesToRadians - kDisplayHalfPi;
}

SectorGeometry CurrentSectorGeometry(const Program& program) {
  SectorGeometry g;
  g.sector_deg = program.geometry.sector_angle_deg;
  g.beam_count = program.geometry.beam_count;
  g.step_size = program.settings.step_size;
  g.range_m = program.range.range;
  g.range_offset_m = program.head.range_offset;
  g.profile = program.modes.profile;
  g.tilt_deg = program.settings.profile_tilt_angle;
  g.apex_shift = program.display.profile_apex_shift;
  return g;
}

void BuildSectorTables(Program& program, const SectorGeometry& g, Host* progress) {
  DisplayState& display = program.display;
  PixelMap& map = display.pixel_map;
  // Rays need not reach every pixel, so entries of the previous geometry must go first.
  map.Clear();

  // Every beam needs a zero margin slot on both sides in BeamBytes.
  const int beams = std::clamp(g.beam_count, 1, kBeamSlots - 2);
  double theta = SectorStartAngle(g.sector_deg, g.step_size);
  if (g.profile) theta = theta - kDisplayPi - g.tilt_deg * kDegreesToRadians;
  const int k = ApexOffsetPixels(g.range_offset_m, g.range_m);
  const int x0 = g.profile ? kSectorApexX + g.apex_shift : kSectorApexX;
  const int y0 = g.profile ? 0 : kSectorApexY;
  // Radii start at k and the apex moves back by the same k, so sample i of a ray pointing straight
  // up stays at row y0 - i whatever the offset.
  const int shift = g.profile ? -k : k;
  ForEachFanRay(program, display.interpolation, g.sector_deg, beams, theta, progress,
                [&](int ray, int beam, const InterpolationTriple& w, double c, double s) {
                  for (int i = 0; i < kSamplesPerRay; ++i) {
                    const int r = k + i;
                    const int x = Trunc(x0 + r * c + 0.5);
                    const int y = Trunc(y0 + r * s + 0.5 + shift);
                    if (x < 0 || x >= kDisplayWidth || y < 0 || y >= kDisplayHeight) continue;
                    map.Set(size_t(y) * kDisplayWidth + size_t(x), ray, beam, i, w);
                  }
                });
  ComputeSectorSpans(program, g, x0, y0, shift, k);
  // This comes last because PaintSectorPing uses the table only while its spans equal those just
  // computed.
  PreparePaintTable(display);
}

void BuildSectorMap(Program& program, Host* progress) {
  BuildSectorTables(program, CurrentSectorGeometry(program), progress);
  RedrawDisplay(program);
}

void PaintSectorPingReference(Program& program) {
  DisplayState& display = program.display;
  const PixelMap& map = display.pixel_map;
  const uint8_t* bytes = program.beam_bytes.slot[0].data();
  for (int y = 0; y < kDisplayHeight - 1; ++y) {
    uint8_t* image = display.image.Row(y);
    uint8_t* echo = display.echo.Row(y);
    const size_t row = size_t(y) * kDisplayWidth;
    for (int x = display.row_spans.start[size_t(y)]; x < display.row_spans.end[size_t(y)]; ++x) {
      const size_t at = row + size_t(x);
      // Slot 0 is the zero margin, so beam 0 is in slot 1 and its left neighbour reads zeros, not
      // memory before the block.
      const uint8_t* own = bytes + size_t(map.beam[at] + 1) * kBeamSlotBytes + size_t(map.sample[at]);
      // Weights count in 256ths: 64, 128, 64 on bytes 100, 120, 140 sum to 30720, and the shift by
      // 8 gives 120.
      const unsigned sum = unsigned(map.w1[at]) * own[-kBeamSlotBytes] + unsigned(map.w2[at]) * own[0] +
                           unsigned(map.w3[at]) * own[kBeamSlotBytes];
      const uint8_t value = uint8_t(std::min(sum >> 8, unsigned(kMaxEchoLevel)));
      echo[x] = value;
      if (image[x] != kGridMark) image[x] = value;
    }
  }
}

namespace {

// BeamBytes sample-major: slots b0..b1-1, samples s0..s1-1.
void CopyBySampleBlock(const BeamBytes& bytes, uint8_t* by_sample, int b0, int b1, int s0, int s1) {
  for (int b = b0; b < b1; ++b) {
    const uint8_t* slot = bytes.slot[size_t(b)].data();
    // Row s of the target holds sample s of the beams side by side, so the three bytes a pixel
    // needs are adjacent and one read can fetch them.
    for (int s = s0; s < s1; ++s) by_sample[size_t(s) * kPaintStride + size_t(b)] = slot[s];
  }
}

// SSE2 is part of x86-64, so this path needs no run-time check, unlike the AVX2 painter. Samples
// and slots beyond a multiple of 16 are copied byte by byte.
void CopyBySample(const BeamBytes& bytes, uint8_t* by_sample) {
#if defined(__x86_64__)
  // 16 x 16 byte blocks transposed in registers by four rounds of interleaving.
  constexpr int kFullSlots = kBeamSlots / 16 * 16, kFullSamples = kBeamSlotBytes / 16 * 16;
  for (int b0 = 0; b0 < kFullSlots; b0 += 16) {
    for (int s0 = 0; s0 < kFullSamples; s0 += 16) {
      __m128i r[16], a[16], c[16], d[16];
      for (int i = 0; i < 16; ++i)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.slot[size_t(b0 + i)].data() + s0));
      for (int k = 0; k < 8; ++k) {
        // Each round doubles the number of slots whose bytes for one sample stand together: 2
        // here, then 4, 8 and 16.
        a[k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
        a[k + 8] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
      }
      for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < 4; ++k) {
          c[h * 8 + k] = _mm_unpacklo_epi16(a[h * 8 + 2 * k], a[h * 8 + 2 * k + 1]);
          c[h * 8 + k + 4] = _mm_unpackhi_epi16(a[h * 8 + 2 * k], a[h * 8 + 2 * k + 1]);
        }
      }
      for (int g = 0; g < 16; g += 4) {
        for (int k = 0; k < 2; ++k) {
          d[g + k] = _mm_unpacklo_epi32(c[g + 2 * k], c[g + 2 * k + 1]);
          d[g + k + 2] = _mm_unpackhi_epi32(c[g + 2 * k], c[g + 2 * k + 1]);
        }
      }
      // d[g + 2r + k]: samples g + 2r + (0, 1) of slots 8k .. 8k + 7.
      for (int g = 0; g < 16; g += 2) {
        uint8_t* to = by_sample + size_t(s0 + g) * kPaintStride + size_t(b0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi64(d[g], d[g + 1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + kPaintStride), _mm_unpackhi_epi64(d[g], d[g + 1]));
      }
    }
    CopyBySampleBlock(bytes, by_sample, b0, b0 + 16, kFullSamples, kBeamSlotBytes);
  }
  CopyBySampleBlock(bytes, by_sample, kFullSlots, kBeamSlots, 0, kBeamSlotBytes);
#else
  constexpr int kBlock = 32;
  for (int s0 = 0; s0 < kBeamSlotBytes; s0 += kBlock)
    for (int b0 = 0; b0 < kBeamSlots; b0 += kBlock)
      CopyBySampleBlock(bytes, by_sample, b0, std::min(b0 + kBlock, kBeamSlots), s0,
                        std::min(s0 + kBlock, kBeamSlotBytes));
#endif
}

// One row's span: count pixels from x, their table entries at offset and weights.
void PaintSpan(const uint8_t* by_sample, const uint32_t* offset, const uint32_t* weights, int count,
               uint8_t* image, uint8_t* echo) {
  // The offset leads to the left neighbour's byte, and the weights are packed in the same order
  // from the low byte up. The arithmetic must stay equal to that of PaintSectorPingReference and
  // PaintSpanAvx2.
  for (int n = 0; n < count; ++n) {
    const uint8_t* d = by_sample + offset[n];
    const uint32_t w = weights[n];
    const unsigned sum = (w & 0xFFu) * d[0] + ((w >> 8) & 0xFFu) * d[1] + ((w >> 16) & 0xFFu) * d[2];
    const uint8_t value = uint8_t(std::min(sum >> 8, unsigned(kMaxEchoLevel)));
    echo[n] = value;
    image[n] = image[n] == kGridMark ? kGridMark : value;
  }
}

#if defined(__x86_64__)
// Eight pixels at a time: one gather fetches each pixel's three neighbouring beam bytes, and
// the weighted sum is two 16-bit multiply-adds; the same integer arithmetic as PaintSpan.
__attribute__((target("avx2"))) void PaintSpanAvx2(const uint8_t* by_sample, const uint32_t* offset,
                                                   const uint32_t* weights, int count, uint8_t* image,
                                                   uint8_t* echo) {
  const __m256i low_bytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i first_byte = _mm256_set1_epi32(0xFF);
  const __m256i limit = _mm256_set1_epi32(kMaxEchoLevel);
  const __m128i grid = _mm_set1_epi8(char(kGridMark));
  // Byte 0 of each 32-bit lane, four per 128-bit half.
  const __m256i pick = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                                        12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  int n = 0;
  for (; n + 8 <= count; n += 8) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset + n));
    // Each lane reads four bytes though only three count, so by_sample must be readable one byte
    // past the last right neighbour. The masks below drop the fourth.
    const __m256i d = _mm256_i32gather_epi32(reinterpret_cast<const int*>(by_sample), at, 1);
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + n));
    // Bytes 0 and 2 are the outer beams; each sits alone in a 16-bit half, so one multiply-add
    // gives the sum of both products.
    const __m256i outer = _mm256_madd_epi16(_mm256_and_si256(d, low_bytes), _mm256_and_si256(w, low_bytes));
    const __m256i own = _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(d, 8), first_byte),
                                          _mm256_and_si256(_mm256_srli_epi32(w, 8), first_byte));
    const __m256i sum = _mm256_srli_epi32(_mm256_add_epi32(outer, own), 8);
    const __m256i value = _mm256_shuffle_epi8(_mm256_min_epu32(sum, limit), pick);
    const __m128i bytes =
        _mm_unpacklo_epi32(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(echo + n), bytes);
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(image + n));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(image + n),
                     _mm_blendv_epi8(bytes, old, _mm_cmpeq_epi8(old, grid)));
  }
  // Fewer than eight pixels remain; another wide step would write beyond the span.
  PaintSpan(by_sample, offset + n, weights + n, count - n, image + n, echo + n);
}
#endif

}  // namespace

void PaintSectorPing(Program& program) {
  DisplayState& display = program.display;
  PaintTable& table = display.paint_table;
  // Offsets and weights are packed for the spans the table was built with. Under other spans they
  // would reach the wrong pixels, so any difference selects the plain painter.
  if (!table.valid || table.spans.start != display.row_spans.start ||
      table.spans.end != display.row_spans.end) {
    PaintSectorPingReference(program);
    return;
  }
  CopyBySample(program.beam_bytes, table.by_sample.data());
  auto paint = PaintSpan;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) paint = PaintSpanAvx2;
#endif
  // Every row is painted from the tables alone, so bands of rows go to the signal chain's threads;
  // each band starts at its first row's place in the tables.
  auto band = [&](int b) {
    size_t n = table.band_entry[size_t(b)];
    for (int y = PaintBandFirstRow(b); y < PaintBandFirstRow(b + 1); ++y) {
      const int start = table.spans.start[size_t(y)], count = table.spans.end[size_t(y)] - start;
      // An empty row has no entries in the table, so it is skipped without moving n.
      if (count <= 0) continue;
      paint(table.by_sample.data(), table.offset.data() + n, table.weights.data() + n, count,
            display.image.Row(y) + start, display.echo.Row(y) + start);
      n += size_t(count);
    }
  };
  RunTasksOn(program.display.threads, kPaintBands, band);
}

// A call with start set must come first: it draws the frame and resets the stored bar length that
// later calls compare with.
void ShowModeProgress(Program& program, Host& host, bool start, int step, int total) {
  DisplayState& display = program.display;
  // The box is placed in window coordinates: its centre is 505 across the outer frame and 310
  // below the client top.
  const Rect frame = host.WindowScreenRect(kMainWindow);
  const Point origin = host.ClientOrigin(kMainWindow);
  // Subtracting the left border turns a frame column into a client column: with a border of 8
  // pixels, cx is 497.
  const int cx = 505 - (origin.x - frame.left);
  const int cy = 310;
  Surface& surface = host.WindowSurface(kMainWindow);
  DeviceContext dc(surface, display.drawing_palette.colors);
  dc.SelectFont(FontId::System);
  const Rect box{cx - 147, cy - 35, cx + 153, cy + 40};

  auto percent_at = [&](const char* text) {
    const Size size = dc.TextExtent(text);
    dc.TextOut(cx - size.width / 2 + 1, cy + 20 - size.height / 2, text);
  };

  if (start) {
    dc.SetPen(Color::Index(123));
    dc.SetBrush(Color::Index(122));
    dc.Rectangle(box);
    const int left = cx - 138, top = cy + 9, right = cx + 144, bottom = cy + 30;
    dc.SetPen(Color::Index(121));
    dc.MoveTo(left, bottom);
    dc.LineTo(left, top);
    dc.LineTo(right, top);
    dc.SetPen(Color::Index(123));
    dc.LineTo(right, bottom);
    dc.LineTo(left, bottom);

    static constexpr const char* kCaptions[kDisplayModeCount] = {
        "Loading Sector Mode ...", "Loading Linear Mode ...", "Loading Perspective Mode ...",
        "Loading Profile Mode ...", "Loading Beam Test Mode ..."};
    const char* caption = kCaptions[std::clamp(int(program.settings.display_mode), 0, kDisplayModeCount - 1)];
    dc.SetBkMode(BackgroundMode::Opaque);
    dc.SetBkColor(Color::Index(122));
    dc.SetTextColor(Color::Index(125));
    dc.TextOut(cx - dc.TextExtent(caption).width / 2 + 4, cy - 20, caption);
    dc.SetTextColor(Color::Index(123));
    percent_at("0 %");
    display.progress_length = 0;
    host.Present(kMainWindow, box);
    return;
  }

  // A fan with a single ray passes a total of 0, which would divide by zero below.
  if (total <= 0) return;
  // The full bar is 280 pixels: step 960 of 1919 gives 140, shown as 50 %. With 1920 rays most
  // calls leave the length unchanged and return before drawing.
  const int length = step * 280 / total;
  if (length == display.progress_length) return;
  display.progress_length = length;
  dc.FillRect(Rect{cx - 137, cy + 10, cx - 137 + length, cy + 30}, Color::Index(124));
  // Filling the rest too wipes the old percentage, which is drawn over the bar, so the new text
  // can be transparent.
  dc.FillRect(Rect{cx - 137 + length, cy + 10, cx + 143, cy + 30}, Color::Index(122));
  char text[16];
  std::snprintf(text, sizeof text, "%d %%", step * 100 / total);
  dc.SetBkMode(BackgroundMode::Transparent);
  dc.SetTextColor(Color::Index(123));
  percent_at(text);
  host.Present(kMainWindow, box);
}

}  // namespace orvolt
