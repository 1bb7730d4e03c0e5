/*
 * Converts between the fixed-length position texts of the records and signed decimal degrees, and
 * chooses the direction used for the swath. Reading checks each text by itself and then the range
 * of the pair; writing sends both coordinates through one formatter. No state is kept between
 * calls.
 */
#include "position.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace orvolt::georef {

std::optional<double> PositionTextDegrees(std::string_view text) {
  // The copy ends at the first NUL, if there is one, and gives sscanf the terminator a view may
  // lack.
  const std::string s(text.substr(0, text.find('\0')));
  int degrees = 0, minutes = 0, consumed = 0;
  char fraction[12] = {}, hemisphere = 0;
  // The fraction is kept as digits because its leading zeros count: "04500" is 0.045 of a minute.
  // " 51.30.50000 N" reads as 51 + 30.5 / 60 = 51.508333.
  if (std::sscanf(s.c_str(), " %d.%d.%11[0-9] %c%n", &degrees, &minutes, fraction, &hemisphere, &consumed) !=
      4)
    return std::nullopt;
  if (degrees < 0 || minutes < 0 || minutes >= 60) return std::nullopt;
  const double value = double(degrees) + (double(minutes) + std::stod(std::string("0.") + fraction)) / 60.0;
  switch (hemisphere) {
    case 'N':
    case 'E': return value;
    case 'S':
    case 'W': return -value;
    default: return std::nullopt;
  }
}

std::optional<GeoPosition> PositionOfTexts(const PositionText& latitude, const PositionText& longitude) {
  const auto lat = PositionTextDegrees(std::string_view(latitude.data(), latitude.size()));
  const auto lon = PositionTextDegrees(std::string_view(longitude.data(), longitude.size()));
  if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0) return std::nullopt;
  return GeoPosition{*lat, *lon};
}

namespace {

// Whole hundred-thousandths of a minute first, so that 59.999996' carries into the degrees.
PositionText Compose(double degrees, int degree_digits, char positive, char negative) {
  // 10.99999999 degrees rounds to 66000000 units, or 660 minutes, and is written as 11.00.00000.
  const auto units = int64_t(std::llround(std::fabs(degrees) * 60.0 * 100000.0));
  const int64_t whole_minutes = units / 100000;
  char text[32];
  // The blank before a two-digit degree brings latitudes to the same 14 characters as longitudes;
  // the terminator is not copied.
  std::snprintf(text, sizeof text, "%s%0*lld.%02lld.%05lld %c", degree_digits == 2 ? " " : "", degree_digits,
                static_cast<long long>(whole_minutes / 60), static_cast<long long>(whole_minutes % 60),
                static_cast<long long>(units % 100000), degrees < 0.0 ? negative : positive);
  PositionText out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = text[i];
  return out;
}

}  // namespace

PositionText LatitudeText(double latitude_deg) { return Compose(latitude_deg, 2, 'N', 'S'); }
PositionText LongitudeText(double longitude_deg) { return Compose(longitude_deg, 3, 'E', 'W'); }

double SwathHeading(bool heading_present, double heading_deg, double course_deg) {
  return heading_present ? heading_deg : course_deg;
}

}  // namespace orvolt::georef
