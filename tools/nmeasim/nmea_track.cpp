/*
 * Formats a vessel state as checksummed NMEA sentences and dead-reckons it forward. NextFix prints
 * the state as it stands, passes four bodies through Sentence, then advances position, course and
 * elapsed time, so the first call reports the start position. That state lives in the simulator
 * between calls, so the sequence of calls forms the track.
 */
#include "nmea_track.h"

#include <cmath>
#include <cstdio>

namespace nmeasim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ddmm.mmmm or dddmm.mmmm and the hemisphere field.
std::string Coordinate(double deg, int degree_digits, char positive, char negative) {
  const double a = std::fabs(deg);
  int whole = int(a);
  double minutes = (a - whole) * 60.0;
  // Minutes that "%07.4f" would print as 60.0000 carry into the degrees: 12.9999999 gives
  // 59.999994 minutes and comes out as 1300.0000.
  if (minutes >= 59.99995) {
    minutes = 0.0;
    ++whole;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%07.4f,%c", degree_digits, whole, minutes, deg < 0 ? negative : positive);
  return text;
}

std::string TimeOfDay(double seconds) {
  // Wraps at midnight: 86401 s prints as 000001.00. Fractions of a second are dropped.
  const long s = long(seconds) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld%02ld%02ld.00", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace

std::string Sentence(const std::string& body) {
  unsigned sum = 0;
  // The checksum covers the body alone, without "$" and "*".
  for (const char c : body) sum ^= unsigned(static_cast<unsigned char>(c));
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum & 0xFF);
  return "$" + body + tail;
}

std::vector<std::string> TrackSimulator::NextFix(double dt) {
  const std::string time = TimeOfDay(s_.start_seconds + t_);
  const std::string lat = Coordinate(s_.latitude_deg, 2, 'N', 'S');
  const std::string lon = Coordinate(s_.longitude_deg, 3, 'E', 'W');
  char speed[16], course[16];
  std::snprintf(speed, sizeof speed, "%.1f", s_.speed_knots);
  // Adding 360 first keeps small negative courses positive: -10 prints as 350.0.
  std::snprintf(course, sizeof course, "%.1f", std::fmod(s_.course_deg + 360.0, 360.0));
  std::vector<std::string> out = {
      Sentence("GPRMC," + time + ",A," + lat + "," + lon + "," + speed + "," + course + ",010126,,,A"),
      Sentence("GPGGA," + time + "," + lat + "," + lon + ",1,08,0.9,5.0,M,,M,,"),
      Sentence("GPGLL," + lat + "," + lon + "," + time + ",A,A"),
      Sentence(std::string("GPVTG,") + course + ",T,,M," + speed + ",N,,K,A"),
  };
  // Move on: metres north and east on a sphere of 1852 m per minute of arc.
  const double metres = s_.speed_knots * 1852.0 / 3600.0 * dt;
  const double c = s_.course_deg * kPi / 180.0;
  // 111120 is 60 minutes of 1852 m, the metres in one degree.
  s_.latitude_deg += metres * std::cos(c) / 111120.0;
  // A degree of longitude shrinks with the cosine of the latitude, here the one just advanced.
  s_.longitude_deg += metres * std::sin(c) / (111120.0 * std::cos(s_.latitude_deg * kPi / 180.0));
  s_.course_deg += s_.turn_deg_per_s * dt;
  t_ += dt;
  return out;
}

}  // namespace nmeasim
