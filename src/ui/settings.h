// The operator's settings that are not head settings: display, environment and run mode.
// Values here are the built-in initial values; the settings file overwrites them at start-up.
#pragma once

namespace orvolt {

enum class RunMode { Head = 0, File = 1 };
enum class DisplayMode { Sector = 0, Linear = 1, Perspective = 2, Profile = 3, BeamTest = 4 };

struct Settings {
  RunMode run_mode = RunMode::Head;
  DisplayMode display_mode = DisplayMode::Profile;
  bool half_range = false;
  int display_gain = 20;            // percent 1..100
  float sound_velocity = 1500.0f;   // m/s, SoundVelocityMeters
  float sonar_depth = 0.0f;         // m, SonarDepthMeters
  int profile_tilt_angle = 0;       // degrees, ProfileTiltAngle
  float heading_offset = 0.0f;      // degrees, HeadingOffset
};

}  // namespace orvolt
