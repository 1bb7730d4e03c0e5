// Navigation in live operation: fixes from orvolt-nmeasim through a pty into the GPS reader of the
// program running in Head mode, into the records of the live pings and onto the readouts; and the
// readouts' time-out once the receiver falls silent, with the head answering and with no head.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "beamforming/output_records.h"
#include "datafiles/conversion.h"
#include "datafiles/output_files.h"
#include "datafiles/recording.h"
#include "datafiles/sonar_file.h"
#include "live_program.h"
#include "model/gps_fix.h"
#include "support/file_bytes.h"

namespace orvolt {
namespace {

using test::kSlowdown;
using test::LiveProgram;
using test::ReadBytes;

// orvolt-nmeasim on a pty of its own, simulating a vessel at 6.5 kn on course 10 degrees; the
// program reads the pty's device. Ten simulated seconds per fix, so the position moves on
// visibly from fix to fix.
class NmeaFeeder {
 public:
  NmeaFeeder() {
    const std::string device_file = dir_.File("device").string();
    // The shell only sends the simulator's first line (the device) to a file; exec keeps the
    // process, so stopping it stops the simulator.
    process_ = std::make_unique<test::ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c",
                                            "exec \"$0\" --pty --rate 4 --time-step 10 --lat 12.5761 --lon -45.1118 "
                                            "--speed 6.5 --course 10 > \"$1\"",
                                            NMEASIM_PATH, device_file});
    const int64_t end = MonotonicMilliseconds() + 5000;
    while (device_.empty() && MonotonicMilliseconds() < end) {
      std::ifstream in(device_file);
      std::string line;
      if (std::getline(in, line) && !in.eof())
        device_ = line;
      else
        SleepMilliseconds(10);
    }
  }
  const std::string& Device() const { return device_; }
  std::string Settings() const {
    return "ComPortGPSEnable=1\nComPortGPS=0\nComPortGPSDevice=" + device_ + "\nGPSHeadingType=2\n";
  }
  void Stop() { process_->Stop(); }

 private:
  test::WorkDir dir_;
  std::unique_ptr<test::ChildProcess> process_;
  std::string device_;
};

uint32_t PositionsComposed(LiveProgram& live) { return live.program().gps_reader.positions_composed.load(); }

// Pixels of palette entry index in the rectangle of the main window as it is on the screen.
int ScreenPixels(LiveProgram& live, const Rect& r, uint8_t index) {
  Rgb colour;
  {
    std::lock_guard lock(live.program().state_mutex);
    colour = live.program().display.drawing_palette.colors[index];
  }
  const Surface screen = live.host().Screen(kMainWindow);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += screen.At(x, y) == colour;
  return n;
}

constexpr Rect kPositionReadout{884, 608, 1004, 640};
constexpr Rect kSpeedReadout{884, 644, 950, 660};
constexpr uint8_t kReadoutText = 123;
constexpr uint8_t kWarningText = 127;

// A position text of the simulated run: north of 12 deg 34.5 min, west of 45 deg 6 min, in the
// layout ' dd.mm.fffff H' / 'ddd.mm.fffff H'; its minutes.
double LatitudeMinutes(const uint8_t* latitude, const uint8_t* longitude) {
  const std::string lat(reinterpret_cast<const char*>(latitude), kGpsTextLength);
  const std::string lon(reinterpret_cast<const char*>(longitude), kGpsTextLength);
  EXPECT_EQ(lat.substr(0, 4), " 12.") << lat;
  EXPECT_EQ(lat.substr(12), " N") << lat;
  EXPECT_EQ(lon.substr(0, 6), "045.06") << lon;
  EXPECT_EQ(lon.substr(12), " W") << lon;
  return std::stod(lat.substr(4, 2) + "." + lat.substr(7, 5));
}

