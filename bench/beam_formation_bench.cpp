// Per-ping cost of the signal chain: the fast ProcessPing on one thread and on all, against the
// scalar reference, for each data type, variant and beam count; demodulation alone.
#include <benchmark/benchmark.h>

#include <thread>

#include "beamforming/beam_formation.h"
#include "beamforming/demodulation.h"
#include "beamforming/geometry.h"
#include "program.h"
#include "scene/scene.h"

namespace orvolt {
namespace {

std::unique_ptr<Program> PingProgram(uint8_t type, int processing_mode, int step_size, bool equalize) {
  auto p = MakeProgram();
  p->settings.processing_mode = processing_mode;
  p->settings.step_size = step_size;
  p->settings.gain_equalization = equalize;
  p->protocol.expected_data_type = type;
  p->protocol.nsamp = FindDataType(type)->nsamp;
  p->protocol.head_range_m = 30;
  p->protocol.head_model_code = 0;
  SelectHeadModel(*p);
  scene::Scene sc;
  sc.seabed_depth_m = 20.0;
  sc.targets = {{-30.0, 12.0, 80.0}, {25.0, 22.0, 90.0}};
  scene::HeadSetup head;
  head.data_type = type;
  head.frequency_khz = p->head.frequency_khz;
  p->protocol.ping_buffer_size = scene::SimulatePingBuffer(sc, head, 0, p->protocol.ping_buffer);
  DecodePing(*p);
  return p;
}

// Arguments: data type (0x55 / 0x56), Beamwidth, Beams, threads (0 = the default count, one per usable CPU; -1 = reference).
void ProcessPingBench(benchmark::State& state) {
  const uint8_t type = uint8_t(state.range(0));
  auto p = PingProgram(type, int(state.range(1)), int(state.range(2)), true);
  const int threads = int(state.range(3));
  if (threads >= 0) SetBeamformerThreads(*p, threads);
  const auto samples = p->element_samples;
  for (auto _ : state) {
    // Demodulation reads the element samples; they are the same ping every time.
    p->element_samples = samples;
    if (threads < 0)
      ProcessPingReference(*p);
    else
      ProcessPing(*p);
    benchmark::DoNotOptimize(p->signal.beam_image.row[100][100]);
  }
  state.counters["beams"] = p->geometry.beam_count;
}

void Args(benchmark::internal::Benchmark* b) {
  for (int type : {0x55, 0x56}) {
    for (int mode = 0; mode < 3; ++mode)
      for (int threads : {-1, 1, 0}) b->Args({type, mode, 0, threads});
    for (int step = 0; step < 3; ++step)
      for (int threads : {-1, 1, 0}) b->Args({type, 3, step, threads});
  }
  b->ArgNames({"type", "beamwidth", "beams", "threads"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(ProcessPingBench)->Apply(Args);

void DemodulateElementsBench(benchmark::State& state) {
  auto p = PingProgram(uint8_t(state.range(0)), 2, 0, false);
  for (auto _ : state) {
    DemodulateElements(*p);
    benchmark::DoNotOptimize(p->signal.log_iq.i[3][100]);
  }
}
BENCHMARK(DemodulateElementsBench)->Arg(0x55)->Arg(0x56)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvolt
