/*
 * Applies operator settings by one pattern: test the value, store it, move the check mark, then
 * start whatever redraw or rebuild the setting needs. The value is stored before the rebuild
 * starts, so the rebuild works from the new setting. Settings that shape the geometry end in
 * ForceGeometryUpdate, which picks the frequency for the run mode and hands the resulting change
 * to ApplyGeometryChange. A refused value returns false before anything is stored.
 */
#include "ui/operator_actions.h"

#include <algorithm>

#include "beamforming/beam_formation.h"
#include "beamforming/geometry.h"
#include "beamforming/profile_filter.h"
#include "imaging/display_image.h"
#include "imaging/grid.h"
#include "model/menu_ids.h"
#include "platform/host.h"
#include "program.h"
#include "ui/mode_switch.h"
#include "ui/settings_file.h"

namespace orvolt {

void EnableBeamsAndSectorItems(MenuModel& menu, bool enabled) {
  for (int i = 0; i < kBeamsMenuCount; ++i) menu.Enable(kBeamsMenuFirst + i, enabled);
  for (int i = 0; i < kSectorMenuCount; ++i) menu.Enable(kSectorMenuFirst + i, enabled);
}

// An index outside 0 to count - 1 matches no item and so leaves the whole group unchecked.
void CheckOneOf(MenuModel& menu, int first, int count, int index) {
  for (int i = 0; i < count; ++i) menu.Check(first + i, i == index);
}

void SetGainEqualization(Program& program, bool on) {
  program.settings.gain_equalization = on;
  program.menu.Check(kMenuGainEqualization, on);
}

bool SetSectorSize(Program& program, Host& host, int index, GeometryUpdate when) {
  if (index < 0 || index >= kSectorMenuCount) return false;
  program.settings.sector_size = index;
  CheckOneOf(program.menu, kSectorMenuFirst, kSectorMenuCount, index);
  ForceGeometryUpdate(program, host, when);
  return true;
}

bool SetProcessingMode(Program& program, int mode) {
  if (mode < 0 || mode > 3) return false;
  program.settings.processing_mode = mode;
  CheckOneOf(program.menu, kMenuBeamwidthFirst, 4, mode);
  return true;
}

// The range test comes before the beam output override. In that mode a request for index 0
// succeeds but stores and checks 2, while a request for index 5 is still refused.
bool SetStepSize(Program& program, Host& host, int index, GeometryUpdate when) {
  if (index < 0 || index >= kBeamsMenuCount) return false;
  // Beam output records always carry 120 beams.
  if (program.settings.beam_output_mode) index = 2;
  program.settings.step_size = index;
  CheckOneOf(program.menu, kBeamsMenuFirst, kBeamsMenuCount, index);
  ForceGeometryUpdate(program, host, when);
  return true;
}

void CheckAveragingItem(MenuModel& menu, int shots) {
  for (int n : kAveragingMenuShots) menu.Check(kMenuAveragingBase + n, n == shots);
}

// Counts up to 10 are accepted with or without a menu item, larger ones only when the menu lists
// them: 4 is stored with no item checked, 12 is refused, 15 is stored and checked. Anything below
// 2, negative numbers included, switches averaging off but leaves the last count in
// avg_filter_index.
bool SetAveraging(Program& program, int shots, bool clear_history) {
  Settings& s = program.settings;
  const bool menu_count = std::ranges::find(kAveragingMenuShots, shots) != std::end(kAveragingMenuShots);
  if (shots > 10 && !menu_count) return false;
  if (shots < 2) {
    s.averaging_on = false;
    CheckAveragingItem(program.menu, 0);
  } else {
    s.averaging_on = true;
    s.avg_filter_index = shots;
    CheckAveragingItem(program.menu, shots);
  }
  if (clear_history) {
    ClearShotAverage(program);
    ClearAlongTrack(program);
  }
  return true;
}

// In Head mode only the check mark and requested_display_mode change here; display_mode keeps
// describing the tables in use until the request is applied.
bool RequestDisplayMode(Program& program, Host& host, int mode) {
  if (mode < 0 || mode >= kDisplayModeCount) return false;
  Settings& s = program.settings;
  CheckOneOf(program.menu, kMenuModeFirst, kDisplayModeCount, mode);
  s.requested_display_mode = DisplayMode(mode);
  if (s.run_mode == RunMode::File) {
    s.display_mode = DisplayMode(mode);
    SwitchDisplayMode(program, host);
    host.Invalidate(kMainWindow, Rect{});
  }
  return true;
}

bool SetSoundVelocity(Program& program, Host& host, float metres_per_second, GeometryUpdate when) {
  // Written as a negated range test so that a NaN is refused too: every comparison with NaN is
  // false.
  if (!(metres_per_second >= 1400.0f && metres_per_second <= 1600.0f)) return false;
  program.settings.sound_velocity = metres_per_second;
  ForceGeometryUpdate(program, host, when);
  return true;
}

bool SetXdcr(Program& program, int xdcr) {
  if (xdcr != 0 && xdcr != 1) return false;
  program.head.xdcr = xdcr;
  program.menu.Check(kMenuXdcrUp, xdcr == 1);
  program.menu.Check(kMenuXdcrDown, xdcr == 0);
  RedrawDisplay(program);
  return true;
}

bool SetProfileTiltAngle(Program& program, Host& host, int degrees, GeometryUpdate when) {
  if (degrees < -30 || degrees > 30) return false;
  program.settings.profile_tilt_angle = degrees;
  ForceGeometryUpdate(program, host, when);
  return true;
}

bool SetUnits(Program& program, Host& host, int units) {
  if (units < 0 || units > 2) return false;
  program.settings.units = Units(units);
  CheckOneOf(program.menu, kMenuUnitsFirst, 3, units);
  // Units do not move the range index, so force is what makes this call redraw the picture and not
  // just the label.
  DrawRangeLabel(program, host, true);
  host.Invalidate(kMainWindow, Rect{});
  return true;
}

// The items must be enabled before the geometry update. That update may grey the Sector Size items
// again when the sector is fixed, and enabling them afterwards would undo it.
void ApplyBeamOutputMode(Program& program, Host& host, GeometryUpdate when) {
  if (program.settings.beam_output_mode) {
    ForceBeamOutputGeometry(program);
  } else {
    EnableBeamsAndSectorItems(program.menu, true);
  }
  ForceGeometryUpdate(program, host, when);
}

bool SetOutputType(Program& program, Host& host, int type, GeometryUpdate when) {
  if (type != 0 && type != 1) return false;
  program.settings.data_output_type = type == 0 ? 1 : 2;
  // Must be set before the call below, which reads it to choose between forcing the geometry and
  // freeing the menu items.
  program.settings.beam_output_mode = type == 1;
  ApplyBeamOutputMode(program, host, when);
  return true;
}

// The inner call is a different overload: it takes a frequency instead of the host and returns the
// GeometryChange that is applied here.
void ForceGeometryUpdate(Program& program, Host& host, GeometryUpdate when) {
  const bool head_mode = program.settings.run_mode == RunMode::Head;
  ApplyGeometryChange(
      program, host,
      ForceGeometryUpdate(program, head_mode ? program.head.frequency_khz : program.file.frequency_khz, when));
}

}  // namespace orvolt
