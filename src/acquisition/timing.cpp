/*
 * Turns monotonic clock readings into stage times, ping periods, rate texts and output latency.
 * Each measurement subtracts a stored start, and the repeating intervals reuse the same reading as
 * their next start, so no time is lost between them. TakePingInterval feeds AddToAveragedRate, and
 * StartOutputLead must run before the send that calls UpdateOutputLatency.
 */
#include "acquisition/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "program.h"

namespace orvolt {

namespace {

constexpr double kStageLimitMs = 5000.0;
constexpr int kPeriodLimitMs = 10000;
constexpr int kHeadIntervalLimitMs = 2000;
constexpr int kPeriodsAveraged = 3;

}  // namespace

void StartTimer(StageTimer& timer) { timer.start_us = MonotonicMicroseconds(); }

void StopTimer(StageTimer& timer) {
  timer.ms = StageMilliseconds(double(MonotonicMicroseconds() - timer.start_us) * 0.001);
}

int StageMilliseconds(double elapsed_ms) {
  // The negated test also sends NaN to 0, which could not be converted to int.
  if (!(elapsed_ms >= 0.0)) return 0;
  const double ms = std::trunc(elapsed_ms);
  return ms > kStageLimitMs ? 0 : int(ms);
}

void TakePingInterval(Program& program) {
  PingTiming& t = program.timing;
  const int64_t now = MonotonicMicroseconds();
  const double elapsed_ms = double(now - t.ping_interval_start_us) * 0.001;
  t.ping_interval_start_us = now;
  // Capped while still a double: from the initial start of 0 the interval is the whole clock
  // reading, which may not fit an int.
  t.measured_ping_period_ms = int(std::min(std::trunc(elapsed_ms), double(kPeriodLimitMs)));
  if (program.settings.run_mode == RunMode::Head)
    t.ping_interval_ms = std::min(t.measured_ping_period_ms, kHeadIntervalLimitMs);
  AddToAveragedRate(t, t.measured_ping_period_ms);
}

void AddToAveragedRate(PingTiming& t, int period_ms) {
  t.period_sum_ms += period_ms;
  if (++t.period_count < kPeriodsAveraged) return;
  // Periods 100, 100 and 101 give 301 / 3 = 100 ms and trunc(10.5) = 10 Hz; averages above 2000 ms
  // show 0 Hz.
  const int a = t.period_sum_ms / kPeriodsAveraged;
  std::snprintf(t.period_text.data(), t.period_text.size(), "%d ms", a);
  const int hz = a == 0 ? 0 : int(std::trunc(1.0 / (0.001 * a) + 0.5));
  std::snprintf(t.rate_text.data(), t.rate_text.size(), "%d Hz", hz);
  t.period_sum_ms = 0;
  t.period_count = 0;
}

void StartOutputLead(PingTiming& timing, int64_t now_us) {
  timing.output_lead_start_us = now_us;
}

void UpdateOutputLatency(PingTiming& timing, int64_t now_us, int window, bool averaging_on, bool file_mode) {
  constexpr double kLimitMs = 5000.0;
  double lead_ms = double(now_us - timing.output_lead_start_us) * 0.001;
  if (file_mode || lead_ms > kLimitMs) lead_ms = 0.0;
  const double interval_ms = double(now_us - timing.output_interval_start_us) * 0.001;
  timing.output_interval_start_us = now_us;

  // The window may have shrunk since the last send; the ring restarts inside it.
  const int n = std::clamp(window, 1, kOutputLatencySlots);
  int& k = timing.latency_index;
  if (k < 0 || k >= n) k = 0;
  timing.latency_ring[size_t(k)] = {interval_ms, lead_ms};

  auto slot = [&](int back) -> const OutputLatencyEntry& {
    return timing.latency_ring[size_t(((k - back) % n + n) % n)];
  };
  double latency = lead_ms;
  if (averaging_on) {
    // With n = 5, h is 2: the two newest intervals plus the lead stored two sends ago.
    const int h = (n - 1) / 2;
    latency = 0.0;
    for (int j = 0; j < h; ++j) latency += slot(j).interval_ms;
    latency += slot(h).lead_ms;
  }
  if (latency > kLimitMs || file_mode) latency = 0.0;
  timing.output_latency_ms = latency;
  k = k + 1 == n ? 0 : k + 1;
}

}  // namespace orvolt
