/*
 * Checks how the settings file is turned into program state and written back, with real files in
 * fresh working directories. A test puts INI text in place, fills the program with defaults, loads
 * the file over them and then looks at the settings, the head values, their backup and the menu.
 * The saving tests go on to change that state, save it and compare the bytes on disk or load them
 * into a second program. One table of keys, with getters and expected values, drives the load
 * tests and also tells the saving tests which lines belong to the program. The location must be
 * set before the load, because a load without one looks in the current directory.
 */
#include "ui/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/profile_file.h"
#include "program.h"
#include "support/file_bytes.h"
#include "support/work_dir.h"

namespace orvolt {
namespace {

using namespace std::string_literals;

using test::ReadBytes;
using test::WriteBytes;

// A program started in a fresh working directory whose Orvolt.INI holds the given text
// (nullopt: no settings file at all).
struct Started {
  // The file is put in place first because LoadSettings at the end reads it. An empty string gives
  // an empty file, while nullopt gives no file, and the two are different cases for the tests.
  // Removing a file that is not there is no error, so the nullopt branch needs no check.
  explicit Started(std::optional<std::string> ini) {
    if (ini)
      WriteBytes(dir.IniPath(), *ini);
    else
      std::filesystem::remove(dir.IniPath());
    // Set before the load, which would otherwise take the file from the process's current
    // directory. LoadDefaults has to come before LoadSettings, so that the file's values lie over
    // the defaults and are not overwritten by them.
    program->settings_file = SettingsFileLocationFor(dir.Path().string());
    LoadDefaults(*program);
    LoadSettings(*program);
  }
  // Reads the disk again on each call, so the result after a save is what the save wrote and not a
  // remembered text.
  std::string Ini() const { return ReadBytes(dir.IniPath()); }
  // Goes through the profile reader instead of the loaded program, so a test sees the text as
  // written, "1487.2" for instance, before any range check or conversion to float. The fallback
  // "<absent>" keeps a missing key apart from a key with an empty value.
  std::string Read(std::string_view section, std::string_view key) const {
    ProfileFileSystem fs;
    return ReadProfileString(fs, dir.IniPath().string(), section, key, "<absent>");
  }

