#include "ui/run_mode.h"

#include <string>

#include "acquisition/head_link.h"
#include "beamforming/geometry.h"
#include "beamforming/network_output.h"
#include "beamforming/sidescan.h"
#include "datafiles/conversion.h"
#include "datafiles/playback.h"
#include "datafiles/recording.h"
#include "datafiles/sonar_file.h"
#include "imaging/cursor_readout.h"
#include "imaging/display_image.h"
#include "imaging/range_table.h"
#include "model/menu_ids.h"
#include "navigation/gps_reader.h"
#include "navigation/track_plotter.h"
#include "platform/host.h"
#include "program.h"
#include "ui/control_panel.h"
#include "ui/mode_switch.h"
#include "ui/video_capture.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

constexpr int kMenuVideoItems[] = {173, 174, 175};

void TakeHeadModeBackup(Program& program) {
  HeadModeBackup& b = program.head_backup;
  const SwitchSettings& h = program.head;
  b.xdcr = h.xdcr;
  b.range_index = h.range_index;
  b.start_gain = h.start_gain;
  b.pulse_length_us = h.pulse_length_us;
  b.range_offset = h.range_offset;
  b.model_coefficient = h.model_coefficient;
  b.switch_delay = h.switch_delay;
  b.sound_velocity = program.settings.sound_velocity;
  b.profile_tilt_angle = program.settings.profile_tilt_angle;
  b.sonar_depth = program.settings.sonar_depth;
}

void RestoreHeadModeBackup(Program& program) {
  const HeadModeBackup& b = program.head_backup;
  SwitchSettings& h = program.head;
  h.xdcr = b.xdcr;
  h.range_index = b.range_index;
  h.start_gain = b.start_gain;
  h.range_offset = b.range_offset;
  // The range values follow from the restored index: a copy taken before the settings were ever
  // applied (the start-up backup holds none) would leave the played file's or a default range in
  // the output records and labels.
  ApplyRange(program);
  h.pulse_length_us = b.pulse_length_us;
  h.model_coefficient = b.model_coefficient;
  h.switch_delay = b.switch_delay;
  program.settings.sound_velocity = b.sound_velocity;
  program.settings.profile_tilt_angle = b.profile_tilt_angle;
  program.settings.sonar_depth = b.sonar_depth;
}

// The six stage times the Diagnostics window shows start again with the new source.
void ResetStageTimes(Program& program) {
  program.pipeline.processing_ms = 0.0f;
  program.pipeline.plot_ms = 0.0f;
  PingTiming& t = program.timing;
  for (StageTimer* timer : {&t.first_answer, &t.gap, &t.transfer, &t.diagnostics}) timer->ms = 0;
}

}  // namespace

void UpdateRunMode(Program& program, Host& host) {
  Settings& s = program.settings;
  MenuModel& menu = program.menu;
  const bool file_mode = s.run_mode == RunMode::File;
  host.SetCursor(CursorShape::Wait);
  EndMeasuring(program.cursor);
  ResetStageTimes(program);
  program.head_model.last_applied_code = -1;
  // The link ends its current exchange and pipeline run (which writes the recording) before
  // files and sockets close.
  if (file_mode) StopLink(program);

  DestroyVideoWindow(program, host);
  CloseVideoPlaybackWindow(host);
  StopRecording(program, host);
  StopCopying(program, host);
  ClosePlayback(program);
  if (!program.playback.command_line_playback) CloseOutputFiles(program, host);
  if (file_mode) CloseGpsPort(program);

  s.half_range = false;
  CloseOutputSocket(program, host);
  if (!program.run.batch) OpenOutputSocket(program, host);

  if (file_mode) {
    TakeHeadModeBackup(program);
    for (int id : {kMenuPlayback, kMenuConvertToQ9P, kMenuConvertToQ9B, kMenuCopyStart, kMenuTrackPlotter})
      menu.Enable(id, true);
    for (int id : {kMenuRecordStart, kMenuComPorts, kMenuXdcrUp, kMenuXdcrDown, kMenuDepthBelowSurface})
      menu.Enable(id, false);
    for (int id : kMenuVideoItems) menu.Enable(id, false);
    host.SetWindowTitle(kMainWindow, std::string(kProgramTitle) + " - [No File]");
    SetStatusText(program.panel, "");
    DrawStatusLine(program, host);
  } else {
    RestoreHeadModeBackup(program);
    for (int id : {kMenuPlayback, kMenuConvertToQ9P, kMenuConvertToQ9B, kMenuCopyStart})
      menu.Enable(id, false);
    for (int id : {kMenuRecordStart, kMenuComPorts, kMenuXdcrUp, kMenuXdcrDown, kMenuDepthBelowSurface})
      menu.Enable(id, true);
    for (int id : kMenuVideoItems) menu.Enable(id, true);
    menu.Check(kMenuXdcrUp, program.head.xdcr == 1);
    menu.Check(kMenuXdcrDown, program.head.xdcr != 1);
    if (!s.com_port_gps_enable) menu.Enable(kMenuTrackPlotter, false);
    host.SetWindowTitle(kMainWindow, kProgramTitle);
    if (s.com_port_gps_enable) {
      CloseGpsPort(program);
      if (!program.run.batch) StartGpsInput(program, host);
    }
    if (!s.com_port_gps_enable && s.track_plotter_window)
      TrackPlotterWindowProc(program, host, Message{MessageType::Close, kTrackPlotterWindow});
    // The played file's range is still in the range values and the geometry: the restored
    // range rebuilds them even when the frequency did not change.
    if (program.geometry.range_index != program.head.range_index) program.geometry.last_frequency_khz = -1;
    ApplyGeometryChange(program, host, UpdateGeometry(program, program.head.frequency_khz));
  }

  if (s.run_mode != s.previous_run_mode) {
    s.previous_run_mode = s.run_mode;
    host.Invalidate(kMainWindow, Rect{1023, 0, 1 << 15, 1 << 15});
    RedrawDisplay(program);
    ClearWaterfalls(program);
    if (program.waterfalls.sidescan_shown) RepaintSidescan(program, host);
    if (program.waterfalls.echo_sounder_shown) RepaintEchoSounder(program, host);
  }

  if (file_mode) {
    ShowRaiseAndUpdate(host, kPlaybackWindow);
    if (program.playback.command_line_playback)
      ReopenCommandLineFile(program, host);
    else
      OpenForPlayback(program, host);
  }

  program.protocol.ping_buffer[0] = program.protocol.ping_buffer[1] = program.protocol.ping_buffer[2] = 0;
  if (program.run.hold) ToggleHold(program, host);
  // Last, so the link's first turn finds the run-mode update complete.
  if (!file_mode && !program.run.batch) StartLink(program, host);
  // Between pings, and with no head at all, the clock and the GPS readouts still run.
  if (file_mode)
    host.KillTimer(kMainWindow, kClockTimer);
  else
    host.SetTimer(kMainWindow, kClockTimer, kClockTimerMs);
  host.SetCursor(CursorShape::Arrow);
}

}  // namespace orvolt
