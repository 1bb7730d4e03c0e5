/*
 * These tests drive GPS input from the serial settings to the readouts on the main window. Two of
 * them open a pseudo-terminal and write NMEA sentences to its master end. The reader then parses
 * them from the other end into the shared fix, and atomic counters tell the test thread when to
 * look. The remaining fixture tests open no working port: they fill the fix themselves or make the
 * opening fail, then count pixels of a palette colour inside a readout.
 */
#include "navigation/gps_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "imaging/color_tables.h"
#include "navigation/track_plotter.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/control_panel.h"
#include "support/loaded_program.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

// Keeps the whole fixed-length array, NUL bytes included, so a comparison also checks the padding
// and the length.
std::string Text(const std::array<char, kGpsTextLength>& t) { return std::string(t.data(), t.size()); }

class GpsReader : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = MakeProgram();
    test::LoadProgram(*program_, host_, dir_);
    // Set after loading, so Head mode holds whatever mode the load leaves behind.
    program_->settings.run_mode = RunMode::Head;
  }
  // Also runs after a failed ASSERT, which leaves the test body early, and a second time after
  // tests that close the port themselves. Closing therefore has to tolerate a port that is already
  // closed or was never opened.
  void TearDown() override { CloseGpsPort(*program_); }

  // Pixels of the palette entry in the rectangle of the main window.
  int Count(const Rect& r, uint8_t index) {
    // Pixels are matched by colour value, not by index, so another entry with the same RGB would
    // be counted too.
    const Rgb c = program_->display.drawing_palette.colors[index];
    const Surface& s = host_.WindowSurface(kMainWindow);
    int n = 0;
    // Right and bottom are exclusive, as in the rectangles the tests pass.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += s.At(x, y) == c;
    return n;
  }

  // Members are destroyed in reverse order: the program goes first, while the host and the
  // directory it was loaded with still exist.
  test::WorkDir dir_;
  HeadlessHost host_;
  std::unique_ptr<Program> program_;
};

TEST(SerialDevice, PortNumbersMapToDevicesUnlessOneIsNamed) {
  EXPECT_EQ(SerialDevicePath(0, ""), "/dev/ttyS0") << "COM1";
  EXPECT_EQ(SerialDevicePath(31, ""), "/dev/ttyS31") << "COM32";
  EXPECT_EQ(SerialDevicePath(3, "/dev/ttyUSB0"), "/dev/ttyUSB0");
  Settings s;
  struct Case {
    int rate, bits, parity, stop;
    SerialLineSettings line;
  };
  // The settings hold list positions, not values. Data bits run from position 0 for 5 bits to 3
  // for 8, parity 0, 1, 2 is even, odd, none, and stop position 0 means one stop bit.
  const Case cases[] = {
      {0, 3, 2, 0, {4800, 8, SerialParity::None, 1}},
      {5, 0, 0, 1, {115200, 5, SerialParity::Even, 2}},
      {3, 2, 1, 0, {38400, 7, SerialParity::Odd, 1}},
      {9, 7, 5, 4, {4800, 8, SerialParity::None, 1}},  // outside the lists: the fallbacks
  };
  for (const Case& c : cases) {
    s.com_port_gps_bits_per_second = c.rate;
    s.com_port_gps_data_bits = c.bits;
    s.com_port_gps_parity = c.parity;
    s.com_port_gps_stop_bits = c.stop;
    const SerialLineSettings line = GpsLineSettings(s);
    EXPECT_EQ(line.bits_per_second, c.line.bits_per_second) << c.rate;
    EXPECT_EQ(line.data_bits, c.line.data_bits) << c.bits;
    EXPECT_EQ(line.parity, c.line.parity) << c.parity;
    EXPECT_EQ(line.stop_bits, c.line.stop_bits) << c.stop;
  }
}

