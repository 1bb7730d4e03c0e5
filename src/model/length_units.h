// Lengths and speeds in the operator's Units: metres to what is shown and back.
#pragma once

#include "model/settings.h"

namespace orvolt {

inline constexpr double kFeetPerMetre = 3.280839895013123;
inline constexpr double kYardsPerMetre = 1.0936132983377076;

// Shown value per metre (or per m/s).
inline constexpr double ShownPerMetre(Units units) {
  return units == Units::Feet ? kFeetPerMetre : units == Units::Yards ? kYardsPerMetre : 1.0;
}

// Metres per shown unit: the exact foot and yard, not the inverse of the factor above.
inline constexpr double MetresPerShown(Units units) {
  return units == Units::Feet ? 0.3048 : units == Units::Yards ? 0.9144 : 1.0;
}

// " M", " FT" or " YDS": the unit after a shown length.
inline constexpr const char* LengthSuffix(Units units) {
  return units == Units::Feet ? " FT" : units == Units::Yards ? " YDS" : " M";
}

}  // namespace orvolt
