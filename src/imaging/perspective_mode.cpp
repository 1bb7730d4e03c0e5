/*
 * Shows the fan as a rotated plane seen in perspective. BuildPerspectiveMap projects the samples
 * of each ray to pixels and stores them in the shared pixel map, then closes gaps, works out which
 * columns to paint in each row and redraws. The outline, grid and profile points go through the
 * same PerspectiveProjection, so they line up with the echoes. PrecomputeViewAngles has to run
 * first: until then modes.view describes an unrotated plane.
 */
#include "imaging/perspective_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imaging/color_tables.h"
#include "imaging/image_text.h"
#include "imaging/mode_geometry.h"
#include "imaging/mode_state.h"
#include "imaging/profile_display.h"
#include "imaging/sector_map.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr int kOriginX = 505;      // the table's and the outline's view origin
constexpr int kGridOriginX = 506;  // the grid's
constexpr int kOriginY = 541;
constexpr int kFarRows = 200;  // rows 0..200 are the far part of the view, spanned by the outline

bool Inside(int x, int y) {
  return x >= 0 && x < kDisplayWidth && y >= 0 && y < kDisplayHeight;
}

// The display geometry in force, as the sector map takes it.
struct FanGeometry {
  float sector = 120.0f;
  int beams = 480;
  int step_size = 0;
  int offset_pixels = 0;  // K
};

// The lower limit of one beam keeps the beam width, sector divided by beams, defined in
// PlotPerspectiveProfilePoints.
FanGeometry FanOf(const Program& program) {
  FanGeometry fan;
  fan.sector = program.geometry.sector_angle_deg;
  // Every beam needs a zero margin slot on both sides in BeamBytes, as in the sector map.
  fan.beams = std::clamp(program.geometry.beam_count, 1, kBeamSlots - 2);
  fan.step_size = program.settings.step_size;
  fan.offset_pixels = ApexOffsetPixels(program.head.range_offset, program.range.range);
  return fan;
}

// One outline point: the sector-plane point at radius r along angle a, its column held to the image.
void PlotOutlinePoint(Program& program, float r, float a, int offset_pixels) {
  const float xs = float(double(r) * std::sin(double(a)) + 0.5);
  const float ys = float(double(r) * std::cos(double(a)) + 0.5 + double(offset_pixels));
  const ProjectedPoint p = PerspectiveProjection(program.modes.view, xs, ys, 0.0f);
  // Holding the column to the border still marks rows where the outline leaves the image sideways,
  // so the scan in ComputePerspectiveSpans finds an edge there. Points above or below the image
  // are dropped.
  const int x = std::clamp(kOriginX + p.px, 0, kDisplayWidth - 1);
  const int y = kOriginY + p.py;
  if (y >= 0 && y < kDisplayHeight) program.display.image.Set(x, y, kGridMark);
}

// A grid point of the sector plane, drawn with the grid's origin when it lands inside.
void PlotGridPoint(Program& program, float xs, float ys, uint8_t value) {
  const ProjectedPoint p = PerspectiveProjection(program.modes.view, xs, ys, 0.0f);
  const int x = kGridOriginX + p.px, y = kOriginY + p.py;
  if (Inside(x, y)) program.display.image.Set(x, y, value);
}

}  // namespace

void PrecomputeViewAngles(ViewAngles& view) {
  view.sin_a1 = std::sin(kViewAngle1);
  view.cos_a1 = std::cos(kViewAngle1);
  view.sin_a2 = std::sin(kViewAngle2);
  view.cos_a2 = std::cos(kViewAngle2);
  view.sin_a3 = std::sin(kViewAngle3);
  view.cos_a3 = std::cos(kViewAngle3);
}

// Mirrors and scales x, rotates in the x-z, x-y and y-z planes in that order, moves the point by
// -350 in depth and divides by the depth. A negative divisor undoes the mirroring: with no
// rotation, x = 100 becomes -63 and then -63000 / -350 = 180.
ProjectedPoint PerspectiveProjection(const ViewAngles& v, float x, float y, float z) {
  // Each assignment is a single-precision store; the placement of single pixels depends on it.
  x = float(double(-x) * 0.63);
  const float u = float(v.cos_a1 * double(x) - v.sin_a1 * double(z));
  const float w = float(v.sin_a1 * double(x) + v.cos_a1 * double(z));
  x = float(v.cos_a2 * double(u) + v.sin_a2 * double(y));
  const float t = float(v.cos_a2 * double(y) * 1.0 - v.sin_a2 * double(u));
  z = float(v.cos_a3 * double(w) - v.sin_a3 * double(t));
  y = float(v.sin_a3 * double(w) + v.cos_a3 * double(t));
  x = x + 0.0f;
  y = y + 0.0f;
  z = z - 350.0f;
  ProjectedPoint p;
  p.px = int(std::trunc(1000.0f * x / z));
  p.py = int(std::trunc(1000.0f * y / z));
  return p;
}

void BuildPerspectiveMap(Program& program, Host* progress) {
  PixelMap& map = program.display.pixel_map;
  map.Clear();

  const FanGeometry fan = FanOf(program);
  ForEachFanRay(program, program.display.interpolation, fan.sector, fan.beams,
                SectorStartAngle(fan.sector, fan.step_size), progress,
                [&](int ray, int beam, const InterpolationTriple& w, double c, double s) {
                  for (int i = 0; i < kBeamSlotBytes; ++i) {
                    const double r = double(fan.offset_pixels + i);
                    const float xs = float(r * c + 0.5);
                    const float ys = float(r * s + 0.5 + double(fan.offset_pixels));
                    const ProjectedPoint p = PerspectiveProjection(program.modes.view, xs, ys, 0.0f);
                    const int x = kOriginX + p.px, y = kOriginY + p.py;
                    if (Inside(x, y)) map.Set(size_t(y) * kDisplayWidth + size_t(x), ray, beam, i, w);
                  }
                });

  // Filling needs the complete projection, and RedrawDisplay comes last because
  // ComputePerspectiveSpans leaves the display image cleared.
  FillPerspectiveHoles(program);
  ComputePerspectiveSpans(program);
  PreparePaintTable(program.display);
  RedrawDisplay(program);
}

void FillPerspectiveHoles(Program& program) {
  PixelMap& map = program.display.pixel_map;
  for (int y = 0; y < kDisplayHeight - 1; ++y) {
    for (int x = 0; x < kDisplayWidth; ++x) {
      const size_t at = size_t(y) * kDisplayWidth + size_t(x);
      // Projection runs from samples to pixels, so some pixels may be hit by none. A sample number
      // of 0 counts as such a hole.
      if (map.sample[at] != 0) continue;
      if (y > kFarRows) {
        // The source is read before the scan reaches it, so a gap closes by one pixel only: with
        // rows 300 and 301 empty and 302 set, 301 gets a value and 300 stays empty. The copy to
        // the right below behaves the same way along a row.
        map.Copy(at, at + kDisplayWidth);
      } else if (x + 1 < kDisplayWidth) {  // the last column has no right neighbour in its row
        map.Copy(at, at + 1);
      }
    }
  }
}

void ComputePerspectiveSpans(Program& program) {
  // The outline is drawn into the display image itself, which must be empty first, or the scan
  // below would take old marks for edges.
  ClearDisplay(program);
  const FanGeometry fan = FanOf(program);
  const int k = fan.offset_pixels;
  for (int side : {+1, -1}) {
    const float a = EdgeAngle(fan.sector, side);
    // The radius runs from K to K + 499.9; the step of 0.1 keeps the marks close together where
    // the projection stretches the edge.
    for (int j = 0; j < 5000; ++j) PlotOutlinePoint(program, float(double(k) + 0.1 * j), a, k);
  }
  ForEachArcAngle(fan.sector, [&](float a) { PlotOutlinePoint(program, float(k + 499), a, k); });

  const Image8& image = program.display.image;
  RowSpans& spans = program.display.row_spans;
  for (int y = 0; y < kDisplayHeight; ++y) {
    int start = 0, end = kDisplayWidth - 1;
    if (y <= kFarRows) {
      const uint8_t* row = image.Row(y);
      // The span starts one past the first mark and ends at the last one, which the loops over
      // spans treat as exclusive, so both outline pixels stay out. A row without marks gets the
      // last column as start and 0 as end, which makes it empty.
      int first = 0;
      while (first < kDisplayWidth && row[first] < kGridMark) ++first;
      start = std::min(first + 1, kDisplayWidth - 1);
      int last = kDisplayWidth - 1;
      while (last >= 0 && row[last] < kGridMark) --last;
      end = std::max(last, 0);
    }
    spans.start[size_t(y)] = int16_t(start);
    spans.end[size_t(y)] = int16_t(end);
  }
  ClearDisplay(program);
}