// The reader thread on a pty: sentences split across reads reach the fix while this thread keeps
// copying it, as the pipeline does.
TEST_F(GpsReader, SentencesThroughAPtyReachTheFix) {
  // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process. The slave
  // end can be opened only after grantpt and unlockpt.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  program_->settings.com_port_gps = 2;
  program_->settings.com_port_gps_device = ptsname(master);
  program_->settings.gps_heading_type = 0;
  ASSERT_TRUE(OpenGpsPort(*program_, 2));
  EXPECT_FALSE(OpenGpsPort(*program_, 2)) << "no second reader while one runs";
  ASSERT_TRUE(StartGpsReader(*program_));

  // The first 30 bytes are the 9 of the garbage line and 21 of the GLL sentence, so the cut falls
  // inside the longitude, after its "04".
  const std::string bytes =
      "garbage\r\n$GPGLL,1234.5678,N,04506.7089,W,123519,A\r\n$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A\r\n";
  std::thread writer([&] {
    // Two pieces with a pause longer than a read interval between them: the line spans reads.
    ASSERT_EQ(write(master, bytes.data(), 30), 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(write(master, bytes.data() + 30, bytes.size() - 30), ssize_t(bytes.size() - 30));
  });
  GpsSnapshot fix;
  // The limit turns a lost sentence into a failed expectation instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    fix = CopyGpsFix(program_->gps);
    // Position and speed come from different sentences, so both counters must have moved before
    // the fix is complete.
    if (program_->gps_reader.speeds_taken.load() > 0 && program_->gps_reader.positions_composed.load() > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  writer.join();
  // Copied again because the loop takes its copy before it looks at the counters; that copy may
  // predate the last sentence.
  fix = CopyGpsFix(program_->gps);
  EXPECT_EQ(Text(fix.latitude), " 12.34.56780 N");
  EXPECT_EQ(Text(fix.longitude), "045.06.70890 W");
  // Speed is the knots field (N), not the km/h one; course is the true one (T), not the magnetic
  // 34.4.
  EXPECT_FLOAT_EQ(fix.speed_knots, 5.5f);
  EXPECT_FLOAT_EQ(fix.course_deg, 54.7f);
  EXPECT_TRUE(fix.valid);

  // Track and readout are updated by this call on the test's thread, not by the reader.
  TakeGpsUpdates(*program_, host_);
  EXPECT_NE(program_->track.previous, TrackPoint{}) << "the composed position went into the track";
  EXPECT_GT(Count(Rect{884, 608, 1004, 640}, 123), 0) << "the position readout is drawn";

  CloseGpsPort(*program_);
  EXPECT_FALSE(program_->gps_reader.port.IsOpen());
  close(master);
}

// While HOLD is on the reader reads and drops what comes; after it, sentences are taken again.
TEST_F(GpsReader, HoldDropsTheSentencesThatArriveMeanwhile) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  program_->settings.com_port_gps_device = ptsname(master);
  program_->settings.gps_heading_type = 0;
  ASSERT_TRUE(OpenGpsPort(*program_, program_->settings.com_port_gps));
  ASSERT_TRUE(StartGpsReader(*program_));
  const std::string sentence = "$GPGLL,1234.5678,N,04506.7089,W,123519,A\r\n";
  std::atomic<uint32_t>& composed = program_->gps_reader.positions_composed;
  auto feed_and_wait = [&](int milliseconds) {
    ASSERT_EQ(write(master, sentence.data(), sentence.size()), ssize_t(sentence.size()));
    // Stops early at the first composed position. With HOLD on none may come, so the full time
    // passes.
    for (int waited = 0; waited < milliseconds && composed.load() == 0; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };

  ToggleHold(*program_, host_);
  feed_and_wait(750);  // three read intervals of the reader
  EXPECT_EQ(composed.load(), 0u) << "taken while HOLD was on";
  ToggleHold(*program_, host_);
  feed_and_wait(5000);
  // Exactly one: a sentence kept back during HOLD and delivered late would make it two.
  EXPECT_EQ(composed.load(), 1u) << "HOLD is off again";
  CloseGpsPort(*program_);
  close(master);
}

TEST_F(GpsReader, TenSecondsWithoutAPositionTurnTheReadoutsToNa) {
  // No reader runs in this test, so the fix can be written directly.
  GpsFix& gps = program_->gps;
  std::memcpy(gps.latitude.data(), " 12.34.56780 N", 14);
  std::memcpy(gps.longitude.data(), "045.06.70890 W", 14);
  gps.valid = true;
  gps.speed_knots = 7.5f;
  const Rect readouts{884, 608, 1004, 660};
  // Each call stands for one second without a position; the limit is reached on the tenth.
  for (int tick = 1; tick <= 9; ++tick) GpsNoDataTick(*program_, host_);
  EXPECT_EQ(gps.speed_knots, 7.5f) << "nine seconds are not yet a time-out";
  EXPECT_EQ(Count(readouts, 127), 0);

  GpsNoDataTick(*program_, host_);
  EXPECT_EQ(gps.speed_knots, 0.0f);
  EXPECT_GT(Count(readouts, 127), 0) << "\"n/a\" in the warning colour";
  EXPECT_EQ(std::string(gps.latitude.data(), 14), std::string(14, '\0'));
  // 24 bytes are the 14 of the latitude and the first 10 of the longitude, which leaves its last
  // four characters.
  EXPECT_EQ(std::string(gps.longitude.data(), 14), std::string(10, '\0') + "90 W")
      << "the first 24 bytes of the two texts are cleared";

  // A new non-zero speed shows whether the eleventh tick clears it again.
  gps.speed_knots = 2.0f;
  GpsNoDataTick(*program_, host_);
  EXPECT_EQ(gps.speed_knots, 2.0f) << "the time-out acts once, not every second after it";
}

TEST_F(GpsReader, ReadoutsSayWhyThereIsNoPosition) {
  struct Case {
    const char* what;
    bool valid;
    RunMode mode;
    bool on;
    uint8_t colour;  // 123 readout text, 127 warning
  };
  // Validity matters only in Head mode with the readout on: File mode shows the position without a
  // fix, and a readout switched off warns even with a valid one.
  const Case cases[] = {
      {"a fix", true, RunMode::Head, true, 123},
      {"no fix yet: \"No Satellites\"", false, RunMode::Head, true, 127},
      {"a played position needs no fix", false, RunMode::File, true, 123},
      {"timed out: \"n/a\"", true, RunMode::Head, false, 127},
  };
  const Rect position{884, 608, 1004, 640}, speed{884, 644, 950, 660};
  std::memcpy(program_->gps.latitude.data(), " 12.34.56780 N", 14);
  std::memcpy(program_->gps.longitude.data(), "045.06.70890 W", 14);
  for (const Case& c : cases) {
    program_->gps.valid = c.valid;
    program_->settings.run_mode = c.mode;
    ShowPositionReadout(*program_, host_, c.on);
    ShowSpeedReadout(*program_, host_, c.on);
    EXPECT_GT(Count(position, c.colour), 0) << c.what;
    // The cases draw over each other in one window, so this also checks that the previous text was
    // erased.
    EXPECT_EQ(Count(position, c.colour == 123 ? 127 : 123), 0) << c.what;
    EXPECT_GT(Count(speed, c.colour), 0) << c.what;
  }
}

}  // namespace
}  // namespace orvolt

namespace orvolt {
namespace {

TEST_F(GpsReader, APortThatCannotBeOpenedIsSaidOnceAndShownInTheReadouts) {
  const Rect position{884, 608, 1004, 640};
  ShowPositionReadout(*program_, host_, false);
  // Both warnings use the same colour, so the test tells them apart by the number of pixels: the
  // longer text must cover more than this baseline.
  const int no_data = Count(position, 127);  // "n/a" in the warning colour
  program_->settings.com_port_gps = 0;
  program_->settings.com_port_gps_device = dir_.File("no-such-tty").string();
  testing::internal::CaptureStderr();
  StartGpsInput(*program_, host_);
  // The second attempt fails as well but must add nothing to stderr; the exact comparison below
  // would catch a repeated line.
  StartGpsInput(*program_, host_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "orvolt: the GPS port cannot be opened: " + dir_.File("no-such-tty").string() +
                     ": No such file or directory\n");
  EXPECT_FALSE(program_->gps_reader.port.IsOpen());
  EXPECT_GT(Count(position, 127), no_data) << "\"No GPS Port\" in place of \"n/a\"";
}

}  // namespace
}  // namespace orvolt
