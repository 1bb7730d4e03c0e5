/*
 * Carries out menu commands and keeps the menu's check marks in step with the program state.
 * MenuCommand hands the id to Dispatch, which first tries the groups of neighbouring ids and then
 * a switch over single items, and afterwards saves the settings file. The handlers change the
 * settings or other program state, then set the check mark and redraw, partly here and partly in
 * the functions they call. Several commands act in only one of the two run modes, live head or
 * played file, and are silently dropped in the other. CheckMarksFromState works in the opposite
 * direction and sets the whole menu from the state.
 */
#include "ui/commands.h"

#include <vector>

#include "acquisition/diagnostics.h"
#include "acquisition/head_link.h"
#include "beamforming/sidescan.h"
#include "datafiles/conversion.h"
#include "datafiles/playback.h"
#include "datafiles/recording.h"
#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "imaging/grid.h"
#include "imaging/paint_ping.h"
#include "imaging/profile_display.h"
#include "model/menu_ids.h"
#include "navigation/altitude_window.h"
#include "navigation/gps_reader.h"
#include "navigation/track_plotter.h"
#include "platform/host.h"
#include "program.h"
#include "ui/control_panel.h"
#include "ui/operator_actions.h"
#include "ui/run_mode.h"
#include "ui/screen_save.h"
#include "ui/settings_file.h"
#include "ui/setup_dialogs.h"
#include "ui/video_capture.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

bool HeadMode(const Program& program) {
  return program.settings.run_mode == RunMode::Head;
}

void RepaintAll(Host& host) {
  host.Invalidate(kMainWindow, Rect{});
}

// Goes by the window table, so a window added there is covered without a change here.
void InvalidateEveryWindow(Host& host) {
  for (const WindowTableEntry& entry : WindowTable()) host.Invalidate(entry.id, Rect{});
}

// The check marks are set before the early return, so choosing the mode already in force puts the
// marks right and does nothing else. In both directions the new mode is stored before
// UpdateRunMode is called, which therefore runs with it in force.
void DataFrom(Program& program, Host& host, RunMode mode) {
  Settings& s = program.settings;
  program.menu.Check(kMenuDataFromHead, mode == RunMode::Head);
  program.menu.Check(kMenuDataFromFile, mode == RunMode::File);
  if (s.run_mode == mode) return;
  if (mode == RunMode::Head) {
    host.HideWindow(kPlaybackWindow);
    s.run_mode = mode;
    UpdateRunMode(program, host);
  } else {
    // A ping the link has in hand ends as a live one: seen in File mode its decode would take
    // the head's range in place of the operator's before the run-mode update keeps them aside.
    StopLink(program);
    s.run_mode = mode;
    // The Diagnostics window stays out of the way of the file dialog.
    const bool diagnostics = host.IsWindowVisible(kDiagnosticsWindow);
    // Hidden only if it was visible, and shown again on the same condition, so a window the
    // operator had closed stays closed.
    if (diagnostics) host.HideWindow(kDiagnosticsWindow);
    UpdateRunMode(program, host);
    if (diagnostics) host.ShowWindow(kDiagnosticsWindow);
  }
  RepaintAll(host);
}

void SelectColors(Program& program, Host& host, int table) {
  Settings& s = program.settings;
  // Taken before the new table is stored, because leaving the reversed grey table calls for a new
  // grid just as entering it does. A change between two other tables skips the grid.
  const int previous = s.color_table;
  CheckOneOf(program.menu, kColorTableMenuFirst, kColorTableCount, table);
  s.color_table = table;
  SelectColorTable(program, host);
  // The grid's colour is the one entry whose contrast depends on the table.
  if (table == kRevGreyTable || previous == kRevGreyTable) {
    DrawGrid(program);
    ShowDisplayImage(program, host);
  }
}

void ToggleGrid(Program& program, Host& host) {
  Settings& s = program.settings;
  s.grid = !s.grid;
  program.menu.Check(kMenuGrid, s.grid);
  DrawGrid(program);
  ShowDisplayImage(program, host);
}

// The choice is kept twice, as a number in the settings and as a style in the modes, and both must
// change together: 0 is circular, 1 rectangular. The grid is drawn after the display, and the
// finished image is shown last.
void SetGridType(Program& program, Host& host, int grid_type) {
  program.settings.profile_grid = grid_type;
  CheckOneOf(program.menu, kMenuGridTypeFirst, 2, grid_type);
  program.modes.grid_style = grid_type == 0 ? GridStyle::Circular : GridStyle::Rectangular;
  RedrawDisplay(program);
  DrawGrid(program);
  ShowDisplayImage(program, host);
  InvalidateEveryWindow(host);
}

