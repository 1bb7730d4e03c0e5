// Ping timing: the measured interval between pings and the period recorded with each ping.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"

namespace orvolt {

struct Program;

inline constexpr int kOutputLatencySlots = 30;

// One profile point send: the time since the previous send and the lead time of its ping.
struct OutputLatencyEntry {
  double interval_ms = 0.0;
  double lead_ms = 0.0;
};

// A stage timer: a start and the last measured stage time in whole milliseconds (0 when the
// stage took more than 5 s).
struct StageTimer {
  int64_t start_us = 0;
  int ms = 0;
};

struct PingTiming {
  int measured_ping_period_ms = 0;  // last measured interval, at most 10000
  int ping_interval_ms = 0;         // what records carry: measured (Head mode) or from the file
  int64_t ping_interval_start_us = 0;

  // The averaged rate: every third measured period gives a new period and rate text.
  int period_sum_ms = 0;
  int period_count = 0;
  std::array<char, 16> period_text{};  // "100 ms"
  std::array<char, 16> rate_text{};    // "10 Hz"

  StageTimer first_answer;  // first command sent .. sub-packet 0 stored
  StageTimer gap;           // ping complete .. first command of the next ping sent
  StageTimer transfer;      // sub-packet 0 stored .. last sub-packet stored
  StageTimer diagnostics;   // one Diagnostics refresh

  // The clock readout taken when the link started requesting the current ping (Head mode): the
  // date, time, hundredths and milliseconds of the ping's records.
  LocalTime ping_clock{};

  // Output latency, the age of the data in a profile point record. The lead runs from the moment
  // a ping's first command is about to be sent (StartOutputLead, by the link) to that ping's
  // profile point send; the interval runs from one profile point send to the next.
  int64_t output_lead_start_us = 0;
  int64_t output_interval_start_us = 0;
  std::array<OutputLatencyEntry, kOutputLatencySlots> latency_ring{};
  int latency_index = 0;
  double output_latency_ms = 0.0;  // OutputLatency
};

void StartTimer(StageTimer& timer);
void StopTimer(StageTimer& timer);
// trunc(ms), or 0 for a stage above 5000 ms.
int StageMilliseconds(double elapsed_ms);

// Stops the ping-interval timer and restarts it for the next ping: MeasuredPingPeriod, in Head
// mode PingInterval, and the averaged rate text.
void TakePingInterval(Program& program);
// Adds one measured period to the averaged rate text.
void AddToAveragedRate(PingTiming& timing, int period_ms);

// Marks the start of a ping's output lead: its first command is about to be sent.
void StartOutputLead(PingTiming& timing, int64_t now_us);

// At a profile point send: stops the lead and the interval, restarts the interval and updates
// OutputLatency. With averaging over window pings it is the age of the middle ping of the window;
// a value above 5000 ms, and any value in File mode, is 0.
void UpdateOutputLatency(PingTiming& timing, int64_t now_us, int window, bool averaging_on, bool file_mode);

}  // namespace orvolt
