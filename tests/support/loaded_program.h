// The program on the headless host as start-up leaves it before the run mode: every window
// created, the defaults and the work directory's Orvolt.INI loaded, the colour table selected.
#pragma once

#include "imaging/color_tables.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt::test {

inline void LoadProgram(Program& program, HeadlessHost& host, const WorkDir& dir) {
  for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
  program.settings_file = SettingsFileLocationFor(dir.Path().string());
  LoadDefaults(program);
  LoadSettings(program);
  SelectColorTable(program, host);
}

}  // namespace orvolt::test
