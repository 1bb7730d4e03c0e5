/*
 * Turns a survey plan into ship positions over time and into the ground the sonar sees from each
 * one. The constructor does the geodesic work once, making a leg per waypoint and a position per
 * target. At then maps seconds to a fix, and Look maps that fix to a scene, reading the bed
 * through BedDepth. Bed and targets are measured from the plan's origin, so they stay put while
 * the ship moves.
 */
#include "gen_survey.h"

#include <cmath>

namespace q91tool {

namespace {

using orvolt::georef::Destination;
using orvolt::georef::GeoPosition;
using orvolt::georef::Inverse;

constexpr double kMetresPerNauticalMile = 1852.0;
constexpr double kDegree = M_PI / 180.0;

// Metres north and east of origin.
void LocalOffset(const GeoPosition& origin, const GeoPosition& at, double& north, double& east) {
  const auto line = Inverse(origin, at);
  north = line.distance_m * std::cos(line.azimuth_deg * kDegree);
  east = line.distance_m * std::sin(line.azimuth_deg * kDegree);
}

}  // namespace

SurveyMotion::SurveyMotion(const SurveyPlan& plan) : plan_(plan) {
  GeoPosition from = plan.start;
  for (const GeoPosition& to : plan.waypoints) {
    const auto line = Inverse(from, to);
    legs_.push_back({from, line.azimuth_deg, line.distance_m});
    from = to;
  }
  for (const GroundTarget& t : plan.targets)
    target_positions_.push_back(
        Destination(plan.origin, std::atan2(t.east_m, t.north_m) / kDegree, std::hypot(t.north_m, t.east_m)));
}

SurveyFix SurveyMotion::At(double seconds) const {
  // Distance run in metres: 5 kn for 60 s is 5 * 1852 / 3600 * 60 = 154.3 m.
  double run = plan_.speed_kn * kMetresPerNauticalMile / 3600.0 * seconds;
  SurveyFix fix;
  if (legs_.empty()) {
    fix.position = Destination(plan_.start, plan_.course_deg, run, &fix.course_deg);
  } else {
    // Each finished leg is taken off the run. With legs of 100 m and 80 m, a run of 150 m ends 50
    // m into the second; 250 m leaves 150 m there, which the clamp below cuts to 80 m.
    size_t k = 0;
    while (k + 1 < legs_.size() && run > legs_[k].length_m) run -= legs_[k++].length_m;
    run = std::min(run, legs_[k].length_m);
    fix.position = Destination(legs_[k].from, legs_[k].azimuth_deg, run, &fix.course_deg);
  }
  fix.course_deg = std::fmod(fix.course_deg + 360.0, 360.0);
  // Adding 720 keeps the fmod argument positive for crab angles down to -720, as fmod keeps the
  // sign of its argument.
  fix.heading_deg = std::fmod(fix.course_deg + plan_.crab_deg + 720.0, 360.0);
  return fix;
}

double SurveyMotion::BedDepth(const GeoPosition& at) const {
  double north = 0.0, east = 0.0;
  LocalOffset(plan_.origin, at, north, east);
  const auto along = [&](double azimuth_deg) {
    return north * std::cos(azimuth_deg * kDegree) + east * std::sin(azimuth_deg * kDegree);
  };
  return plan_.bed_depth_m + std::tan(plan_.bed_slope_deg * kDegree) * along(plan_.bed_slope_azimuth_deg) +
         plan_.undulation_m *
             std::sin(2.0 * M_PI * along(plan_.undulation_azimuth_deg) / plan_.undulation_wavelength_m);
}

void SurveyMotion::Look(const SurveyFix& fix, orvolt::scene::Scene& scene) const {
  const double side = plan_.xdcr == 1 ? -1.0 : 1.0;
  // Across the fan the bed is the line through the depths a little to either side.
  constexpr double kHalfBase = 5.0;
  const double starboard = BedDepth(Destination(fix.position, fix.heading_deg + 90.0, kHalfBase));
  const double port = BedDepth(Destination(fix.position, fix.heading_deg - 90.0, kHalfBase));
  scene.seabed_depth_m = std::max(0.0, BedDepth(fix.position) - plan_.sonar_depth_m);
  // A starboard depth of 21 m and a port depth of 20 m over the 10 m base give atan(0.1), about
  // 5.7 degrees. The slope takes the same sign flip as the target angles below, so both stay in
  // one frame.
  scene.seabed_slope_deg = side * std::atan((starboard - port) / (2.0 * kHalfBase)) / kDegree;
  const double half_width = std::tan(0.5 * plan_.along_beam_deg * kDegree);
  for (size_t i = 0; i < plan_.targets.size(); ++i) {
    const auto line = Inverse(fix.position, target_positions_[i]);
    const double relative = (line.azimuth_deg - fix.heading_deg) * kDegree;
    const double along = line.distance_m * std::cos(relative);
    const double across = line.distance_m * std::sin(relative);
    const double down = plan_.targets[i].depth_m - plan_.sonar_depth_m;
    const double slant = std::hypot(across, down);
    // The fan widens with distance: a 3 degree beam reaches tan(1.5 degrees) * 20 m, about 0.52 m,
    // fore and aft at a slant of 20 m.
    if (std::fabs(along) > slant * half_width) continue;
    orvolt::scene::PointTarget t;
    t.angle_deg = side * std::atan2(across, down) / kDegree;
    t.range_m = std::hypot(slant, along);
    t.strength = plan_.targets[i].strength;
    scene.targets.push_back(t);
  }
}

}  // namespace q91tool
