// The four values the dials show (range, gain, display gain, persistence): each operation
// changes the value the way every input path does and redraws its dial.
#include "imaging/grid.h"
#include "program.h"
#include "ui/control_dials.h"
#include "ui/mode_switch.h"
#include "ui/operator_actions.h"

namespace orvolt {

namespace {

// The range label applies a new range (redraw, averaging restart, geometry); the dial follows.
void ShowRange(Program& program, Host& host, GeometryUpdate when = GeometryUpdate::Now) {
  DrawRangeLabel(program, host, true, when);
  DrawDialValue(program, host, Dial::Range);
}

}  // namespace

void StepRange(Program& program, Host& host, int direction) {
  const int low = program.head_limits.min_range_index;
  const int high = program.head_limits.max_range_index;
  bool& half_range = program.settings.half_range;
  int index = program.head.range_index;
  if (direction > 0) {
    ++index;
    // Leaving half range lands on the minimum range, not the one above it.
    if (half_range && index > low) index = low;
    half_range = false;
    if (index > high) index = high;
  } else if (direction < 0) {
    --index;
    if (half_range && index > low) index = low;
    half_range = index < low;
    if (index < low) index = low;
  } else {
    return;
  }
  program.head.range_index = index;
  ShowRange(program, host);
}

bool SetRangeIndex(Program& program, Host& host, int index, GeometryUpdate when) {
  if (index < program.head_limits.min_range_index || index > program.head_limits.max_range_index) return false;
  program.settings.half_range = false;
  program.head.range_index = index;
  ShowRange(program, host, when);
  return true;
}

bool SetGain(Program& program, Host& host, int db) {
  if (db < 0 || db > program.head_limits.gain_limit) return false;
  program.head.start_gain = db;
  DrawDialValue(program, host, Dial::Gain);
  return true;
}

bool SetDisplayGain(Program& program, Host& host, int percent) {
  if (percent < 1 || percent > 100) return false;
  program.settings.display_gain = percent;
  DrawDialValue(program, host, Dial::DisplayGain);
  return true;
}

bool SetPersistence(Program& program, Host& host, int seconds) {
  Settings& s = program.settings;
  // Profile mode runs without persistence and shows no Persistence dial.
  if (s.display_mode == DisplayMode::Profile || seconds < 0 || seconds > 600) return false;
  s.persistence = seconds;
  s.persistence_on = seconds != 0;
  DrawDialValue(program, host, Dial::Persistence);
  return true;
}

}  // namespace orvolt