  // Declared before the program, so the directory exists before the constructor body runs and is
  // destroyed after the program.
  test::WorkDir dir;
  std::unique_ptr<Program> program = MakeProgram();
};

// The lines must bring their own line ends. Tests append "[Filter Settings]\n" to the result, and
// that header would become part of the last value if its "\n" were left out.
std::string SettingsText(const std::string& lines) {
  return "[Settings]\n" + lines;
}

// ---- every key: absent, out of range, in range ---------------------------------------------------

using Getter = std::function<double(const Program&)>;

// Expected values are doubles compared for equality. Integers, flags and floats all widen to
// double without loss, but a float such as 0.1f is not the double 0.1, so its expectation has to
// be written double(0.1f). An empty getter marks a text key, which has no number to compare.
struct KeyCase {
  std::string_view section;
  const char* key;
  Getter get;
  double absent;
  std::vector<std::pair<std::string, double>> values;  // text in the file -> loaded value
};

constexpr std::string_view S = kSettingsSection;
constexpr std::string_view F = kFilterSettingsSection;

// In the order the file lists its keys.
const std::vector<KeyCase>& KeyCases() {
  // Built once, on the first call, and shared by reference. The order within a section matters,
  // since EqualsOneWritePerKeyInOrder writes the keys in this order and compares bytes. The value
  // for an absent key and the one for a refused value are separate rules: DisplayGain is 20 when
  // absent but 25 for 0 or 101, and Persistence is 0 when absent but 3 for 601. Frequency goes to
  // the nearest multiple of five, so 247 loads as 245 and 248 as 250.
  static const std::vector<KeyCase> cases = {
      {S, "Grid", [](const Program& p) { return p.settings.grid; }, 1, {{"2", 1}, {"0", 0}, {"-1", 1}}},
      {S,
       "Colors",
       [](const Program& p) { return p.settings.color_table; },
       0,
       {{"9", 0}, {"8", 8}, {"3", 3}}},
      {S, "Xdcr", [](const Program& p) { return p.head.xdcr; }, 0, {{"2", 0}, {"1", 1}}},
      {S, "Units", [](const Program& p) { return int(p.settings.units); }, 0, {{"3", 0}, {"2", 2}}},
      {S,
       "Range",
       [](const Program& p) { return p.head.range_index; },
       5,
       {{"1", 5}, {"10", 10}, {"11", 5}, {"2", 2}, {"junk", 5}, {"7abc", 7}}},
      {S,
       "RunMode",
       [](const Program& p) { return int(p.settings.run_mode); },
       0,
       {{"2", 0}, {"-1", 0}, {"1", 1}}},
      {S,
       "Gain",
       [](const Program& p) { return p.head.start_gain; },
       3,
       {{"21", 3}, {"-1", 3}, {"20", 20}, {"0", 0}}},
      {S,
       "ComPortGPSEnable",
       [](const Program& p) { return p.settings.com_port_gps_enable; },
       1,
       {{"2", 1}, {"0", 0}}},
      {S, "ComPortGPS", [](const Program& p) { return p.settings.com_port_gps; }, 0, {{"32", 0}, {"31", 31}}},
      {S,
       "ComPortGPS_bits_per_second",
       [](const Program& p) { return p.settings.com_port_gps_bits_per_second; },
       0,
       {{"6", 0}, {"5", 5}}},
      {S,
       "ComPortGPS_data_bits",
       [](const Program& p) { return p.settings.com_port_gps_data_bits; },
       3,
       {{"4", 3}, {"0", 0}}},
      {S,
       "ComPortGPS_parity",
       [](const Program& p) { return p.settings.com_port_gps_parity; },
       2,
       {{"3", 2}, {"0", 0}}},
      {S,
       "ComPortGPS_stop_bits",
       [](const Program& p) { return p.settings.com_port_gps_stop_bits; },
       0,
       {{"2", 0}, {"1", 1}}},
      {S,
       "GPSHeadingType",
       [](const Program& p) { return p.settings.gps_heading_type; },
       2,
       {{"3", 2}, {"0", 0}}},
      // In Head mode the geometry set-up replaces the pulse length by the range's automatic one;
      // the loaded value is the operator's, held in the backup.
      {S,
       "PulseLength",
       [](const Program& p) { return p.head_backup.pulse_length_us; },
       180,
       {{"29", 180}, {"2501", 180}, {"30", 30}, {"2500", 2500}}},
      {S,
       "SwitchDelay",
       [](const Program& p) { return p.head.switch_delay; },
       0,
       {{"501", 0}, {"-1", 0}, {"500", 500}}},
      {S,
       "DisplayType",
       [](const Program& p) { return int(p.settings.display_mode); },
       3,
       {{"5", 3}, {"0", 0}, {"4", 4}}},
      {S,
       "DiagnosticsWindow",
       [](const Program& p) { return p.settings.diagnostics_window; },
       0,
       {{"2", 0}, {"1", 1}}},
      {S,
       "TrackPlotterWindow",
       [](const Program& p) { return p.settings.track_plotter_window; },
       0,
       {{"2", 0}, {"1", 1}}},
      {S,
       "AltitudeWindow",
       [](const Program& p) { return p.settings.altitude_window; },
       1,
       {{"2", 1}, {"0", 0}}},
      {S,
       "AvgFilterIndex",
       [](const Program& p) { return p.settings.avg_filter_index; },
       5,
       {{"4", 3}, {"25", 25}, {"27", 3}, {"1", 3}, {"x", 3}, {"7", 7}, {"3", 3}}},
      {S,
       "Frequency",
       [](const Program& p) { return p.head.frequency_khz; },
       260,
       {{"252", 250}, {"240", 260}, {"247", 245}, {"248", 250}, {"245", 245}, {"261", 260}, {"675", 260}}},
      {S,
       "ProcessingMode",
       [](const Program& p) { return p.settings.processing_mode; },
       3,
       {{"4", 3}, {"0", 0}}},
      {S, "RecordVideo", [](const Program& p) { return p.settings.record_video; }, 1, {{"2", 1}, {"0", 0}}},
      // Limits are compared in single precision: 0.09999999995 is 0.1f and lies inside.
      {S,
       "RecordVideoRate",
       [](const Program& p) { return p.settings.record_video_rate; },
       3.0,
       {{"0.05", 3.0},
        {"20.5", 3.0},
        {"nan", 3.0},
        {"0.1", double(0.1f)},
        {"20", 20.0},
        {"0.09999999995", double(0.1f)}}},
      {S, "AutoFilename", [](const Program& p) { return p.settings.auto_filename; }, 1, {{"2", 1}, {"0", 0}}},
      {S, "HalfRange", [](const Program& p) { return p.settings.half_range; }, 0, {{"2", 0}, {"1", 1}}},
      {S,
       "DisplayGain",
       [](const Program& p) { return p.settings.display_gain; },
       20,
       {{"0", 25}, {"101", 25}, {"abc", 25}, {"1", 1}, {"100", 100}, {" 50%", 50}}},
      {S,
       "ProfileWaterfall",
       [](const Program& p) { return p.settings.profile_waterfall; },
       0,
       {{"2", 0}, {"1", 1}}},
      {S,
       "ProfileWaterfallOffset",
       [](const Program& p) { return p.settings.profile_waterfall_offset; },
       20,
       {{"501", 20}, {"500", 500}, {"0", 0}}},
      {S,
       "ProfileWaterfallSpan",
       [](const Program& p) { return p.settings.profile_waterfall_span; },
       200,
       {{"-1", 200}, {"0", 0}}},
      {S,
       "PlaybackDelay",
       [](const Program& p) { return p.settings.playback_delay; },
       0,
       {{"1001", 0}, {"1000", 1000}}},
      {S,
       "PlaybackDelayX",
       [](const Program& p) { return p.settings.playback_delay_x; },
       1000,
       {{"-1", 1000}, {"0", 0}}},
      {S, "IPAddress_Sonar1", nullptr, 0, {}},  // text keys: own test
      {S, "IPAddress_Output1", nullptr, 0, {}},
      {S,
       "RemotePort_Output1",
       [](const Program& p) { return p.settings.remote_port_output1; },
       4040,
       {{"70000", 70000}, {"-5", -5}, {"x", 0}}},
      {S,
       "ProfileTiltAngle",
       [](const Program& p) { return p.settings.profile_tilt_angle; },
       0,
       {{"31", 0}, {"-31", 0}, {"-30", -30}, {"30", 30}}},
      {S,
       "ProfilePointDetection",
       [](const Program& p) { return p.settings.profile_point_detection; },
       1,
       {{"2", 0}, {"0", 0}, {"1", 1}}},
      {S,
       "ProfilePointType",
       [](const Program& p) { return p.settings.profile_point_type; },
       0,
       {{"4", 0}, {"3", 3}}},
      {S,
       "ProfileMinRange",
       [](const Program& p) { return p.settings.profile_min_range; },
       0.5,
       {{"100.1", 0.5}, {"-0.1", 0.5}, {"100", 100}, {"0", 0}, {"1.25", 1.25}}},
      {S,
       "ProfileMinDepthBelowSonar",
       [](const Program& p) { return p.settings.profile_min_depth_below_sonar; },
       0.5,
       {{"10.5", 0.5}, {"10", 10}, {"0.25", 0.25}}},
      {S,
       "ProfileDisplayType",
       [](const Program& p) { return p.settings.profile_display_type; },
       0,
       {{"4", 2}, {"-1", 2}, {"3", 3}}},
      {S,
       "SoundVelocityMeters",
       [](const Program& p) { return p.settings.sound_velocity; },
       1500,
       {{"1399.9", 1500},
        {"x", 1500},
        {"1600", 1600},
        {"1400", 1400},
        {"1487.5", 1487.5},
        {"1490.5 m/s", 1490.5}}},
      {S,
       "SonarDepthMeters",
       [](const Program& p) { return p.settings.sonar_depth; },
       0,
       {{"-0.01", 0}, {"6000.5", 0}, {"6000", 6000}, {"12.25", 12.25}}},
      {S,
       "StepSize",
       [](const Program& p) { return p.settings.step_size; },
       0,
       {{"3", 2}, {"1", 1}, {"2", 2}}},
      {S, "SectorSize", [](const Program& p) { return p.settings.sector_size; }, 3, {{"4", 3}, {"0", 0}}},
      {S,
       "SignalLevel",
       [](const Program& p) { return p.settings.signal_level_overlay; },
       0,
       {{"2", 1}, {"1", 1}, {"0", 0}}},
      {S,
       "Persistence",
       [](const Program& p) { return p.settings.persistence; },
       0,
       {{"601", 3}, {"-1", 3}, {"600", 600}}},
      {S, "ProfileGrid", [](const Program& p) { return p.settings.profile_grid; }, 1, {{"2", 1}, {"0", 0}}},
      {S,
       "GainEqualization",
       [](const Program& p) { return p.settings.gain_equalization; },
       0,
       {{"2", 0}, {"1", 1}}},
      {S,
       "PitchOffset",
       [](const Program& p) { return p.settings.pitch_offset; },
       0,
       {{"30.5", 0}, {"-30", -30}, {"12.5", 12.5}}},
      {S,
       "RollOffset",
       [](const Program& p) { return p.settings.roll_offset; },
       0,
       {{"-30.5", 0}, {"30", 30}, {"-2.5", -2.5}}},
      {S,
       "HeadingOffset",
       [](const Program& p) { return p.settings.heading_offset; },
       0,
       {{"180.1", 0}, {"-180", -180}, {"180", 180}}},
      {S,
       "AutoFilenameType",
       [](const Program& p) { return p.settings.auto_filename_type; },
       0,
       {{"2", 0}, {"1", 1}}},
      {S,
       "DataOutputType",
       [](const Program& p) { return p.settings.data_output_type; },
       1,
       {{"3", 0}, {"-1", 0}, {"0", 0}, {"2", 2}}},
      {S,
       "ProfilePointFilter",
       [](const Program& p) { return p.settings.profile_point_filter; },
       1,
       {{"3", 1}, {"0", 0}, {"2", 2}}},
      {S,
       "ProfilePointIntensityOutput",
       [](const Program& p) { return p.settings.profile_point_intensity_output; },
       0,
       {{"2", 0}, {"1", 1}}},
      {F,
       "ProfilePointFilter_g_ol_fil_val",
       [](const Program& p) { return p.profile_filter.g_ol_fil_val; },
       50,
       {{"9", 50}, {"501", 50}, {"10", 10}, {"500", 500}}},
      {F,
       "ProfilePointFilter_g_max_pts",
       [](const Program& p) { return p.profile_filter.g_max_pts; },
       5,
       {{"0", 5}, {"11", 5}, {"1", 1}, {"10", 10}}},
      {F,
       "ProfilePointFilter_g_num_segments",
       [](const Program& p) { return p.profile_filter.g_num_segments; },
       6,
       {{"0", 6}, {"10", 10}}},
      {F,
       "ProfilePointFilter_g_num_depth_bins",
       [](const Program& p) { return p.profile_filter.g_num_depth_bins; },
       10,
       {{"11", 10}, {"1", 1}}},
      {F,
       "ProfilePointFilter_g_pre_filter_sw",
       [](const Program& p) { return p.profile_filter.g_pre_filter_sw; },
       0,
       {{"2", 0}, {"1", 1}}},
      {F,
       "ProfilePointFilter_g_main_filter_sw",
       [](const Program& p) { return p.profile_filter.g_main_filter_sw; },
       1,
       {{"2", 1}, {"0", 0}}},
      {F,
       "ProfilePointFilter_g_short_outliers_sw",
       [](const Program& p) { return p.profile_filter.g_short_outliers_sw; },
       1,
       {{"2", 1}, {"0", 0}}},
      {F,
       "ProfilePointFilter_g_show_outliers_sw",
       [](const Program& p) { return p.profile_filter.g_show_outliers_sw; },
       0,
       {{"2", 0}, {"1", 1}}},
      {F,
       "ProfilePointFilter_g_fill_beams_sw",
       [](const Program& p) { return p.profile_filter.g_fill_beams_sw; },
       1,
       {{"2", 1}, {"0", 0}}},
      {F,
       "ProfilePointFilter_g_along_track_avg_sw",
       [](const Program& p) { return p.profile_filter.g_along_track_avg_sw; },
       0,
       {{"2", 0}, {"1", 1}}},
      {F,
       "ProfilePointFilter_g_bgd_lev",
       [](const Program& p) { return p.profile_filter.g_bgd_lev; },
       double(0.1f),
       {{"0.09", double(0.1f)},
        {"1.01", double(0.1f)},
        {"1.000001", double(1.000001f)},
        {"0.55", double(0.55f)}}},
      {S,
       "AltitudeWindowX",
       [](const Program& p) { return p.settings.altitude_window_position.x; },
       10,
       {{"-20", -20}, {"x", 0}}},
      {S,
       "AltitudeWindowY",
       [](const Program& p) { return p.settings.altitude_window_position.y; },
       62,
       {{"5000", 5000}}},
      {S,
       "TrackPlotterWindowX",
       [](const Program& p) { return p.settings.track_plotter_window_position.x; },
       754,
       {{"0", 0}}},
      {S,
       "TrackPlotterWindowY",
       [](const Program& p) { return p.settings.track_plotter_window_position.y; },
       390,
       {{"-1", -1}}},
  };
  return cases;
}

// The names go through a set, so a key entered twice in the table counts once and cannot hide a
// missing one. The two text keys count as well. The same 72 is used further down to work out how
// many keys a save has to add, so a new key changes both places.
TEST(SettingsKeys, TheFileHas72Keys) {
  std::set<std::string> names;
  for (const KeyCase& c : KeyCases()) names.insert(c.key);
  EXPECT_EQ(names.size(), 72u);
}

// The absent values all come from one program loaded from an empty file. The listed values get a
// fresh program each, so that nothing loaded for one value can still be there for the next.
TEST(SettingsKeys, AbsentOutOfRangeAndInRange) {
  const Started absent(std::string(""));
  for (const KeyCase& c : KeyCases()) {
    // Calling an empty std::function throws std::bad_function_call, so the two address keys are
    // passed over here. The Addresses test covers them.
    if (!c.get) continue;
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.get(*absent.program), c.absent) << "absent";
    // The file holds just the key under test, which leaves the others at their defaults and keeps
    // fix-ups between keys out of the result. With DataOutputType=2 beside it, for example,
    // SectorSize=0 would load as 3 instead of 0.
    for (const auto& [text, expected] : c.values) {
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "[" + std::string.
      std::string ini = "[";
      ini += c.section;
      ini += "]\n";
      ini += c.key;
      ini += "=";
      ini += text;
      ini += "\n";
      const Started loaded(ini);
      EXPECT_EQ(c.get(*loaded.program), expected) << "value \"" << text << "\"";
    }
  }
}

// Both values are in range and differ from the defaults, so a lookup that ignored the section
// would show: Grid would turn false and g_max_pts would become 9 instead of staying at 5.
TEST(SettingsKeys, KeyInTheOtherSectionIsAbsent) {
  const Started p("[Filter Settings]\nGrid=0\n[Settings]\nProfilePointFilter_g_max_pts=9\n");
  EXPECT_TRUE(p.program->settings.grid);
  EXPECT_EQ(p.program->profile_filter.g_max_pts, 5);
}

// Both address keys follow the same text rules: an absent, empty or blank value gives the default,
// surrounding quotes are dropped, and longer text is cut to the length of the field. The text is
// not checked for being an address, as the cut-off comment in the last case shows.
TEST(SettingsKeys, Addresses) {
  const struct {
    std::string file_value;  // "<absent>": no key
    std::string expected;
  } cases[] = {
      {"<absent>", "192.168.0.2"},
      {"", "192.168.0.2"},
      {"   ", "192.168.0.2"},
      {"127.0.0.2", "127.0.0.2"},
      {"\"127.0.0.5\"", "127.0.0.5"},
      {"127.000.000.001 # the test head", "127.000.000.001 # t"},  // the 19 characters the field holds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_value);
    // The same text is given to both keys, so one row tests both fields. The marker "<absent>"
    // never reaches the file. It selects a section without either key, which is a different input
    // from a key with nothing after the equals sign.
    const Started p(c.file_value == "<absent>" ? SettingsText("")
                                               : SettingsText("IPAddress_Sonar1=" + c.file_value +
                                                              "\nIPAddress_Output1=" + c.file_value + "\n"));
    EXPECT_EQ(p.program->settings.ip_address_sonar1, c.expected);
    // The two keys differ in their default alone. The table lists the sonar's result, and where
    // that is the sonar's default the output's own default is expected instead.
    const std::string output = c.expected == "192.168.0.2" ? "192.168.0.4" : c.expected;
    EXPECT_EQ(p.program->settings.ip_address_output1, output);
  }
}

// ---- fix-ups -----------------------------------------------------------------------------------

TEST(SettingsFixUps, HeadModeBackupAndLastAppliedValues) {
  // Every value here differs from its key's default, so a backup filled before the keys were read
  // would fail. The two fractions, 1487.5 and 3.25, are exact in binary, which is why plain
  // equality with float literals works below.
  Started p(SettingsText(
      "Xdcr=1\nRange=7\nGain=12\nPulseLength=400\nProfileTiltAngle=-5\nSoundVelocityMeters=1487.5\n"
      "SonarDepthMeters=3.25\nSwitchDelay=7\n"));
  const HeadModeBackup& b = p.program->head_backup;
  EXPECT_EQ(b.xdcr, 1);
  EXPECT_EQ(b.range_index, 7);
  EXPECT_EQ(b.start_gain, 12);
  // The backup keeps the 400 from the file. The pulse length in force is no place to look for it,
  // because setting up the geometry replaces that with the automatic one for the range.
  EXPECT_EQ(b.pulse_length_us, 400);
  EXPECT_EQ(b.profile_tilt_angle, -5);
  EXPECT_EQ(b.sound_velocity, 1487.5f);
  EXPECT_EQ(b.sonar_depth, 3.25f);
  EXPECT_EQ(b.switch_delay, 7);
  // No key holds the range offset. It is worked out during the load, so the test can only ask that
  // the backup and the last applied value agree with the one in force.
  EXPECT_EQ(b.range_offset, p.program->head.range_offset);
  EXPECT_EQ(b.model_coefficient, 10);
  EXPECT_EQ(p.program->file.last_applied_sound_velocity, 1487.5f);
  EXPECT_EQ(p.program->geometry.last_range_offset, p.program->head.range_offset);
}

// Some settings have a second field that remembers the value last in force or asked for. The load
// must fill these from the file too. All the values differ from the defaults, for example 33
// against 10 for AltitudeWindowX, so copies taken from the defaults would be noticed.
TEST(SettingsFixUps, CopiesTakenWhileLoading) {
  Started p(
      SettingsText("RunMode=1\nDisplayType=1\nAltitudeWindow=0\nAltitudeWindowX=33\nAltitudeWindowY=44\n"
                   "TrackPlotterWindowX=55\nTrackPlotterWindowY=66\n"));
  const Settings& s = p.program->settings;
  EXPECT_EQ(s.previous_run_mode, RunMode::File);
  EXPECT_EQ(s.requested_display_mode, DisplayMode::Linear);
  EXPECT_FALSE(s.altitude_window_saved);
  EXPECT_EQ(s.altitude_window_current, (ScreenPosition{33, 44}));
  EXPECT_EQ(s.track_plotter_window_current, (ScreenPosition{55, 66}));
}

// Two switches have no key in the file but must still be on after a start. The steps are written
// out instead of using Started, because the test has to change the program between them.
TEST(SettingsFixUps, SwitchesWithoutKeys) {
  test::WorkDir dir;
  auto program = MakeProgram();
  program->settings_file = SettingsFileLocationFor(dir.Path().string());
  program->settings.averaging_on = false;
  program->profile_filter.g_deep_outliers_sw = 0;
  LoadDefaults(*program);
  // Cleared a second time because LoadDefaults may have set it, so the true expected below must
  // come from LoadSettings. The deep outliers switch is cleared only before the defaults, so for
  // that one either step may restore the 1.
  program->settings.averaging_on = false;
  LoadSettings(*program);
  EXPECT_TRUE(program->settings.averaging_on);
  EXPECT_EQ(program->profile_filter.g_deep_outliers_sw, 1);
}

// The order inside the load matters here. If the geometry were set up before the rounding,
// head.frequency_khz would still end as 250, but the geometry would have been computed for 252 and
// last_frequency_khz would say so.
TEST(SettingsFixUps, FrequencyIsRoundedBeforeTheGeometryIsSetUp) {
  const Started p(SettingsText("Frequency=252\n"));
  EXPECT_EQ(p.program->head.frequency_khz, 250);
  EXPECT_EQ(p.program->geometry.last_frequency_khz, 250)
      << "the geometry is set up for the rounded frequency";
}

// Covers off, on and an out-of-range 7, which counts as on. The steps are written out because the
// flags have to be preset between the defaults and the load.
TEST(SettingsFixUps, SignalLevelFlags) {
  for (const char* value : {"0", "1", "7"}) {
    SCOPED_TRACE(value);
    test::WorkDir dir;
    WriteBytes(dir.IniPath(), SettingsText("SignalLevel="s + value + "\n"));
    auto program = MakeProgram();
    program->settings_file = SettingsFileLocationFor(dir.Path().string());
    LoadDefaults(*program);
    // Both flags start as true so that the load has something to clear. With "0" the first must go
    // off, and the second must be off afterwards whatever the key says.
    program->settings.signal_level_overlay = true;
    program->settings.signal_level_overlay_2 = true;
    LoadSettings(*program);
    const Settings& s = program->settings;
    const bool on = value[0] != '0';
    EXPECT_EQ(s.signal_level_overlay, on);
    EXPECT_FALSE(s.signal_level_overlay_2);
    // The combined flag is checked only when the key switches the overlay on. The save needs it as
    // well, since SignalLevel is written as 1 only if both flags are on, and without it a loaded 1
    // would be saved as 0.
    if (on) {
      EXPECT_TRUE(s.signal_level_on);
    }
  }
}

// A missing key and a refused value part ways here. Without the key, persistence is 0 and switched
// off. 601 is one above the limit of 600, so it is replaced by 3, and that nonzero value switches
// persistence on.
TEST(SettingsFixUps, Persistence) {
  const Started absent(SettingsText(""));
  EXPECT_EQ(absent.program->settings.persistence, 0);
  EXPECT_FALSE(absent.program->settings.persistence_on);
  const Started too_long(SettingsText("Persistence=601\n"));
  EXPECT_EQ(too_long.program->settings.persistence, 3);
  EXPECT_TRUE(too_long.program->settings.persistence_on);
}

// DataOutputType=2 turns beam output on, and this overrides two other keys: StepSize goes from 0
// to 2 and SectorSize from 1 to 3. The file deliberately asks for other values, so the test shows
// that the override wins even though both keys are valid.
TEST(SettingsFixUps, BeamOutputFixesBeamsAndSector) {
  Started p(SettingsText("StepSize=0\nSectorSize=1\nDataOutputType=2\n"));
  const Settings& s = p.program->settings;
  const MenuModel& menu = p.program->menu;
  EXPECT_TRUE(s.beam_output_mode);
  EXPECT_EQ(s.step_size, 2);
  EXPECT_EQ(s.sector_size, 3);
  // The menu ids run parallel to the setting's values, 760 plus the step size, so the forced 2
  // puts the check mark on 762. All three items are greyed, the checked one included, so the user
  // can't choose another value in this mode.
  for (int id = 760; id <= 762; ++id) {
    EXPECT_TRUE(menu.IsGreyed(id)) << id;
    EXPECT_EQ(menu.IsChecked(id), id == 762) << id;
  }
  // The same scheme for the sector, 770 plus the sector size, which puts the check mark for the
  // forced 3 on 773.
  for (int id = 770; id <= 773; ++id) {
    EXPECT_TRUE(menu.IsGreyed(id)) << id;
    EXPECT_EQ(menu.IsChecked(id), id == 773) << id;
  }
  // The save writes the forced values, not those the file had. After one save in this mode the
  // StepSize=0 and SectorSize=1 of the original file are gone, and a later change of
  // DataOutputType does not bring them back.
  ASSERT_TRUE(SaveSettings(*p.program));
  EXPECT_EQ(p.Read(S, "StepSize"), "2");
  EXPECT_EQ(p.Read(S, "SectorSize"), "3");
  EXPECT_EQ(p.Read(S, "DataOutputType"), "2");
}

// The counterpart to the test above: with DataOutputType=1 the two keys keep their values and the
// step size items stay selectable. It guards against a fix-up that is applied for any output type.
TEST(SettingsFixUps, NoBeamOutputLeavesBeamsAndSector) {
  Started p(SettingsText("StepSize=1\nSectorSize=1\nDataOutputType=1\n"));
  EXPECT_FALSE(p.program->settings.beam_output_mode);
  EXPECT_EQ(p.program->settings.step_size, 1);
  EXPECT_EQ(p.program->settings.sector_size, 1);
  for (int id = 760; id <= 762; ++id) EXPECT_FALSE(p.program->menu.IsGreyed(id)) << id;
}

// ---- writing -----------------------------------------------------------------------------------

const char kDefaultFile[] =
    "[Settings]\nGrid=1\nColors=0\nXdcr=0\nUnits=0\nRange=5\nRunMode=0\nGain=3\nComPortGPSEnable="
    "1\nComPortGPS=0\n"
    "ComPortGPS_bits_per_second=0\nComPortGPS_data_bits=3\nComPortGPS_parity=2\nComPortGPS_stop_bits=0\n"
    "GPSHeadingType=2\nPulseLength=180\nSwitchDelay=0\nDisplayType=3\nDiagnosticsWindow="
    "0\nTrackPlotterWindow=0\n"
    "AltitudeWindow=1\nAvgFilterIndex=5\nFrequency=260\nProcessingMode=3\nRecordVideo=1\n"
    "RecordVideoRate=3.000000\nAutoFilename=1\nHalfRange=0\nDisplayGain=20\nProfileWaterfall=0\n"
    "ProfileWaterfallOffset=20\nProfileWaterfallSpan=200\nPlaybackDelay=0\nPlaybackDelayX=1000\n"
    "IPAddress_Sonar1=192.168.0.2\nIPAddress_Output1=192.168.0.4\nRemotePort_Output1=4040\nProfileTiltAngle="
    "0\n"
    "ProfilePointDetection=1\nProfilePointType=0\nProfileMinRange=0.500000\nProfileMinDepthBelowSonar=0."
    "500000\n"
    "ProfileDisplayType=0\nSoundVelocityMeters=1500.0\nSonarDepthMeters=0.00\nStepSize=0\nSectorSize=3\n"
    "SignalLevel=0\nPersistence=0\nProfileGrid=1\nGainEqualization=0\nPitchOffset=0.0\nRollOffset=0.0\n"
    "HeadingOffset=0.0\nAutoFilenameType=0\nDataOutputType=1\nProfilePointFilter=1\n"
    "ProfilePointIntensityOutput=0\nAltitudeWindowX=10\nAltitudeWindowY=62\nTrackPlotterWindowX=754\n"
    "TrackPlotterWindowY=390\n"
    "\n"
    "[Filter Settings]\nProfilePointFilter_g_ol_fil_val=50\nProfilePointFilter_g_max_pts=5\n"
    "ProfilePointFilter_g_num_segments=6\nProfilePointFilter_g_num_depth_bins=10\n"
    "ProfilePointFilter_g_pre_filter_sw=0\nProfilePointFilter_g_main_filter_sw=1\n"
    "ProfilePointFilter_g_short_outliers_sw=1\nProfilePointFilter_g_show_outliers_sw=0\n"
    "ProfilePointFilter_g_fill_beams_sw=1\nProfilePointFilter_g_along_track_avg_sw=0\n"
    "ProfilePointFilter_g_bgd_lev=0.10\n";

// Loading must leave the directory as it was, and the first save creates the file. The whole text
// is compared, which fixes the order of keys and sections, the blank line between them, the number
// of decimals and the LF line ends of a new file.
TEST(SettingsSave, MissingFileIsCreatedWithEveryDefault) {
  Started p(std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(p.dir.IniPath())) << "loading creates nothing";
  ASSERT_TRUE(SaveSettings(*p.program));
  EXPECT_EQ(p.Ini(), kDefaultFile);
}

// The fields are set directly and the text is read back, so the rounding is that of the output
// format. 1487.25 and -2.25 are exact in binary and lie halfway between two results, and the tie
// goes to the even digit, giving 1487.2 and -2.2. Values with more digits than the format are
// therefore changed by a save.
TEST(SettingsSave, WrittenFormats) {
  Started p(SettingsText(""));
  Settings& s = p.program->settings;
  s.record_video_rate = 0.5f;
  s.profile_min_range = 1.25f;
  s.sound_velocity = 1487.25f;
  s.sonar_depth = 1234.5f;
  s.pitch_offset = -2.25f;
  s.heading_offset = 179.95f;
  s.signal_level_overlay = true;
  s.signal_level_on = false;
  p.program->profile_filter.g_bgd_lev = 1.0f;
  ASSERT_TRUE(SaveSettings(*p.program));
  EXPECT_EQ(p.Read(S, "RecordVideoRate"), "0.500000");
  EXPECT_EQ(p.Read(S, "ProfileMinRange"), "1.250000");
  EXPECT_EQ(p.Read(S, "SoundVelocityMeters"), "1487.2") << "%06.1f of the float";
  EXPECT_EQ(p.Read(S, "SonarDepthMeters"), "1234.50");
  EXPECT_EQ(p.Read(S, "PitchOffset"), "-2.2");
  EXPECT_EQ(p.Read(S, "HeadingOffset"), "179.9") << "179.95f lies below 179.95";
  EXPECT_EQ(p.Read(S, "SignalLevel"), "0") << "1 only when the combined flag is on too";
  EXPECT_EQ(p.Read(F, "ProfilePointFilter_g_bgd_lev"), "1.00");
}

// Goes through file, program and file again. Equal settings show that the loader accepts
// everything the writer produces, and equal bytes show that a second save with nothing changed
// does not alter the file.
TEST(SettingsSave, DefaultsRoundTrip) {
  Started first(std::nullopt);
  ASSERT_TRUE(SaveSettings(*first.program));
  Started second(first.Ini());
  EXPECT_EQ(second.program->settings, first.program->settings);
  ASSERT_TRUE(SaveSettings(*second.program));
  EXPECT_EQ(second.Ini(), first.Ini());
}

// The values must differ from the defaults, lie in range and fit the written format, or the
// comparison at the end proves nothing or fails by rounding. A sound velocity of 1450.5 survives
// its one decimal, while 1450.55 would not. A new key needs a line here as well.
TEST(SettingsSave, EveryValueRoundTrips) {
  Started first(SettingsText(""));
  Program& p = *first.program;
  Settings& s = p.settings;
  p.head.xdcr = 1;
  p.head.range_index = 7;  // 50 m: the automatic pulse length is 300 us
  p.head.start_gain = 17;
  // Has to be the automatic length for range 7. The second program starts in Head mode, where the
  // geometry set-up replaces head.pulse_length_us, so another value would reach the file but not
  // come back in this field.
  p.head.pulse_length_us = 300;
  p.head.switch_delay = 250;
  // A multiple of five, because the load rounds to one: 252 would come back as 250.
  p.head.frequency_khz = 250;
  s.grid = false;
  s.color_table = 6;
  s.units = Units::Yards;
  s.com_port_gps_enable = false;
  s.com_port_gps = 12;
  s.com_port_gps_bits_per_second = 4;
  s.com_port_gps_data_bits = 1;
  s.com_port_gps_parity = 0;
  s.com_port_gps_stop_bits = 1;
  s.gps_heading_type = 1;
  // The load sets the requested mode along with the mode itself. Settings are compared as a whole
  // below, so such companion fields have to be set here the way a load would leave them. The saved
  // altitude window flag and the current window positions are paired for the same reason.
  s.display_mode = s.requested_display_mode = DisplayMode::Sector;
  s.diagnostics_window = true;
  s.track_plotter_window = true;
  s.altitude_window = s.altitude_window_saved = false;
  s.avg_filter_index = 15;
  s.processing_mode = 1;
  s.record_video = false;
  s.record_video_rate = 12.5f;
  s.auto_filename = false;
  s.half_range = true;
  s.display_gain = 77;
  s.profile_waterfall = true;
  s.profile_waterfall_offset = 40;
  s.profile_waterfall_span = 300;
  s.playback_delay = 150;
  s.playback_delay_x = 20;
  s.ip_address_sonar1 = "127.0.0.9";
  s.ip_address_output1 = "127.0.0.10";
  s.remote_port_output1 = 5050;
  s.profile_tilt_angle = -12;
  s.profile_point_detection = false;
  s.profile_point_type = 1;
  s.profile_min_range = 2.5f;
  s.profile_min_depth_below_sonar = 1.75f;
  s.profile_display_type = 3;
  s.sound_velocity = 1450.5f;
  s.sonar_depth = 25.75f;
  s.step_size = 1;
  s.sector_size = 2;
  // Both flags are needed, since with one of them off the save writes SignalLevel=0 and the
  // overlay would come back switched off.
  s.signal_level_overlay = s.signal_level_on = true;
  s.persistence = 45;
  // No key holds this switch. The load turns it on for a nonzero persistence, so it has to be on
  // here for the two programs to compare equal.
  s.persistence_on = true;
  s.profile_grid = 0;
  s.gain_equalization = true;
  s.pitch_offset = 1.5f;
  s.roll_offset = -3.5f;
  s.heading_offset = -90.5f;
  s.auto_filename_type = 1;
  // Must not be 2, which would make the load force the step size to 2 and the sector size to 3 and
  // so undo the 1 and 2 set above.
  s.data_output_type = 0;
  s.profile_point_filter = 2;
  s.profile_point_intensity_output = true;
  s.altitude_window_position = s.altitude_window_current = {100, 200};
  s.track_plotter_window_position = s.track_plotter_window_current = {300, 400};
  ProfileFilterSettings& f = p.profile_filter;
  f.g_ol_fil_val = 120;
  f.g_max_pts = 3;
  f.g_num_segments = 4;
  f.g_num_depth_bins = 8;
  f.g_pre_filter_sw = 1;
  f.g_main_filter_sw = 0;
  f.g_short_outliers_sw = 0;
  f.g_show_outliers_sw = 1;
  f.g_fill_beams_sw = 0;
  f.g_along_track_avg_sw = 1;
  f.g_bgd_lev = 0.55f;
  ASSERT_TRUE(SaveSettings(p));

  Started second(first.Ini());
  const Program& q = *second.program;
  // One comparison covers the whole Settings object, companion fields included. The head and
  // profile filter values are kept outside it, so they are checked field by field below.
  EXPECT_EQ(q.settings, s);
  EXPECT_EQ(q.head.xdcr, 1);
  EXPECT_EQ(q.head.range_index, 7);
  EXPECT_EQ(q.head.start_gain, 17);
  EXPECT_EQ(q.head.pulse_length_us, 300);
  EXPECT_EQ(q.head.switch_delay, 250);
  EXPECT_EQ(q.head.frequency_khz, 250);
  EXPECT_EQ(q.profile_filter.g_ol_fil_val, 120);
  EXPECT_EQ(q.profile_filter.g_max_pts, 3);
  EXPECT_EQ(q.profile_filter.g_num_segments, 4);
  EXPECT_EQ(q.profile_filter.g_num_depth_bins, 8);
  EXPECT_EQ(q.profile_filter.g_pre_filter_sw, 1);
  EXPECT_EQ(q.profile_filter.g_main_filter_sw, 0);
  EXPECT_EQ(q.profile_filter.g_short_outliers_sw, 0);
  EXPECT_EQ(q.profile_filter.g_show_outliers_sw, 1);
  EXPECT_EQ(q.profile_filter.g_fill_beams_sw, 0);
  EXPECT_EQ(q.profile_filter.g_along_track_avg_sw, 1);
  // Written with two decimals as 0.55, which parses back to the same float. A third decimal in the
  // test value would be lost on the way.
  EXPECT_EQ(q.profile_filter.g_bgd_lev, 0.55f);
}

// In File mode the head values belong to the recording being played, so the save takes eight keys'
// worth of care: RunMode itself comes from the program, and the seven head-related keys come from
// the backup that the load filled.
TEST(SettingsSave, FileModeWritesTheHeadModeValues) {
  Started p(SettingsText(
      "Xdcr=0\nRange=7\nGain=12\nPulseLength=400\nProfileTiltAngle=-5\nSoundVelocityMeters=1487.5\n"
      "SonarDepthMeters=3.25\n"));
  Program& program = *p.program;
  // The operator switches to File and plays a file recorded with other head settings.
  program.settings.run_mode = RunMode::File;
  // Only the live values change, and all seven differ from the backup. Any key written from the
  // wrong source therefore shows, such as Range as 3 instead of 7.
  program.head.xdcr = 1;
  program.head.range_index = 3;
  program.head.start_gain = 15;
  program.head.pulse_length_us = 600;
  program.settings.profile_tilt_angle = 10;
  program.settings.sound_velocity = 1450.0f;
  program.settings.sonar_depth = 8.0f;
  ASSERT_TRUE(SaveSettings(program));
  EXPECT_EQ(p.Read(S, "RunMode"), "1");
  EXPECT_EQ(p.Read(S, "Xdcr"), "0");
  EXPECT_EQ(p.Read(S, "Range"), "7");
  EXPECT_EQ(p.Read(S, "Gain"), "12");
  EXPECT_EQ(p.Read(S, "PulseLength"), "400");
  EXPECT_EQ(p.Read(S, "ProfileTiltAngle"), "-5");
  EXPECT_EQ(p.Read(S, "SoundVelocityMeters"), "1487.5");
  EXPECT_EQ(p.Read(S, "SonarDepthMeters"), "3.25");

  // Back in Head mode the values in force are written, whatever the backup holds.
  program.settings.run_mode = RunMode::Head;
  // Nothing but run_mode has changed since the last save, and the file now gets the live values.
  // The mode alone picks the source at the moment of saving, and the save itself does not copy the
  // backup into the head.
  ASSERT_TRUE(SaveSettings(program));
  EXPECT_EQ(p.Read(S, "Range"), "3");
  EXPECT_EQ(p.Read(S, "SoundVelocityMeters"), "1450.0");
}

// The file mixes the program's keys with a user's comments, an unknown key and a whole foreign
// section. A save may rewrite its own keys and add missing ones, but the other lines must come
// through unchanged and in the same order.
TEST(SettingsSave, KeepsUnknownKeysCommentsAndOrder) {
  const std::string original =
      "; operator notes\r\n"
      "[Settings]\r\n"
      "Range=6\r\n"
      "; a comment inside\r\n"
      "CustomerKey=abc\r\n"
      "Grid=0\r\n"
      "\r\n"
      "[Vendor]\r\n"
      "Serial=1234\r\n"
      "[Filter Settings]\r\n"
      "ProfilePointFilter_g_max_pts=7\r\n"
      "Unknown=1\r\n";
  Started p(original);
  ASSERT_TRUE(SaveSettings(*p.program));
  const std::string saved = p.Ini();

  std::set<std::string> keys;
  for (const KeyCase& c : KeyCases()) keys.insert(c.key);
  // Keeps the lines whose text before the equals sign is not a known key. Without an equals sign,
  // find gives npos and the whole line is looked up, so comments, headers and blank lines are
  // kept. getline removes only the LF, which leaves the CR on the line, so a changed line end
  // makes the comparison fail too.
  const auto foreign_lines = [&](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (!keys.count(line.substr(0, line.find('=')))) lines.push_back(line);
    return lines;
  };
  EXPECT_EQ(foreign_lines(saved), foreign_lines(original)) << saved;
  EXPECT_EQ(p.Read(S, "Range"), "6");
  EXPECT_EQ(p.Read(F, "ProfilePointFilter_g_max_pts"), "7");
  // The original has one blank line, stored as "\r\n\r\n". Two LFs in a row could only come from a
  // blank line with bare LF ends, for instance one added before a section.
  EXPECT_EQ(saved.find("\n\n"), std::string::npos) << "CR LF line ends throughout";
  EXPECT_LT(saved.find("Range=6"), saved.find("CustomerKey=abc"));
  EXPECT_LT(saved.find("Grid=0"), saved.find("[Vendor]"));
  // TrackPlotterWindowY is the last key written to [Settings] and was not in the file. Finding it
  // before [Vendor] shows that added keys go into the existing section and are not put at the end
  // of the file.
  EXPECT_LT(saved.find("TrackPlotterWindowY"), saved.find("[Vendor]")) << "new keys join their section";
}

// One atomic write of all keys gives what one write per key in key order would.
TEST(SettingsSave, EqualsOneWritePerKeyInOrder) {
  // Gathers cases where the choice of line to rewrite matters: a section and a key in lower case,
  // Grid given twice, a second [Settings] further down, mixed line ends and a last line without
  // one.
  const std::string messy =
      "[settings]\r\nrange=4\r\nGrid=1\r\nGrid=0\r\n; c\r\n[Filter "
      "Settings]\nProfilePointFilter_g_max_pts=2\n"
      "[Settings]\nColors=5\nAltitudeWindowX=1";
  Started p(messy);
  ASSERT_TRUE(SaveSettings(*p.program));
  const std::string batch = p.Ini();

  test::WorkDir other;
  const std::string path = other.IniPath().string();
  WriteBytes(path, messy);
  ProfileFileSystem fs;
  // The values for the single writes come from the batch result itself. Number formats therefore
  // cannot cause a difference, and the comparison is about where lines are placed, rewritten or
  // added.
  const ProfileDocument saved(batch);
  for (const KeyCase& c : KeyCases())
    ASSERT_TRUE(WriteProfileString(fs, path, c.section, c.key, saved.GetString(c.section, c.key, "")));
  EXPECT_EQ(ReadBytes(path), batch);
}

// A file's lines with their line ends as any editor may have left them: CR LF, a lone CR or a
// lone LF each ends a line.
struct FileLine {
  std::string text;
  std::string eol;
  // Compares the line end along with the text, so a line whose CR LF became LF counts as changed.
  bool operator==(const FileLine&) const = default;
};

// Joining the results gives back the input. "a\r\r\nb" becomes "a" with CR, an empty line with CR
// LF, and "b" with no line end. An empty line end can occur only on the last line, and text that
// does end with one adds no extra empty line after it.
std::vector<FileLine> SplitLines(std::string_view text) {
  std::vector<FileLine> lines;
  while (!text.empty()) {
    // find_first_of gives npos when no line end is left, and min turns that into the text's
    // length, so the rest becomes the last line. The loop still ends on blank lines, since a line
    // of length zero has a line end of one or two characters to remove.
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const size_t eol = end == text.size() ? 0 : text.substr(end, 2) == "\r\n" ? 2 : 1;
    lines.push_back({std::string(text.substr(0, end)), std::string(text.substr(end, eol))});
    text.remove_prefix(end + eol);
  }
  return lines;
}

// Comments without an equals sign, section headers and blank lines yield an empty string. That is
// not in the set of known keys, so the test below treats them as lines to keep. The comparison is
// case sensitive, unlike a lookup of the profile, so test text has to spell keys as the table
// does.
std::string KeyOf(const FileLine& line) {
  const size_t equals = line.text.find('=');
  return equals == std::string::npos ? std::string() : line.text.substr(0, equals);
}

TEST(SettingsSave, EveryLineEndKeepsTheKeysInPlaceAndTheOtherLinesAsTheyWere) {
  // Entries 2, 5 and 10 are the three keys of the program. The expectations further down address
  // them by these positions, so a line inserted here shifts those indices. The last entry is a
  // comment, so that added filter keys have to go in before it.
  const std::vector<std::string> body = {"; operator notes",
                                         "[Settings]",
                                         "Range=6",
                                         "; a comment inside",
                                         "CustomerKey=abc",
                                         "Grid=0",
                                         "",
                                         "[Vendor]",
                                         "Serial=1234",
                                         "[Filter Settings]",
                                         "ProfilePointFilter_g_max_pts=7",
                                         "Unknown=1",
                                         "; end"};
  struct Case {
    const char* what;
    std::vector<std::string> eols;  // taken in turn, line by line
    std::string new_eol;            // the file's most common line end, of equal ones the first
  };
  // The mix puts a lone CR before the blank line's CR LF, which reads as two line ends.
  const std::vector<Case> cases = {{"LF", {"\n"}, "\n"},
                                   {"CR LF", {"\r\n"}, "\r\n"},
                                   {"lone CR", {"\r"}, "\r"},
                                   {"mixed", {"\r\n", "\n", "\r"}, "\r\n"}};
  std::set<std::string> keys;
  for (const KeyCase& c : KeyCases()) keys.insert(c.key);

  for (const Case& c : cases) {
    // Without the final line end the mixed case is a tie. Thirteen lines taken in turn give five
    // CR LF, four LF and four lone CR. Leaving out the last one makes it four of each, and the
    // first kind in the file, CR LF, is then expected for new lines.
    for (const bool final_eol : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (final_eol ? ", final line end" : ", no final line end"));
      std::string original;
      for (size_t i = 0; i < body.size(); ++i)
        original += body[i] + (i + 1 < body.size() || final_eol ? c.eols[i % c.eols.size()] : "");
      Started p(original);
      Program& program = *p.program;
      ASSERT_EQ(program.head.range_index, 6) << "the load reads every line";
      ASSERT_FALSE(program.settings.grid);
      ASSERT_EQ(program.profile_filter.g_max_pts, 7);
      // The three keys present in the file get new values, so rewriting them in place is tested,
      // while the color table's key is missing and has to be added with a value other than the
      // default.
      program.head.range_index = 9;
      program.settings.grid = true;
      program.profile_filter.g_max_pts = 3;
      program.settings.color_table = 4;  // a key the file did not have
      ASSERT_TRUE(SaveSettings(program));
      const std::vector<FileLine> saved = SplitLines(p.Ini());

      std::map<std::string, int> count;
      std::vector<FileLine> kept, added;
      const std::vector<FileLine> before = SplitLines(original);
      std::set<std::string> keys_before;
      for (const FileLine& line : before) keys_before.insert(KeyOf(line));
      // Sorts the saved lines into two piles: known keys that the original lacked are additions,
      // and everything else, rewritten keys included, should match the original line for line. The
      // count covers both piles.
      for (const FileLine& line : saved) {
        ++count[KeyOf(line)];
        (keys.count(KeyOf(line)) && !keys_before.count(KeyOf(line)) ? added : kept).push_back(line);
      }
      // Looking up a missing key in the map creates it with 0, so this catches a key that was not
      // written as well as one that was written twice.
      for (const std::string& key : keys) EXPECT_EQ(count[key], 1) << key;

      // Three texts change and their line ends stay. With no final line end, "; end" is expected
      // to have none still, which is possible only for the last line of the file, so the new
      // filter keys must have been put in before it.
      std::vector<FileLine> expected = before;
      expected[2].text = "Range=9";
      expected[5].text = "Grid=1";
      expected[10].text = "ProfilePointFilter_g_max_pts=3";
      EXPECT_EQ(kept, expected) << "keys rewritten in place, every other line as it was";
      EXPECT_EQ(added.size(), 72u - 3u);
      for (const FileLine& line : added) EXPECT_EQ(line.eol, c.new_eol) << line.text;

      // Loads the result once more, so the loader also has to cope with a file whose added lines
      // use another line end than their neighbours.
      const Started again(p.Ini());
      EXPECT_EQ(again.program->settings, program.settings);
      EXPECT_EQ(again.program->head.range_index, 9);
      EXPECT_EQ(again.program->profile_filter.g_max_pts, 3);
    }
  }
}

