#include "acquisition/ping_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "acquisition/diagnostics.h"
#include "acquisition/head_link.h"
#include "acquisition/head_protocol.h"
#include "acquisition/indicators.h"
#include "beamforming/beam_formation.h"
#include "beamforming/geometry.h"
#include "beamforming/network_output.h"
#include "beamforming/output_records.h"
#include "beamforming/profile_detection.h"
#include "beamforming/profile_filter.h"
#include "beamforming/sidescan.h"
#include "datafiles/output_writes.h"
#include "datafiles/playback.h"
#include "datafiles/recording.h"
#include "imaging/beam_test_display.h"
#include "imaging/cursor_readout.h"
#include "imaging/display_image.h"
#include "imaging/grid.h"
#include "imaging/paint_ping.h"
#include "model/menu_ids.h"
#include "navigation/altitude_window.h"
#include "navigation/navigation_readouts.h"
#include "platform/clock.h"
#include "program.h"
#include "ui/control_panel.h"
#include "ui/external_control.h"
#include "ui/mode_switch.h"
#include "ui/video_display.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

// The subtraction is done in 64-bit integers and only the short difference becomes a float, which
// could not hold a large microsecond count exactly.
float MillisecondsSince(int64_t start_us) {
  return float(MonotonicMicroseconds() - start_us) * 0.001f;
}

// A new head model's geometry. Playback runs on the GUI thread and shows the mode build's
// progress; the link thread builds quietly and leaves the mode's windows to the GUI thread.
void ApplyHeadModel(Program& program, Host& host, bool file_mode) {
  const GeometryChange change = SelectHeadModel(program);
  if (file_mode) return ApplyGeometryChange(program, host, change);
  if (!FollowGeometryChange(program, change)) return;
  host.Invalidate(kMainWindow, Rect{});
  host.PostMessage(Message{MessageType::Timer, kMainWindow, kModeWindowsTimer});
}

// The checks a played record gets before its ping is formed: range, tilt, geometry, gain, clock,
// navigation, Xdcr and the position bar. GUI thread.
void ApplyFileValues(Program& program, Host& host) {
  PipelineState& state = program.pipeline;
  SwitchSettings& head = program.head;
  BeamGeometry& geometry = program.geometry;

  if (head.range_index != geometry.range_index && head.range_offset != 0) {
    RedrawDisplay(program);
    geometry.last_range_offset = kNotApplied;
  }
  if (program.settings.profile_tilt_angle != state.last_profile_tilt) {
    state.last_profile_tilt = program.settings.profile_tilt_angle;
    geometry.last_frequency_khz = -1;
  }
  ApplyGeometryChange(program, host, UpdateGeometry(program, program.file.frequency_khz));

  if (head.range_index != geometry.range_index) {
    const Point dial = DialOrigin(program, Dial::Range);
    host.Invalidate(kMainWindow, Rect{dial.x - 40, dial.y + 29, dial.x - 24, dial.y + 45});
    DrawRangeLabel(program, host, true);
    DrawDialValue(program, host, Dial::Range);
    if (program.settings.display_mode == DisplayMode::Profile && program.settings.profile_waterfall)
      host.Invalidate(kMainWindow, Rect{});
    ClearShotAverage(program);
    ClearAlongTrack(program);
  }
  if (head.start_gain != state.last_start_gain) {
    state.last_start_gain = head.start_gain;
    DrawDialValue(program, host, Dial::Gain);
  }
  if (program.file.seconds != state.last_file_seconds) {
    state.last_file_seconds = program.file.seconds;
    ShowDateTime(program, host);
  }

  GpsFix& gps = program.gps;
  if (program.file.navigation_present) {
    if (gps.no_data_count == 0) ShowPositionReadout(program, host);
    if (gps.speed_knots != state.last_shown_speed) {
      state.last_shown_speed = gps.speed_knots;
      ShowSpeedReadout(program, host);
    }
    if (gps.course_deg != state.last_shown_course) {
      state.last_shown_course = gps.course_deg;
      ShowCourseReadout(program, host);
    }
  } else {
    gps.no_data_count = 9;
    NavigationTimeoutStep(program, host);
  }

  if (head.xdcr != state.last_xdcr) {
    state.last_xdcr = head.xdcr;
    program.menu.Check(kMenuXdcrUp, head.xdcr == 1);
    program.menu.Check(kMenuXdcrDown, head.xdcr != 1);
  }
  if (host.IsWindowVisible(kPlaybackWindow)) UpdatePositionBar(program, host);
}

// Head mode: the geometry external control changed since the last ping, rebuilt once for all the
// datagrams that came in between. Built quietly, as a mode switch on the link thread is: the
// progress display reads window geometry, which only the GUI thread may.
void ApplyPendingGeometry(Program& program, Host& host) {
  if (!program.geometry.update_pending) return;
  if (!FollowGeometryChange(program, ApplyPendingGeometryUpdate(program))) return;
  host.Invalidate(kMainWindow, Rect{});
  host.PostMessage(Message{MessageType::Timer, kMainWindow, kModeWindowsTimer});
}

