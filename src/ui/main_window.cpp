#include "ui/main_window.h"

#include "acquisition/diagnostics.h"
#include "acquisition/head_link.h"
#include "beamforming/network_output.h"
#include "beamforming/sidescan.h"
#include "datafiles/conversion.h"
#include "datafiles/playback.h"
#include "datafiles/recording.h"
#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "imaging/grid.h"
#include "imaging/profile_display.h"
#include "model/menu_ids.h"
#include "navigation/altitude_window.h"
#include "navigation/gps_reader.h"
#include "navigation/track_plotter.h"
#include "platform/host.h"
#include "program.h"
#include "ui/commands.h"
#include "ui/control_panel.h"
#include "ui/external_control.h"
#include "ui/mode_switch.h"
#include "ui/operator_input.h"
#include "ui/screen_save.h"
#include "ui/settings_file.h"
#include "ui/setup_dialogs.h"
#include "ui/video_capture.h"
#include "ui/window_table.h"

namespace orvolt {

void CreateMainWindow(Program& program, Host& host) {
  LoadDefaults(program);
  LoadSettings(program);
  ProbeComPorts(program);
  CheckMarksFromState(program);
  host.SetMenu(kMainWindow, program.menu);
  LayOutPanel(program.panel.layout, program.dials, program.settings.display_mode);
}

void MainWindowProc(Program& program, Host& host, const Message& message) {
  switch (message.type) {
    case MessageType::Paint:
      PaintMainWindow(program, host, message.rect);
      break;
    case MessageType::KeyDown:
      KeyDown(program, host, message.param);
      break;
    case MessageType::KeyUp:
      KeyUp(program.input);
      break;
    case MessageType::Char:
      TypeCharacter(program, host, message.param);
      break;
    case MessageType::LeftDown:
      LeftButtonDown(program, host, message.point);
      break;
    case MessageType::LeftUp:
      LeftButtonUp(program, host, message.point);
      break;
    case MessageType::RightUp:
      RightButtonUp(program, host, message.point);
      break;
    case MessageType::MouseMove:
      MouseMove(program, host, message.point);
      break;
    case MessageType::Command:
      // Not a menu command: the link thread asks for the message of a recording it stopped.
      if (message.param == kRecordingStoppedNotice)
        ShowRecordingStopped(program.recording, host);
      else
        MenuCommand(program, host, message.param);
      break;
    case MessageType::Close:
      CloseMainWindow(program, host);
      break;
    case MessageType::InitMenu:
      UpdateVideoMenuItems(program);
      break;
    case MessageType::Socket:
      if (message.param == 1) ReceiveControl(program, host);
      break;
    case MessageType::Timer:
      if (message.param == kLinkMessageTimer) ShowLinkMessage(program, host);
      if (message.param == kModeWindowsTimer) SetModeMenus(program, &host);
      // HOLD keeps the panel as it is, as it keeps the link idle.
      if (message.param == kClockTimer && program.settings.run_mode == RunMode::Head && !program.run.hold)
        UpdateLiveReadouts(program, host);
      break;
    default:
      break;
  }
}

void CloseMainWindow(Program& program, Host& host) {
  // A message box of the close (the copy's name) must not let playback go on behind it.
  program.run.closing = true;
  if (program.settings.run_mode == RunMode::Head) {
    // Hidden only: its shown-flag stays, so the next start shows it again.
    if (host.IsWindowVisible(kDiagnosticsWindow)) host.HideWindow(kDiagnosticsWindow);
    host.SetCursor(CursorShape::Wait);
    CloseGpsPort(program);
    StopLink(program);
    host.SetCursor(CursorShape::Arrow);
  }
  // A link left from a run-mode switch in progress ends before the files close, in any mode.
  StopLink(program);
  StopRecording(program, host);
  StopCopying(program, host);
  if (program.settings.run_mode == RunMode::File) ClosePlayback(program);
  CloseOutputFiles(program, host);
  SaveSettingsFile(program, host);
  RedrawDisplay(program);
  DestroyVideoWindow(program, host);
  CloseOutputSocket(program, host);
  CloseGpsPort(program);
  host.DestroyWindow(kMainWindow);
  host.PostQuit(0);
}

}  // namespace orvolt
