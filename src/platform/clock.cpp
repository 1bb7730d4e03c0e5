/*
 * Reads the steady clock for intervals and the real-time clock for calendar stamps; the two have
 * unrelated starting points, so their values can't be mixed.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace orvolt {

int64_t MonotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t MonotonicMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMilliseconds(int milliseconds) {
  // Zero and negative waits return at once, so a caller may pass the rest of a deadline already
  // gone by.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LocalTime CurrentLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  LocalTime t;
  // tm counts years from 1900 and months from 0.
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  t.weekday = parts.tm_wday;
  return t;
}

}  // namespace orvolt
