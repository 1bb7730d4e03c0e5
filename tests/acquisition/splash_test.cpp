#include "acquisition/splash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/startup.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"

namespace orvolt {
namespace {

TEST(SplashPlacement, CutsTheFrameStretchesByOneAndAHalfAndCentres) {
  struct Case {
    Size bitmap, screen;
    Rect source, destination;
  };
  const Case cases[] = {
      {{415, 302}, {1280, 1024}, {7, 30, 407, 270}, {340, 332, 940, 692}},
      // Fractions are truncated: 512.5 - 63.75 = 448.75 and 1.5 x 85 = 127.5.
      {{100, 100}, {1025, 767}, {7, 30, 92, 68}, {448, 355, 575, 412}},
      // On a screen smaller than the picture the left edge is off the screen, truncated toward 0.
      {{415, 302}, {401, 300}, {7, 30, 407, 270}, {-99, -30, 501, 330}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen.width);
    const SplashPlacement place = PlaceSplash(c.bitmap, c.screen);
    EXPECT_EQ(place.source, c.source);
    EXPECT_EQ(place.destination, c.destination);
  }
}

TEST(Splash, PutsTheStretchedPictureInsideTheFrameOnTheScreen) {
  const Image8 logo = SplashLogo();
  HeadlessHost host;
  ShowSplash(host, Size{1280, 1024});
  const SplashPlacement place = PlaceSplash(Size{logo.width(), logo.height()}, Size{1280, 1024});
  ASSERT_EQ(host.splash.width(), place.destination.Width());
  ASSERT_EQ(host.splash.height(), place.destination.Height());
  EXPECT_EQ(host.splash_position, (Point{place.destination.left, place.destination.top}));
  // Every screen pixel is the bitmap pixel it stretches, from inside the frame only.
  const Rect s = place.source;
  int mismatches = 0;
  for (int y = 0; y < host.splash.height(); ++y)
    for (int x = 0; x < host.splash.width(); ++x) {
      const int u = s.left + x * s.Width() / host.splash.width(),
                v = s.top + y * s.Height() / host.splash.height();
      mismatches += host.splash.At(x, y) != logo.color_table()[logo.At(u, v)];
    }
  EXPECT_EQ(mismatches, 0);
  // The frame's colour never reaches the screen; the picture has its title and more.
  const Rgb frame = logo.color_table()[logo.At(0, 0)];
  int frame_pixels = 0, title_pixels = 0;
  for (int y = 0; y < host.splash.height(); ++y)
    for (int x = 0; x < host.splash.width(); ++x) {
      frame_pixels += host.splash.At(x, y) == frame;
      title_pixels += host.splash.At(x, y) == Rgb{255, 255, 255};
    }
  EXPECT_EQ(frame_pixels, 0);
  EXPECT_GT(title_pixels, 500);
}

TEST(Splash, StartUpPutsItOnTheScreen) {
  test::WorkDir dir;
  auto program = MakeProgram();
  program->settings_file = SettingsFileLocationFor(dir.Path().string());
  HeadlessHost host;
  // A command line naming no file closes the program at once, after the start-up picture.
  const std::vector<std::string> arguments = {dir.File("missing").string()};
  EXPECT_EQ(StartUp(*program, host, arguments), 0);
  EXPECT_GT(host.splash.width(), 0);
  EXPECT_EQ(host.splash_position.x, (HeadlessHost::kMetrics.screen.width - host.splash.width()) / 2);
}

}  // namespace
}  // namespace orvolt
