#include "ui/run_mode.h"

#include <string>

#include "acquisition/head_link.h"
#include "beamforming/geometry.h"
#include "beamforming/network_output.h"
#include "datafiles/conversion.h"
#include "datafiles/playback.h"
#include "datafiles/recording.h"
#include "datafiles/sonar_file.h"
#include "imaging/display_image.h"
#include "platform/host.h"
#include "beamforming/sidescan.h"
#include "navigation/gps_reader.h"
#include "program.h"
#include "ui/control_panel.h"
#include "ui/video_capture.h"
#include "ui/menu_ids.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

constexpr int kMenuVideoItems[] = {173, 174, 175};

void TakeHeadModeBackup(Program& program) {
  HeadModeBackup& b = program.head_backup;
  const SwitchSettings& h = program.head;
  b.xdcr = h.xdcr;
  b.range_index = h.range_index;
  b.range_m = program.range.range_m;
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
  program.range.range_m = b.range_m;
  h.start_gain = b.start_gain;
  h.pulse_length_us = b.pulse_length_us;
  h.range_offset = b.range_offset;
  h.model_coefficient = b.model_coefficient;
  h.switch_delay = b.switch_delay;
  program.settings.sound_velocity = b.sound_velocity;
  program.settings.profile_tilt_angle = b.profile_tilt_angle;
  program.settings.sonar_depth = b.sonar_depth;
}

}  // namespace

void UpdateRunMode(Program& program, Host& host) {
  Settings& s = program.settings;
  MenuModel& menu = program.menu;
  const bool file_mode = s.run_mode == RunMode::File;
  host.SetCursor(CursorShape::Wait);
  // The link ends its current exchange and pipeline run before files and sockets close.
  if (file_mode) StopLink(program);
  program.head_model.last_applied_code = -1;

  // Recording belongs to Head mode and copying to File mode: leaving one ends its file.
  if (file_mode)
    StopRecording(program, host);
  else
    StopCopying(program, host);
  DestroyVideoWindow(program, host);
  CloseVideoPlaybackWindow(host);
  ClosePlayback(program);
  if (!program.playback.command_line_playback) {
    CloseOutputFiles(program, host);
  }

  s.half_range = false;
  CloseOutputSocket(program, host);
  if (!program.run.batch) OpenOutputSocket(program, host);

  if (s.com_port_gps_enable) {
    CloseGpsPort(program);
    if (!file_mode && !program.run.batch && OpenGpsPort(program, s.com_port_gps)) StartGpsReader(program);
  }
  ClearWaterfalls(program);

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
    UpdateGeometry(program, program.head.frequency_khz);
  }

  if (s.run_mode != s.previous_run_mode) {
    s.previous_run_mode = s.run_mode;
    host.Invalidate(kMainWindow, Rect{1023, 0, 1 << 15, 1 << 15});
    RedrawDisplay(program);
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
  if (!file_mode && !program.run.batch) StartLink(program, host);
  host.SetCursor(CursorShape::Arrow);
}

}  // namespace orvolt
