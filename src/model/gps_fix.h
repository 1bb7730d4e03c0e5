// The last GPS position as the receiver gave it, in the fixed-layout texts that go unchanged
// into every data record: latitude ' 12.34.56780 N', longitude '045.06.70890 W'.
//
// The GPS reader thread writes the fix while the pipeline and the readouts read it. Whoever
// touches the texts, speed, course, the valid flag or the track position holds the copy flag
// (GpsCopyLock): readers for the moment of their copy, the parser for the moment of its write.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace orvolt {

inline constexpr int kGpsTextLength = 14;

struct GpsFix {
  std::array<char, kGpsTextLength> latitude{};  // all zero until a fix arrives
  std::array<char, kGpsTextLength> longitude{};
  char latitude_hemisphere = 0;
  char longitude_hemisphere = 0;
  float speed_knots = 3.0f;
  float course_deg = 0.0f;
  bool valid = false;  // set by the first sentence that parses, never cleared
  std::atomic<int> no_data_count{0};
  mutable std::atomic<bool> copying{false};  // a lock, so a reader of a const fix takes it too
};

// Holds the copy flag for its lifetime; waits while the other side holds it.
class GpsCopyLock {
 public:
  explicit GpsCopyLock(const GpsFix& fix) : fix_(fix) {
    while (fix_.copying.exchange(true, std::memory_order_acquire)) {
    }
  }
  ~GpsCopyLock() { fix_.copying.store(false, std::memory_order_release); }
  GpsCopyLock(const GpsCopyLock&) = delete;
  GpsCopyLock& operator=(const GpsCopyLock&) = delete;

 private:
  const GpsFix& fix_;
};

// A consistent copy of the fix's values, taken under the copy flag.
struct GpsSnapshot {
  std::array<char, kGpsTextLength> latitude{};
  std::array<char, kGpsTextLength> longitude{};
  char latitude_hemisphere = 0;
  char longitude_hemisphere = 0;
  float speed_knots = 0.0f;
  float course_deg = 0.0f;
  bool valid = false;
};

inline GpsSnapshot CopyGpsFix(const GpsFix& fix) {
  GpsCopyLock lock(fix);
  return GpsSnapshot{
      fix.latitude,   fix.longitude, fix.latitude_hemisphere, fix.longitude_hemisphere, fix.speed_knots,
      fix.course_deg, fix.valid};
}

}  // namespace orvolt
