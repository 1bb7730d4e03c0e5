// Feeds arbitrary datagrams to external control as ReceiveControl leaves them in the receive
// buffer (cleared, then at most 256 bytes), one program state carried from input to input as a
// stream of datagrams would. A setting outside its valid range is a finding, and so is any
// out-of-bounds access or undefined behaviour. ORVOLT_FUZZ_RUN_MODE=file plays the File-mode
// rules (no range, gain or record; every geometry change rebuilt at once, so slow) instead of
// Head mode's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "beamforming/geometry.h"
#include "datafiles/recording.h"
#include "fuzz_world.h"
#include "support/control_ranges.h"
#include "ui/external_control.h"

namespace {

orvolt::fuzz::World& TheWorld() {
  const char* mode = std::getenv("ORVOLT_FUZZ_RUN_MODE");
  // The windows are tiny: a datagram that changes the units or the range redraws the whole
  // display, which is pixel work, not control logic.
  static orvolt::fuzz::World world(
      mode && std::strcmp(mode, "file") == 0 ? orvolt::RunMode::File : orvolt::RunMode::Head,
      orvolt::fuzz::World::Windows::Tiny);
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvolt::fuzz::World& w = TheWorld();
  orvolt::Program& p = *w.program;
  orvolt::ControlReceiveBuffer& buffer = p.network_output.receive;
  buffer.bytes.fill(0);
  std::memcpy(buffer.bytes.data(), data, std::min<size_t>(size, orvolt::kControlBufferSize));
  buffer.last_length = int(std::min<size_t>(size, orvolt::kControlBufferSize));
  orvolt::ApplyControl(p, w.host);
  // The next ping would rebuild the geometry the datagram changed. Only the values the range
  // checks read are set up here: the tables cost as much as a thousand datagrams, and the tests
  // build them.
  if (std::exchange(p.geometry.update_pending, false)) orvolt::SetUpGeometry(p);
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
