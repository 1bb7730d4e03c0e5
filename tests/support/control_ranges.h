// The valid range of every setting external control can reach, and of the state that follows
// from them, for the tests and the fuzz target that throw datagrams at it. Header only and free
// of the test framework, so the fuzz target can use it too.
#pragma once

#include <string>

#include "program.h"

namespace orvolt::test {

// The first setting found outside its valid range, by name; empty when every one is valid.
inline std::string SettingOutOfRange(const Program& program) {
  const Settings& s = program.settings;
  const SwitchSettings& head = program.head;
  const HeadLimits& limits = program.head_limits;
  auto outside = [](auto value, auto low, auto high) { return !(value >= low && value <= high); };
  if (outside(head.range_index, limits.min_range_index, limits.max_range_index)) return "Range";
  if (outside(head.start_gain, 0, limits.gain_limit)) return "Gain";
  if (outside(s.display_gain, 1, 100)) return "DisplayGain";
  if (outside(s.sector_size, 0, 3)) return "SectorSize";
  if (outside(s.processing_mode, 0, 3)) return "ProcessingMode";
  if (outside(s.step_size, 0, 2)) return "StepSize";
  // External control adds the shot counts 2..10 to the menu's odd ones.
  const int shots = s.avg_filter_index;
  if (!(shots >= 2 && shots <= 10) && !(shots >= 3 && shots <= 25 && shots % 2 == 1)) return "AvgFilterIndex";
  if (outside(s.persistence, 0, 600) || s.persistence_on != (s.persistence != 0)) return "Persistence";
  if (outside(s.sound_velocity, 1400.0f, 1600.0f)) return "SoundVelocityMeters";
  if (outside(int(s.display_mode), 0, 4) || outside(int(s.requested_display_mode), 0, 4))
    return "DisplayType";
  if (outside(s.data_output_type, 0, 2) || s.beam_output_mode != (s.data_output_type == 2))
    return "DataOutputType";
  if (s.beam_output_mode && s.step_size != 2) return "StepSize in beam output";
  if (outside(s.profile_min_range, 0.0f, 100.0f)) return "ProfileMinRange";
  if (outside(s.profile_threshold, 10, 90)) return "ProfileThreshold";
  if (outside(head.xdcr, 0, 1)) return "Xdcr";
  if (outside(s.profile_tilt_angle, -30, 30)) return "ProfileTiltAngle";
  if (outside(int(s.units), 0, 2)) return "Units";
  if (outside(s.auto_filename_type, 0, 1)) return "AutoFilenameType";
  if (outside(program.geometry.beam_count, 1, 492)) return "beam count";
  return "";
}

}  // namespace orvolt::test
