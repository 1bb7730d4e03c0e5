// Perspective mode: the sector fan seen tilted back through a fixed rotation and central
// projection. Owns the projection, the pixel map built through it (with its holes filled and its
// row spans), its grid with range labels, and the profile point marks placed through it. Per-ping
// painting is the sector painter over these tables.
#pragma once

#include <cstdint>

namespace orvolt {

struct Program;
class Host;
struct ViewAngles;

inline constexpr double kViewAngle1 = 3.141592654;
inline constexpr double kViewAngle2 = 3.141592654;
inline constexpr double kViewAngle3 = 0.867198;

struct ProjectedPoint {
  int px = 0, py = 0;  // pixel offsets from the view's origin
};

// The view's sines and cosines, computed once at start-up.
void PrecomputeViewAngles(ViewAngles& view);

// Projects the sector-plane point (x, y, z), every intermediate stored in single precision.
ProjectedPoint PerspectiveProjection(const ViewAngles& view, float x, float y, float z);

// Builds PixelMap and RowSpans of the mode, fills the holes, then redraws the display.
void BuildPerspectiveMap(Program& program, Host* progress);
// Hole filling: one pass in row order; an empty entry (sample 0) copies the pixel below it in
// rows 201..540 and the pixel to its right in rows 0..200.
void FillPerspectiveHoles(Program& program);
// Row spans from the projected outline (uses and clears the display image).
void ComputePerspectiveSpans(Program& program);
// Draws the projected grid and its labels with 128 when Grid is on, 0 when off.
void DrawPerspectiveGrid(Program& program);
// Dims the fan by the profile display type and marks each beam's profile point through the view.
void PlotPerspectiveProfilePoints(Program& program);

}  // namespace orvolt