// The feeder stops; the tenth clock second after its last sentence turns the position and speed
// readouts to "n/a" and the speed to 0. Real seconds: the readouts run on the program's clock.
void ExpectReadoutsTimeOut(LiveProgram& live, NmeaFeeder& feeder) {
  ASSERT_TRUE(live.WaitFor([&] { return ScreenPixels(live, kPositionReadout, kReadoutText) > 0; }, 5000, false))
      << "the position readout shows the fix";
  EXPECT_EQ(ScreenPixels(live, kPositionReadout, kWarningText), 0);
  EXPECT_GT(CopyGpsFix(live.program().gps).speed_knots, 6.0f);

  // Stopped right after a position arrives, so the count starts from the last one the program
  // took (a sentence already on its way only makes the wait longer).
  const uint32_t composed = PositionsComposed(live);
  ASSERT_TRUE(live.WaitFor([&] { return PositionsComposed(live) != composed; }, 5000, false, 5));
  const int64_t stop = MonotonicMilliseconds();
  feeder.Stop();
  // No paints meanwhile: a repaint of the panel leaves the readouts to their next update.
  ASSERT_TRUE(live.WaitFor([&] { return CopyGpsFix(live.program().gps).speed_knots == 0.0f; }, 15000 * kSlowdown,
                           false, 50))
      << "no time-out";
  const int64_t elapsed = MonotonicMilliseconds() - stop;
  // The first of the ten clock seconds may begin just after that position.
  EXPECT_GE(elapsed, 8500) << "ten seconds without a sentence, not fewer";
  EXPECT_LE(elapsed, 10000 + 2000 * kSlowdown) << "ten seconds, not more";
  SleepMilliseconds(200);  // the readouts are drawn right after the speed is set
  EXPECT_GT(ScreenPixels(live, kPositionReadout, kWarningText), 0) << "\"n/a\" for the position";
  EXPECT_EQ(ScreenPixels(live, kPositionReadout, kReadoutText), 0);
  EXPECT_GT(ScreenPixels(live, kSpeedReadout, kWarningText), 0) << "\"n/a\" for the speed";
  const GpsSnapshot fix = CopyGpsFix(live.program().gps);
  EXPECT_EQ(fix.latitude, (std::array<char, kGpsTextLength>{})) << "the next records carry no position";
}

TEST(LiveNavigation, FixesReachTheLivePingsRecordsAndTimeOutWhilePingsFlow) {
  NmeaFeeder feeder;
  ASSERT_EQ(feeder.Device().rfind("/dev/pts/", 0), 0u) << feeder.Device();
  LiveProgram live("127.0.3.4", {}, feeder.Settings());
  ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= 1 && PositionsComposed(live) >= 2; }, 10000 * kSlowdown))
      << "pings " << live.Pings() << ", positions " << PositionsComposed(live);

  const std::string recording = live.File("survey.Q91").string();
  const std::string profile_points = live.File("survey.Q9P").string();
  {
    // As the menu commands do on the GUI thread: between two pipeline runs.
    std::lock_guard lock(live.program().state_mutex);
    live.program().settings.auto_filename = false;
    live.host().QueueFileAnswer({recording});
    ASSERT_TRUE(StartRecording(live.program(), live.host()));
    ASSERT_TRUE(CreateOutputFile(live.program(), kProfilePointOutput, profile_points));
  }
  const uint64_t first = live.Pings();
  const uint32_t positions = PositionsComposed(live);
  ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= first + 6 && PositionsComposed(live) >= positions + 4; },
                           20000 * kSlowdown))
      << "pings " << live.Pings() << ", positions " << PositionsComposed(live);
  {
    std::lock_guard lock(live.program().state_mutex);
    StopRecording(live.program(), live.host());
    CloseOutputFiles(live.program(), live.host());
  }

  // Every recorded ping carries the fix of its time: navigation present, the texts of the
  // simulated run moving north from record to record, 6.5 kn and 10 degrees.
  FileSource source;
  ASSERT_TRUE(source.Open(recording));
  auto record = std::make_unique<RecordBuffer>();
  auto frame = std::make_unique<std::array<uint8_t, kFrameBufferSize>>();
  std::vector<double> recorded;
  while (ReadNextRecord(source, *record, *frame).status == ReadStatus::Record) {
    const uint8_t* r = record->Record().data();
    ASSERT_NE(r[48], 0) << "record " << recorded.size() << " without navigation data";
    recorded.push_back(LatitudeMinutes(r + 48, r + 62));
    EXPECT_EQ(r[61], 'N');
    EXPECT_EQ(r[75], 'W');
    EXPECT_EQ(r[76], 65) << "speed x 10";
    EXPECT_EQ(r[77] << 8 | r[78], 100) << "course x 10";
  }
  ASSERT_GE(recorded.size(), 6u);
  for (size_t i = 1; i < recorded.size(); ++i) EXPECT_GE(recorded[i], recorded[i - 1]) << "record " << i;
  EXPECT_GT(recorded.back(), recorded.front()) << "the position moved on during the recording";

  // The profile point records of the same pings carry the fixes in their header.
  const std::string q9p = ReadBytes(profile_points);
  std::vector<double> output;
  for (size_t at = 0; at + kOutputHeaderSize <= q9p.size();) {
    const auto* h = reinterpret_cast<const uint8_t*>(q9p.data() + at);
    ASSERT_EQ(std::memcmp(h, "Q9P", 3), 0) << "record at " << at;
    output.push_back(LatitudeMinutes(h + 33, h + 47));
    EXPECT_EQ(h[61], 65) << "speed x 10";
    EXPECT_EQ(h[62] << 8 | h[63], 100) << "course x 10";
    at += size_t(h[4]) << 8 | h[5];
  }
  ASSERT_EQ(output.size(), recorded.size()) << "one profile point record per recorded ping";
  // Each is copied a little later in its ping's run than the recorded one: the fix of the record
  // or a newer one, never that of a later ping.
  for (size_t i = 0; i < output.size(); ++i) {
    EXPECT_GE(output[i], recorded[i]) << "ping " << i;
    if (i + 1 < output.size()) {
      EXPECT_LE(output[i], recorded[i + 1]) << "ping " << i;
    }
  }

  const uint64_t before_time_out = live.Pings();
  ExpectReadoutsTimeOut(live, feeder);
  EXPECT_GT(live.Pings(), before_time_out) << "the head kept pinging meanwhile";
  EXPECT_TRUE(live.Close());
}

