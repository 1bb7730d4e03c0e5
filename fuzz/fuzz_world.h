// The program as the live fuzz targets run it: made once (it is large), every window created on
// a headless host, defaults loaded, loopback addresses, its settings file in a temporary
// directory removed at exit. Nothing is ever sent: the output socket is not opened.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "imaging/color_tables.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt::fuzz {

struct World {
  std::string directory;
  HeadlessHost host;
  std::unique_ptr<Program> program = MakeProgram();

  explicit World(RunMode mode) {
    char name[] = "/tmp/orvolt_fuzz.XXXXXX";
    directory = ::mkdtemp(name) ? name : "/tmp";
    Program& p = *program;
    p.host = &host;
    for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
    p.settings_file = SettingsFileLocationFor(directory);
    LoadDefaults(p);
    p.settings.ip_address_sonar1 = "127.0.0.2";
    p.settings.ip_address_output1 = "127.0.0.3";
    p.settings.run_mode = mode;
    SelectColorTable(p, host);
  }
  ~World() { std::filesystem::remove_all(directory); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
};

}  // namespace orvolt::fuzz
