// orvolt-nmeasim through a pty into the program's GPS reader, and the navigation pictures of
// q91tool navplot and waterfall.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "imaging/color_tables.h"
#include "navigation/gps_reader.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/command_run.h"
#include "support/png_picture.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

// The array is a fixed-length field, so the string is built from its address and size and needs no
// terminating zero.
std::string Text(const std::array<char, kGpsTextLength>& t) { return std::string(t.data(), t.size()); }

// The simulator runs as a separate process while the reader runs in this one. Once three positions
// have arrived, the position, speed and course are compared with the values on the simulator's
// command line.
TEST(NmeaSimulator, APtyFeedsTheGpsReader) {
  const std::string command = std::string(NMEASIM_PATH) +
                              " --pty --rate 20 --count 30 --lat -33.5 --lon 151.25 --speed 6.5 --course 270";
  FILE* sim = popen(command.c_str(), "r");
  ASSERT_NE(sim, nullptr);
  char path[256] = {};
  ASSERT_NE(std::fgets(path, sizeof path, sim), nullptr) << "the simulator prints its device";
  // fgets keeps the line's newline. It has to go, because this string becomes the device path that
  // the port is opened with.
  std::string device(path);
  while (!device.empty() && device.back() == '\n') device.pop_back();
  // rfind with start position 0 can match only at the beginning, so this is a prefix test.
  ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;

  auto program = MakeProgram();
  HeadlessHost host;
  for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
  LoadDefaults(*program);
  program->settings.run_mode = RunMode::Head;
  program->settings.com_port_gps = 0;
  program->settings.com_port_gps_device = device;
  program->settings.gps_heading_type = 1;  // GGA; speed and course from VTG
  ASSERT_TRUE(OpenGpsPort(*program, 0));
  ASSERT_TRUE(StartGpsReader(*program));
  // Positions arrive while this thread waits, so the counter is polled every 20 ms. The deadline
  // keeps a silent simulator from hanging the test; the count is checked again below.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && program->gps_reader.positions_composed.load() < 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The port is closed before pclose, which waits for the simulator to exit. The fix is copied
  // only after both.
  CloseGpsPort(*program);
  pclose(sim);

  const GpsSnapshot fix = CopyGpsFix(program->gps);
  EXPECT_GE(program->gps_reader.positions_composed.load(), 3u);
  // The text holds degrees and then minutes: 33.5 degrees is 33 degrees 30 minutes. The minus sign
  // of --lat shows up as the S at index 13, not in the digits.
  EXPECT_EQ(Text(fix.latitude).substr(0, 7), " 33.30.") << Text(fix.latitude);
  EXPECT_EQ(fix.latitude[13], 'S');
  // 151.25 degrees is 151 degrees 15 minutes. Any movement west brings the minutes just below 15,
  // so they read 14.
  EXPECT_EQ(Text(fix.longitude).substr(0, 6), "151.14") << Text(fix.longitude) << ": heading west from 151.25";
  EXPECT_EQ(fix.longitude[13], 'E');
  EXPECT_FLOAT_EQ(fix.speed_knots, 6.5f);
  EXPECT_FLOAT_EQ(fix.course_deg, 270.0f);
}

using test::Picture;
using test::ReadPng;

TEST(NavigationPictures, TrackPlotAndEchoSounderShowWhatWasSimulated) {
  test::WorkDir dir;
  // A straight run east: the newest point is the centre, the track runs off to the left of it.
  auto sim = test::RunCommand(dir, NMEASIM_PATH,
                              "--device run.nmea --rate 100 --count 120 --time-step 1 --course 90 --speed 6");
  ASSERT_EQ(sim.status, 0) << sim.err;
  auto plot = test::RunCommand(dir, Q91TOOL_PATH, "navplot --nmea run.nmea --type gga --size 300x200 -o track.png");
  ASSERT_EQ(plot.status, 0) << plot.err;
  const Picture track = ReadPng(dir.File("track.png"));
  ASSERT_EQ(track.width, 300);
  ASSERT_EQ(track.height, 200);
  const DrawingPalette palette = MakeDrawingPalette(0);
  EXPECT_EQ(track.At(150, 100), palette.colors[0x7B]) << "the marker on the newest point at the centre";
  // Columns 100 and 200 lie equally far from the centre column 150, so this pair of checks also
  // catches a mirrored plot.
  EXPECT_EQ(track.At(100, 100), palette.colors[0x77]) << "the track line west of it";
  EXPECT_NE(track.At(200, 100), palette.colors[0x77]) << "nothing east of it";

  // The positions of a file's records: all at one place, so only the marker at the centre.
  auto fixed = test::RunCommand(dir, Q91TOOL_PATH,
                                "gen -o fixed.Q91 --pings 3 --lat ' 12.34.56780 N' --lon '045.06.70890 W'");
  ASSERT_EQ(fixed.status, 0) << fixed.err;
  auto file_plot = test::RunCommand(dir, Q91TOOL_PATH, "navplot fixed.Q91 --size 300x200 --zoom 5 -o fixed.png");
  ASSERT_EQ(file_plot.status, 0) << file_plot.err;
  // Identical positions are still counted one by one, so three pings give three.
  EXPECT_NE(file_plot.out.find("3 positions"), std::string::npos) << file_plot.out;
  const Picture fixed_track = ReadPng(dir.File("fixed.png"));
  ASSERT_EQ(fixed_track.width, 300);
  EXPECT_EQ(fixed_track.At(150, 100), palette.colors[0x7B]);
  auto none = test::RunCommand(dir, Q91TOOL_PATH, "navplot fixed.Q91 --nmea run.nmea -o x.png");
  EXPECT_EQ(none.status, 2) << "a file or a log, not both";

  // A target straight below at 15 m of the 30 m range: in the echo sounder's newest column at
  // half its height.
  auto gen = test::RunCommand(dir, Q91TOOL_PATH, "gen -o down.Q91 --pings 20 --seabed 0 --noise 0 --target 0,15,200");
  ASSERT_EQ(gen.status, 0) << gen.err;
  auto fall = test::RunCommand(dir, Q91TOOL_PATH, "waterfall down.Q91 --window echosounder --colors 3 -o echo.png");
  ASSERT_EQ(fall.status, 0) << fall.err;
  const Picture echo = ReadPng(dir.File("echo.png"));
  ASSERT_EQ(echo.width, 300);
  // Starting at -1 lets row 0 win even when its red is 0, so peak_y is always a valid row for the
  // check at its left below. Equal values keep the topmost row.
  int peak_y = -1, peak = -1;
  for (int y = 0; y < echo.height; ++y)
    if (echo.At(299, y).r > peak) peak = echo.At(299, y).r, peak_y = y;
  // Rows 0 to 200 span 30 m, so 15 m falls on row 100. The tolerance of 6 rows is about 0.9 m.
  EXPECT_NEAR(peak_y, 100, 6) << "15 m of 30 m, 201 rows";
  EXPECT_GT(peak, 100);
  // With one column per ping, 20 pings fill columns 280 to 299. Column 274 lies just outside them.
  EXPECT_EQ(echo.At(299 - 25, peak_y).r, 0) << "20 pings fill only the last 20 columns";
}

}  // namespace
}  // namespace orvolt
