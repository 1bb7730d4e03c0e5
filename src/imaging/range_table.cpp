/*
 * Derives the current range's values and the automatic pulse length from the fixed range table.
 */
#include "imaging/range_table.h"

#include <algorithm>

#include "program.h"

namespace orvolt {

int AutoPulseLength(float range_m) {
  const int p = int(range_m * 6.0f);
  // 3 m gives 18, which rounds to 20 us; 500 m gives 3000, which is capped at 2500.
  const int q = int(float(p) * 0.1f + 0.5f);
  const int pulse = int(float(q * 10) * kPulseScaleFactor);
  return std::min(pulse, kMaxPulseLengthUs);
}

void ApplyRange(Program& program) {
  const RangeEntry& entry = RangeEntryOf(program.head.range_index);
  RangeState& r = program.range;
  r.range_m = entry.metres;
  r.range = entry.range_m;
  r.metres_per_pixel = entry.metres_per_pixel();
  r.max_offset_m = entry.max_offset_m;

  // A played file's offset is shown as recorded.
  if (program.settings.run_mode != RunMode::Head) return;
  // Relies on the limit set just above: changing to a shorter range pulls a larger offset down.
  program.head.range_offset = std::min(program.head.range_offset, r.max_offset_m);
  if (program.settings.auto_pulse_length) program.head.pulse_length_us = AutoPulseLength(r.range);
}

}  // namespace orvolt
