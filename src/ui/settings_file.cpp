#include "ui/settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "beamforming/geometry.h"
#include "model/head_models.h"
#include "platform/decimal_text.h"
#include "platform/host.h"
#include "platform/profile_file.h"
#include "platform/program_options.h"
#include "program.h"
#include "ui/mode_switch.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

constexpr size_t kAddressLength = 19;  // the address fields hold 19 characters and a terminator

std::string Decimal(int value) {
  return std::to_string(value);
}

// A key's text when the file has the key; no value read from a line holds a line end.
constexpr std::string_view kAbsent = "\n";

// Whether a value starts as a number does, after blanks and a sign (atol and atof take the rest
// as 0 where it does not).
bool LooksNumeric(std::string_view text) {
  size_t i = text.find_first_not_of(" \t");
  if (i != std::string_view::npos && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

std::string Limit(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Key reads with the file's conversion rules: atol / atof, inclusive limits, the fallback for a
// value outside them. Each value in the file that is not taken as written is noted in warnings.
class KeyReader {
 public:
  KeyReader(const ProfileDocument& doc, std::vector<std::string>& warnings)
      : doc_(doc), warnings_(warnings) {}

  std::string Text(std::string_view section, std::string_view key, std::string_view default_text) const {
    return doc_.GetString(section, key, default_text, kProfileValueBufferSize);
  }
  long Long(std::string_view section, std::string_view key, std::string_view default_text) const {
    return ParseLeadingLong(Text(section, key, default_text));
  }
  int Int(std::string_view key, std::string_view default_text, int lo, int hi, int fallback,
          std::string_view section = kSettingsSection) const {
    const std::string text = Text(section, key, kAbsent);
    const long v = ParseLeadingLong(text == kAbsent ? std::string(default_text) : text);
    const bool in_range = v >= lo && v <= hi;
    if (text != kAbsent)
      Check(key, text, in_range, Limit(lo) + ".." + Limit(hi), in_range ? int(v) : fallback);
    return in_range ? int(v) : fallback;
  }
  bool Flag(std::string_view key, std::string_view default_text, int fallback) const {
    return Int(key, default_text, 0, 1, fallback) != 0;
  }
  int AnyInt(std::string_view key, std::string_view default_text) const {
    const std::string text = Text(kSettingsSection, key, kAbsent);
    const long v = ParseLeadingLong(text == kAbsent ? std::string(default_text) : text);
    if (text != kAbsent) Check(key, text, true, "", int(v));
    return int(v);
  }
  // The value is taken to single precision first, then compared with the double limits.
  float Float(std::string_view key, std::string_view default_text, double lo, double hi, float fallback,
              std::string_view section = kSettingsSection) const {
    const std::string text = Text(section, key, kAbsent);
    const float v = ToSingle(ParseLeadingDouble(text == kAbsent ? std::string(default_text) : text));
    const bool in_range = double(v) >= lo && double(v) <= hi;  // NaN is outside too
    if (text != kAbsent)
      Check(key, text, in_range, Limit(lo) + ".." + Limit(hi), double(in_range ? v : fallback));
    return in_range ? v : fallback;
  }
  // An empty address loads the default; a longer one keeps the 19 characters the field holds.
  std::string Address(std::string_view key, const std::string& default_address) const {
    std::string v = Text(kSettingsSection, key, default_address);
    if (v.empty()) v = default_address;
    if (v.size() > kAddressLength) v.resize(kAddressLength);
    return v;
  }
  // A value outside its own rule (range is the rule's words).
  void Refused(std::string_view key, std::string_view text, std::string_view range, int used) const {
    warnings_.push_back(std::string(key) + "=" + std::string(text) + " is not " + std::string(range) +
                        "; using " + std::to_string(used));
  }

 private:
  void Check(std::string_view key, std::string_view text, bool in_range, const std::string& range,
             double used) const {
    const std::string head = std::string(key) + "=" + std::string(text);
    if (!LooksNumeric(text))
      warnings_.push_back(head + " is not a number; using " + Limit(used));
    else if (!in_range)
      warnings_.push_back(head + " is out of " + range + "; using " + Limit(used));
  }

  const ProfileDocument& doc_;
  std::vector<std::string>& warnings_;
};

// Changes only the document in memory; the file on disk stays as it is until StoreProfile runs.
class KeyWriter {
 public:
  explicit KeyWriter(ProfileDocument& doc) : doc_(doc) {}

  void Text(std::string_view key, std::string_view value, std::string_view section = kSettingsSection) {
    doc_.WriteString(section, key, value);
  }
  // Also takes the bool settings, which convert to 1 or 0, the two values KeyReader::Flag accepts.
  void Int(std::string_view key, int value, std::string_view section = kSettingsSection) {
    Text(key, Decimal(value), section);
  }
  // printf "%<width>.<precision>f" ("%f" is width 0, precision 6).
  void Float(std::string_view key, float value, int width, int precision, bool zero_pad = false,
             std::string_view section = kSettingsSection) {
    Text(key, FormatFixed(double(value), width, precision, zero_pad), section);
  }

 private:
  ProfileDocument& doc_;
};

// Treats count consecutive menu ids as one choice: the item at index checked gets the mark and the
// others lose it. The ids must therefore follow each other in the same order as the setting's
// values.
void SetMenuGroup(MenuModel& menu, int first, int count, int checked, bool enabled) {
  for (int i = 0; i < count; ++i) {
    menu.Check(first + i, i == checked);
    menu.Enable(first + i, enabled);
  }
}

}  // namespace

void ForceBeamOutputGeometry(Program& program) {
  Settings& s = program.settings;
  HoldBeamOutputGeometry(s);
  SetMenuGroup(program.menu, kBeamsMenuFirst, kBeamsMenuCount, s.step_size, false);
  SetMenuGroup(program.menu, kSectorMenuFirst, kSectorMenuCount, s.sector_size, false);
}

// Works on text alone and doesn't touch the disk. "/data" gives "/data/" plus the file name, and
// "/" gets no second slash. An empty directory becomes ".", which also makes the back() call below
// valid, as the path then has at least one character.
SettingsFileLocation SettingsFileLocationFor(std::string_view start_directory) {
  SettingsFileLocation location;
  location.start_directory = start_directory.empty() ? std::string(".") : std::string(start_directory);
  location.path = location.start_directory;
  if (location.path.back() != '/') location.path += '/';
  location.path += kSettingsFileName;
  return location;
}

void LocateSettingsFile(Program& program) {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  const SettingsFileLocation found = SettingsFileLocationFor(error ? std::string(".") : directory.string());
  program.settings_file.path = found.path;
  program.settings_file.start_directory = found.start_directory;
}

void LoadDefaults(Program& program) {
  HeadModelState& model = program.head_model;
  const HeadModel& fallback = DefaultHeadModel();
  model.head_model = fallback.model;
  model.model_frequency_khz = fallback.frequency_khz;
  model.default_frequency_khz = fallback.frequency_khz;
  program.head.frequency_khz = fallback.frequency_khz;
  program.head.model_coefficient = fallback.model_coefficient;

  HeadLimits& limits = program.head_limits;
  limits.min_range_index = 2;
  limits.max_range_index = 10;
  limits.gain_limit = 20;
  limits.min_pulse_length_us = 30;
  limits.max_pulse_length_us = 2500;
  limits.min_frequency_khz = 245;
  limits.max_frequency_khz = 260;

  Settings& s = program.settings;
  SettingDefaults& d = s.defaults;
  d.range_index = 5;
  d.processing_mode = 3;
  s.sector_size = 3;
  s.sound_velocity = 1500.0f;
  d.display_mode = 3;
  d.display_gain = 20;
  s.averaging_on = true;
  d.avg_filter_index = 5;
  d.persistence = 0;
  d.step_size = 0;
  d.gain_equalization = 0;
  d.profile_point_detection = 1;
  d.data_output_type = 1;
  d.sonar_address = "192.168.0.2";
  d.output_address = "192.168.0.4";
  d.output_port = 4040;
}

void LoadSettings(Program& program) {
  ProfileFileSystem fs;
  LoadSettings(program, fs);
}

void LoadSettings(Program& program, ProfileFileSystem& fs) {
  if (program.settings_file.path.empty()) LocateSettingsFile(program);
  SettingsFileLocation& file = program.settings_file;
  file.warnings.clear();
  ProfileDocument doc;
  file.unreadable = LoadProfile(fs, file.path, doc) == ProfileFileSystem::ReadStatus::Failed;
  if (file.unreadable)
    file.warnings.push_back("cannot be read: " + SystemReason(errno) +
                            "; the defaults are used, and the file is not written");
  for (const std::string& key : doc.KeysBeforeFirstSection())
    file.warnings.push_back("key " + key + " is outside [" + std::string(kSettingsSection) +
                            "] and is not used");
  const KeyReader r(doc, file.warnings);

  Settings& s = program.settings;
  SwitchSettings& h = program.head;
  HeadModeBackup& b = program.head_backup;
  const HeadLimits& limits = program.head_limits;
  const SettingDefaults& d = s.defaults;

  s.grid = r.Flag("Grid", "1", 1);
  s.color_table = r.Int("Colors", "0", 0, 8, 0);
  h.xdcr = b.xdcr = r.Int("Xdcr", Decimal(d.xdcr), 0, 1, 0);
  s.units = Units(r.Int("Units", Decimal(d.units), 0, 2, 0));
  h.range_index = b.range_index =
      r.Int("Range", Decimal(d.range_index), limits.min_range_index, limits.max_range_index, 5);
  s.run_mode = RunMode(r.Int("RunMode", Decimal(d.run_mode), 0, 1, 0));
  s.previous_run_mode = s.run_mode;  // the first run-mode update is not a change
  h.start_gain = b.start_gain = r.Int("Gain", "3", 0, limits.gain_limit, 3);
  s.com_port_gps_enable = r.Flag("ComPortGPSEnable", "1", 1);
  s.com_port_gps = r.Int("ComPortGPS", "0", 0, 31, 0);
  s.com_port_gps_bits_per_second = r.Int("ComPortGPS_bits_per_second", "0", 0, 5, 0);
  s.com_port_gps_data_bits = r.Int("ComPortGPS_data_bits", "3", 0, 3, 3);
  s.com_port_gps_parity = r.Int("ComPortGPS_parity", "2", 0, 2, 2);
  s.com_port_gps_stop_bits = r.Int("ComPortGPS_stop_bits", "0", 0, 1, 0);
  s.gps_heading_type = r.Int("GPSHeadingType", "2", 0, 2, 2);
  s.com_port_gps_device = r.Text(kSettingsSection, "ComPortGPSDevice", "");
  h.pulse_length_us = b.pulse_length_us =
      r.Int("PulseLength", "180", limits.min_pulse_length_us, limits.max_pulse_length_us, 180);
  h.switch_delay = b.switch_delay = r.Int("SwitchDelay", "0", 0, 500, 0);
  b.range_offset = h.range_offset;
  b.model_coefficient = h.model_coefficient;
  program.geometry.last_range_offset = h.range_offset;
  s.display_mode = DisplayMode(r.Int("DisplayType", Decimal(d.display_mode), 0, kDisplayModeCount - 1, 3));
  s.requested_display_mode = s.display_mode;
  s.diagnostics_window = r.Flag("DiagnosticsWindow", "0", 0);
  s.track_plotter_window = r.Flag("TrackPlotterWindow", "0", 0);
  s.altitude_window = r.Flag("AltitudeWindow", "1", 1);
  s.altitude_window_saved = s.altitude_window;
  s.averaging_on = true;  // the averaging-off state is never stored

  const long shots = r.Long(kSettingsSection, "AvgFilterIndex", Decimal(d.avg_filter_index));
  s.avg_filter_index = shots >= 3 && shots <= 25 && shots % 2 == 1 ? int(shots) : 3;
  if (shots != s.avg_filter_index)
    r.Refused("AvgFilterIndex", r.Text(kSettingsSection, "AvgFilterIndex", ""), "an odd number in 3..25",
              s.avg_filter_index);

  const int frequency = r.Int("Frequency", Decimal(program.head_model.default_frequency_khz),
                              limits.min_frequency_khz, limits.max_frequency_khz, 260);
  h.frequency_khz = int(std::trunc(0.2 * frequency + 0.5)) * 5;
  SetSectorItems(program.menu, s, SetUpGeometry(program));  // the geometry depends on the frequency

  s.processing_mode = r.Int("ProcessingMode", Decimal(d.processing_mode), 0, 3, 3);
  s.record_video = r.Flag("RecordVideo", "1", 1);
  s.record_video_rate = r.Float("RecordVideoRate", "3.0", 0.1, 20.0, 3.0f);
  s.auto_filename = r.Flag("AutoFilename", "1", 1);
  s.half_range = r.Flag("HalfRange", "0", 0);
  s.display_gain = r.Int("DisplayGain", Decimal(d.display_gain), 1, 100, 25);
  s.profile_waterfall = r.Flag("ProfileWaterfall", "0", 0);
  s.profile_waterfall_offset = r.Int("ProfileWaterfallOffset", "20", 0, 500, 20);
  s.profile_waterfall_span = r.Int("ProfileWaterfallSpan", "200", 0, 500, 200);
  s.playback_delay = r.Int("PlaybackDelay", "0", 0, 1000, 0);
  s.playback_delay_x = r.Int("PlaybackDelayX", "1000", 0, 1000, 1000);
  s.ip_address_sonar1 = r.Address("IPAddress_Sonar1", d.sonar_address);
  s.ip_address_output1 = r.Address("IPAddress_Output1", d.output_address);
  s.remote_port_output1 = r.AnyInt("RemotePort_Output1", Decimal(d.output_port));
  s.profile_tilt_angle = b.profile_tilt_angle = r.Int("ProfileTiltAngle", "0", -30, 30, 0);
  s.profile_point_detection =
      r.Int("ProfilePointDetection", Decimal(d.profile_point_detection), 0, 1, 0) != 0;
  s.profile_point_type = r.Int("ProfilePointType", "0", 0, 3, 0);
  s.profile_min_range = r.Float("ProfileMinRange", "0.5", 0.0, 100.0, 0.5f);
  s.profile_min_depth_below_sonar = r.Float("ProfileMinDepthBelowSonar", "0.5", 0.0, 10.0, 0.5f);
  s.profile_display_type = r.Int("ProfileDisplayType", "0", 0, 3, 2);
  s.sound_velocity = b.sound_velocity = r.Float("SoundVelocityMeters", "1500.0", 1400.0, 1600.0, 1500.0f);
  program.file.last_applied_sound_velocity = s.sound_velocity;
  s.sonar_depth = b.sonar_depth = r.Float("SonarDepthMeters", "0.0", 0.0, 6000.0, 0.0f);
  s.step_size = r.Int("StepSize", Decimal(d.step_size), 0, 2, 2);
  s.sector_size = r.Int("SectorSize", "3", 0, 3, 3);

  if (r.Int("SignalLevel", "0", 0, 1, 1) == 0) {
    s.signal_level_overlay = false;
    s.signal_level_overlay_2 = false;
  } else {
    s.signal_level_overlay = true;
    s.signal_level_overlay_2 = false;
    s.signal_level_on = true;
  }

  s.persistence = r.Int("Persistence", Decimal(d.persistence), 0, 600, 3);
  s.persistence_on = s.persistence != 0;
  s.profile_grid = r.Int("ProfileGrid", "1", 0, 1, 1);
  s.gain_equalization = r.Int("GainEqualization", Decimal(d.gain_equalization), 0, 1, 0) != 0;
  s.pitch_offset = r.Float("PitchOffset", "0.0", -30.0, 30.0, 0.0f);
  s.roll_offset = r.Float("RollOffset", "0.0", -30.0, 30.0, 0.0f);
  s.heading_offset = r.Float("HeadingOffset", "0.0", -180.0, 180.0, 0.0f);
  s.auto_filename_type = r.Int("AutoFilenameType", "0", 0, 1, 0);

  s.data_output_type = r.Int("DataOutputType", Decimal(d.data_output_type), 0, 2, 0);
  s.beam_output_mode = s.data_output_type == 2;
  if (s.beam_output_mode) ForceBeamOutputGeometry(program);

  s.profile_point_filter = r.Int("ProfilePointFilter", "1", 0, 2, 1);
  s.profile_point_intensity_output = r.Flag("ProfilePointIntensityOutput", "0", 0);

  ProfileFilterSettings& f = program.profile_filter;
  const std::string_view fs_section = kFilterSettingsSection;
  f.g_ol_fil_val = r.Int("ProfilePointFilter_g_ol_fil_val", "50", 10, 500, 50, fs_section);
  f.g_max_pts = r.Int("ProfilePointFilter_g_max_pts", "5", 1, 10, 5, fs_section);
  f.g_num_segments = r.Int("ProfilePointFilter_g_num_segments", "6", 1, 10, 6, fs_section);
  f.g_num_depth_bins = r.Int("ProfilePointFilter_g_num_depth_bins", "10", 1, 10, 10, fs_section);
  f.g_pre_filter_sw = r.Int("ProfilePointFilter_g_pre_filter_sw", "0", 0, 1, 0, fs_section);
  f.g_main_filter_sw = r.Int("ProfilePointFilter_g_main_filter_sw", "1", 0, 1, 1, fs_section);
  f.g_short_outliers_sw = r.Int("ProfilePointFilter_g_short_outliers_sw", "1", 0, 1, 1, fs_section);
  f.g_deep_outliers_sw = 1;  // has no key
  f.g_show_outliers_sw = r.Int("ProfilePointFilter_g_show_outliers_sw", "0", 0, 1, 0, fs_section);
  f.g_fill_beams_sw = r.Int("ProfilePointFilter_g_fill_beams_sw", "1", 0, 1, 1, fs_section);
  f.g_along_track_avg_sw = r.Int("ProfilePointFilter_g_along_track_avg_sw", "0", 0, 1, 0, fs_section);
  f.g_bgd_lev = r.Float("ProfilePointFilter_g_bgd_lev", "0.10", 0.1, 1.000001, 0.1f, fs_section);

  s.altitude_window_position.x = s.altitude_window_current.x = r.AnyInt("AltitudeWindowX", "10");
  s.altitude_window_position.y = s.altitude_window_current.y = r.AnyInt("AltitudeWindowY", "62");
  s.track_plotter_window_position.x = s.track_plotter_window_current.x =
      r.AnyInt("TrackPlotterWindowX", "754");
  s.track_plotter_window_position.y = s.track_plotter_window_current.y =
      r.AnyInt("TrackPlotterWindowY", "390");

  if (!file.quiet)
    for (const std::string& warning : file.warnings)
      std::fprintf(stderr, "%s: %s\n", file.path.c_str(), warning.c_str());
}

bool SaveSettings(const Program& program) {
  ProfileFileSystem fs;
  return SaveSettings(program, fs);
}

bool SaveSettings(const Program& program, ProfileFileSystem& fs) {
  const std::string& path = program.settings_file.path;
  if (path.empty()) return false;
  // A file the user made read-only is left alone, whoever runs the program.
  if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    errno = EACCES;
    return false;
  }
  ProfileDocument doc;
  if (LoadProfile(fs, path, doc) == ProfileFileSystem::ReadStatus::Failed) return false;
  KeyWriter w(doc);

  const Settings& s = program.settings;
  const SwitchSettings& h = program.head;
  const HeadModeBackup& b = program.head_backup;
  // While a file plays the head values are the file's; the operator's are in the backup.
  const bool playing = s.run_mode == RunMode::File;

  w.Int("Grid", s.grid);
  w.Int("Colors", s.color_table);
  w.Int("Xdcr", playing ? b.xdcr : h.xdcr);
  w.Int("Units", int(s.units));
  w.Int("Range", playing ? b.range_index : h.range_index);
  w.Int("RunMode", int(s.run_mode));
  w.Int("Gain", playing ? b.start_gain : h.start_gain);
  w.Int("ComPortGPSEnable", s.com_port_gps_enable);
  // No port found leaves -1 in the state; the file keeps a port its load takes.
  w.Int("ComPortGPS", s.com_port_gps >= 0 ? s.com_port_gps : 0);
  w.Int("ComPortGPS_bits_per_second", s.com_port_gps_bits_per_second);
  w.Int("ComPortGPS_data_bits", s.com_port_gps_data_bits);
  w.Int("ComPortGPS_parity", s.com_port_gps_parity);
  w.Int("ComPortGPS_stop_bits", s.com_port_gps_stop_bits);
  w.Int("GPSHeadingType", s.gps_heading_type);
  // Set by hand in the file for a device other than /dev/ttyS<n>; written back only when set.
  if (!s.com_port_gps_device.empty()) w.Text("ComPortGPSDevice", s.com_port_gps_device);
  w.Int("PulseLength", playing ? b.pulse_length_us : h.pulse_length_us);
  w.Int("SwitchDelay", h.switch_delay);
  w.Int("DisplayType", int(s.display_mode));
  w.Int("DiagnosticsWindow", s.diagnostics_window);
  w.Int("TrackPlotterWindow", s.track_plotter_window);
  w.Int("AltitudeWindow", s.altitude_window);
  w.Int("AvgFilterIndex", s.avg_filter_index);
  w.Int("Frequency", h.frequency_khz);
  w.Int("ProcessingMode", s.processing_mode);
  w.Int("RecordVideo", s.record_video);
  w.Float("RecordVideoRate", s.record_video_rate, 0, 6);
  w.Int("AutoFilename", s.auto_filename);
  w.Int("HalfRange", s.half_range);
  w.Int("DisplayGain", s.display_gain);
  w.Int("ProfileWaterfall", s.profile_waterfall);
  w.Int("ProfileWaterfallOffset", s.profile_waterfall_offset);
  w.Int("ProfileWaterfallSpan", s.profile_waterfall_span);
  w.Int("PlaybackDelay", s.playback_delay);
  w.Int("PlaybackDelayX", s.playback_delay_x);
  w.Text("IPAddress_Sonar1", s.ip_address_sonar1);
  w.Text("IPAddress_Output1", s.ip_address_output1);
  w.Int("RemotePort_Output1", s.remote_port_output1);
  w.Int("ProfileTiltAngle", playing ? b.profile_tilt_angle : s.profile_tilt_angle);
  w.Int("ProfilePointDetection", s.profile_point_detection);
  w.Int("ProfilePointType", s.profile_point_type);
  w.Float("ProfileMinRange", s.profile_min_range, 0, 6);
  w.Float("ProfileMinDepthBelowSonar", s.profile_min_depth_below_sonar, 0, 6);
  w.Int("ProfileDisplayType", s.profile_display_type);
  w.Float("SoundVelocityMeters", playing ? b.sound_velocity : s.sound_velocity, 6, 1, true);
  w.Float("SonarDepthMeters", playing ? b.sonar_depth : s.sonar_depth, 4, 2);
  w.Int("StepSize", s.step_size);
  w.Int("SectorSize", s.sector_size);
  w.Int("SignalLevel", s.signal_level_on && s.signal_level_overlay);
  w.Int("Persistence", s.persistence);
  w.Int("ProfileGrid", s.profile_grid);
  w.Int("GainEqualization", s.gain_equalization);
  w.Float("PitchOffset", s.pitch_offset, 3, 1);
  w.Float("RollOffset", s.roll_offset, 3, 1);
  w.Float("HeadingOffset", s.heading_offset, 3, 1);
  w.Int("AutoFilenameType", s.auto_filename_type);
  w.Int("DataOutputType", s.data_output_type);
  w.Int("ProfilePointFilter", s.profile_point_filter);
  w.Int("ProfilePointIntensityOutput", s.profile_point_intensity_output);

  const ProfileFilterSettings& f = program.profile_filter;
  const std::string_view fs_section = kFilterSettingsSection;
  w.Int("ProfilePointFilter_g_ol_fil_val", f.g_ol_fil_val, fs_section);
  w.Int("ProfilePointFilter_g_max_pts", f.g_max_pts, fs_section);
  w.Int("ProfilePointFilter_g_num_segments", f.g_num_segments, fs_section);
  w.Int("ProfilePointFilter_g_num_depth_bins", f.g_num_depth_bins, fs_section);
  w.Int("ProfilePointFilter_g_pre_filter_sw", f.g_pre_filter_sw, fs_section);
  w.Int("ProfilePointFilter_g_main_filter_sw", f.g_main_filter_sw, fs_section);
  w.Int("ProfilePointFilter_g_short_outliers_sw", f.g_short_outliers_sw, fs_section);
  w.Int("ProfilePointFilter_g_show_outliers_sw", f.g_show_outliers_sw, fs_section);
  w.Int("ProfilePointFilter_g_fill_beams_sw", f.g_fill_beams_sw, fs_section);
  w.Int("ProfilePointFilter_g_along_track_avg_sw", f.g_along_track_avg_sw, fs_section);
  w.Float("ProfilePointFilter_g_bgd_lev", f.g_bgd_lev, 4, 2, false, fs_section);

  w.Int("AltitudeWindowX", s.altitude_window_position.x);
  w.Int("AltitudeWindowY", s.altitude_window_position.y);
  w.Int("TrackPlotterWindowX", s.track_plotter_window_position.x);
  w.Int("TrackPlotterWindowY", s.track_plotter_window_position.y);

  return StoreProfile(fs, path, doc);
}

}  // namespace orvolt

namespace orvolt {

void SaveSettingsFile(Program& program, Host& host) {
  SettingsFileLocation& file = program.settings_file;
  // An unreadable file was named at load; a conversion leaves the file as it was.
  if (program.run.batch || file.keep_as_found || file.unreadable) return;
  if (SaveSettings(program)) return;
  const std::string reason = SystemReason(errno);
  if (file.save_failure_shown) return;
  file.save_failure_shown = true;
  std::fprintf(stderr, "%s: the settings could not be saved: %s\n", file.path.c_str(), reason.c_str());
  host.ShowMessage(kMainWindow, "The settings could not be saved to " + file.path + ": " + reason,
                   kSaveFailedCaption, MessageIcon::Warning);
}

}  // namespace orvolt