void ToggleRemoveBackground(Program& program, Host& host) {
  // The flag is not written here; the wanted value is worked out and passed to
  // SetRemoveBackground.
  const bool on = !program.display.remove_background;
  program.menu.Check(kMenuRemoveBackground, on);
  SetRemoveBackground(program, host, on);
}

void ToggleSignalLevel(Program& program) {
  Settings& s = program.settings;
  s.signal_level_overlay = !s.signal_level_overlay;
  // The second flag follows the first whatever it held before: with the overlay off and this one
  // on, the command leaves both on.
  s.signal_level_on = s.signal_level_overlay;
  program.menu.Check(kMenuSignalLevel, s.signal_level_overlay);
  RedrawDisplay(program);
}

// Shows a hidden window; a shown one gets a close message, whose handling hides it, clears its
// flag and its check mark.
void ToggleNavigationWindow(Program& program, Host& host, int id) {
  // An id that is neither of the two tested counts as the echo sounder, so callers must pass one
  // of the three navigation items, as Dispatch does.
  const WindowId window = id == kMenuTrackPlotter ? kTrackPlotterWindow
                          : id == kMenuSidescan   ? kSidescanWindow
                                                  : kEchoSounderWindow;
  // A reference, so that setting it below changes the real flag. The track plotter's lives in the
  // settings, the other two with the waterfalls.
  bool& shown = id == kMenuTrackPlotter ? program.settings.track_plotter_window
                : id == kMenuSidescan   ? program.waterfalls.sidescan_shown
                                        : program.waterfalls.echo_sounder_shown;
  if (shown) {
    // Handed straight to the window procedure instead of being posted, so the closing is dealt
    // with before MenuCommand saves the settings.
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
    // The waterfall windows get their client size as a message once they are up, with the size
    // read after showing.
    const Size client = host.ClientSize(window);
    WaterfallWindowProc(program, host,
                        Message{MessageType::Size, window, 0, Point{client.width, client.height}});
  }
}

void ToggleAltitudeWindow(Program& program, Host& host) {
  Settings& s = program.settings;
  SetAltitudeWindow(program, host, !s.altitude_window);
  // Copies what SetAltitudeWindow left in the setting, not the value that was asked for.
  s.altitude_window_saved = s.altitude_window;
}

void ComPorts(Program& program, Host& host) {
  std::vector<int> present;
  // Negative entries are not ports: a list of 3, -1, 5 offers 3 and 5.
  for (int port : program.gps_reader.available_ports)
    if (port >= 0) present.push_back(port);
  // The dialog gets closing and reopening as two callbacks and needs no knowledge of the GPS
  // reader. In a batch run the open callback does nothing, so the port stays shut.
  Reconnect gps;
  gps.close = [&program] { CloseGpsPort(program); };
  gps.open = [&program, &host] {
    if (!program.run.batch) StartGpsInput(program, host);
  };
  RunComPortDialog(program.settings, present, gps, host);
}

void IpAddress(Program& program, Host& host) {
  Reconnect link;
  link.close = [&program] { StopLink(program); };
  link.open = [&program, &host] {
    if (!program.run.batch) StartLink(program, host);
  };
  // The dialog runs in any case; the diagnostics are refreshed only if it returned true and their
  // window is switched on.
  if (RunIpAddressDialog(program, link, host) && program.settings.diagnostics_window)
    RefreshDiagnostics(program, host);
}

// Finds a change by comparing the setting after the dialog with the value last applied. While a
// file plays, going from 10 to 15 sets the operator's flag; leaving it at 10 does not touch the
// flag, which is never cleared here. The tilt is applied again either way.
void ProfileTiltAngle(Program& program, Host& host) {
  RunProfileTiltAngleDialog(program, host);
  const int tilt = program.settings.profile_tilt_angle;
  // A reference into the pipeline state; the comparison has to come before the store below, or no
  // change would ever be seen.
  int& last_applied = program.pipeline.last_profile_tilt;
  // The played records' tilt no longer replaces the operator's.
  if (!HeadMode(program) && tilt != last_applied) program.file.operator_changed_tilt = true;
  last_applied = tilt;
  SetProfileTiltAngle(program, host, tilt);
}

// Follows the same pattern as the tilt angle, with the last applied value kept in the file state.
// The dialog's outcome is not asked for: an unchanged velocity is simply applied once more.
void SoundVelocity(Program& program, Host& host) {
  RunSoundVelocityDialog(program, host);
  const float velocity = program.settings.sound_velocity;
  float& last_applied = program.file.last_applied_sound_velocity;
  // The played records' velocity no longer replaces the operator's.
  if (!HeadMode(program) && velocity != last_applied) program.file.operator_set_sound_velocity = true;
  last_applied = velocity;
  SetSoundVelocity(program, host, velocity);
}

// The end is exclusive: first 100 with count 3 takes 100, 101 and 102.
bool InRange(int id, int first, int count) {
  return id >= first && id < first + count;
}

