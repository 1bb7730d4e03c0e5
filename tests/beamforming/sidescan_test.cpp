/*
 * Checks the sidescan and echo-sounder waterfalls from element samples to the screen. A line is
 * computed from steered beams, resampled to pixels by maximum, stored in a ring inside the image
 * and drawn with the newest line at the top or at the right edge. The window tests drive the same
 * code through messages on a headless host, whose windows are created before messages are sent.
 * Expected beam values are worked out independently in the fixture from simple ramps.
 */
#include "beamforming/sidescan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "beamforming/signal_chain.h"
#include "imaging/color_tables.h"
#include "platform/device_context.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

TEST(WaterfallImage, SizesFollowTheClientArea) {
  struct Case {
    Size client;
    WaterfallKind kind;
    int width, height, length;
  };
  // The width is the client width plus 1, rounded down to a multiple of 4; the height is the
  // client height plus 1. length is the number of pixels in one line: the width for sidescan, the
  // height for the echo sounder, held at 2000.
  const Case cases[] = {
      {{360, 200}, WaterfallKind::Sidescan, 360, 201, 360},  // 361 rounded down to a multiple of 4
      {{300, 200}, WaterfallKind::EchoSounder, 300, 201, 201},
      {{100, 20}, WaterfallKind::Sidescan, 100, 31, 100},  // enlarged to 30 high
      {{2400, 50}, WaterfallKind::Sidescan, 2400, 51, 2000},
  };
  for (const Case& c : cases) {
    Waterfall w;
    CreateWaterfallImage(w, c.kind, c.client, 0);
    EXPECT_EQ(w.image.width(), c.width) << c.client.width;
    EXPECT_EQ(w.image.height(), c.height) << c.client.height;
    EXPECT_EQ(w.length, c.length);
    EXPECT_EQ(w.image.color_table()[5], EchoColor(0, 5)) << "Norm Hi at creation";
    EXPECT_EQ(w.image.color_table()[127], FixedImageColor(127));
    EXPECT_EQ(w.image.color_table()[200], FixedImageColor(200)) << "x 0.85 above 127";
  }
}

TEST(WaterfallLine, ResamplingTakesTheMaximumOfEachPixelsSamples) {
  std::vector<int> source(1000, 0);
  source[4] = 90;    // pixel 1: indices 3..5 (step 2.78)
  source[999] = 60;  // the last pixel
  source[501] = 127;
  std::vector<uint8_t> pixels(360);
  ResampleLine(source, pixels);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[1], 90);
  EXPECT_EQ(pixels[2], 0);
  EXPECT_EQ(pixels[359], 60);
  EXPECT_EQ(pixels[180], 118) << "index 501 lies in pixel 180 (500..502), limited to 118";

  // Step 3 / 6 = 0.5: pixel 3 reads index 1.5, cut to 1, and gets 20.
  std::vector<int> short_source = {10, 20, 30};  // step < 1: nearest lower sample
  std::vector<uint8_t> wide(6);
  ResampleLine(short_source, wide);
  EXPECT_EQ(wide, (std::vector<uint8_t>{10, 10, 20, 20, 30, 30}));
}

// With cos_phi at 1 and Q at 0 the beam is a plain weighted sum of I. The weights add up to 4, so
// Value(j) is about j / 2 + 10: 60 at sample 100 and 259.5 at sample 499.
class SideBeams : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& row : steering->cos_phi) row.fill(1.0f);
    // Element e sample j: I = j / 8 + e, Q = 0; beam b is the same for all beams here.
    for (size_t e = 0; e < 16; ++e)
      for (size_t j = 0; j < kMaxSamples; ++j) raw->i[e][j] = float(j) / 8.0f + float(e);
  }
  float Value(int j) const {  // with display gain 50 the factor is 1
    float re = 0.0f;
    const float w[6] = {0.33f, 0.67f, 1.0f, 1.0f, 0.67f, 0.33f};
    for (int e = 0; e < 6; ++e) re += w[e] * (float(j) / 8.0f + float(e));
    return re;
  }
  std::unique_ptr<ElementIQ> raw = std::make_unique<ElementIQ>();
  std::unique_ptr<SteeringTable> steering = std::make_unique<SteeringTable>();
};

TEST_F(SideBeams, BothSidesOrOneStretched) {
  const int nsamp = 500;
  std::vector<int> line(2 * nsamp);
  // The two sides lie back to back: sample 0 is in the middle, at indices 499 and 500, and the
  // farthest samples are at the ends.
  ComputeSidescanLine(*raw, *steering, 480, nsamp, 50, 0, 22.5f, line);
  for (int j : {0, 100, 499}) {
    // Each side adds its beam and takes a third of the other side's away.
    const int port = int(std::trunc(float(int(std::trunc(Value(j)))) - 0.33f * Value(j)));
    EXPECT_EQ(line[size_t(nsamp - 1 - j)], std::clamp(port, 0, 127)) << j;
    // Each addition is cut to a whole number, so the order matters. At sample 499 port gives 259 -
    // 85.6, cut to 173, and starboard -85 + 259.5, cut to 174; both are then held at 127.
    const int starboard = int(std::trunc(float(int(std::trunc(-0.33f * Value(j)))) + Value(j)));
    EXPECT_EQ(line[size_t(nsamp + j)], std::clamp(starboard, 0, 127)) << j;
  }

  // A tilt of -20 selects port alone. Nothing is taken away for the other side, and each sample
  // fills two places, the farthest first.
  ComputeSidescanLine(*raw, *steering, 480, nsamp, 50, -20, 22.5f, line);
  for (int k : {0, 7, 250, 499}) {
    const int expected = std::clamp(int(std::trunc(Value(nsamp - 1 - k))), 0, 127);
    EXPECT_EQ(line[size_t(2 * k)], expected) << "port only, stretched over the whole line: " << k;
    EXPECT_EQ(line[size_t(2 * k + 1)], expected) << k;
  }

  std::vector<int> echo(nsamp);
  ComputeEchoSounderLine(*raw, *steering, 480, nsamp, 50, 90, echo);  // a beam index below 0 is held at 0
  EXPECT_EQ(echo[3], std::clamp(int(std::trunc(Value(3))), 0, 127));
}

