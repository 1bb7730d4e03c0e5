// Positions as the records carry them: the GPS latitude and longitude texts of the last fix,
// read as and written from decimal degrees on WGS 84.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orvolt::georef {

inline constexpr size_t kPositionTextLength = 14;
using PositionText = std::array<char, kPositionTextLength>;

struct GeoPosition {
  double latitude_deg = 0.0;
  double longitude_deg = 0.0;
};

// " dd.mm.mmmmm H" or "ddd.mm.mmmmm H" (leading blanks and a missing terminator allowed) as
// signed degrees; nullopt for anything else, an unknown hemisphere letter or minutes of 60 or more.
std::optional<double> PositionTextDegrees(std::string_view text);

// Both texts of a record; nullopt when either does not read.
std::optional<GeoPosition> PositionOfTexts(const PositionText& latitude, const PositionText& longitude);

// The texts a GPS fix at this position would give, to five decimals of a minute.
PositionText LatitudeText(double latitude_deg);
PositionText LongitudeText(double longitude_deg);

// The direction the ship's bow points, which fixes the across-track axis: the recorded heading
// where the record has one, otherwise the course over ground.
double SwathHeading(bool heading_present, double heading_deg, double course_deg);

}  // namespace orvolt::georef
