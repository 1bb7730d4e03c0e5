#include "ui/main_window.h"

#include "acquisition/diagnostics.h"
#include "acquisition/head_link.h"
#include "beamforming/network_output.h"
#include "datafiles/conversion.h"
#include "datafiles/playback.h"
#include "beamforming/sidescan.h"
#include "datafiles/recording.h"
#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "imaging/grid.h"
#include "imaging/profile_display.h"
#include "navigation/altitude_window.h"
#include "navigation/gps_reader.h"
#include "navigation/track_plotter.h"
#include "platform/host.h"
#include "program.h"
#include "ui/control_panel.h"
#include "ui/external_control.h"
#include "ui/menu_ids.h"
#include "ui/screen_save.h"
#include "ui/settings_file.h"
#include "ui/setup_dialogs.h"
#include "ui/video_capture.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {


void CheckMarksFromState(Program& program) {
  MenuModel& menu = program.menu;
  const Settings& s = program.settings;
  menu.Check(kColorTableMenuFirst + s.color_table, true);
  menu.Check(kMenuXdcrUp, program.head.xdcr == 1);
  menu.Check(kMenuXdcrDown, program.head.xdcr != 1);
  menu.Check(kMenuModeFirst + int(s.display_mode), true);
  menu.Check(kMenuDataFromHead + int(s.run_mode), true);
  menu.Check(kBeamsMenuFirst + s.step_size, true);
  menu.Check(kSectorMenuFirst + s.sector_size, true);
  menu.Check(kMenuDiagnostics, s.diagnostics_window);
  menu.Check(kMenuRecordVideoEnable, s.record_video);
}


// Shows a hidden navigation window; a shown one gets a close message, whose handling hides it,
// clears its flag and its check mark.
void ToggleNavigationWindow(Program& program, Host& host, int id) {
  const WindowId window = id == kMenuTrackPlotter ? kTrackPlotterWindow
                          : id == kMenuSidescan   ? kSidescanWindow
                                                  : kEchoSounderWindow;
  bool& shown = id == kMenuTrackPlotter ? program.settings.track_plotter_window
                : id == kMenuSidescan   ? program.waterfalls.sidescan_shown
                                        : program.waterfalls.echo_sounder_shown;
  if (shown) {
    const Message close{MessageType::Close, window};
    if (window == kTrackPlotterWindow)
      TrackPlotterWindowProc(program, host, close);
    else
      WaterfallWindowProc(program, host, close);
    return;
  }
  shown = true;
  program.menu.Check(id, true);
  ShowRaiseAndUpdate(host, window);
  if (window != kTrackPlotterWindow) {
    const Size client = host.ClientSize(window);
    WaterfallWindowProc(program, host, Message{MessageType::Size, window, 0, Point{client.width, client.height}});
  }
}