// Between pings the clock timer keeps the readouts going: with no head at all (nothing runs the
// pipeline) and with a head that pings only every two seconds, the fixes reach the readouts and
// their absence times them out after ten seconds, not after ten pings.
struct QuietHead {
  const char* name;
  const char* address;
  std::vector<std::string> sim;
};

void PrintTo(const QuietHead& head, std::ostream* out) { *out << head.name; }

class ReadoutsBetweenPings : public testing::TestWithParam<QuietHead> {};

TEST_P(ReadoutsBetweenPings, FollowTheReceiverAndTimeOutOnTheClock) {
  NmeaFeeder feeder;
  ASSERT_EQ(feeder.Device().rfind("/dev/pts/", 0), 0u) << feeder.Device();
  LiveProgram live(GetParam().address, GetParam().sim, feeder.Settings());
  ASSERT_TRUE(live.WaitFor([&] { return PositionsComposed(live) >= 2; }, 10000 * kSlowdown, false));
  ExpectReadoutsTimeOut(live, feeder);
  {
    // The date line runs on the clock meanwhile: "dd-MMM-yyyy  hh:mm:ss".
    std::lock_guard lock(live.program().state_mutex);
    const std::string date_line = live.program().panel.status_text.data();
    ASSERT_EQ(date_line.size(), 21u) << date_line;
    EXPECT_EQ(date_line.substr(2, 1) + date_line.substr(6, 1) + date_line.substr(11, 2) + date_line.substr(15, 1) +
                  date_line.substr(18, 1),
              "--  ::")
        << date_line;
  }
  EXPECT_TRUE(live.Close());
}

INSTANTIATE_TEST_SUITE_P(LiveNavigation, ReadoutsBetweenPings,
                         testing::Values(QuietHead{"NoHead", "127.0.3.5", {"--refuse", "3600"}},
                                         QuietHead{"PingEveryTwoSeconds", "127.0.3.6", {"--rate", "0.5"}}),
                         [](const testing::TestParamInfo<QuietHead>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvolt
