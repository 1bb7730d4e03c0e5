// Ground positions of profile points: from a ping's position, the bow direction and each point's
// across-track distance and depth, to geographic WGS 84 and a projected CRS through PROJ.
//
// What is taken into account: the ping position as recorded (the antenna, taken as the sonar's
// place), the heading or course, the point's across-track distance (positive to starboard; the
// decode's element order already follows Xdcr) and depth below the sonar, and the sonar depth
// below the surface. Not corrected: lever arms between antenna and head, refraction through a
// sound-velocity profile, tide, pitch, roll, heave and the time between fix and ping.
#pragma once

#include <memory>
#include <string>

#include "georef/position.h"

namespace orvolt::georef {

// WGS 84 geodesic from a position: azimuth in degrees clockwise from north, distance in metres
// (negative goes the other way). azimuth_at_end, when given, receives the geodesic's azimuth there.
GeoPosition Destination(const GeoPosition& from, double azimuth_deg, double distance_m,
                        double* azimuth_at_end = nullptr);

struct GeodesicLine {
  double distance_m = 0.0;
  double azimuth_deg = 0.0;  // at the start
};
GeodesicLine Inverse(const GeoPosition& from, const GeoPosition& to);

// The EPSG code of the UTM zone on WGS 84 (326zz north, 327zz south) holding the position.
int UtmZoneEpsg(const GeoPosition& position);

struct ProjectedPoint {
  double easting = 0.0;
  double northing = 0.0;
};

// WGS 84 to one projected CRS. Each owns its PROJ context, so each thread needs its own.
class Projection {
 public:
  // nullptr and error set when the code is unknown or not a projected CRS.
  static std::unique_ptr<Projection> Create(int epsg, std::string& error);
  ~Projection();
  Projection(const Projection&) = delete;
  Projection& operator=(const Projection&) = delete;

  ProjectedPoint Forward(const GeoPosition& position) const;
  int Epsg() const { return epsg_; }
  const std::string& Name() const { return name_; }
  // "EPSG:32631 (WGS 84 / UTM zone 31N)"
  std::string Describe() const;

 private:
  struct State;
  explicit Projection(std::unique_ptr<State> state, int epsg, std::string name);
  std::unique_ptr<State> state_;
  int epsg_;
  std::string name_;
};

// "EPSG:NNNN" (or "epsg:NNNN") as a code; 0 when it does not read.
int ParseEpsg(const std::string& text);

struct PingPose {
  GeoPosition position;
  double heading_deg = 0.0;  // the bow direction (SwathHeading)
  double sonar_depth_m = 0.0;
};

struct GroundPoint {
  GeoPosition position;
  ProjectedPoint projected;
  double depth_below_surface_m = 0.0;
};

// One ping's frame: the position is projected once and the starboard axis measured in both
// systems over a short baseline, so each point then costs a few multiplications. Over a swath of
// a few hundred metres the straight axis differs from the geodesic by far less than a millimetre.
class PingFrame {
 public:
  PingFrame(const Projection& projection, const PingPose& pose);
  GroundPoint At(double across_m, double depth_below_sonar_m) const;
  ProjectedPoint Origin() const { return origin_; }

 private:
  PingPose pose_;
  ProjectedPoint origin_;
  double east_per_m_ = 0.0, north_per_m_ = 0.0;
  double lat_per_m_ = 0.0, lon_per_m_ = 0.0;
};

}  // namespace orvolt::georef
