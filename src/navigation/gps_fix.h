// The last GPS position as the receiver gave it, in the fixed-layout texts that go unchanged
// into every data record: latitude ' 12.34.56780 N', longitude '045.06.70890 W'.
#pragma once

#include <array>
#include <atomic>

namespace orvolt {

inline constexpr int kGpsTextLength = 14;

struct GpsFix {
  std::array<char, kGpsTextLength> latitude{};   // all zero until a fix arrives
  std::array<char, kGpsTextLength> longitude{};
  char latitude_hemisphere = 0;
  char longitude_hemisphere = 0;
  float speed_knots = 3.0f;
  float course_deg = 0.0f;
  bool valid = false;
  int no_data_count = 0;
  std::atomic<bool> copying{false};  // set by a reader while it copies the texts; the parser waits
};

}  // namespace orvolt
