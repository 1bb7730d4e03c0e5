#include "ui/mode_switch.h"

#include "imaging/beam_test_display.h"
#include "imaging/linear_mode.h"
#include "imaging/perspective_mode.h"
#include "imaging/profile_display.h"
#include "imaging/sector_map.h"
#include "navigation/altitude_window.h"
#include "platform/host.h"
#include "program.h"
#include "ui/control_panel.h"
#include "ui/menu_ids.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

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

void SwitchDisplayMode(Program& program) {
  program.modes.profile = false;
  program.display.display_busy = true;
  // Without a desktop the tables are still built, without the progress box.
  if (program.host != nullptr) ShowModeProgress(program, *program.host, true, 0, 1);
  BuildModeTables(program, program.host);
  if (program.host != nullptr) program.host->Invalidate(kMainWindow, Rect{});
  program.display.display_busy = false;
  LayOutPanel(program.panel.layout, program.dials, program.settings.display_mode,
              program.host != nullptr ? program.host->WindowFrame(kMainWindow) : Rect{});
  SetModeMenus(program, program.host);
}

void SetModeMenus(Program& program, Host* windows) {
  Settings& s = program.settings;
  MenuModel& menu = program.menu;
  const bool profile = s.display_mode == DisplayMode::Profile;
  menu.Enable(kMenuRemoveBackground, s.display_mode == DisplayMode::Sector);
  for (int id : {kProfileWaterfallCommand, kMenuGridTypeFirst, kMenuGridTypeFirst + 1, kMenuProfileTiltAngle,
                 kDisplayAltitudeCommand})
    menu.Enable(id, profile);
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
    if (windows->IsWindowVisible(kAltitudeWindow))
      AltitudeWindowProc(program, *windows, Message{MessageType::Close, kAltitudeWindow});
  }
}

}  // namespace orvolt
