/*
 * Computes WGS 84 geodesics, reads and derives EPSG codes, and projects positions through PROJ.
 * Projection::Create checks the code and builds the transformation that Forward then uses. A
 * PingFrame calls Destination once and Forward twice when it is built, and keeps rates per metre,
 * so placing a point needs no further geodesic or PROJ call.
 */
#include "georef/projection.h"

#include <geodesic.h>
#include <proj.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace orvolt::georef {

namespace {

// Initialised on the first call and shared read-only afterwards; C++ makes that first
// initialisation safe across threads.
const geod_geodesic& Wgs84() {
  static const geod_geodesic g = [] {
    geod_geodesic e{};
    geod_init(&e, 6378137.0, 1.0 / 298.257223563);
    return e;
  }();
  return g;
}

// Short enough for the axis to be straight, yet long enough for differences of large coordinates:
// a double near 5,000,000 m resolves about 1e-9 m, so a rate is off by only about 1e-10 per metre.
constexpr double kBaselineM = 10.0;

}  // namespace

GeoPosition Destination(const GeoPosition& from, double azimuth_deg, double distance_m,
                        double* azimuth_at_end) {
  GeoPosition to;
  geod_direct(&Wgs84(), from.latitude_deg, from.longitude_deg, azimuth_deg, distance_m, &to.latitude_deg,
              &to.longitude_deg, azimuth_at_end);
  if (to.longitude_deg > 180.0) to.longitude_deg -= 360.0;
  if (to.longitude_deg < -180.0) to.longitude_deg += 360.0;
  return to;
}

GeodesicLine Inverse(const GeoPosition& from, const GeoPosition& to) {
  GeodesicLine line;
  double azimuth_end = 0.0;
  geod_inverse(&Wgs84(), from.latitude_deg, from.longitude_deg, to.latitude_deg, to.longitude_deg,
               &line.distance_m, &line.azimuth_deg, &azimuth_end);
  return line;
}

int UtmZoneEpsg(const GeoPosition& position) {
  // Longitude 3.5 gives floor(183.5 / 6) + 1 = 31, hence 32631 in the north. Longitude 180 would
  // give 61 and is clamped to 60. The equator counts as north.
  int zone = int(std::floor((position.longitude_deg + 180.0) / 6.0)) + 1;
  zone = std::clamp(zone, 1, 60);
  return (position.latitude_deg < 0.0 ? 32700 : 32600) + zone;
}

int ParseEpsg(const std::string& text) {
  if (text.size() < 6 || strncasecmp(text.c_str(), "EPSG:", 5) != 0) return 0;
  // Checking each character first rules out the signs, blanks and trailing text strtol would
  // accept. A number too long for long comes back as LONG_MAX and fails the range test below.
  for (size_t i = 5; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
  const long code = std::strtol(text.c_str() + 5, nullptr, 10);
  return code > 0 && code < 1000000 ? int(code) : 0;
}

struct Projection::State {
  PJ_CONTEXT* context = nullptr;
  PJ* transform = nullptr;
  // The transformation was made in the context, so it goes first. Early returns in Create clean up
  // through here as well.
  ~State() {
    if (transform != nullptr) proj_destroy(transform);
    if (context != nullptr) proj_context_destroy(context);
  }
};

Projection::Projection(std::unique_ptr<State> state, int epsg, std::string name)
    : state_(std::move(state)), epsg_(epsg), name_(std::move(name)) {}

Projection::~Projection() = default;

std::unique_ptr<Projection> Projection::Create(int epsg, std::string& error) {
  auto state = std::make_unique<State>();
  state->context = proj_context_create();
  proj_log_level(state->context, PJ_LOG_NONE);
  // Transformation grids come from the installed data only: PROJ never fetches them.
  proj_context_set_enable_network(state->context, 0);
  const std::string code = "EPSG:" + std::to_string(epsg);
  PJ* crs = proj_create(state->context, code.c_str());
  if (crs == nullptr) {
    error = code + " is not a CRS PROJ knows";
    return nullptr;
  }
  const bool projected = proj_get_type(crs) == PJ_TYPE_PROJECTED_CRS;
  // The name belongs to crs, so it is copied before crs is destroyed.
  const char* crs_name = proj_get_name(crs);
  std::string name = crs_name != nullptr ? crs_name : "";
  proj_destroy(crs);
  // A geographic code such as EPSG:4326 is known to PROJ but refused here, since its coordinates
  // are degrees.
  if (!projected) {
    error = code + " (" + name + ") is not a projected CRS";
    return nullptr;
  }
  PJ* raw = proj_create_crs_to_crs(state->context, "EPSG:4326", code.c_str(), nullptr);
  if (raw == nullptr) {
    error = "PROJ has no transformation from WGS 84 to " + code;
    return nullptr;
  }
  // Longitude, latitude in and easting, northing out, whatever axis order the EPSG entries state.
  state->transform = proj_normalize_for_visualization(state->context, raw);
  // Normalising returns a new object, so raw is released whether or not it succeeded.
  proj_destroy(raw);
  if (state->transform == nullptr) {
    error = "PROJ cannot order the axes of " + code;
    return nullptr;
  }
  return std::unique_ptr<Projection>(new Projection(std::move(state), epsg, std::move(name)));
}

ProjectedPoint Projection::Forward(const GeoPosition& position) const {
  const PJ_COORD out =
      proj_trans(state_->transform, PJ_FWD, proj_coord(position.longitude_deg, position.latitude_deg, 0, 0));
  return {out.xy.x, out.xy.y};
}

std::string Projection::Describe() const { return "EPSG:" + std::to_string(epsg_) + " (" + name_ + ")"; }

PingFrame::PingFrame(const Projection& projection, const PingPose& pose) : pose_(pose) {
  origin_ = projection.Forward(pose.position);
  // Heading plus 90 degrees is starboard. Measuring the offset in the projected CRS takes in its
  // scale and grid convergence: on a UTM central meridian with heading 0, the 10 m become about
  // 9.996 m of easting, a rate of 0.9996.
  const GeoPosition side = Destination(pose.position, pose.heading_deg + 90.0, kBaselineM);
  const ProjectedPoint side_projected = projection.Forward(side);
  east_per_m_ = (side_projected.easting - origin_.easting) / kBaselineM;
  north_per_m_ = (side_projected.northing - origin_.northing) / kBaselineM;
  lat_per_m_ = (side.latitude_deg - pose.position.latitude_deg) / kBaselineM;
  double dlon = side.longitude_deg - pose.position.longitude_deg;
  // Across the 180 degree meridian the plain difference is nearly a full turn: from 179.99999 to
  // -179.99998 it is -359.99997, which becomes 0.00003. Without this the longitude rate would be
  // about 36 degrees per metre.
  if (dlon > 180.0) dlon -= 360.0;
  if (dlon < -180.0) dlon += 360.0;
  lon_per_m_ = dlon / kBaselineM;
}

// A negative across_m lies to port. A point 20 m below a sonar that is itself 3 m deep gets a
// depth of 23 m.
GroundPoint PingFrame::At(double across_m, double depth_below_sonar_m) const {
  GroundPoint g;
  g.projected = {origin_.easting + east_per_m_ * across_m, origin_.northing + north_per_m_ * across_m};
  g.position = {pose_.position.latitude_deg + lat_per_m_ * across_m,
                pose_.position.longitude_deg + lon_per_m_ * across_m};
  g.depth_below_surface_m = depth_below_sonar_m + pose_.sonar_depth_m;
  return g;
}

}  // namespace orvolt::georef
