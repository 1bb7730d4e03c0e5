// Georeferenced points and the ship's track as GIS vector layers through GDAL: a GeoPackage with
// both layers, or two GeoJSON files. The CRS is written into each.
#pragma once

#include <memory>
#include <string>

#include "georef/projection.h"

namespace orvolt::georef {

enum class VectorFormat { GeoPackage, GeoJson };

struct PointFeature {
  ProjectedPoint at;
  double depth_below_surface_m = 0.0;  // the point's Z is minus this: elevation, up positive
  std::string time;
  long ping = 0;
  int beam = 0;
  double angle_deg = 0.0, range_m = 0.0;
  int intensity = -1;  // -1: none (null)
};

struct TrackFix {
  ProjectedPoint at;
  std::string time;
  long ping = 0;
  double speed_kn = 0.0, course_deg = 0.0;
};

// Layer "points" (PointZ) and layer "track" (LineString): one feature for each leg between two
// consecutive positioned pings of a file, carrying the time, ping, speed and course of the
// ping it ends at.
class VectorLayers {
 public:
  // GeoPackage: one file at path. GeoJSON: the points at path, the track at TrackPath(path).
  static std::unique_ptr<VectorLayers> Create(VectorFormat format, const std::string& path, int epsg,
                                              std::string& error);
  static std::string TrackPath(const std::string& path);
  ~VectorLayers();
  VectorLayers(const VectorLayers&) = delete;
  VectorLayers& operator=(const VectorLayers&) = delete;

  bool AddPoint(const PointFeature& point);
  // Joins the fix to the previous one of the same run; StartRun begins a new track (a new file).
  bool AddFix(const TrackFix& fix);
  void StartRun() { has_previous_ = false; }
  // Commits and closes; false with error set when something failed to write.
  bool Close(std::string& error);

 private:
  struct State;
  explicit VectorLayers(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  bool has_previous_ = false;
  ProjectedPoint previous_;
};

}  // namespace orvolt::georef
