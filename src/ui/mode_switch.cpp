/*
 * Carries a display mode or geometry change through to tables, panel, menus and windows. Both
 * build entries share one sequence: clear the Profile flag, build the tables while the busy flag
 * is up, lay out the panel, then set the menus. A geometry update arrives as a GeometryChange,
 * whose sector_fixed decides the Sector Size items and whose rebuilt decides whether the mode
 * build follows. DrawRangeLabel feeds the same path when the range index has moved.
 */
#include "ui/mode_switch.h"

#include "beamforming/beam_formation.h"
#include "imaging/beam_test_display.h"
#include "imaging/display_image.h"
#include "imaging/grid.h"
#include "imaging/linear_mode.h"
#include "imaging/perspective_mode.h"
#include "imaging/profile_display.h"
#include "imaging/sector_map.h"
#include "model/menu_ids.h"
#include "navigation/altitude_window.h"
#include "platform/host.h"
#include "program.h"
#include "ui/control_panel.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

// Expects modes.profile to be false on entry: the Profile case sets it and no case clears it, so
// both callers reset it first. Each case also has to choose grid_style, or the previous mode's
// grid shape would stay in force. A null progress is how the quiet build is asked for.
void BuildModeTables(Program& program, Host* progress) {
  ModeState& modes = program.modes;
  switch (program.settings.display_mode) {
    case DisplayMode::Sector:
      BuildSectorMap(program, progress);
      modes.grid_style = GridStyle::Circular;
      break;
    case DisplayMode::Linear:
      BuildLinearMode(program, progress);
      modes.grid_style = GridStyle::Circular;
      break;
    case DisplayMode::Perspective:
      BuildPerspectiveMap(program, progress);
      modes.grid_style = GridStyle::Rectangular;
      break;
    case DisplayMode::Profile:
      modes.profile = true;
      // The grid shape first: the build's redraw draws the Profile grid of that shape.
      modes.grid_style = program.settings.profile_grid == 0 ? GridStyle::Circular : GridStyle::Rectangular;
      BuildSectorMap(program, progress);  // with the Profile flag: the downward-looking fan
      // Persistence stays at zero while this mode lasts, because SetPersistence refuses new values
      // in Profile mode.
      program.settings.persistence = 0;
      program.settings.persistence_on = false;
      break;
    case DisplayMode::BeamTest:
      BuildBeamTestMap(program, progress);
      modes.grid_style = GridStyle::Circular;
      break;
  }
}

}  // namespace

void SwitchDisplayMode(Program& program, Host& desktop) {
  program.modes.profile = false;
  program.display.display_busy = true;
  ShowModeProgress(program, desktop, true, 0, 1);
  BuildModeTables(program, &desktop);
  desktop.Invalidate(kMainWindow, Rect{});
  program.display.display_busy = false;
  LayOutPanel(program.panel.layout, program.dials, program.settings.display_mode);
  SetModeMenus(program, &desktop);
}

void RebuildModeTables(Program& program) {
  program.modes.profile = false;
  program.display.display_busy = true;
  BuildModeTables(program, nullptr);
  program.display.display_busy = false;
  LayOutPanel(program.panel.layout, program.dials, program.settings.display_mode);
  SetModeMenus(program, nullptr);
}

// A fixed sector greys the items whatever the output mode. A free sector enables them, except in
// beam output mode, where the early return leaves them as they are and so keeps the grey that mode
// put on them.
void SetSectorItems(MenuModel& menu, const Settings& settings, const GeometryChange& change) {
  if (!change.sector_fixed && settings.beam_output_mode) return;
  for (int id = kSectorMenuFirst; id < kSectorMenuFirst + kSectorMenuCount; ++id)
    menu.Enable(id, !change.sector_fixed);
}

void ApplyGeometryChange(Program& program, Host& desktop, const GeometryChange& change) {
  SetSectorItems(program.menu, program.settings, change);
  if (change.rebuilt) SwitchDisplayMode(program, desktop);
}

bool FollowGeometryChange(Program& program, const GeometryChange& change) {
  SetSectorItems(program.menu, program.settings, change);
  if (change.rebuilt) RebuildModeTables(program);
  return change.rebuilt;
}

// last_label_range_index holds the last index whose consequences were carried out, not the last
// one painted. Example for File mode after startup: the index goes from 3 to 4 and a call without
// force paints the label but leaves 3 on record; a later forced call still sees the difference,
// rebuilds the geometry and records 4.
void DrawRangeLabel(Program& program, Host& host, bool force, GeometryUpdate when) {
  PaintRangeLabel(program, host);
  const bool head_mode = program.settings.run_mode == RunMode::Head;
  const int index = program.head.range_index;
  ModeState& modes = program.modes;
  if (index != modes.last_label_range_index) {
    bool applied = false;
    if (head_mode) {
      RedrawDisplay(program);
      if (when == GeometryUpdate::Now) ClearShotAverage(program);  // a later rebuild clears it then
      if (program.head.range_offset != 0) program.geometry.last_frequency_khz = -1;
      applied = true;
    }
    if (program.run.startup_complete && (head_mode || force)) {
      // A new range alone does not change the frequency or the offset, so the rebuild is forced.
      const int frequency = head_mode ? program.head.frequency_khz : program.file.frequency_khz;
      ApplyGeometryChange(program, host, ForceGeometryUpdate(program, frequency, when));
      applied = true;
    }
    if (applied) modes.last_label_range_index = index;
  }
  // Runs even when the index did not move, so a forced call such as the one from SetUnits still
  // gets a fresh picture.
  if (force || program.display.remove_background || program.settings.profile_waterfall)
    RedrawDisplay(program);
  ShowDisplayImage(program, host);
}

void SetModeMenus(Program& program, Host* windows) {
  Settings& s = program.settings;
  MenuModel& menu = program.menu;
  const bool profile = s.display_mode == DisplayMode::Profile;
  menu.Enable(kMenuRemoveBackground, s.display_mode == DisplayMode::Sector);
  for (int id : {kProfileWaterfallCommand, kMenuGridTypeFirst, kMenuGridTypeFirst + 1, kMenuProfileTiltAngle,
                 kDisplayAltitudeCommand})
    menu.Enable(id, profile);
  // The quiet build stops before the Altitude flags are touched, so the later call with a desktop
  // still finds them as they were.
  if (windows == nullptr) return;
  if (profile) {
    s.altitude_window = s.altitude_window_saved;
    if (s.altitude_window) {
      menu.Check(kDisplayAltitudeCommand, true);
      ShowRaiseAndUpdate(*windows, kAltitudeWindow);
    }
  } else {
    // Kept aside only while on: a later rebuild outside Profile mode, with the window already
    // closed, must not overwrite the copy with "off". A window never shown in this mode (a
    // start in another mode) keeps its flag, and the settings file with it.
    if (s.altitude_window) s.altitude_window_saved = true;
    // The close is handled at once by a direct call rather than posted, and only after the flag
    // was copied above.
    if (windows->IsWindowVisible(kAltitudeWindow))
      AltitudeWindowProc(program, *windows, Message{MessageType::Close, kAltitudeWindow});
  }
}

}  // namespace orvolt
