// Clocks: a monotonic clock for timers, delays and measured intervals, and the calendar with
// local time for stamps and the date line.
#pragma once

#include <cstdint>

namespace orvolt {

// Milliseconds and microseconds of a clock that never jumps (not the calendar).
int64_t MonotonicMilliseconds();
int64_t MonotonicMicroseconds();

// Blocks the calling thread.
void SleepMilliseconds(int milliseconds);

struct LocalTime {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 0;  // 0 = Sunday
};

// The calendar time now, in the machine's time zone.
LocalTime CurrentLocalTime();

}  // namespace orvolt
