// The operator's settings that are not head settings (those are SwitchSettings): display,
// beamformer, environment, profile points, output and run mode. Values here are the built-in
// initial values; the settings file overwrites them at start-up.
#pragma once

namespace orvolt {

enum class RunMode { Head = 0, File = 1 };
enum class DisplayMode { Sector = 0, Linear = 1, Perspective = 2, Profile = 3, BeamTest = 4 };

struct Settings {
  RunMode run_mode = RunMode::Head;
  DisplayMode display_mode = DisplayMode::Profile;  // DisplayType
  bool half_range = false;

  // Beamformer
  int processing_mode = 3;  // Beamwidth: 0 Wide, 1 Normal, 2 Narrow, 3 Narrow Mixed
  int step_size = 0;        // Beams: 0 480, 1 240, 2 120
  int sector_size = 3;      // 0 30, 1 60, 2 90, 3 120 degrees
  int avg_filter_index = 5;  // shots averaged
  bool averaging_on = true;  // never stored; external control can switch it off
  bool gain_equalization = false;
  int display_gain = 20;  // percent 1..100
  bool tilt_steering = false;  // steer the fan by the file's tilt in Profile mode

  // Environment
  float sound_velocity = 1500.0f;  // m/s, SoundVelocityMeters
  float sonar_depth = 0.0f;        // m, SonarDepthMeters
  int profile_tilt_angle = 0;      // degrees, ProfileTiltAngle
  float pitch_offset = 0.0f;
  float roll_offset = 0.0f;
  float heading_offset = 0.0f;  // degrees, HeadingOffset

  // Profile points
  bool profile_point_detection = true;
  int profile_point_filter = 1;  // 0 First Return, 1 Maximum Return, 2 Bottom Following
  int profile_point_type = 0;    // "Artificial Bottom" display: 0 off, 1 on
  int profile_threshold = 25;    // percent; only external control changes it
  float profile_min_range = 0.5f;               // m
  float profile_min_depth_below_sonar = 0.5f;   // m
};

}  // namespace orvolt