void Command(Program& program, Host& host, int id) {
  switch (id) {
    case kMenuPlayback:
      if (program.settings.run_mode != RunMode::File) break;
      ShowRaiseAndUpdate(host, kPlaybackWindow);
      OpenForPlayback(program, host);
      break;
    case kMenuConvertToQ9P:
    case kMenuConvertToQ9B:
      if (program.settings.run_mode != RunMode::File) break;
      ShowRaiseAndUpdate(host, kPlaybackWindow);
      program.conversion.kind = id == kMenuConvertToQ9P ? 0 : 1;
      ConvertFiles(program, host);
      break;
    case kMenuRecordStart:
      if (program.settings.run_mode != RunMode::Head) break;
      if (IsRecording(program.recording))
        StopRecording(program, host);
      else
        StartRecording(program, host);
      break;
    case kMenuCopyStart:
      if (program.settings.run_mode != RunMode::File) break;
      if (program.recording.copy.on)
        StopCopying(program, host);
      else
        StartCopying(program, host);
      break;
    case kProfileWaterfallCommand:
      SetProfileWaterfall(program, host, !program.settings.profile_waterfall);
      break;
    case kDisplayAltitudeCommand:
      SetAltitudeWindow(program, host, !program.settings.altitude_window);
      break;
    case kMenuTrackPlotter:
    case kMenuSidescan:
    case kMenuEchoSounder:
      ToggleNavigationWindow(program, host, id);
      break;
    case kMenuOpenVideoWindow:
      if (program.settings.run_mode == RunMode::Head)
        OpenVideoWindow(program, host);
      else
        program.playback.video_playback_enabled = true;
      break;
    case kMenuRecordVideoEnable:
      if (program.settings.run_mode != RunMode::Head) break;
      program.settings.record_video = !program.settings.record_video;
      program.menu.Check(kMenuRecordVideoEnable, program.settings.record_video);
      break;
    case kMenuChangeVideoFormat:
      if (program.settings.run_mode == RunMode::Head) ChangeVideoFormat(program, host);
      break;
    case kMenuSaveScreen:
      SaveScreen(program, host);
      break;
    case kMenuExit:
      host.PostMessage(Message{MessageType::Close, kMainWindow});
      break;
    case kMenuAbout:
      RunAboutDialog(host);
      break;
    case kMenuVideoRecordingRate:
      RunVideoRecordRateDialog(program.settings, host);
      break;
    case kMenuDepthBelowSurface:
      RunSonarDepthDialog(program.settings, host);
      break;
    case kMenuDiagnostics:
      ToggleDiagnostics(program, host);
      break;
    default:
      break;
  }
  if (!program.run.batch) SaveSettings(program);
}

}  // namespace

void CreateMainWindow(Program& program, Host& host) {
  LoadDefaults(program);
  LoadSettings(program);
  ProbeComPorts(program);
  CheckMarksFromState(program);
  host.SetMenu(kMainWindow, program.menu);
  LayOutPanel(program.panel.layout, program.dials, program.settings.display_mode, host.WindowFrame(kMainWindow));
}

void MainWindowProc(Program& program, Host& host, const Message& message) {
  switch (message.type) {
    case MessageType::Paint:
      PaintMainWindow(program, host, message.rect);
      break;
    case MessageType::LeftDown:
      if (HoldButtonHit(message.point)) {
        ToggleHold(program, host);
        break;
      }
      WaterfallWindowMouse(program, host, true, message.point.x, message.point.y);
      break;
    case MessageType::Char:
      if (message.param == 'H' || message.param == 'h') ToggleHold(program, host);
      break;
    case MessageType::Command:
      // Not a menu command: the link thread asks for the message of a recording it stopped.
      if (message.param == kRecordingStoppedNotice)
        ShowRecordingStopped(program.recording, host);
      else
        Command(program, host, message.param);
      break;
    case MessageType::Close:
      CloseMainWindow(program, host);
      break;
    case MessageType::LeftUp:
      WaterfallWindowMouse(program, host, false, message.point.x, message.point.y);
      break;
    case MessageType::InitMenu:
      UpdateVideoMenuItems(program);
      break;
    case MessageType::Socket:
      if (message.param == 1) ReceiveControl(program, host);
      break;
    case MessageType::Timer:
      if (message.param == kLinkMessageTimer) ShowLinkMessage(program, host);
      break;
    default:
      break;
  }
}

void CloseMainWindow(Program& program, Host& host) {
  StopLink(program);
  StopRecording(program, host);
  StopCopying(program, host);
  if (program.settings.run_mode == RunMode::File) ClosePlayback(program);
  CloseOutputFiles(program, host);
  if (!program.run.batch) SaveSettings(program);
  RedrawDisplay(program);
  DestroyVideoWindow(program, host);
  CloseOutputSocket(program, host);
  CloseGpsPort(program);
  host.DestroyWindow(kMainWindow);
  host.PostQuit(0);
}

}  // namespace orvolt
