// The settings file Orvolt.INI: the built-in defaults, loading every key with its range check
// and fix-up, and writing all 72 keys back after every menu command and at close. Loaded once at
// start-up; afterwards program state is the master and the file its copy.
#pragma once

#include <string_view>

#include "model/menu_ids.h"
#include "model/settings.h"

namespace orvolt {

struct Program;
class Host;
class ProfileFileSystem;

inline constexpr std::string_view kSettingsFileName = "Orvolt.INI";
inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kFilterSettingsSection = "Filter Settings";
inline constexpr std::string_view kSaveFailedCaption = "Settings Not Saved";

// HoldBeamOutputGeometry, with the Beams and Sector Size items checked and greyed.
void ForceBeamOutputGeometry(Program& program);

// The file in a start directory: the directory, a '/' unless it ends with one, Orvolt.INI.
SettingsFileLocation SettingsFileLocationFor(std::string_view start_directory);

// Fixes the settings file and the start directory from the process's current directory.
void LocateSettingsFile(Program& program);

// Built-in defaults, head limits and head model; called first while the main window is created.
void LoadDefaults(Program& program);

// Reads both sections in key order into program state, with range checks and fix-ups, and in
// beam output mode fixes the Beams and Sector Size menu items. Locates the file first when that
// has not been done. A missing or damaged file loads defaults and fallbacks. A file that cannot be
// be read, keys above every section and each value not taken as written are noted in
// program.settings_file.warnings and written to standard error, one line each.
void LoadSettings(Program& program);
void LoadSettings(Program& program, ProfileFileSystem& fs);

// Writes all 72 keys in key order in one atomic replacement of the file, keeping every other
// line. While a file plays, the head keys come from HeadModeBackup. Returns false, with errno
// saying why, when the file could not be written (the old one is then intact), also when it is
// read-only.
bool SaveSettings(const Program& program);
bool SaveSettings(const Program& program, ProfileFileSystem& fs);

// The save after a menu command and at close: nothing in a batch run, a command-line conversion,
// or over a file that could not be read; a failure is said once on standard error and in a box.
void SaveSettingsFile(Program& program, Host& host);

}  // namespace orvolt
