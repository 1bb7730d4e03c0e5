// The settings file Orvolt.INI: the built-in defaults, loading every key with its range check
// and fix-up, and writing all 72 keys back after every menu command and at close. Loaded once at
// start-up; afterwards program state is the master and the file its copy.
#pragma once

#include <string_view>

#include "model/menu_ids.h"
#include "model/settings.h"

namespace orvolt {

struct Program;
class ProfileFileSystem;

inline constexpr std::string_view kSettingsFileName = "Orvolt.INI";
inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kFilterSettingsSection = "Filter Settings";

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
// has not been done. A missing or damaged file loads defaults and fallbacks; nothing is shown.
void LoadSettings(Program& program);
void LoadSettings(Program& program, ProfileFileSystem& fs);

// Writes all 72 keys in key order in one atomic replacement of the file, keeping every other
// line. While a file plays, the head keys come from HeadModeBackup. Returns false when the file
// could not be written (the old one is then intact); the caller does not report it.
bool SaveSettings(const Program& program);
bool SaveSettings(const Program& program, ProfileFileSystem& fs);

}  // namespace orvolt
