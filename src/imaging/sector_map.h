// Sector scan conversion: the Sector (and, with the Profile flag, the downward Profile) pixel map
// and row spans, the per-ping painter every table-driven mode uses, and the progress box that
// mode builds show.
#pragma once

#include <cmath>

#include "imaging/display_image.h"

namespace orvolt {

struct Program;
class Host;

// Angle constants the display geometries share (not the full-precision pi).
inline constexpr double kDisplayPi = 3.141592654;
inline constexpr double kDisplayHalfPi = 1.570796327;
inline constexpr double kDegreesToRadians = kDisplayPi * (1.0 / 180.0);

inline constexpr int kSectorApexX = 505;
inline constexpr int kSectorApexY = 541;
inline constexpr int kSamplesPerRay = 500;

// How the rays of a fan divide the beams: t sub-rays per beam (even, at most 20), C rays in all,
// and the first of the t middle InterpolationWeights entries.
struct SectorRays {
  int per_beam = 0;      // t, SubRaysPerBeam
  int count = 0;         // C
  int weight_first = 0;  // k0
};
SectorRays SectorRaysFor(float sector_deg, int beam_count);

// Pixels the apex sits beyond the image for a display start range: trunc(O x 500 / R).
int ApexOffsetPixels(int range_offset_m, float range_m);

// Angle of ray 0 in radians; step_size 0, 1, 2 is the nominal 0.25, 0.5, 1 degree beam step.
double SectorStartAngle(float sector_deg, int step_size);

// What a sector map is built from.
struct SectorGeometry {
  float sector_deg = 120.0f;  // S
  int beam_count = 480;       // N
  int step_size = 0;
  float range_m = 30.0f;   // R
  int range_offset_m = 0;  // O
  bool profile = false;    // downward fan with the apex on row 0
  int tilt_deg = 0;        // T, Profile only
  int apex_shift = 0;      // X, Profile only
};
SectorGeometry CurrentSectorGeometry(const Program& program);

// Fills PixelMap and RowSpans for the geometry; reports each ray through progress when given.
// Draws the outline into the display image while finding the spans and leaves it cleared.
void BuildSectorTables(Program& program, const SectorGeometry& geometry, Host* progress);

// The Sector (or Profile) mode build: tables for the current geometry, then RedrawDisplay. Each
// mode build reports its progress through progress when given (no desktop: none).
void BuildSectorMap(Program& program, Host* progress);

// Scan-converts BeamBytes into the display image and the echo copy over rows 0..540 of the row
// spans, through the weights and indices of PixelMap; pixels holding the grid mark keep it.
// Reads PixelMap through the paint table, so a change to PixelMap reaches it at the next table
// build (a change to RowSpans alone makes it fall back to the plain painter).
// Bands of rows (kPaintBands) are painted on the signal chain's threads.
void PaintSectorPing(Program& program);
// The plain painter, kept as the reference the faster one must match bit for bit.
void PaintSectorPingReference(Program& program);

// The progress box of a mode build: start draws the box with the mode's caption at 0 %; every
// other call shows step of total when the bar's length changed.
void ShowModeProgress(Program& program, Host& host, bool start, int step, int total);

// The sub-rays of a fan of the sector and beam count, as the table builds walk them: calls
// map_ray(ray, beam, the ray's interpolation weights, cos, sin) with the angle stepping from
// theta0 by sector / rays (in double), after reporting each ray through progress when given.
template <typename MapRay>
void ForEachFanRay(Program& program, const InterpolationWeights& weights, float sector_deg, int beams,
                   double theta0, Host* progress, MapRay&& map_ray) {
  const SectorRays rays = SectorRaysFor(sector_deg, beams);
  const double step = double(sector_deg / float(rays.count)) * kDegreesToRadians;
  double theta = theta0;
  for (int ray = 0; ray < rays.count; ++ray) {
    if (progress != nullptr) ShowModeProgress(program, *progress, false, ray, rays.count - 1);
    const int beam = ray / rays.per_beam;
    map_ray(ray, beam, weights[size_t(rays.weight_first + ray - beam * rays.per_beam)], std::cos(theta),
            std::sin(theta));
    theta = theta + step;
  }
}

}  // namespace orvolt
