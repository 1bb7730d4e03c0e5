// The main window's paint on the desktop host: the core's whole-window paint into the surface,
// then the widget's own paint of the presented pixels, run synchronously as the GUI thread does
// on a repaint. Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <random>

#include "acquisition/head_protocol.h"
#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "imaging/paint_ping.h"
#include "imaging/sector_map.h"
#include "program.h"
#include "qt_host.h"
#include "ui/control_panel.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

void PrepareSector(Program& p) {
  p.settings.display_mode = DisplayMode::Sector;
  p.settings.com_port_gps_enable = true;
  p.modes.last_label_range_index = p.head.range_index;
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
  LayOutPanel(p.panel.layout, p.dials, DisplayMode::Sector);
}

// The whole window: the core's paint and the widget's.
void BM_QtPaintMainWindow(benchmark::State& state) {
  auto program = MakeProgram();
  QtHost host;
  host.CreateWindow(kMainWindow, WindowTable()[0].definition);
  host.ShowWindow(kMainWindow);
  QApplication::processEvents();
  PrepareSector(*program);
  QWidget* widget = host.ClientWidgetOf(kMainWindow);
  for (auto _ : state) {
    PaintMainWindow(*program, host, Rect{});
    widget->repaint();
  }
}
BENCHMARK(BM_QtPaintMainWindow)->Unit(benchmark::kMillisecond);

// One ping: the display image shown and the widget repainting that part.
void BM_QtShowDisplayImage(benchmark::State& state) {
  auto program = MakeProgram();
  QtHost host;
  host.CreateWindow(kMainWindow, WindowTable()[0].definition);
  host.ShowWindow(kMainWindow);
  QApplication::processEvents();
  PrepareSector(*program);
  QWidget* widget = host.ClientWidgetOf(kMainWindow);
  for (auto _ : state) {
    ShowDisplayImage(*program, host);
    widget->repaint(kDisplayLeft, kDisplayTop, kDisplayWidth, kDisplayHeight);
  }
}
BENCHMARK(BM_QtShowDisplayImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvolt

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
