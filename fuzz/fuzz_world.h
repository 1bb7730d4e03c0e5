// The program as the live fuzz targets run it: made once (it is large), every window created on
// a headless host, defaults loaded, loopback addresses, its settings file in a temporary
// directory removed at exit. Nothing is ever sent: the output socket is not opened. Windows can
// be made tiny, so that redrawing one is cheap and a target spends its time on the logic.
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

  enum class Windows { AsDesigned, Tiny };

  explicit World(RunMode mode, Windows windows = Windows::AsDesigned) {
    char name[] = "/tmp/orvolt_fuzz.XXXXXX";
    directory = ::mkdtemp(name) ? name : "/tmp";
    Program& p = *program;
    for (const WindowTableEntry& entry : WindowTable()) {
      WindowDefinition definition = entry.definition;
      if (windows == Windows::Tiny)
        definition.frame = Rect{definition.frame.left, definition.frame.top, definition.frame.left + 40,
                                definition.frame.top + 40};
      host.CreateWindow(entry.id, definition);
    }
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
