// The per-ping sequence every ping passes, from the head or from a data file: decode, record,
// head model, File-mode checks, beam formation, painting, output records and datagrams, the
// indicators. The order and its conditions live here; the work is done by each stage's owner.
#pragma once

#include <cstdint>

namespace orvolt {

struct Program;
class Host;

inline constexpr int kNotApplied = -9999;

struct PipelineState {
  uint32_t output_ping_counter = 0;
  uint32_t previous_output_ping_counter = 0;
  bool output_sent = false;  // set by every output send of this ping
  float processing_ms = 0.0f;
  float plot_ms = 0.0f;
  // What File-mode pings are compared against; kNotApplied forces the action.
  int last_profile_tilt = kNotApplied;
  int last_start_gain = kNotApplied;
  int last_file_seconds = kNotApplied;
  int last_xdcr = kNotApplied;
  float last_shown_speed = -1.0f;
  float last_shown_course = -1.0f;
};

// Processes the current ping buffer.
void PingPipeline(Program& program, Host& host);

// One record of the playback file through the pipeline; nothing while no file is open.
void PlaybackStep(Program& program, Host& host);

// How long a beam-output ping waits before its datagram, so that processing, plotting and the
// wait take 60 to 70 ms together.
float BeamOutputPacingMs(float processing_ms, float plot_ms);

// Blocks the calling thread for about the given time.
void BusyDelay(int microseconds);

}  // namespace orvolt
