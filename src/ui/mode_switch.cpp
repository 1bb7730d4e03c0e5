#include "ui/mode_switch.h"

#include "imaging/beam_test_display.h"
#include "imaging/linear_mode.h"
#include "imaging/perspective_mode.h"
#include "imaging/profile_display.h"
#include "imaging/sector_map.h"
#include "platform/headless_host.h"
#include "program.h"

namespace orvolt {

namespace {

void BuildModeTables(Program& program, Host& host) {
  ModeState& modes = program.modes;
  switch (program.settings.display_mode) {
    case DisplayMode::Sector:
      BuildSectorMap(program, host);
      modes.grid_style = GridStyle::Circular;
      break;
    case DisplayMode::Linear:
      BuildLinearMode(program, host);
      modes.grid_style = GridStyle::Circular;
      break;
    case DisplayMode::Perspective:
      BuildPerspectiveMap(program, host);
      modes.grid_style = GridStyle::Rectangular;
      break;
    case DisplayMode::Profile:
      modes.profile = true;
      BuildSectorMap(program, host);  // with the Profile flag: the downward-looking fan
      modes.grid_style = program.settings.profile_grid == 0 ? GridStyle::Circular : GridStyle::Rectangular;
      program.settings.persistence = 0;
      program.settings.persistence_on = false;
      break;
    case DisplayMode::BeamTest:
      BuildBeamTestMap(program, host);
      modes.grid_style = GridStyle::Circular;
      break;
  }
}

}  // namespace

void SwitchDisplayMode(Program& program) {
  program.modes.profile = false;
  program.display.display_busy = true;
  if (program.host != nullptr) {
    Host& host = *program.host;
    ShowModeProgress(program, host, true, 0, 1);
    BuildModeTables(program, host);
    host.Invalidate(kMainWindow, Rect{});
  } else {
    // Without a desktop the tables are still built; the progress box goes to a window nobody sees.
    HeadlessHost quiet;
    WindowDefinition main_window;
    main_window.frame = Rect{0, 0, 1024, 768};
    quiet.CreateWindow(kMainWindow, main_window);
    BuildModeTables(program, quiet);
  }
  program.display.display_busy = false;
}

}  // namespace orvolt