// The first matching group wins and returns, so a single item whose id fell inside a group's range
// would never reach the switch. The casts to void drop results that nobody here uses.
void Dispatch(Program& program, Host& host, int id) {
  Settings& s = program.settings;
  if (InRange(id, kColorTableMenuFirst, kColorTableCount))
    return SelectColors(program, host, id - kColorTableMenuFirst);
  if (InRange(id, kMenuUnitsFirst, 3)) return void(SetUnits(program, host, id - kMenuUnitsFirst));
  if (InRange(id, kMenuAutoFilenameTypeFirst, 2)) {
    s.auto_filename_type = id - kMenuAutoFilenameTypeFirst;
    return CheckOneOf(program.menu, kMenuAutoFilenameTypeFirst, 2, s.auto_filename_type);
  }
  if (InRange(id, kMenuModeFirst, kDisplayModeCount))
    return void(RequestDisplayMode(program, host, id - kMenuModeFirst));
  // These ids are the base plus the number of shots, so each listed count is compared by itself
  // and the list may have gaps. The shot count, not a position in the menu, goes to SetAveraging.
  for (int shots : kAveragingMenuShots)
    if (id == kMenuAveragingBase + shots) return void(SetAveraging(program, shots, true));
  if (InRange(id, kMenuGridTypeFirst, 2)) return SetGridType(program, host, id - kMenuGridTypeFirst);
  if (InRange(id, kMenuBeamwidthFirst, 4)) return void(SetProcessingMode(program, id - kMenuBeamwidthFirst));
  if (InRange(id, kBeamsMenuFirst, kBeamsMenuCount))
    return void(SetStepSize(program, host, id - kBeamsMenuFirst));
  if (InRange(id, kSectorMenuFirst, kSectorMenuCount))
    return void(SetSectorSize(program, host, id - kSectorMenuFirst));

  switch (id) {
    case kMenuDataFromHead:
      DataFrom(program, host, RunMode::Head);
      break;
    case kMenuDataFromFile:
      DataFrom(program, host, RunMode::File);
      break;
    case kMenuPlayback:
      if (HeadMode(program)) break;
      ShowRaiseAndUpdate(host, kPlaybackWindow);
      OpenForPlayback(program, host);
      break;
    case kMenuConvertToQ9P:
    case kMenuConvertToQ9B:
      if (HeadMode(program)) break;
      ShowRaiseAndUpdate(host, kPlaybackWindow);
      // Set before ConvertFiles, which takes no kind as an argument.
      program.conversion.kind = id == kMenuConvertToQ9P ? 0 : 1;
      ConvertFiles(program, host);
      // Comes after the conversion, so that with beam output on the forced geometry is the one
      // that remains.
      if (program.settings.beam_output_mode) ForceBeamOutputGeometry(program);
      break;
    case kMenuRecordStart:
      if (!HeadMode(program)) break;
      // One item both starts and stops; which of the two is decided by the recording's own state,
      // not by the check mark.
      if (IsRecording(program.recording))
        StopRecording(program, host);
      else
        StartRecording(program, host);
      break;
    case kMenuCopyStart:
      // The counterpart of recording: copying needs a played file, so it is dropped in Head mode.
      if (HeadMode(program)) break;
      if (program.recording.copy.on)
        StopCopying(program, host);
      else
        StartCopying(program, host);
      break;
    case kMenuExit:
      // Posted rather than handled on the spot, so MenuCommand can still save the settings before
      // the main window closes.
      host.PostMessage(Message{MessageType::Close, kMainWindow});
      break;
    case kMenuAbout:
      RunAboutDialog(host);
      break;
    case kMenuComPorts:
      if (HeadMode(program)) ComPorts(program, host);
      break;
    case kMenuOpenVideoWindow:
      if (HeadMode(program))
        OpenVideoWindow(program, host);
      else
        program.playback.video_playback_enabled = true;
      break;
    case kMenuRecordVideoEnable:
      if (!HeadMode(program)) break;
      s.record_video = !s.record_video;
      program.menu.Check(kMenuRecordVideoEnable, s.record_video);
      break;
    case kMenuChangeVideoFormat:
      if (HeadMode(program)) ChangeVideoFormat(program, host);
      break;
    case kMenuVideoRecordingRate:
      RunVideoRecordRateDialog(s, host);
      break;
    case kMenuXdcrUp:
    case kMenuXdcrDown:
      SetXdcr(program, id == kMenuXdcrUp ? 1 : 0);
      break;
    case kMenuIpAddress:
      IpAddress(program, host);
      break;
    case kMenuGrid:
      ToggleGrid(program, host);
      break;
    case kMenuSaveScreen:
      SaveScreen(program, host);
      break;
    case kMenuAutoFilenames:
      s.auto_filename = !s.auto_filename;
      program.menu.Check(kMenuAutoFilenames, s.auto_filename);
      break;
    case kProfileWaterfallCommand:
      // The setter receives the wanted state and the setting is not flipped here, unlike the grid;
      // flipping it first as well would hand over the old value.
      SetProfileWaterfall(program, host, !s.profile_waterfall);
      break;
    case kMenuRemoveBackground:
      ToggleRemoveBackground(program, host);
      break;
    case kMenuProfileTiltAngle:
      ProfileTiltAngle(program, host);
      break;
    case kDisplayAltitudeCommand:
      ToggleAltitudeWindow(program, host);
      break;
    case kMenuDiagnostics:
      ToggleDiagnostics(program, host);
      break;
    case kMenuTrackPlotter:
    case kMenuSidescan:
    case kMenuEchoSounder:
      ToggleNavigationWindow(program, host, id);
      break;
    case kMenuGainEqualization:
      SetGainEqualization(program, !s.gain_equalization);
      break;
    case kMenuSignalLevel:
      ToggleSignalLevel(program);
      break;
    case kMenuSoundVelocity:
      SoundVelocity(program, host);
      break;
    case kMenuDepthBelowSurface:
      RunSonarDepthDialog(s, host);
      break;
    case kMenuProfilePointSetup:
      RunProfilePointSetupDialog(program, host);
      DrawProfileDisplayReadout(program, host);
      RedrawDisplay(program);
      break;
    case kMenuDataOutput:
      RunDataOutputDialog(program, host);
      // Called whatever the dialog did, since its result is not looked at.
      ApplyBeamOutputMode(program, host);
      break;
    default:
      break;
  }
}

}  // namespace

