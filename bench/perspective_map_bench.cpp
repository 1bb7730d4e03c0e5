#include <benchmark/benchmark.h>

#include "imaging/perspective_mode.h"
#include "platform/headless_host.h"
#include "program.h"

namespace orvolt {
namespace {

// One Perspective table build (map, hole filling, spans, redraw) for the 120 degree sector at
// 480, 240 and 120 beams; reported as time per build.
void BM_BuildPerspectiveMap(benchmark::State& state) {
  auto program = MakeProgram();
  PrecomputeViewAngles(program->modes.view);
  FillInterpolationWeights(program->display);
  program->settings.display_mode = DisplayMode::Perspective;
  program->geometry.sector_angle_deg = 120.0f;
  program->geometry.beam_count = int(state.range(0));
  program->settings.step_size = state.range(0) == 480 ? 0 : state.range(0) == 240 ? 1 : 2;
  HeadlessHost host;
  WindowDefinition main;
  main.frame = Rect{0, 0, 1032, 700};
  host.CreateWindow(kMainWindow, main);
  for (auto _ : state) {
    BuildPerspectiveMap(*program, &host);
    benchmark::DoNotOptimize(program->display.pixel_map.sample.data());
  }
}
BENCHMARK(BM_BuildPerspectiveMap)->Arg(480)->Arg(240)->Arg(120)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvolt
