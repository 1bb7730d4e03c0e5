// The program started as on a desktop for the live tests: its message loop on a GUI thread of its
// own (the link thread beside it) in Head mode against the head simulator, in a work directory of
// its own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/head_link.h"
#include "acquisition/startup.h"
#include "beamforming/beam_formation.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/child_process.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"

namespace orvolt::test {

// Sanitizer builds form a ping many times slower: the waits for pings stretch with them.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 5;
#else
inline constexpr int kSlowdown = 1;
#endif

// The program in Head mode against a simulated head at address:4040, sending its output to
// output_address; settings are further lines of its Orvolt.INI.
class LiveProgram {
 public:
  LiveProgram(const std::string& address, std::vector<std::string> sim_arguments,
              const std::string& settings = "", const std::string& output_address = "127.0.0.3")
      : dir_({address, output_address, settings}) {
    sim_arguments.insert(sim_arguments.end(),
                         {"--address", address, "--log", Log().string(), "--ping-log", PingLog().string()});
    sim_ = std::make_unique<ChildProcess>(HEADSIM_PATH, sim_arguments);
    Start();
  }
  ~LiveProgram() { Close(); }
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  // Keeps the message loop busy with paints and the host's timers running (as a desktop would)
  // until the condition holds or the time is up.
  bool WaitFor(const std::function<bool()>& condition, int timeout_ms, bool paint = true, int step_ms = 20) {
    const int64_t end = MonotonicMilliseconds() + timeout_ms;
    int64_t last = MonotonicMilliseconds();
    for (int step = 0; MonotonicMilliseconds() < end; ++step) {
      if (condition()) return true;
      // The windows exist once the link runs. The GUI thread paints the whole main window under
      // the state lock: under a sanitizer that takes longer than the pause between two paints,
      // and back-to-back paints would leave the link hardly a turn at the lock, so there a paint
      // goes out every kSlowdown^2 steps.
      if (paint && step % (kSlowdown * kSlowdown) == 0 && LinkRunning(*program_))
        host_->Invalidate(kMainWindow, Rect{});
      SleepMilliseconds(step_ms);
      const int64_t now = MonotonicMilliseconds();
      host_->AdvanceTime(int(now - last));
      last = now;
    }
    return condition();
  }
  uint64_t Pings() const { return program_->link.pings_processed.load(); }

  // Closes the main window as Exit does; true when the program ended within the time. Every
  // live test fails when the link or the GPS thread made a call only the GUI thread may make.
  bool Close(int timeout_ms = 8000) {
    const bool ended = End(timeout_ms);
    if (sim_) sim_->Stop();
    return ended;
  }
  // Closes the program as Exit does and starts it again in the same directory, so that it loads
  // the settings file it wrote, against the same simulator; false when it did not end in time.
  bool Restart(int timeout_ms = 8000) {
    if (!End(timeout_ms)) return false;
    Start();
    return true;
  }

  std::filesystem::path Log() const { return dir_.File("headsim.log"); }
  // The simulator's line per ping served: number, size and hash (orvolt-headsim --ping-log).
  std::filesystem::path PingLog() const { return dir_.File("headsim-pings.log"); }
  std::filesystem::path File(std::string_view name) const { return dir_.File(name); }
  Program& program() { return *program_; }
  HeadlessHost& host() { return *host_; }

 private:
  void Start() {
    closed_ = false;
    host_ = std::make_unique<HeadlessHost>();
    program_ = MakeProgram();
    program_->settings_file = SettingsFileLocationFor(dir_.Path().string());
    // These tests are about the link; under a sanitizer a beamformer thread for every CPU makes a
    // loaded machine form a ping in seconds (the pool has its own tests there).
    if (kSlowdown > 1) SetBeamformerThreads(*program_, 2);
    gui_ = std::async(std::launch::async, [this] {
      host_->AddOwningThread();
      return StartUp(*program_, *host_, {});
    });
  }
  bool End(int timeout_ms) {
    if (closed_) return true;
    closed_ = true;
    host_->PostMessage(Message{MessageType::Close, kMainWindow});
    const bool ended = gui_.wait_for(std::chrono::milliseconds(timeout_ms)) == std::future_status::ready;
    const std::vector<std::string> foreign = host_->ForeignCalls();
    EXPECT_TRUE(foreign.empty()) << foreign.size() << " host calls off the GUI thread, the first "
                                 << (foreign.empty() ? "" : foreign.front());
    return ended;
  }

  WorkDir dir_;
  std::unique_ptr<ChildProcess> sim_;
  std::unique_ptr<HeadlessHost> host_;
  std::unique_ptr<Program> program_;
  std::future<int> gui_;
  bool closed_ = false;
};

// One command as the simulator logged it (orvolt-headsim --log): its connection's number, from
// 1, and its 27 bytes.
struct LoggedCommand {
  int connection = 0;
  SwitchCommand bytes{};
};

inline std::vector<LoggedCommand> ReadLog(const std::filesystem::path& path) {
  std::vector<LoggedCommand> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    LoggedCommand c;
    words >> c.connection;
    for (uint8_t& b : c.bytes) {
      unsigned v = 0;
      words >> std::hex >> v;
      b = uint8_t(v);
    }
    if (words) out.push_back(c);
  }
  return out;
}

}  // namespace orvolt::test
