// Cost on the GUI thread of painting the whole main window (panel, dials, display image, range
// label, readouts) as a full repaint asks for, in each display mode, and of one ping's show of
// the display image. Both draw into the window's surface and present it through the headless
// host, whose Present copies the pixels as the desktop host does.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "imaging/paint_ping.h"
#include "imaging/sector_map.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/control_panel.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

struct Window {
  HeadlessHost host;
  std::unique_ptr<Program> program = MakeProgram();

  explicit Window(DisplayMode mode) {
    host.CreateWindow(kMainWindow, WindowTable()[0].definition);
    Program& p = *program;
    p.settings.display_mode = mode;
    p.settings.profile_point_detection = true;
    p.settings.com_port_gps_enable = true;
    p.modes.profile = mode == DisplayMode::Profile;
    p.modes.last_label_range_index = p.head.range_index;  // the range is applied
    p.geometry.beam_count = 480;
    p.geometry.sector_angle_deg = 120.0f;
    p.display.drawing_palette = MakeDrawingPalette(0);
    p.display.image_colors = MakeImageColorTable(0);
    AttachImageColors(p.display);
    FillInterpolationWeights(p.display);
    SectorGeometry g;
    g.beam_count = 480;
    BuildSectorTables(p, g, nullptr);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> echo(0.0f, 255.0f);
    for (int b = 0; b < 480; ++b)
      for (auto& v : p.signal.beam_image.row[size_t(b)]) v = echo(random);
    FillBeamBytes(p.signal.beam_image, 480, kDataType55, p.beam_bytes);
    PaintSectorPing(p);
    LayOutPanel(p.panel.layout, p.dials, mode);
  }
};

void BM_PaintMainWindow(benchmark::State& state) {
  const auto mode = DisplayMode(state.range(0));
  Window window(mode);
  for (auto _ : state) {
    PaintMainWindow(*window.program, window.host, Rect{});
    benchmark::DoNotOptimize(window.host.WindowSurface(kMainWindow).pixels().data());
  }
  static constexpr const char* kNames[] = {"Sector", "Linear", "Perspective", "Profile", "Beam Test"};
  state.SetLabel(kNames[int(mode)]);
}
BENCHMARK(BM_PaintMainWindow)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// What every ping costs the display: the image put on the window and presented.
void BM_ShowDisplayImage(benchmark::State& state) {
  Window window(DisplayMode::Sector);
  for (auto _ : state) {
    ShowDisplayImage(*window.program, window.host);
    benchmark::DoNotOptimize(window.host.WindowSurface(kMainWindow).pixels().data());
  }
}
BENCHMARK(BM_ShowDisplayImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvolt
