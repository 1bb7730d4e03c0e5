// Feeds arbitrary datagrams to external control as ReceiveControl leaves them in the receive
// buffer (cleared, then at most 256 bytes), one program state carried from input to input as a
// stream of datagrams would. A setting outside its valid range is a finding, and so is any
// out-of-bounds access or undefined behaviour. ORVOLT_FUZZ_RUN_MODE=file plays the File-mode
// rules (no range, gain or record) instead of Head mode's.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "datafiles/recording.h"
#include "imaging/color_tables.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/control_ranges.h"
#include "ui/external_control.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace {

struct World {
  std::string directory;
  orvolt::HeadlessHost host;
  std::unique_ptr<orvolt::Program> program = orvolt::MakeProgram();

  World() {
    char name[] = "/tmp/fuzz_control.XXXXXX";
    directory = ::mkdtemp(name) ? name : "/tmp";
    orvolt::Program& p = *program;
    for (const orvolt::WindowTableEntry& entry : orvolt::WindowTable())
      host.CreateWindow(entry.id, entry.definition);
    p.settings_file = orvolt::SettingsFileLocationFor(directory);
    orvolt::LoadDefaults(p);
    p.settings.ip_address_sonar1 = "127.0.0.2";
    p.settings.ip_address_output1 = "127.0.0.3";
    const char* mode = std::getenv("ORVOLT_FUZZ_RUN_MODE");
    p.settings.run_mode =
        mode && std::strcmp(mode, "file") == 0 ? orvolt::RunMode::File : orvolt::RunMode::Head;
    orvolt::SelectColorTable(p, host);
  }
  ~World() { std::filesystem::remove_all(directory); }
};

World& TheWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  orvolt::Program& p = *w.program;
  orvolt::ControlReceiveBuffer& buffer = p.network_output.receive;
  buffer.bytes.fill(0);
  std::memcpy(buffer.bytes.data(), data, std::min<size_t>(size, orvolt::kControlBufferSize));
  buffer.last_length = int(std::min<size_t>(size, orvolt::kControlBufferSize));
  orvolt::ApplyControl(p, w.host);
  orvolt::CountExternalControlPing(p, w.host);
  // A started recording is closed and removed at once, so a long run leaves no files behind.
  if (orvolt::IsRecording(p.recording)) {
    const std::string name = p.recording.record.name;
    orvolt::StopRecording(p, w.host);
    std::filesystem::remove(name);
  }
  const std::string bad = orvolt::test::SettingOutOfRange(p);
  if (!bad.empty()) {
    std::fprintf(stderr, "setting out of range: %s\n", bad.c_str());
    std::abort();
  }
  return 0;
}
