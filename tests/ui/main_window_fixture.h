// The program as start-up leaves it, in a temporary working directory with a loopback
// Orvolt.INI, on the headless host; messages reach it through the real main window procedure
// with the state lock held, as the run loop delivers them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "acquisition/head_link.h"
#include "acquisition/startup.h"
#include "beamforming/geometry.h"
#include "beamforming/network_output.h"
#include "datafiles/playback.h"
#include "imaging/grid.h"
#include "navigation/gps_reader.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/work_dir.h"
#include "ui/main_window.h"
#include "ui/mode_switch.h"
#include "ui/run_mode.h"
#include "ui/settings_file.h"
#include "ui/video_capture.h"
#include "ui/window_table.h"

namespace orvolt::test {

// No head answers at this address (the simulators of other tests serve 127.0.0.2), and no GPS
// port is opened unless a test asks for one.
inline WorkDirOptions QuietLoopback(std::string extra = "") {
  WorkDirOptions options;
  options.sonar_address = "127.0.0.77";
  options.output_address = "127.0.0.78";
  options.extra_settings = "ComPortGPSEnable=0\n" + extra;
  return options;
}

class MainWindowFixture {
 public:
  explicit MainWindowFixture(const WorkDirOptions& options = QuietLoopback()) : dir_(options) {
    program_->settings_file = SettingsFileLocationFor(dir_.Path().string());
    std::lock_guard lock(program_->state_mutex);
    CreateProgramWindows(*program_, host_);
    PrepareDisplay(*program_, host_);
    // What start-up does after the run mode: the tables of the display mode, then the first
    // range label applies the range.
    program_->geometry.last_frequency_khz = -1;
    UpdateGeometry(*program_, program_->head.frequency_khz);
    program_->run.startup_complete = true;
    DrawRangeLabel(*program_, host_, true);
  }
  ~MainWindowFixture() {
    StopLink(*program_);
    std::lock_guard lock(program_->state_mutex);
    ClosePlayback(*program_);
    DestroyVideoWindow(*program_, host_);
    CloseOutputSocket(*program_, host_);
    CloseGpsPort(*program_);
  }

  void Send(const Message& message) {
    std::lock_guard lock(program_->state_mutex);
    MainWindowProc(*program_, host_, message);
  }
  void Command(int id) { Send(Message{MessageType::Command, kMainWindow, id}); }

  // The run-mode update as start-up runs it.
  void StartRunMode() {
    std::lock_guard lock(program_->state_mutex);
    UpdateRunMode(*program_, host_);
  }

  std::string Ini() const {
    std::ifstream in(dir_.IniPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The value text of a key as last written, "" when absent.
  std::string IniValue(const std::string& key) const {
    const std::string text = "\n" + Ini();
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return text.substr(from, text.find_first_of("\r\n", from) - from);
  }
  void RemoveIni() const { std::filesystem::remove(dir_.IniPath()); }

  Program& program() { return *program_; }
  HeadlessHost& host() { return host_; }
  const WorkDir& dir() const { return dir_; }

 private:
  WorkDir dir_;
  HeadlessHost host_;
  std::unique_ptr<Program> program_ = MakeProgram();
};

}  // namespace orvolt::test