// ---- damage ------------------------------------------------------------------------------------

std::string Garbage(size_t size, unsigned seed) {
  // The same size and seed give the same bytes, because the standard fixes the output of mt19937.
  // The damage test relies on this when it generates the block again to look for it in the saved
  // file. The bytes can be any value, NUL and line ends included.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = char(random() & 0xFF);
  return bytes;
}

// Surrounds readable keys with random bytes and gives many of them bad values. The load has to
// find the keys and treat them by the usual rules, and the save must keep the bytes it does not
// own.
TEST(SettingsDamage, DamagedFileLoadsAndKeepsItsDamage) {
  const std::string huge(10 * 1024 * 1024, '7');
  // The "\n" after the first random block makes the header start on its own line. The s suffix on
  // "Gain=\0" is needed because an ordinary string literal would be cut at the NUL when converted
  // to std::string, and the file would then hold a valid Gain=9.
  const std::string damaged = Garbage(20000, 7) + "\n[Settings]\r\n" + "Colors=" + huge + "\r\n" +
                              "Range=7abc\n" + "DisplayGain=  50%\n" + "SoundVelocityMeters=1490.5 m/s\n" +
                              "Grid=0\nGrid=1\n" + "Persistence\n" + "Gain=\0"s + "9\n" +
                              "AvgFilterIndex=\x01\x02\n" + Garbage(5000, 8) + "\n";
  Started p(damaged);
  const Program& program = *p.program;
  EXPECT_EQ(program.settings.color_table, 0) << "a 10 MB number is out of range";
  EXPECT_EQ(program.head.range_index, 7);
  EXPECT_EQ(program.settings.display_gain, 50);
  EXPECT_EQ(program.settings.sound_velocity, 1490.5f);
  EXPECT_FALSE(program.settings.grid) << "the first of duplicate keys";
  // The line has the key's name but no equals sign. 0 is the value for an absent key, while a
  // refused number would give 3, so such a line does not count as the key.
  EXPECT_EQ(program.settings.persistence, 0);
  EXPECT_EQ(program.head.start_gain, 0) << "a value cut at NUL is empty, so 0";
  EXPECT_EQ(program.settings.avg_filter_index, 3);
  EXPECT_EQ(program.profile_filter.g_max_pts, 5) << "missing Filter Settings section";

  ASSERT_TRUE(SaveSettings(program));
  const std::string saved = p.Ini();
  EXPECT_NE(saved.find(Garbage(20000, 7)), std::string::npos) << "the damage is kept, not lost";
  EXPECT_EQ(saved.find(huge), std::string::npos) << "the key line was rewritten";
  // The random bytes are still in the file for this second load. Equal settings show that the
  // rewritten keys are found again among them.
  Started again(saved);
  EXPECT_EQ(again.program->settings, program.settings);
}