void DrawPerspectiveGrid(Program& program) {
  const uint8_t value = GridValue(program);
  const FanGeometry fan = FanOf(program);
  const float g = UnscaledGridSpacing(program);
  const int k = fan.offset_pixels;

  const int depth = 5 * int(std::trunc(g)) - 1;
  // Lines are placed in pairs on both sides of the centre. Each step truncates, so a spacing of
  // 103.4 gives 103, 206, 309.
  for (int x0 = 0; x0 < 1013; x0 = int(std::trunc(float(x0) + g))) {
    for (int y = 0; y >= -depth; --y) {
      PlotGridPoint(program, float(x0), float(y), value);
      PlotGridPoint(program, float(-x0), float(y), value);
    }
  }
  int line = 0;
  for (int y0 = 0; y0 < 542 && line < 6; y0 = int(std::trunc(float(y0) + g)), ++line)
    for (int x = -1011; x <= 1011; ++x) PlotGridPoint(program, float(x), float(-y0), value);

  const float far = 5.0f * g + float(k);
  for (int side : {-1, +1}) {
    const double a = double(EdgeAngle(fan.sector, side));
    for (int r = k; float(r) < far; r += 4)
      PlotGridPoint(program, float(r * std::sin(a)), float(r * std::cos(a) + k), value);
  }
  const int radius = int(std::trunc(far));
  float a = EdgeAngle(fan.sector, -1);
  // Each step adds 0.4 degrees, so a 120-degree sector takes i from 0 to 300 and the arc runs from
  // the right edge to the left.
  for (int i = 0; float(i) <= fan.sector * 0.25f * 10.0f; ++i) {
    PlotGridPoint(program, float(radius * std::sin(double(a))), float(radius * std::cos(double(a)) + k),
                  value);
    a = float(double(a) + 4 * 0.001745329);
  }

  char text[32];
  // The offset itself is written at a fixed place; the five labels below add multiples of the step
  // to it, so offset 10 and step 2 give 12 to 20.
  FormatLabel(text, "%4.1f", float(program.head.range_offset));
  DrawImageText(program, 503, 524, TextAlign::Right, text, true);
  const float step = LabelStep(program);
  const char* format = LabelFormat(program);
  for (int v = 1; v <= 5; ++v) {
    // K does not enter: on the centre line the ring's radius of K + v * g and its shift of K
    // cancel.
    const ProjectedPoint p = PerspectiveProjection(program.modes.view, 0.0f, float(-v) * g + 0.5f, 0.0f);
    // A label is dropped whole here, where DrawImageText would clip it pixel by pixel.
    if (534 + p.py < 0 || 534 + p.py >= kDisplayHeight) continue;
    FormatLabel(text, format, float(v) * step + float(program.head.range_offset));
    DrawImageText(program, 503, 544 + p.py, TextAlign::Right, text, true);
  }
}

void PlotPerspectiveProfilePoints(Program& program) {
  const Settings& settings = program.settings;
  Image8& image = program.display.image;
  const RowSpans& spans = program.display.row_spans;

  // Point type 1 leaves the echoes at full strength. Otherwise display type 1 halves them, 2
  // quarters them and other nonzero types blank them: 100 becomes 50, 25 or 0.
  const int dim = settings.profile_point_type == 1 ? 0 : settings.profile_display_type;
  if (dim != 0) {
    for (int y = 0; y < kDisplayHeight - 1; ++y) {
      uint8_t* row = image.Row(y);
      for (int x = std::max<int>(spans.start[size_t(y)], 0);
           x < std::min<int>(spans.end[size_t(y)], kDisplayWidth); ++x) {
        if (row[x] == kGridMark) continue;
        row[x] = dim == 1 ? uint8_t(row[x] >> 1) : dim == 2 ? uint8_t(row[x] >> 2) : uint8_t{0};
      }
    }
  }

  const FanGeometry fan = FanOf(program);
  const int nsamp = std::max(program.protocol.nsamp, 1);
  // Sample numbers are brought to a radius of 500 steps: with nsamp 1000, sample 600 gives 300.
  // HalfRange doubles that to match the stretched beam bytes.
  const float scale = (500.0f / float(nsamp)) * (settings.half_range ? 2.0f : 1.0f);
  const double beam_step = double(fan.sector / float(fan.beams)) * kDegreesToRadians;
  // The angle starts half a beam in, so points sit on beam centres rather than on beam borders.
  double g = SectorStartAngle(fan.sector, fan.step_size) +
             double(fan.sector / float(fan.beams)) * 0.5 * kDegreesToRadians;
  for (int e = 0; e < fan.beams; ++e, g += beam_step) {
    // Ranges are stored in the opposite order to the angles, so the first step reads the last
    // beam. A value below 1 plots nothing, while g still moves on in the loop header.
    const int s = program.signal.points.range[size_t(fan.beams - 1 - e)];
    if (s < 1) continue;
    const double rho = double(int(std::trunc(scale * float(s) + float(fan.offset_pixels))));
    const float xs = float(rho * std::cos(g) + 0.5);
    const float ys = float(rho * std::sin(g) + 0.5 + double(fan.offset_pixels));
    const ProjectedPoint p = PerspectiveProjection(program.modes.view, xs, ys, 0.0f);
    const int x = kOriginX + p.px, y = kOriginY + p.py;
    if (x < 0 || x >= kDisplayWidth || y < 0 || y > kDisplayHeight - 2) continue;
    // Points stay strictly inside the row's span and short of its last two columns, which keeps
    // them off the fan's edge.
    if (x <= spans.start[size_t(y)] || x >= spans.end[size_t(y)] - 2) continue;
    if (image.At(x, y) != kGridMark) image.Set(x, y, kProfileMark);
  }
}

}  // namespace orvolt
