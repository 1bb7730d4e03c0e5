// Ping timing: the measured interval between pings and the period recorded with each ping.
#pragma once

namespace orvolt {

struct Program;

struct PingTiming {
  int measured_ping_period_ms = 0;  // last measured interval, at most 10000
  int ping_interval_ms = 0;         // what records carry: measured (Head mode) or from the file
};

// Stops the ping-interval timer and restarts it for the next ping.
void TakePingInterval(Program& program);

}  // namespace orvolt
