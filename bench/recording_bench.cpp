// Cost of recording one live ping (pipeline step 2): building its record and writing it to the
// recording file, for the 8192-byte (0x55) and 16384-byte (0x56) records. The file lives in a
// fresh temporary directory and is started again every 4096 records to keep the disk use small.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "acquisition/head_protocol.h"
#include "datafiles/recording.h"
#include "platform/headless_host.h"
#include "program.h"
#include "scene/scene.h"

namespace orvolt {
namespace {

void BM_RecordPing(benchmark::State& state) {
  char pattern[] = "/tmp/orvolt-record-bench-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (dir == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  auto program = MakeProgram();
  HeadlessHost host;
  HeadProtocolState& p = program->protocol;
  p.requested_data_type_index = int(state.range(0));
  SelectDataType(*program);
  scene::HeadSetup head;
  head.data_type = p.expected_data_type;
  scene::Scene sea;
  sea.seabed_depth_m = 12.0;
  p.ping_buffer_size = scene::SimulatePingBuffer(sea, head, 0, p.ping_buffer);
  program->settings.auto_filename = false;
  const std::string path = std::string(dir) + "/bench.Q91";

  int64_t records = 0;
  for (auto _ : state) {
    if (records % 4096 == 0) {
      state.PauseTiming();
      StopRecording(*program, host);
      host.QueueFileAnswer({path});
      StartRecording(*program, host);
      host.titles.clear();
      state.ResumeTiming();
    }
    RecordPing(*program, host);
    ++records;
  }
  StopRecording(*program, host);
  state.SetBytesProcessed(records * int64_t(RecordSizeForCode(p.record_size_code)));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecordPing)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvolt
