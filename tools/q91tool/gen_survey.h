// The moving survey q91tool gen simulates: the ship runs from a start position at a steady speed
// on a course or through waypoints, its bow turned from the course by a crab angle, over a
// seabed fixed on the ground (a depth, a slope, an undulation) with targets fixed on the ground.
// Per ping it gives the position and the head's view of that ground as a scene.
#pragma once

#include <optional>
#include <vector>

#include "georef/projection.h"
#include "scene/scene.h"

namespace q91tool {

struct GroundTarget {
  double north_m = 0.0, east_m = 0.0;  // from the origin
  double depth_m = 0.0;                // below the surface
  double strength = 200.0;
};

struct SurveyPlan {
  orvolt::georef::GeoPosition start;
  orvolt::georef::GeoPosition origin;  // where the seabed and the targets are measured from
  std::vector<orvolt::georef::GeoPosition> waypoints;  // empty: a straight line on the course
  double speed_kn = 5.0;
  double course_deg = 0.0;
  double crab_deg = 0.0;  // heading = course + crab
  double sonar_depth_m = 0.0;
  int xdcr = 0;
  double bed_depth_m = 20.0;  // below the surface at the origin
  double bed_slope_deg = 0.0, bed_slope_azimuth_deg = 0.0;  // deepening towards the azimuth
  double undulation_m = 0.0, undulation_wavelength_m = 100.0, undulation_azimuth_deg = 0.0;
  std::vector<GroundTarget> targets;
  double along_beam_deg = 3.0;  // the fan's along-track width: a target inside it echoes
};

struct SurveyFix {
  orvolt::georef::GeoPosition position;
  double course_deg = 0.0;
  double heading_deg = 0.0;
};

class SurveyMotion {
 public:
  explicit SurveyMotion(const SurveyPlan& plan);
  // Where the ship is after this many seconds; it stops at the last waypoint.
  SurveyFix At(double seconds) const;
  // The seabed depth below the surface at a position.
  double BedDepth(const orvolt::georef::GeoPosition& at) const;
  // The scene the head sees at this fix: the bed under it as a plane across the fan and the
  // ground targets inside the fan, at the head's angles (positive to starboard with Xdcr Down;
  // the Up head is turned round, so its element order runs the other way).
  void Look(const SurveyFix& fix, orvolt::scene::Scene& scene) const;

 private:
  struct Leg {
    orvolt::georef::GeoPosition from;
    double azimuth_deg, length_m;
  };
  SurveyPlan plan_;
  std::vector<Leg> legs_;
  std::vector<orvolt::georef::GeoPosition> target_positions_;
};

}  // namespace q91tool