TEST(WaterfallRing, NewestLineFirstWithTwoBlits) {
  for (const WaterfallKind kind : {WaterfallKind::Sidescan, WaterfallKind::EchoSounder}) {
    Waterfall w;
    CreateWaterfallImage(w, kind, Size{40, 30}, 0);
    w.source_length = 40;
    // Sidescan stacks its lines in rows and the echo sounder in columns. For this client 34 lines
    // go into 31 rows, or 43 into 40 columns, so the last three overwrite the oldest.
    const int lines = kind == WaterfallKind::Sidescan ? w.image.height() + 3 : w.image.width() + 3;
    for (int n = 1; n <= lines; ++n) {  // more lines than the image holds: the ring wraps
      std::fill(w.line.begin(), w.line.begin() + 40, n % 100);
      ScrollWaterfall(w, kind);
    }
    // The stored image begins at an arbitrary point of the ring, so the order of ages is read from
    // a drawn copy.
    Image8 shown(w.image.width(), w.image.height());
    DeviceContext dc(shown);
    DrawWaterfall(w, kind, dc);
    for (int age = 0; age < 5; ++age) {
      const int expected = std::min((lines - age) % 100, 118);
      const uint8_t got = kind == WaterfallKind::Sidescan ? shown.At(5, age) : shown.At(shown.width() - 1 - age, 5);
      EXPECT_EQ(got, expected) << (kind == WaterfallKind::Sidescan ? "row " : "column from the right ") << age;
    }
  }
}

TEST(WaterfallWindow, SideAngleClicksStopAtTheLimits) {
  auto program = MakeProgram();
  HeadlessHost host;
  for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
  Message click{MessageType::LeftDown, kSidescanWindow};
  // Twenty clicks are more than it takes to reach a limit, so the remaining ones must leave the
  // angle there.
  for (int i = 0; i < 20; ++i) WaterfallWindowProc(*program, host, click);
  EXPECT_EQ(program->waterfalls.side_angle, 75.0f);
  click.type = MessageType::RightDown;
  for (int i = 0; i < 20; ++i) WaterfallWindowProc(*program, host, click);
  EXPECT_EQ(program->waterfalls.side_angle, 15.0f);

  Waterfall& w = program->waterfalls.sidescan;
  // An image filled with a known value makes the clearing visible.
  CreateWaterfallImage(w, WaterfallKind::Sidescan, Size{40, 40}, 0);
  w.image.Fill(77);
  ClearWaterfalls(*program);
  EXPECT_EQ(w.image.At(3, 3), 0) << "a run-mode switch blanks the image";
}

TEST(WaterfallWindow, DirectionIconShowsTheSidesThatLook) {
  auto program = MakeProgram();
  HeadlessHost host;
  for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
  SelectColorTable(*program, host);
  host.ShowWindow(kSidescanWindow);
  WaterfallWindowProc(*program, host, Message{MessageType::MouseMove, kSidescanWindow});
  const Size client = host.ClientSize(kSidescanWindow);
  // Read after SelectColorTable, so that it is the colour the icon is drawn with.
  const Rgb icon = program->display.drawing_palette.colors[0x79];
  // Counts icon pixels in columns x0 up to but not including x1, on a fresh copy of the screen.
  auto count = [&](int x0, int x1) {  // on the screen, as the window shows it
    const Surface s = host.Screen(kSidescanWindow);
    int n = 0;
    for (int y = 0; y < client.height; ++y)
      for (int x = x0; x < x1; ++x) n += s.At(x, y) == icon;
    return n;
  };
  RepaintSidescan(*program, host);  // makes the image
  RepaintSidescan(*program, host);
  // The middle column is left out of both halves.
  const int left = count(0, client.width / 2), right = count(client.width / 2 + 1, client.width);
  EXPECT_GT(left, 20);
  EXPECT_NEAR(left, right, left / 5) << "port and starboard pies mirror each other";

  // The same tilt that makes the line port only also moves the pie, so the left quarter must be
  // free of icon pixels.
  program->settings.profile_tilt_angle = -20;  // port only: the pie starts at the right edge
  RepaintSidescan(*program, host);
  EXPECT_GT(count(client.width / 2, client.width), 20);
  EXPECT_EQ(count(0, client.width / 4), 0);
}

}  // namespace
}  // namespace orvolt