// DataOutputType=2 is included so that its fix-ups of step size and sector size are compared too.
// Equal settings alone would not be enough, since both loads could fail in the same way, so three
// values are also checked against the file.
TEST(SettingsDamage, LineEndsDoNotMatter) {
  const std::string lf = SettingsText("Range=8\nGain=9\nDataOutputType=2\n") +
                         "[Filter Settings]\nProfilePointFilter_g_bgd_lev=0.5\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const Started a(lf);
  const Started b(crlf);
  EXPECT_EQ(a.program->settings, b.program->settings);
  EXPECT_EQ(b.program->head.range_index, 8);
  EXPECT_EQ(b.program->head.start_gain, 9);
  EXPECT_EQ(b.program->profile_filter.g_bgd_lev, 0.5f);
}

// The real file operations, with the rename that would replace the file failing.
class RenameFails : public ProfileFileSystem {
 public:
  // Reports failure without touching either file. At that point the new content has been prepared
  // under another name, and it is up to the save to remove it.
  bool Rename(const std::string&, const std::string&) override { return false; }
};

TEST(SettingsDamage, InterruptedSaveLeavesTheOldFile) {
  const std::string old_text = SettingsText("Range=6\nCustomerKey=abc\n");
  Started p(old_text);
  p.program->head.range_index = 9;
  RenameFails fs;
  // Passes its own file system, so the failure is reported through the return value. The old text
  // must still be there afterwards, unknown key included, even though the program held a changed
  // range.
  EXPECT_FALSE(SaveSettings(*p.program, fs));
  EXPECT_EQ(p.Ini(), old_text);
  size_t files = 0;
  // The directory had just the settings file in it, so a count above one means a leftover from the
  // save, whatever its name.
  for (const auto& entry : std::filesystem::directory_iterator(p.dir.Path()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

// ---- what the file says to the user -------------------------------------------------------------

TEST(SettingsWarnings, EachValueNotTakenAsWrittenIsNamedWithWhatIsUsed) {
  // The expected order of the warnings is part of the test. Warnings about values follow the
  // program's key order, so Colors comes before Range although the text has it last. Keys outside
  // their section are named in the order of the file, where the address stands before Range.
  struct Case {
    std::string ini;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {SettingsText("Range=5\nGain=3\nColors=2\nSoundVelocityMeters=1490.0\n"), {}},
      {SettingsText("Range=99999\nGain=-5\nColors=abc\n"),
       {"Colors=abc is not a number; using 0", "Range=99999 is out of 2..10; using 5",
        "Gain=-5 is out of 0..20; using 3"}},
      {SettingsText("SoundVelocityMeters=99\nAvgFilterIndex=4\n") +
           "[Filter Settings]\nProfilePointFilter_g_max_pts=0\n",
       {"AvgFilterIndex=4 is not an odd number in 3..25; using 3",
        "SoundVelocityMeters=99 is out of 1400..1600; using 1500",
        "ProfilePointFilter_g_max_pts=0 is out of 1..10; using 5"}},
      {"IPAddress_Sonar1=127.0.5.2\nRange=7\n",
       {"key IPAddress_Sonar1 is outside [Settings] and is not used",
        "key Range is outside [Settings] and is not used"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    const Started p(c.ini);
    EXPECT_EQ(p.program->settings_file.warnings, c.warnings);
  }
}

// A directory in the file's place makes the read fail with "Is a directory". Unlike a removed read
// permission, this works for the root user too. An existing settings file has to be removed first,
// since the directory needs its name.
TEST(SettingsWarnings, AFileThatCannotBeReadIsNamedAndNeverSavedOver) {
  test::WorkDir dir;
  std::filesystem::remove(dir.IniPath());
  std::filesystem::create_directory(dir.IniPath());
  auto program = MakeProgram();
  program->settings_file = SettingsFileLocationFor(dir.Path().string());
  LoadDefaults(*program);
  LoadSettings(*program);
  ASSERT_EQ(program->settings_file.warnings.size(), 1u);
  EXPECT_EQ(program->settings_file.warnings[0],
            "cannot be read: Is a directory; the defaults are used, and the file is not written");
  // The user interface's save is called after the failed load. It must neither write nor show a
  // message, because the warning from the load has already told the user that the file is left
  // alone.
  HeadlessHost host;
  SaveSettingsFile(*program, host);
  EXPECT_TRUE(std::filesystem::is_directory(dir.IniPath()));
  EXPECT_TRUE(host.messages.empty()) << "said once, at load";
}

TEST(SettingsSave, AReadOnlyFileIsNotReplacedAndAFailedSaveIsSaidOnce) {
  const std::string text = SettingsText("Range=6\n");
  Started p(text);
  // Replaces all permission bits of the file, but the directory stays writable. A rename needs
  // permission for the directory and not for the file it replaces, so saving by rename could
  // replace this file in spite of its mode.
  std::filesystem::permissions(p.dir.IniPath(), std::filesystem::perms::owner_read);
  struct stat before {};
  ::stat(p.dir.IniPath().c_str(), &before);
  p.program->head.range_index = 9;
  HeadlessHost host;
  SaveSettingsFile(*p.program, host);
  // The second attempt fails for the same reason as the first, and the single message expected
  // below shows that a repeated failure is not reported again.
  SaveSettingsFile(*p.program, host);
  struct stat after {};
  ::stat(p.dir.IniPath().c_str(), &after);
  // The text alone could not tell a kept file from one replaced by an equal copy. A rename would
  // bring in another file with its own inode number, so this comparison shows the difference.
  EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
  EXPECT_EQ(p.Ini(), text);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].text.find("Permission denied"), std::string::npos) << host.messages[0].text;
  std::filesystem::permissions(p.dir.IniPath(), std::filesystem::perms::owner_all);
}

// The file starts with 4, so reading 0 proves that the save did write the key. It must not write
// the -1 the program holds, since a save should leave a value that the next load accepts.
TEST(SettingsSave, NoPortFoundIsNeverWrittenAsAPortTheLoadRefuses) {
  Started p(SettingsText("ComPortGPS=4\n"));
  p.program->settings.com_port_gps = -1;  // as the probe leaves it when no port is there
  ASSERT_TRUE(SaveSettings(*p.program));
  EXPECT_EQ(p.Read(kSettingsSection, "ComPortGPS"), "0");
}

// One slash joins the directory and the name, whether or not the directory already ends in one.
// The root directory is the case where the slash is the whole path and must neither be doubled nor
// lost.
TEST(SettingsLocation, JoinsTheStartDirectory) {
  EXPECT_EQ(SettingsFileLocationFor("/home/op").path, "/home/op/Orvolt.INI");
  EXPECT_EQ(SettingsFileLocationFor("/home/op/").path, "/home/op/Orvolt.INI");
  EXPECT_EQ(SettingsFileLocationFor("/").path, "/Orvolt.INI");
  EXPECT_EQ(SettingsFileLocationFor("/home/op").start_directory, "/home/op");
}

// No location is set here, so the load has to work it out and store both the path and the start
// directory in the program, where a later save can find them even after the current directory has
// changed.
TEST(SettingsLocation, LoadLocatesTheFileInTheCurrentDirectory) {
  test::WorkDir dir;
  WriteBytes(dir.IniPath(), SettingsText("Range=9\n"));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  auto program = MakeProgram();
  LoadDefaults(*program);
  LoadSettings(*program);
  // The current directory belongs to the whole process, so it is put back before anything is
  // checked and does not affect the tests that follow.
  std::filesystem::current_path(before);
  EXPECT_EQ(program->head.range_index, 9);
  // The current directory is reported with symbolic links resolved, while the working directory's
  // own path may go through one. The canonical form makes the two comparable.
  EXPECT_EQ(program->settings_file.path, (std::filesystem::canonical(dir.Path()) / "Orvolt.INI").string());
  EXPECT_EQ(program->settings_file.start_directory, std::filesystem::canonical(dir.Path()).string());
}

}  // namespace
}  // namespace orvolt
