// Cost of the Sector display: building the sector map (table build, once per mode or geometry
// change), one ping's scan conversion, and the whole per-ping display processing with
// persistence or background removal on, on a 120 degree fan of random echo.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "imaging/paint_ping.h"
#include "imaging/sector_map.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

// Returns a program ready to paint: mode and geometry first, then the interpolation weights and
// sector tables, then one ping of random echo. Callers do this before their timing loop, so none
// of it is counted.
std::unique_ptr<Program> SectorProgram(int beams) {
  auto program = MakeProgram();
  program->settings.display_mode = DisplayMode::Sector;
  program->settings.profile_point_detection = false;
  program->geometry.beam_count = beams;
  program->geometry.sector_angle_deg = 120.0f;
  program->timing.ping_interval_ms = 100;
  FillInterpolationWeights(program->display);
  SectorGeometry g;
  g.beam_count = beams;
  // The null host is enough here because no window exists yet; BM_BuildSectorMap passes a real one
  // to time the build with its progress display.
  BuildSectorTables(*program, g, nullptr);
  // A fixed seed gives the same echo on every run, so the paint benchmarks all work on identical
  // input.
  std::mt19937 random(99);
  std::uniform_real_distribution<float> echo(0.0f, 255.0f);
  for (int b = 0; b < beams; ++b)
    for (auto& v : program->signal.beam_image.row[size_t(b)]) v = echo(random);
  // Must follow the fill above, since the bytes are derived from the float beam image.
  FillBeamBytes(program->signal.beam_image, beams, kDataType55, program->beam_bytes);
  return program;
}

// With the progress box drawn, as the mode change shows it.
void BM_BuildSectorMap(benchmark::State& state) {
  const int beams = int(state.range(0));
  auto program = SectorProgram(beams);
  HeadlessHost host;
  // The window has to be there before the loop, which draws the progress box through this host.
  host.CreateWindow(kMainWindow, WindowTable()[0].definition);
  const SectorGeometry g{.beam_count = beams};
  for (auto _ : state) {
    // Inside the loop on purpose: drawing the box is part of the measured time.
    ShowModeProgress(*program, host, true, 0, 1);
    BuildSectorTables(*program, g, &host);
    benchmark::DoNotOptimize(program->display.pixel_map.ray.data());
  }
  state.SetLabel(std::to_string(beams) + " beams");
}
// The sector stays 120 degrees wide, so the beam spacing goes from 0.25 to 0.5 to 1 degree.
BENCHMARK(BM_BuildSectorMap)->Arg(480)->Arg(240)->Arg(120)->Unit(benchmark::kMillisecond);

void BM_PaintSectorPing(benchmark::State& state) {
  auto program = SectorProgram(480);
  for (auto _ : state) {
    PaintSectorPing(*program);
    benchmark::DoNotOptimize(program->display.image.pixels().data());
  }
}
BENCHMARK(BM_PaintSectorPing)->Unit(benchmark::kMillisecond);

// Same beam count and echo as BM_PaintSectorPing, so the two times compare directly.
void BM_PaintSectorPingReference(benchmark::State& state) {
  auto program = SectorProgram(480);
  for (auto _ : state) {
    PaintSectorPingReference(*program);
    benchmark::DoNotOptimize(program->display.image.pixels().data());
  }
}
BENCHMARK(BM_PaintSectorPingReference)->Unit(benchmark::kMillisecond);

void BM_PaintPingPersistence(benchmark::State& state) {
  auto program = SectorProgram(480);
  program->settings.persistence = 3;
  program->settings.persistence_on = true;
  for (auto _ : state) {
    PaintPing(*program);
    benchmark::DoNotOptimize(program->display.image.pixels().data());
  }
}
BENCHMARK(BM_PaintPingPersistence)->Unit(benchmark::kMillisecond);

void BM_PaintPingBackgroundRemoval(benchmark::State& state) {
  auto program = SectorProgram(480);
  // Persistence stays as MakeProgram leaves it, unlike in BM_PaintPingPersistence.
  program->display.remove_background = true;
  for (auto _ : state) {
    PaintPing(*program);
    benchmark::DoNotOptimize(program->display.image.pixels().data());
  }
}
BENCHMARK(BM_PaintPingBackgroundRemoval)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvolt
