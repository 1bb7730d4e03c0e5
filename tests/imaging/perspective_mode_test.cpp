/*
 * Checks the perspective display from single projected points up to finished pixels. The map tests
 * follow one path: a program with its start-up tables filled, then BuildPerspectiveMap, then a
 * painter or plotter that works on the resulting map and row spans. Several tests first fill the
 * image with a marker value such as 77, so untouched pixels can be told from pixels painted 0.
 * Rows 201 and below span the full width, while the far rows above them are bounded by the fan's
 * outline, so most checks sample both regions.
 */
#include "imaging/perspective_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "imaging/display_image.h"
#include "imaging/mode_state.h"
#include "imaging/sector_map.h"
#include "program.h"
#include "support/recording_host.h"

namespace orvolt {
namespace {

std::unique_ptr<Program> PerspectiveProgram() {
  auto program = MakeProgram();
  // Both tables must be filled before a map is built: the projection uses the view angles, and the
  // map stores interpolation weights for its pixels.
  PrecomputeViewAngles(program->modes.view);
  FillInterpolationWeights(program->display);
  program->settings.display_mode = DisplayMode::Perspective;
  // 120 degrees over 480 beams gives four sub-rays per beam, 1920 in all. The divisions by 4 and
  // the centre ray 960 in the tests below depend on these two values.
  program->geometry.sector_angle_deg = 120.0f;
  program->geometry.beam_count = 480;
  program->settings.step_size = 0;
  return program;
}

// Row-major index into the pixel map's arrays. There is no range check: x = kDisplayWidth would
// address the first pixel of the next row.
size_t At(int x, int y) {
  return size_t(y) * kDisplayWidth + size_t(x);
}

TEST(PerspectiveProjection, PlacesApexFarCentreAndFarCornersOfTheUpwardFan) {
  ViewAngles view;
  PrecomputeViewAngles(view);
  struct Case {
    const char* what;
    float x, y;
    int px, py;
  };
  // Sector-plane points as the map build makes them (r cos, r sin, plus 0.5) at r = 0 and 499.
  const Case cases[] = {
      {"apex", 0.5f, 0.5f, 0, 0},
      {"far end straight up: row 99", 0.5f, -499.5f, 0, -442},
      {"far left corner of 120 degrees", -431.6f, -249.0f, -503, -298},
      {"far right corner of 120 degrees", 432.6f, -249.0f, 504, -298},
      {"first grid label point", 0.0f, -99.5f, 0, -151},
  };
  // Results are offsets from the apex, with negative py pointing up. The apex is drawn on row 541,
  // so py = -442 means row 541 - 442 = 99.
  for (const Case& c : cases) {
    const ProjectedPoint p = PerspectiveProjection(view, c.x, c.y, 0.0f);
    EXPECT_EQ(p.px, c.px) << c.what;
    EXPECT_EQ(p.py, c.py) << c.what;
  }
}

TEST(PerspectiveProjection, NeedsTheViewAnglesOfStartUp) {
  ViewAngles view;
  PrecomputeViewAngles(view);
  EXPECT_DOUBLE_EQ(view.cos_a1, -1.0);
  // The sine of a double close to pi is tiny but not zero, and EXPECT_DOUBLE_EQ against 0 allows
  // only a few representable steps, so this one needs an absolute tolerance.
  EXPECT_NEAR(view.sin_a1, 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(view.cos_a3, std::cos(0.867198));
  EXPECT_DOUBLE_EQ(view.sin_a3, std::sin(0.867198));
}

// A map with a few real entries (sample != 0) placed around empty runs.
TEST(PerspectiveHoles, SinglePassCopiesOnlyNeighboursNotYetFilled) {
  auto program = PerspectiveProgram();
  PixelMap& map = program->display.pixel_map;
  // Sample 0 marks an empty entry, so callers pass a nonzero sample. The three weights differ from
  // one another so that a copy into the wrong array would show.
  auto put = [&](int x, int y, int ray, int sample) {
    map.ray[At(x, y)] = ray;
    map.beam[At(x, y)] = ray / 4;
    map.sample[At(x, y)] = sample;
    map.w1[At(x, y)] = 11;
    map.w2[At(x, y)] = 134;
    map.w3[At(x, y)] = 22;
  };
  put(13, 100, 40, 7);   // far rows copy from the right: a run 10..12 before it
  put(300, 302, 90, 9);  // near rows copy from below: 300 and 301 above it
  put(0, 150, 55, 5);    // the next row's first pixel must not fill column 1011 of row 149

  // In row 100 the pass reaches column 11 while column 12 is still empty, then fills column 12
  // from 13. Filling in the opposite order would smear one entry over the whole run.
  FillPerspectiveHoles(*program);

  EXPECT_EQ(map.sample[At(12, 100)], 7) << "the last empty pixel of a run takes the real entry";
  EXPECT_EQ(map.ray[At(12, 100)], 40);
  EXPECT_EQ(map.beam[At(12, 100)], 10);
  EXPECT_EQ(map.w1[At(12, 100)], 11);
  EXPECT_EQ(map.w2[At(12, 100)], 134);
  EXPECT_EQ(map.w3[At(12, 100)], 22);
  EXPECT_EQ(map.sample[At(11, 100)], 0) << "it copied its neighbour before that was filled";
  EXPECT_EQ(map.sample[At(300, 301)], 9);
  EXPECT_EQ(map.ray[At(300, 301)], 90);
  EXPECT_EQ(map.sample[At(300, 300)], 0) << "an empty entry above another empty entry stays empty";
  // Entry (1011, 149) is directly followed in memory by (0, 150), so copying from index + 1
  // without a column limit would fill it with sample 5.
  EXPECT_EQ(map.sample[At(1011, 149)], 0) << "no wrap from the end of a row to the next row";
  EXPECT_EQ(map.sample[At(300, 541)], 0) << "row 541 is not filled";
}

class PerspectiveMapTest : public ::testing::Test {
 protected:
  // Runs before each test body on a new fixture, so the main window exists when the host is passed
  // to BuildPerspectiveMap.
  void SetUp() override {
    WindowDefinition main;
    main.frame = Rect{0, 0, 1032, 700};
    host.CreateWindow(kMainWindow, main);
  }
  test::RecordingHost host;
};

TEST_F(PerspectiveMapTest, MapsTheFanThroughTheProjectionAndSpansTheNearRowsFully) {
  auto program = PerspectiveProgram();
  program->settings.grid = false;
  // A nonzero fill makes the all-zero check at the end prove that the build clears the image
  // itself.
  program->display.image.Fill(99);
  BuildPerspectiveMap(*program, &host);
  const PixelMap& map = program->display.pixel_map;
  const RowSpans& spans = program->display.row_spans;

  // The last sample (radius 499) of the centre rays lands on row 100, one below radius 500.
  EXPECT_EQ(map.sample[At(505, 100)], 499);
  EXPECT_EQ(map.beam[At(505, 100)], map.ray[At(505, 100)] / 4);
  // The middle of 1920 rays is 960; the tolerance allows for neighbouring rays landing on the same
  // pixel.
  EXPECT_NEAR(map.ray[At(505, 100)], 960, 2);
  EXPECT_EQ(map.sample[At(505, 101)], 497) << "the far range is compressed: sample 498 has no pixel here";
  for (int y = 0; y < 100; ++y) {
    EXPECT_EQ(map.sample[At(505, y)], 0) << "nothing maps above the far arc, row " << y;
    EXPECT_GE(spans.start[size_t(y)], spans.end[size_t(y)]) << "empty span above the far arc, row " << y;
  }
  for (int y = 201; y < kDisplayHeight; ++y) {
    ASSERT_EQ(spans.start[size_t(y)], 0) << y;
    // The end is exclusive: column 1011 is not painted, as the painter test below confirms.
    ASSERT_EQ(spans.end[size_t(y)], 1011) << y;
  }
  // A far row spans the pixels strictly between its outline points, about the centre.
  const int start = spans.start[150], end = spans.end[150];
  EXPECT_LT(start, 505);
  EXPECT_GT(end, 505);
  // The small allowance covers rounding and the exclusive end, which make the two halves slightly
  // unequal.
  EXPECT_LE(std::abs((505 - start) - (end - 505)), 3);

  // Inside the far part of the fan every pixel maps after hole filling, except run starts.
  int empty = 0;
  for (int y = 110; y <= 200; ++y)
    for (int x = spans.start[size_t(y)] + 1; x < spans.end[size_t(y)] - 1; ++x)
      empty += map.sample[At(x, y)] == 0;
  EXPECT_LT(empty, 20);
  for (uint8_t v : program->display.image.pixels())
    ASSERT_EQ(v, 0) << "the outline is cleared after the spans are found, the grid drawn with 0";
}

TEST_F(PerspectiveMapTest, SectorPainterPaintsNearRowsAcrossTheWholeWidth) {
  auto program = PerspectiveProgram();
  program->settings.grid = false;
  BuildPerspectiveMap(*program, &host);
  // The margin slots beside the outer beams are filled too, so the fan's edges do not fade. A
  // weight sum of 254 gives 254 x 100 >> 8 = 99, just above the limit of 98 used below.
  for (auto& slot : program->beam_bytes.slot) slot.fill(100);
  program->display.image.Fill(77);
  PaintSectorPing(*program);
  const Image8& image = program->display.image;
  EXPECT_EQ(image.At(0, 300), 0) << "a near-row pixel no sample reached paints as 0";
  EXPECT_EQ(image.At(1010, 450), 0);
  EXPECT_EQ(image.At(1011, 450), 77) << "past the end of the span";
  EXPECT_GE(image.At(505, 300), 98) << "inside the fan the three weights sum to 254 or 255";
  EXPECT_GE(image.At(505, 150), 98);
  EXPECT_EQ(image.At(5, 50), 77) << "far rows outside the outline are untouched";
  EXPECT_EQ(image.At(505, 541), 77) << "row 541 is not painted";
}

TEST_F(PerspectiveMapTest, GridOnWritesMarksAndGridOffErasesExactlyThem) {
  auto program = PerspectiveProgram();
  program->range.range = 30.0f;
  program->display.image.Fill(77);
  // Relies on the grid being on in a new program; with it off, the same call writes 0 instead of
  // 128.
  DrawPerspectiveGrid(*program);
  std::set<std::pair<int, int>> marked;
  for (int y = 0; y < kDisplayHeight; ++y)
    for (int x = 0; x < kDisplayWidth; ++x)
      if (program->display.image.At(x, y) == 128) marked.insert({x, y});
  // Apex, the centre line's far end (5 x 100 up: the far end of the fan at row 99), and one label.
  EXPECT_TRUE(marked.count({506, 541}));
  EXPECT_TRUE(marked.count({506, 99}));
  EXPECT_EQ(program->display.image.At(506, 98), 77);

  program->settings.grid = false;
  // Range and sector must be unchanged since the first call, because erasing redraws the same
  // shapes with 0.
  DrawPerspectiveGrid(*program);
  for (const auto& [x, y] : marked) ASSERT_EQ(program->display.image.At(x, y), 0) << x << "," << y;
  int remaining = 0;
  // Counts pixels that hold neither the fill nor the erase value, such as a leftover mark.
  for (uint8_t v : program->display.image.pixels()) remaining += v != 77 && v != 0;
  EXPECT_EQ(remaining, 0);
}

TEST_F(PerspectiveMapTest, LabelsAreRightAlignedBesideTheProjectedRanges) {
  auto program = PerspectiveProgram();
  // Five divisions over 30 give 6.0 for the first one, the label checked below.
  program->range.range = 30.0f;
  DrawPerspectiveGrid(*program);
  const Image8& image = program->display.image;
  // "0.0" (the offset) right-aligned at (503, 524): x = 503 + 2 - 24 = 481; the "0" glyph's row 3
  // is 60 (columns 2..5), so (483, 527) is set and (481, 527) is not.
  EXPECT_EQ(image.At(483, 527), 128);
  EXPECT_EQ(image.At(481, 527), 0);
  // "." of "0.0" at 489: rows 11 and 12, columns 1..2.
  EXPECT_EQ(image.At(490, 535), 128);
  // "6.0" for the first division: projected row 541 - 151 = 390, text top 544 - 151 = 393.
  // "6" row 7 is 124 (columns 1..5): at x = 481 + 1.
  EXPECT_EQ(image.At(482, 393 + 7), 128);
  EXPECT_EQ(image.At(486, 393 + 7), 128);
  // Column 6 of the glyph, just past its last set column: 481 + 6 = 487.
  EXPECT_EQ(image.At(487, 393 + 7), 0);
}

TEST_F(PerspectiveMapTest, ProfilePointsMarkThePixelShowingTheirBeamAndSample) {
  auto program = PerspectiveProgram();
  program->settings.grid = false;
  program->protocol.nsamp = 500;
  BuildPerspectiveMap(*program, &host);
  const PixelMap& map = program->display.pixel_map;
  struct Case {
    int beamformer_beam, sample, display_beam;
  };
  // Beamformer beams run opposite to display beams: display beam = 479 - beamformer beam, so 470
  // becomes 9.
  for (const Case c : {Case{239, 250, 240}, Case{0, 400, 479}, Case{470, 120, 9}}) {
    program->display.image.Fill(0);
    // Beams with range 0 get no mark, so clearing the ranges leaves exactly one point to plot.
    program->signal.points.range = {};
    program->signal.points.range[size_t(c.beamformer_beam)] = c.sample;
    PlotPerspectiveProfilePoints(*program);
    int marks = 0;
    for (int y = 0; y < kDisplayHeight; ++y)
      for (int x = 0; x < kDisplayWidth; ++x) {
        if (program->display.image.At(x, y) != 106) continue;
        ++marks;
        // The mark may sit on a pixel whose map entry came from a nearby sample or a filled hole,
        // hence the tolerance.
        EXPECT_NEAR(map.sample[At(x, y)], c.sample, 2) << "beam " << c.beamformer_beam;
        EXPECT_NEAR(map.beam[At(x, y)], c.display_beam, 1) << "beam " << c.beamformer_beam;
      }
    EXPECT_EQ(marks, 1) << "beam " << c.beamformer_beam;
  }
}

TEST_F(PerspectiveMapTest, ProfileDisplayTypeDimsTheSpansButNotGridMarks) {
  struct Case {
    int display_type, point_type;
    uint8_t shown;
  };
  // Types 0 to 3 keep all, half, a quarter or none of the value. The last case shows that point
  // type 1 turns the dimming off even for type 3.
  for (const Case c : {Case{0, 0, 100}, Case{1, 0, 50}, Case{2, 0, 25}, Case{3, 0, 0}, Case{3, 1, 100}}) {
    auto program = PerspectiveProgram();
    program->settings.grid = false;
    BuildPerspectiveMap(*program, &host);
    program->settings.profile_display_type = c.display_type;
    program->settings.profile_point_type = c.point_type;
    Image8& image = program->display.image;
    image.Fill(100);
    // This pixel lies inside a near row's span, so only its value of 128 can spare it from
    // dimming.
    image.Set(300, 400, 128);
    PlotPerspectiveProfilePoints(*program);
    EXPECT_EQ(image.At(300, 300), c.shown) << c.display_type;
    EXPECT_EQ(image.At(505, 150), c.shown) << c.display_type;
    EXPECT_EQ(image.At(300, 400), 128);
    EXPECT_EQ(image.At(5, 50), 100) << "outside the spans";
    EXPECT_EQ(image.At(1011, 300), 100) << "past the end of a near row";
    EXPECT_EQ(image.At(300, 541), 100) << "row 541 is not dimmed";
  }
}

}  // namespace
}  // namespace orvolt
