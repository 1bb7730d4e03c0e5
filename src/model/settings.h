// The operator's settings that are not head settings (those are SwitchSettings): display,
// beamformer, environment, profile points, output and run mode. Values here are the built-in
// initial values; the settings file overwrites them at start-up.
#pragma once

#include <string>
#include <vector>

namespace orvolt {

enum class RunMode { Head = 0, File = 1 };
enum class DisplayMode { Sector = 0, Linear = 1, Perspective = 2, Profile = 3, BeamTest = 4 };
inline constexpr int kDisplayModeCount = int(DisplayMode::BeamTest) + 1;
enum class Units { Meters = 0, Feet = 1, Yards = 2 };

// Limits of the operator's head settings. LoadDefaults sets them; they belong to the head model
// and do not change while the program runs.
struct HeadLimits {
  int min_range_index = 2;
  int max_range_index = 10;
  int gain_limit = 20;  // dB; the lowest gain is 0
  int min_pulse_length_us = 30;
  int max_pulse_length_us = 2500;
  int min_frequency_khz = 245;
  int max_frequency_khz = 260;
};

// The operator's head settings held aside while a file plays: taken on the switch to File,
// restored on the switch back to Head, and written to the settings file in place of the
// played file's values. The range in metres is not kept: it follows from the range index.
struct HeadModeBackup {
  int xdcr = 0;
  int range_index = 5;
  int start_gain = 3;
  int pulse_length_us = 180;
  float sound_velocity = 1500.0f;
  int profile_tilt_angle = 0;
  float sonar_depth = 0.0f;
  int range_offset = 0;
  int model_coefficient = 10;
  int switch_delay = 0;
};

// Where the settings file lives: fixed once at start-up.
struct SettingsFileLocation {
  std::string path;             // <start directory>/Orvolt.INI; empty until located
  std::string start_directory;  // the current directory at start-up, where file dialogs start
  // What the last load said on standard error: values not used, and why.
  std::vector<std::string> warnings;
  bool unreadable = false;          // it exists but could not be read, so it is never saved over
  bool keep_as_found = false;       // a command-line conversion leaves it as it was
  bool save_failure_shown = false;  // a failed save is reported once, not at every command
  bool quiet = false;               // the warnings are noted but not written (said once already)
};

// What an absent key of the settings file loads (LoadDefaults sets these). The default frequency
// is HeadModelState::default_frequency_khz, as it follows the reported head model.
struct SettingDefaults {
  int xdcr = 0;
  int units = 0;
  int range_index = 5;
  int run_mode = 0;
  int display_mode = 3;
  int avg_filter_index = 5;
  int processing_mode = 3;
  int display_gain = 20;
  int step_size = 0;
  int persistence = 0;
  int gain_equalization = 0;
  int profile_point_detection = 1;
  int data_output_type = 1;
  std::string sonar_address;  // the at-sea addresses come only from LoadDefaults
  std::string output_address;
  int output_port = 4040;

  bool operator==(const SettingDefaults&) const = default;
};

struct ScreenPosition {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPosition&) const = default;
};

struct Settings {
  RunMode run_mode = RunMode::Head;
  DisplayMode display_mode = DisplayMode::Profile;  // DisplayType
  bool half_range = false;
  bool auto_pulse_length = true;              // in Head mode the pulse length follows the range
  RunMode previous_run_mode = RunMode::Head;  // the run-mode update acts only on a change
  DisplayMode requested_display_mode = DisplayMode::Profile;  // taken at the next head return

  // Beamformer
  int processing_mode = 3;   // Beamwidth: 0 Wide, 1 Normal, 2 Narrow, 3 Narrow Mixed
  int step_size = 0;         // Beams: 0 480, 1 240, 2 120
  int sector_size = 3;       // 0 30, 1 60, 2 90, 3 120 degrees
  int avg_filter_index = 5;  // shots averaged
  bool averaging_on = true;  // never stored; external control can switch it off
  bool gain_equalization = false;
  int display_gain = 20;       // percent 1..100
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
  int profile_point_filter = 1;                // 0 First Return, 1 Maximum Return, 2 Bottom Following
  int profile_point_type = 0;                  // "Artificial Bottom" display: 0 off, 1 on
  int profile_threshold = 25;                  // percent; only external control changes it
  bool beam_output_mode = false;               // DataOutputType 2: Beams and Sector Size are fixed
  float profile_min_range = 0.5f;              // m
  float profile_min_depth_below_sonar = 0.5f;  // m
  int profile_display_type = 0;                // High Mix, Med Mix, Low Mix, Points Only

  // Display
  bool grid = true;
  int color_table = 0;  // Colors: Norm Hi, Norm Lo, Green, Grey, Rev Grey, ...
  Units units = Units::Meters;
  int persistence = 0;  // seconds, 0..600
  bool persistence_on = false;
  bool signal_level_overlay = false;  // the first overlay flag, menu Signal Level
  bool signal_level_overlay_2 = false;
  bool signal_level_on = false;  // the combined flag
  int profile_grid = 1;          // 0 Circular, 1 Rectangular
  bool profile_waterfall = false;
  int profile_waterfall_offset = 20;  // samples of 500
  int profile_waterfall_span = 200;

  // Output and network. The addresses stay empty until the settings load, so a program state
  // that never loaded them cannot reach the addresses meant for use at sea.
  int data_output_type = 1;  // 0 none, 1 Q9P, 2 Q9B
  bool profile_point_intensity_output = false;
  std::string ip_address_sonar1;   // at most 19 characters
  std::string ip_address_output1;  // at most 19 characters
  int remote_port_output1 = 4040;

  // GPS port
  bool com_port_gps_enable = true;
  int com_port_gps = 0;                  // COM1..COM32
  int com_port_gps_bits_per_second = 0;  // 4800, 9600, 19200, 38400, 57600, 115200
  int com_port_gps_data_bits = 3;        // 5, 6, 7, 8
  int com_port_gps_parity = 2;           // Even, Odd, None
  int com_port_gps_stop_bits = 0;        // 1, 2
  int gps_heading_type = 2;              // GLL, GGA, RMC
  std::string com_port_gps_device;       // replaces /dev/ttyS<n> when set (a USB adapter, a pty)

  // Recording and playback
  bool auto_filename = true;
  int auto_filename_type = 0;  // 0 date-number, 1 date-time
  bool record_video = true;
  float record_video_rate = 3.0f;  // frames/s
  int playback_delay = 0;
  int playback_delay_x = 1000;

  // Auxiliary windows: shown flags, stored positions and the positions in use
  bool diagnostics_window = false;
  bool track_plotter_window = false;
  bool altitude_window = true;
  bool altitude_window_saved = true;  // kept while a mode other than Profile hides the window
  ScreenPosition altitude_window_position{10, 62};
  ScreenPosition altitude_window_current{10, 62};
  ScreenPosition track_plotter_window_position{754, 390};
  ScreenPosition track_plotter_window_current{754, 390};

  SettingDefaults defaults;

  bool operator==(const Settings&) const = default;
};

// Beam output records carry 120 beams over 120 degrees: Beams 120 (StepSize 2) and Sector Size
// 120 (SectorSize 3).
inline void HoldBeamOutputGeometry(Settings& s) {
  s.step_size = 2;
  s.sector_size = 3;
}

}  // namespace orvolt