// Saves after the command so that the file holds its changes. The save also happens when the
// command was dropped or the id is unknown.
void MenuCommand(Program& program, Host& host, int id) {
  Dispatch(program, host, id);
  SaveSettingsFile(program, host);
}

// Reads the state and changes nothing but the menu, so it has to run after the settings are in
// place; a later change of state needs its own check mark, as the handlers above give it.
void CheckMarksFromState(Program& program) {
  MenuModel& menu = program.menu;
  const Settings& s = program.settings;
  CheckOneOf(menu, kColorTableMenuFirst, kColorTableCount, s.color_table);
  menu.Check(kMenuXdcrUp, program.head.xdcr == 1);
  // Anything but 1 counts as down, so exactly one of the two items is checked.
  menu.Check(kMenuXdcrDown, program.head.xdcr != 1);
  CheckOneOf(menu, kMenuUnitsFirst, 3, int(s.units));
  menu.Check(kMenuGrid, s.grid);
  menu.Check(kMenuAutoFilenames, s.auto_filename);
  CheckOneOf(menu, kMenuModeFirst, kDisplayModeCount, int(s.display_mode));
  // With averaging off the item for 0 is passed, while the stored filter index stays as it is.
  CheckAveragingItem(menu, s.averaging_on ? s.avg_filter_index : 0);
  // The run mode serves as an offset from the head item, so the order of the RunMode values must
  // match that of the two menu items.
  CheckOneOf(menu, kMenuDataFromHead, 2, int(s.run_mode));
  CheckOneOf(menu, kMenuBeamwidthFirst, 4, s.processing_mode);
  CheckOneOf(menu, kBeamsMenuFirst, kBeamsMenuCount, s.step_size);
  CheckOneOf(menu, kSectorMenuFirst, kSectorMenuCount, s.sector_size);
  menu.Check(kMenuRecordVideoEnable, s.record_video);
  menu.Check(kMenuSignalLevel, s.signal_level_overlay);
  CheckOneOf(menu, kMenuGridTypeFirst, 2, s.profile_grid);
  menu.Check(kMenuGainEqualization, s.gain_equalization);
  menu.Check(kProfileWaterfallCommand, s.profile_waterfall);
  CheckOneOf(menu, kMenuAutoFilenameTypeFirst, 2, s.auto_filename_type);
  menu.Check(kDisplayAltitudeCommand, s.altitude_window);
  menu.Check(kMenuDiagnostics, s.diagnostics_window);
  menu.Check(kMenuTrackPlotter, s.track_plotter_window);
  menu.Check(kMenuSidescan, program.waterfalls.sidescan_shown);
  menu.Check(kMenuEchoSounder, program.waterfalls.echo_sounder_shown);
  // The item is removed, not greyed, and nothing in this function puts it back if GPS is enabled
  // later.
  if (!s.com_port_gps_enable) menu.Delete(kMenuComPorts);
  // Beams and sector can be chosen only while beam output mode is off.
  EnableBeamsAndSectorItems(menu, !s.beam_output_mode);
}

}  // namespace orvolt
