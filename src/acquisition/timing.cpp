#include "acquisition/timing.h"

#include <algorithm>

#include "program.h"

namespace orvolt {

// The interval timer and its rate readout are not part of this build yet.
void TakePingInterval(Program&) {}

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
