#include "imaging/sector_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "beamforming/beam_formation.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

size_t At(int x, int y) {
  return size_t(y) * kDisplayWidth + size_t(x);
}

std::unique_ptr<Program> ProgramWithTables(const SectorGeometry& geometry) {
  auto program = MakeProgram();
  FillInterpolationWeights(program->display);
  BuildSectorTables(*program, geometry, nullptr);
  return program;
}

TEST(SectorMap, SubRaysPerBeam) {
  struct Case {
    float sector;
    int beams;
    int per_beam, count, weight_first;
  };
  const Case cases[] = {
      {120, 480, 4, 1920, 8},                           // 3.75 rounds to 4
      {120, 240, 8, 1920, 6}, {120, 120, 16, 1920, 2},  // 15 is odd
      {30, 120, 4, 480, 8},                             // 3.75 rounds up
      {30, 480, 2, 960, 9},                             // 0.94 rounds to 1, made even
      {120, 60, 20, 1200, 0},                           // 30 is held at 20
  };
  for (const Case& c : cases) {
    const SectorRays rays = SectorRaysFor(c.sector, c.beams);
    EXPECT_EQ(rays.per_beam, c.per_beam) << c.sector << " deg, " << c.beams << " beams";
    EXPECT_EQ(rays.count, c.count) << c.sector << " deg, " << c.beams << " beams";
    EXPECT_EQ(rays.weight_first, c.weight_first) << c.sector << " deg, " << c.beams << " beams";
  }
}

TEST(SectorMap, InterpolationWeights) {
  auto program = MakeProgram();
  DisplayState& d = program->display;
  FillInterpolationWeights(d);
  auto triple = [&](int k) {
    const InterpolationTriple& t = d.interpolation[size_t(k)];
    return std::array<int, 3>{t.previous, t.own, t.next};
  };
  EXPECT_EQ(triple(0), (std::array<int, 3>{121, 134, 0}));
  EXPECT_EQ(triple(10), (std::array<int, 3>{57, 134, 64}));  // 1.28 x 50 is 64, in double
  EXPECT_EQ(triple(19), (std::array<int, 3>{0, 134, 121}));
  for (int k = 0; k < 20; ++k) {
    const int sum = triple(k)[0] + triple(k)[1] + triple(k)[2];
    EXPECT_TRUE(sum == 254 || sum == 255) << "entry " << k << " sums to " << sum;
  }
}

TEST(SectorMap, FullSectorFanPlacement) {
  auto program = ProgramWithTables(SectorGeometry{});  // 120 deg, 480 beams, 30 m, no offset
  const DisplayState& d = program->display;
  const PixelMap& map = d.pixel_map;

  // The outline's top is row 42 at column 505: nothing is painted above it.
  for (int y = 0; y <= 41; ++y) EXPECT_GE(d.row_spans.start[size_t(y)], d.row_spans.end[size_t(y)]) << y;
  EXPECT_LT(d.row_spans.start[42], 505);
  EXPECT_GT(d.row_spans.end[42], 505);
  // Rays run from the left edge to the right one; the centre beam's near end is on row 541.
  EXPECT_EQ(map.sample[At(505, 541)], 0);
  EXPECT_EQ(map.sample[At(505, 42)], 499);
  EXPECT_EQ(map.beam[At(505, 100)], 239);
  EXPECT_EQ(map.beam[At(506, 100)], 240);
  EXPECT_EQ(*std::max_element(map.ray.begin(), map.ray.end()), 1919);
  EXPECT_EQ(*std::max_element(map.beam.begin(), map.beam.end()), 479);
  // Left of the centre on a far row the rays are low, right of it high.
  EXPECT_LT(map.ray[At(300, 300)], map.ray[At(700, 300)]);
  // A pixel's weights are the triple of its sub-ray position.
  const size_t p = At(505, 300);
  const InterpolationTriple& w = d.interpolation[size_t(8 + map.ray[p] % 4)];
  EXPECT_EQ(map.w1[p], w.previous);
  EXPECT_EQ(map.w2[p], w.own);
  EXPECT_EQ(map.w3[p], w.next);
  // The span of a row lies inside the outline (the first ray starts just inside the left edge);
  // the images are left clear.
  const int y = 300;
  EXPECT_EQ(map.w2[At(d.row_spans.start[y] - 1, y)], 0);
  EXPECT_NE(map.w2[At(d.row_spans.start[y] + 2, y)], 0);
  EXPECT_NE(map.w2[At(d.row_spans.end[y] - 3, y)], 0);
  EXPECT_TRUE(
      std::all_of(d.image.pixels().begin(), d.image.pixels().end(), [](uint8_t v) { return v == 0; }));
}

TEST(SectorMap, RangeOffsetMovesTheApexBelowTheImage) {
  SectorGeometry g;
  g.range_offset_m = 10;  // K = trunc(10 x 500 / 30) = 166
  auto program = ProgramWithTables(g);
  const PixelMap& map = program->display.pixel_map;
  EXPECT_EQ(ApexOffsetPixels(10, 30.0f), 166);
  // The near end of the centre beam still lands on row 541, the far end on row 42.
  EXPECT_EQ(map.sample[At(505, 541)], 0);
  EXPECT_EQ(map.sample[At(505, 42)], 499);
  // The edges start K pixels out from the apex, so the bottom row of the fan is wide.
  EXPECT_LT(program->display.row_spans.start[540], 230);
  EXPECT_GT(program->display.row_spans.end[540], 780);

  // With a large offset the fan's sides leave the image and rows paint to its edge.
  g.range_offset_m = 120;
  auto wide = ProgramWithTables(g);
  EXPECT_EQ(wide->display.row_spans.start[300], 1);
  EXPECT_EQ(wide->display.row_spans.end[300], 1011);
}

TEST(SectorMap, ProfileFanLooksDownFromRowZero) {
  SectorGeometry g;
  g.profile = true;
  g.apex_shift = 20;
  auto program = ProgramWithTables(g);
  const PixelMap& map = program->display.pixel_map;
  EXPECT_EQ(map.sample[At(525, 0)], 0);
  EXPECT_EQ(map.sample[At(525, 499)], 499);
  // Ray 0 is on the right.
  EXPECT_GT(map.ray[At(300, 300)], map.ray[At(700, 300)]);
  EXPECT_LT(program->display.row_spans.start[300], 525);
  EXPECT_GT(program->display.row_spans.end[300], 525);
}

// One beam carries echo; pixels mix it with their neighbours by their weights.
TEST(SectorMap, PaintInterpolatesBeamsAndSparesGridMarks) {
  auto program = ProgramWithTables(SectorGeometry{});
  DisplayState& d = program->display;
  const PixelMap& map = d.pixel_map;
  for (auto& slot : program->beam_bytes.slot) slot.fill(200);
  program->beam_bytes.slot[0].fill(0);  // margins stay zero
  program->beam_bytes.slot[481].fill(0);
  d.image.Set(505, 300, kGridMark);
  PaintSectorPing(*program);

  for (int y : {100, 300, 500}) {
    for (int x = d.row_spans.start[size_t(y)]; x < d.row_spans.end[size_t(y)]; ++x) {
      const size_t p = At(x, y);
      const int b = map.beam[p];
      const int sum = map.w1[p] * (b == 0 ? 0 : 200) + map.w2[p] * 200 + map.w3[p] * (b == 479 ? 0 : 200);
      ASSERT_EQ(d.echo.At(x, y), std::min(sum >> 8, 118)) << x << "," << y;
    }
  }
  // The outer beams fall off against the zero margins.
  const int y = 400, left = d.row_spans.start[size_t(y)];
  EXPECT_EQ(map.beam[At(left, y)], 0);
  EXPECT_LT(d.echo.At(left, y), 118);
  EXPECT_EQ(d.echo.At(505, 250), 118);
  // A grid mark is kept, the echo copy still receives the echo.
  EXPECT_EQ(d.image.At(505, 300), kGridMark);
  EXPECT_EQ(d.echo.At(505, 300), 118);
  // Outside the spans nothing is touched.
  EXPECT_EQ(d.image.At(505, 20), 0);
  EXPECT_EQ(d.image.At(5, 540), 0);
}

TEST(SectorMap, FastPainterMatchesTheReference) {
  std::vector<SectorGeometry> cases;
  for (int beams : {480, 240, 120}) cases.push_back(SectorGeometry{.beam_count = beams});
  cases.push_back(SectorGeometry{.sector_deg = 30.0f, .beam_count = 120, .step_size = 2});
  cases.push_back(SectorGeometry{.range_offset_m = 20});
  cases.push_back(SectorGeometry{.profile = true, .tilt_deg = 10, .apex_shift = -40});
  std::mt19937 random(7);
  for (const SectorGeometry& g : cases) {
    auto fast = ProgramWithTables(g);
    auto plain = ProgramWithTables(g);
    SetBeamformerThreads(*fast, 4);  // its bands of rows on threads of their own
    for (int i = 1; i <= g.beam_count; ++i)
      for (auto& v : fast->beam_bytes.slot[size_t(i)]) v = uint8_t(random());
    plain->beam_bytes = fast->beam_bytes;
    for (int x = 0; x < kDisplayWidth; x += 7) {
      fast->display.image.Set(x, 300, kGridMark);
      plain->display.image.Set(x, 300, kGridMark);
    }
    ASSERT_TRUE(fast->display.paint_table.valid) << "the fast path must be the one compared";
    PaintSectorPing(*fast);
    PaintSectorPingReference(*plain);
    EXPECT_EQ(fast->display.image.pixels(), plain->display.image.pixels()) << g.beam_count << " beams";
    EXPECT_EQ(fast->display.echo.pixels(), plain->display.echo.pixels()) << g.beam_count << " beams";
  }
}

TEST(DisplayImage, ShowPutsTheImageAtItsClientPosition) {
  auto program = MakeProgram();
  HeadlessHost host;
  host.CreateWindow(kMainWindow, WindowTable()[0].definition);
  program->display.image.Set(0, 0, 59);
  program->display.image.Set(1011, 541, 128);
  ShowDisplayImage(*program, host);
  const Surface screen = host.Screen(kMainWindow);
  const Palette& colors = program->display.image.color_table();
  EXPECT_EQ(screen.At(2, 61), colors[59]);
  EXPECT_EQ(screen.At(2 + 1011, 61 + 541), (Rgb{127, 0, 0}));
  EXPECT_EQ(screen.At(3, 61), colors[0]);
}

TEST(DisplayImage, ClearZeroesImagesAndPersistence) {
  auto program = MakeProgram();
  program->display.image.Fill(9);
  program->display.echo.Fill(9);
  program->display.persistence.assign(kDisplayPixels, 5.0f);
  ClearDisplay(*program);
  const DisplayState& d = program->display;
  EXPECT_TRUE(
      std::all_of(d.image.pixels().begin(), d.image.pixels().end(), [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(d.echo.pixels().begin(), d.echo.pixels().end(), [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(d.persistence.begin(), d.persistence.end(), [](float v) { return v == 0.0f; }));
}

TEST(ModeProgress, BoxCaptionAndBar) {
  auto program = MakeProgram();
  program->settings.display_mode = DisplayMode::Sector;
  program->display.drawing_palette = MakeDrawingPalette(0);
  HeadlessHost host;
  host.CreateWindow(kMainWindow, WindowTable()[0].definition);
  const Palette& colors = program->display.drawing_palette.colors;
  const int cx = 505 - HeadlessHost::kMetrics.border, cy = 310;

  ShowModeProgress(*program, host, true, 0, 1);
  Surface screen = host.Screen(kMainWindow);
  EXPECT_EQ(screen.At(cx - 147, cy - 35), colors[123]);  // the box's pen
  EXPECT_EQ(screen.At(cx, cy), colors[122]);             // its face
  EXPECT_EQ(screen.At(cx - 138, cy + 20), colors[121]);  // the sunken bar's upper-left
  EXPECT_EQ(screen.At(cx + 144, cy + 20), colors[123]);  // and lower-right lines

  ShowModeProgress(*program, host, false, 50, 100);
  screen = host.Screen(kMainWindow);
  EXPECT_EQ(screen.At(cx - 137, cy + 10), colors[124]);
  EXPECT_EQ(screen.At(cx - 137 + 139, cy + 10), colors[124]);
  EXPECT_EQ(screen.At(cx - 137 + 140, cy + 10), colors[122]);

  ShowModeProgress(*program, host, false, 100, 100);  // the last step fills the bar
  screen = host.Screen(kMainWindow);
  EXPECT_EQ(screen.At(cx + 142, cy + 10), colors[124]);
  EXPECT_EQ(screen.At(cx + 143, cy + 10), colors[122]);
}

}  // namespace
}  // namespace orvolt
