// A simulated vessel track as NMEA 0183 sentences: a start position, speed, course and turn rate,
// advanced in fixed time steps on a flat-earth approximation (good for a survey of some km).
#pragma once

#include <string>
#include <vector>

namespace nmeasim {

struct TrackSetup {
  double latitude_deg = 12.5761;   // north positive
  double longitude_deg = -45.1118;  // east positive
  double speed_knots = 5.0;
  double course_deg = 45.0;
  double turn_deg_per_s = 0.0;
  double start_seconds = 12 * 3600.0;  // time of day of the first fix
};

class TrackSimulator {
 public:
  explicit TrackSimulator(const TrackSetup& setup) : s_(setup) {}
  // The sentences of the current fix (RMC, GGA, GLL, VTG, each with checksum and CR LF), then
  // the vessel moves on by dt seconds.
  std::vector<std::string> NextFix(double dt);

 private:
  TrackSetup s_;
  double t_ = 0.0;
};

// "$" + body + "*HH\r\n".
std::string Sentence(const std::string& body);

}  // namespace nmeasim