// Profile points and beam data to the output files and the output address; a status datagram
// when neither went out, so exactly one datagram leaves per processed ping.
void SendOutput(Program& program, Host& host, bool beam_test) {
  PipelineState& state = program.pipeline;
  const Settings& settings = program.settings;
  state.output_sent = false;
  if (!beam_test && settings.profile_point_detection) {
    ++state.output_ping_counter;
    if (program.output_files.profile.open) WriteProfilePointRecord(program, host);
    if (settings.data_output_type == 1) SendProfilePointDatagram(program);
  }
  if (!beam_test && settings.beam_output_mode && settings.data_output_type == 2) {
    // The counter rises at most once per ping. From 41, profile output has already made it 42,
    // which differs from the previous 41, so it stays; with beam output alone it is raised to 42
    // here.
    if (state.output_ping_counter == state.previous_output_ping_counter) ++state.output_ping_counter;
    if (program.output_files.beam.open) WriteBeamRecord(program, host);
    // The pacing gives a receiver of the large beam datagrams time; a batch run sends nothing.
    if (!program.run.batch) BusyDelay(int(BeamOutputPacingMs(state.processing_ms, state.plot_ms) * 1000.0f));
    SendBeamDatagram(program);
  }
  state.previous_output_ping_counter = state.output_ping_counter;
  if (!state.output_sent) SendStatusDatagram(program);
}

}  // namespace

void PingPipeline(Program& program, Host& host) {
  PipelineState& state = program.pipeline;
  const bool file_mode = program.settings.run_mode == RunMode::File;

  const PingHeaderDecode header = DecodePingHeader(program);
  if (header.range_scale_changed) RedrawDisplay(program);
  if (header.valid) FollowRecordedRange(program);
  const bool decoded = header.valid;
  if (decoded) {
    if (!file_mode) RecordPing(program, host);
    // A geometry rebuild in these two steps clears the element samples, so they are unpacked
    // after them: every ping is formed from its own data, never from zeros.
    ApplyHeadModel(program, host, file_mode);
    if (file_mode)
      ApplyFileValues(program, host);
    else
      ApplyPendingGeometry(program, host);
    UnpackPing(program);

    const bool beam_test = program.settings.display_mode == DisplayMode::BeamTest;
    int64_t plot_start = 0;
    if (beam_test) {
      plot_start = MonotonicMicroseconds();
      PaintBeamTestPing(program);
      state.processing_ms = 0.0f;
    } else {
      const int64_t processing_start = MonotonicMicroseconds();
      ProcessPing(program);
      UpdateSidescanData(program, host.IsWindowVisible(kSidescanWindow));
      UpdateEchoSounderData(program, host.IsWindowVisible(kEchoSounderWindow));
      if (program.settings.profile_point_intensity_output) ComputePointIntensity(program);
      state.processing_ms = MillisecondsSince(processing_start);
      plot_start = MonotonicMicroseconds();
      if (program.run.display_unseen)
        PreparePingUnpainted(program);
      else
        PaintPing(program);
    }
    if (program.settings.display_mode == DisplayMode::Profile && program.settings.altitude_window)
      UpdateAltitudeWindow(program, host);
    if (!program.run.display_unseen) ShowDisplayImage(program, host);
    RepaintSidescan(program, host);
    RepaintEchoSounder(program, host);
    state.plot_ms = MillisecondsSince(plot_start);

    if (file_mode) ShowPlaybackFrame(program, host);
    SendOutput(program, host, beam_test);
    CountExternalControlPing(program, host);
    RedrawMeasuringLine(program, host);
  } else {
    BusyDelay(50000);
  }

  if (!file_mode) UpdateLiveReadouts(program, host);
  if (program.settings.diagnostics_window) RefreshDiagnostics(program, host);

  PingBuffer& buffer = program.protocol.ping_buffer;
  buffer[0] = buffer[1] = buffer[2] = 0;
  if (program.protocol.ping_buffer_size > 0) buffer[program.protocol.ping_buffer_size - 1] = 0;

  if (!file_mode && LinkConnected(program)) ToggleActivity(program, host, program.protocol.ping_valid);
}

void PlaybackStep(Program& program, Host& host) {
  PlaybackState& playback = program.playback;
  // A message box shown by a step keeps the windows served meanwhile, but never with a second
  // step inside the first.
  if (!playback.open || playback.stepping) return;
  playback.stepping = true;
  if (ReadPlaybackRecord(program, host)) PingPipeline(program, host);
  playback.stepping = false;
}

// Stages of 20 and 15 ms leave t = 25 and give a wait of 35, 70 ms in all. Stages of 3 and 2 ms
// leave t = 55, and the 65 is capped at 60, 65 ms in all. From 60 ms of work upward there is no
// wait.
float BeamOutputPacingMs(float processing_ms, float plot_ms) {
  const float t = 60.0f - (processing_ms + plot_ms);
  return t > 0.0f ? std::min(t + 10.0f, 60.0f) : 0.0f;
}

// A zero or negative time gives a deadline that has already come, so the call returns without a
// real wait.
void BusyDelay(int microseconds) {
  // A monotonic clock keeps the stated delays without a calibrated call loop, and the thread
  // sleeps instead of spinning.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                std::chrono::microseconds(std::max(microseconds, 0)));
}

}  // namespace orvolt
