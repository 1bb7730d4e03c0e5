// The program end to end: a simulated file played from the command line, in this process
// through the headless host and as the real desktop program offscreen, with its output files
// and the datagrams it sends to a loopback receiver.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/startup.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/command_run.h"
#include "support/file_bytes.h"
#include "support/loopback_receiver.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"

namespace orvolt {
namespace {

using test::LoopbackReceiver;

test::WorkDirOptions Options(const LoopbackReceiver& receiver, const std::string& more = "") {
  test::WorkDirOptions options;
  options.extra_settings = "RemotePort_Output1=" + std::to_string(receiver.Port()) + "\n" + more;
  return options;
}

void Generate(const test::WorkDir& dir, const std::string& name, const std::string& options) {
  const auto run = test::RunCommand(dir, Q91TOOL_PATH,
                                    "gen -o " + name + " --seabed 18 --target 10,12,90 " +
                                        "--start 2026-12-22T08:00:00 --ping-period 100 " + options);
  ASSERT_EQ(run.status, 0) << run.err;
}

// The program as `orvolt ARGS...` starts it, in this process on the headless host.
int RunInProcess(const test::WorkDir& dir, const std::vector<std::string>& arguments) {
  auto program = MakeProgram();
  program->settings_file = SettingsFileLocationFor(dir.Path().string());
  HeadlessHost host;
  return StartUp(*program, host, arguments);
}

uint32_t BigEndian(const std::string& bytes, size_t at, int length) {
  uint32_t value = 0;
  for (int i = 0; i < length; ++i) value = (value << 8) | uint8_t(bytes[at + size_t(i)]);
  return value;
}

// Splits an output file into its records by the length field of each header.
std::vector<std::string> Records(const std::string& file, bool beams) {
  std::vector<std::string> records;
  for (size_t at = 0; at + 8 <= file.size();) {
    const size_t length = beams ? BigEndian(file, at + 4, 3) : BigEndian(file, at + 4, 2);
    if (length < 256 || at + length > file.size()) break;
    records.push_back(file.substr(at, length));
    at += length;
  }
  return records;
}

// The time text and hundredths of record i of a file made with --ping-period 100 from 08:00:00.
std::string TimeOf(int i) {
  const int seconds = (i / 10) % 60;
  return "08:00:" + std::string(1, char('0' + seconds / 10)) + char('0' + seconds % 10) + '\0';
}

TEST(CommandLinePlayback, ProfilePointSwitchWritesOneRecordAndOneDatagramPerPingThenCloses) {
  LoopbackReceiver receiver;
  test::WorkDir dir(Options(receiver));
  Generate(dir, "survey.Q91", "--pings 12 --range-index 5");
  ASSERT_EQ(RunInProcess(dir, {dir.File("survey.Q91").string(), "/p"}), 0);
  const std::vector<std::string> datagrams = receiver.Stop();

  const std::string file = test::ReadBytes(dir.File("survey.Q9P"));
  const std::vector<std::string> records = Records(file, false);
  ASSERT_EQ(records.size(), 12u);
  size_t total = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& r = records[i];
    total += r.size();
    EXPECT_EQ(r.substr(0, 4), std::string("Q9P\x03", 4));
    const uint32_t nbeams = BigEndian(r, 70, 2);
    EXPECT_EQ(r.size(), 256 + 2 * nbeams);
    EXPECT_EQ(BigEndian(r, 72, 2), 500u);  // nsamp of 0x55 data
    EXPECT_EQ(r.substr(8, 12), std::string("22-DEC-2026\0", 12));
    EXPECT_EQ(r.substr(20, 9), TimeOf(int(i)));
    EXPECT_EQ(BigEndian(r, 93, 4), i + 1);  // the ping counter
    EXPECT_EQ(BigEndian(r, 79, 2), 30u);    // the recorded range
    // Every ping was formed from its own samples, the first included: the seabed gives points
    // across most of the fan.
    int points = 0;
    for (uint32_t k = 0; k < nbeams; ++k) points += BigEndian(r, 256 + 2 * k, 2) != 0;
    EXPECT_GT(points, int(nbeams) / 5);
  }
  EXPECT_EQ(total, file.size());
  // The datagrams are the same records, byte for byte (latency is 0 in playback).
  EXPECT_EQ(datagrams, records);
}

// The head model, range, frequency and tilt change inside the file: the ping at each change,
// whose decode is followed by a rebuild of the tables, is still formed from its own samples.
TEST(CommandLinePlayback, PingsAtAChangeOfGeometryInsideTheFileAreFormedFromTheirSamples) {
  LoopbackReceiver receiver;
  test::WorkDir dir(Options(receiver));
  const std::vector<std::string> segments = {
      "--range-index 5", "--range-index 6", "--range-index 6 --model-code 2",
      "--range-index 6 --model-code 2 --tilt 6", "--range-index 6 --model-code 2 --tilt 6 --frequency 240"};
  std::string survey;
  for (size_t k = 0; k < segments.size(); ++k) {
    const std::string name = "part" + std::to_string(k) + ".Q91";
    Generate(dir, name, "--pings 2 " + segments[k]);
    survey += test::ReadBytes(dir.File(name));
  }
  test::WriteBytes(dir.File("survey.Q91"), survey);
  ASSERT_EQ(RunInProcess(dir, {dir.File("survey.Q91").string(), "/p"}), 0);
  receiver.Stop();

  const std::vector<std::string> records = Records(test::ReadBytes(dir.File("survey.Q9P")), false);
  ASSERT_EQ(records.size(), 2 * segments.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(segments[i / 2]);
    const std::string& r = records[i];
    const uint32_t nbeams = BigEndian(r, 70, 2);
    int points = 0;
    for (uint32_t k = 0; k < nbeams; ++k) points += BigEndian(r, 256 + 2 * k, 2) != 0;
    // A ping formed from zeros has none; the seabed gives points across a good part of the fan.
    EXPECT_GT(points, int(nbeams) / 20) << "record " << i;
  }
}

TEST(CommandLinePlayback, BeamSwitchWrites120BeamsOver120Degrees) {
  LoopbackReceiver receiver;
  test::WorkDir dir(Options(receiver, "Beams=0\nSectorSize=1\n"));
  Generate(dir, "survey.Q91", "--pings 5");
  ASSERT_EQ(RunInProcess(dir, {dir.File("survey.Q91").string(), "/b"}), 0);
  const std::vector<std::string> datagrams = receiver.Stop();

  const std::vector<std::string> records = Records(test::ReadBytes(dir.File("survey.Q9B")), true);
  ASSERT_EQ(records.size(), 5u);
  for (const std::string& r : records) {
    EXPECT_EQ(r.substr(0, 4), std::string("Q9B\x02", 4));
    EXPECT_EQ(BigEndian(r, 70, 2), 120u);
    EXPECT_EQ(BigEndian(r, 74, 2), 120u);
    EXPECT_EQ(r.size(), 256u + 120u * 500u);
  }
  EXPECT_EQ(datagrams, records);
}

TEST(CommandLinePlayback, SendsAStatusDatagramForEveryValidPingAndNoneForAnInvalidOne) {
  LoopbackReceiver receiver;
  test::WorkDir dir(Options(receiver, "DataOutputType=0\n"));
  Generate(dir, "survey.Q91", "--pings 8");
  // Break the ping terminator of the fourth record: it fails its decode.
  std::string bytes = test::ReadBytes(dir.File("survey.Q91"));
  const size_t record = bytes.size() / 8;
  bytes[3 * record + kRecordHeadSize + 8013 - 1] = 0;
  test::WriteBytes(dir.File("survey.Q91"), bytes);

  ASSERT_EQ(RunInProcess(dir, {dir.File("survey.Q91").string()}), 0);
  const std::vector<std::string> datagrams = receiver.Stop();
  ASSERT_EQ(datagrams.size(), 7u);
  for (const std::string& d : datagrams) EXPECT_EQ(d, std::string("Q9Z") + std::string(29, '\0'));
}

TEST(CommandLinePlayback, ABadCommandLineClosesTheProgramAtOnce) {
  test::WorkDir dir;
  test::WriteBytes(dir.File("survey.txt"), "Q91");
  EXPECT_EQ(RunInProcess(dir, {dir.File("survey.txt").string(), "/p"}), 0);
  EXPECT_EQ(RunInProcess(dir, {dir.File("missing").string()}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("survey.Q9P")));
}

// Profile points as the conversions write them come through the detection method's filters:
// Maximum Return's fill between beams, and Bottom Following's whole chain (the main filter
// leaves no point in its 12 edge beams at 480 Beams; the fill closes the gap the beamformer
// leaves around the centre beam). The settings are the Orvolt.INI of the working directory.
TEST(CommandLinePlayback, ConvertedProfilePointsPassTheDetectionMethodsFilters) {
  auto points_of = [](const std::string& file, int& edge_points) {
    int points = 0;
    edge_points = 0;
    for (const std::string& r : Records(file, false)) {
      for (int k = 0; k < 480; ++k) {
        if (BigEndian(r, 256 + 2 * size_t(k), 2) == 0) continue;
        ++points;
        if (k < 12 || k >= 468) ++edge_points;
      }
    }
    return points;
  };
  struct Run {
    int method;
    bool filters;
    int points = 0;
    int edge_points = 0;
  };
  Run runs[] = {{1, false}, {1, true}, {2, false}, {2, true}};
  for (Run& run : runs) {
    SCOPED_TRACE(std::to_string(run.method) + (run.filters ? " with" : " without") + " filters");
    const std::string on = run.filters ? "1" : "0";
    test::WorkDirOptions options;
    options.extra_settings = "ProfilePointFilter=" + std::to_string(run.method) +
                             "\n[Filter Settings]\nProfilePointFilter_g_fill_beams_sw=" + on +
                             "\nProfilePointFilter_g_main_filter_sw=" + on +
                             "\nProfilePointFilter_g_short_outliers_sw=" + on + "\n";
    test::WorkDir dir(options);
    const auto gen =
        test::RunCommand(dir, Q91TOOL_PATH, "gen -o s.Q91 --pings 6 --seabed 10 --target 10,6,90");
    ASSERT_EQ(gen.status, 0) << gen.err;
    ASSERT_EQ(RunInProcess(dir, {dir.File("s.Q91").string(), "/p"}), 0);
    const std::string played = test::ReadBytes(dir.File("s.Q9P"));
    const auto convert = test::RunCommand(dir, Q91TOOL_PATH, "convert --kind p s.Q91");
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(test::ReadBytes(dir.File("s.Q9P")), played) << "the batch tool writes what the program writes";
    run.points = points_of(played, run.edge_points);
  }
  EXPECT_GT(runs[1].points, runs[0].points + 60) << "Maximum Return fills gaps between beams";
  EXPECT_GT(runs[2].edge_points, 0);
  EXPECT_EQ(runs[3].edge_points, 0) << "the main filter's edge beams";
  EXPECT_GT(runs[3].points, runs[2].points)
      << "Bottom Following's chain fills more than its main filter removes";
}

// Bottom Following over 1000-sample pings of a 6 m seabed at the 10 m range: sample 600, past
// the 499 samples that bound the filter chain's depths with 500-sample data.
test::WorkDirOptions BottomFollowingOptions(const std::string& filter_settings = "") {
  test::WorkDirOptions options;
  options.sonar_address = "127.0.4.2";
  options.output_address = "127.0.4.3";
  options.extra_settings = "ProfilePointFilter=2\n[Filter Settings]\n" + filter_settings;
  return options;
}
const std::string kDeepSeabed = "--type 56 --range-index 3 --seabed 6 --seed 4 ";

TEST(CommandLinePlayback, BottomFollowingKeepsASeabedBeyondHalfOf1000Samples) {
  test::WorkDir dir(BottomFollowingOptions());
  const auto gen = test::RunCommand(dir, Q91TOOL_PATH, "gen -o deep.Q91 --pings 8 " + kDeepSeabed);
  ASSERT_EQ(gen.status, 0) << gen.err;
  ASSERT_EQ(RunInProcess(dir, {dir.File("deep.Q91").string(), "/p"}), 0);
  const std::vector<std::string> records = Records(test::ReadBytes(dir.File("deep.Q9P")), false);
  ASSERT_EQ(records.size(), 8u);
  for (size_t n = 0; n < records.size(); ++n) {
    const std::string& r = records[n];
    ASSERT_EQ(BigEndian(r, 70, 2), 480u);
    ASSERT_EQ(BigEndian(r, 72, 2), 1000u);
    ASSERT_EQ(BigEndian(r, 74, 2), 120u);
    // Beams within 45 degrees of the vertical meet the seabed at 600 / cos(angle) samples.
    int beams = 0, points = 0;
    for (int k = 0; k < 480; ++k) {
      const double angle = (-59.875 + 0.25 * k) * 3.141592654 / 180;
      if (std::fabs(angle) > 3.141592654 / 4) continue;
      ++beams;
      const uint32_t value = BigEndian(r, 256 + 2 * size_t(k), 2);
      if (value == 0) continue;
      ++points;
      EXPECT_NEAR(value, 600 / std::cos(angle), 18) << "record " << n << ", beam " << k;
    }
    EXPECT_GE(points, beams * 8 / 10) << "record " << n;
  }
}

// A sample count change inside a file restarts the shot average and the along-track history:
// the 1000-sample pings after 500-sample ones come out as those pings do played alone.
TEST(CommandLinePlayback, ADataTypeChangeRestartsTheAverages) {
  test::WorkDir dir(BottomFollowingOptions("ProfilePointFilter_g_along_track_avg_sw=1\n"));
  const std::string gen = "gen --pings 6 --start 2026-12-22T08:00:00 ";
  ASSERT_EQ(test::RunCommand(dir, Q91TOOL_PATH, gen + "-o deep.Q91 " + kDeepSeabed).status, 0);
  ASSERT_EQ(
      test::RunCommand(dir, Q91TOOL_PATH, gen + "-o half.Q91 --type 55 --range-index 3 --seabed 6").status,
      0);
  test::WriteBytes(dir.File("mixed.Q91"),
                   test::ReadBytes(dir.File("half.Q91")) + test::ReadBytes(dir.File("deep.Q91")));
  for (const char* name : {"deep.Q91", "mixed.Q91"})
    ASSERT_EQ(RunInProcess(dir, {dir.File(name).string(), "/p"}), 0);
  const std::vector<std::string> alone = Records(test::ReadBytes(dir.File("deep.Q9P")), false);
  const std::vector<std::string> mixed = Records(test::ReadBytes(dir.File("mixed.Q9P")), false);
  ASSERT_EQ(alone.size(), 6u);
  ASSERT_EQ(mixed.size(), 12u);
  for (size_t n = 0; n < alone.size(); ++n) {
    std::string a = alone[n], m = mixed[6 + n];
    ASSERT_EQ(m.size(), a.size()) << "record " << n;
    EXPECT_EQ(BigEndian(m, 93, 4), BigEndian(a, 93, 4) + 6) << "the ping counter goes on";
    a.replace(93, 4, 4, '\0');
    m.replace(93, 4, 4, '\0');
    const size_t differs = size_t(std::mismatch(a.begin(), a.end(), m.begin()).first - a.begin());
    EXPECT_EQ(differs, a.size()) << "1000-sample record " << n << " differs from byte " << differs;
  }
}
#if !defined(__SANITIZE_THREAD__)
// The desktop program itself, without a display, and the batch tool: the same files, byte for byte.
TEST(CommandLinePlayback, DesktopProgramOffscreenAndBatchToolWriteTheSameFiles) {
  LoopbackReceiver receiver;
  test::WorkDir dir(Options(receiver));
  Generate(dir, "a.Q91", "--pings 6 --type 56");
  Generate(dir, "b.Q91", "--pings 4 --seed 7");
  const std::string environment =
      "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + dir.Path().string() + "' ASAN_OPTIONS=detect_leaks=0";
  for (const char* kind : {"p", "b"}) {
    SCOPED_TRACE(kind);
    const std::string extension = kind == std::string("p") ? ".Q9P" : ".Q9B";
    for (const char* name : {"a", "b"}) {
      const auto run = test::RunCommand(dir, ORVOLT_PATH, std::string(name) + ".Q91 /" + kind, environment);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
      std::filesystem::rename(dir.File(name + extension),
                              dir.File(std::string(name) + "-desktop" + extension));
    }
    const auto convert =
        test::RunCommand(dir, Q91TOOL_PATH, std::string("convert -j 2 --kind ") + kind + " a.Q91 b.Q91");
    ASSERT_EQ(convert.status, 0) << convert.err;
    for (const char* name : {"a", "b"}) {
      const std::string batch = test::ReadBytes(dir.File(name + extension));
      EXPECT_FALSE(batch.empty());
      EXPECT_EQ(batch, test::ReadBytes(dir.File(std::string(name) + "-desktop" + extension))) << name;
    }
  }
}

// A script running a conversion learns of a failure from the status and one line on stderr.
TEST(CommandLinePlayback, DesktopConversionThatFailsSaysWhyAndExitsOne) {
  test::WorkDir dir;
  test::WriteBytes(dir.File("junk.Q91"), "XYZ");
  Generate(dir, "good.Q91", "--pings 3");
  Generate(dir, "blocked.Q91", "--pings 3");
  Generate(dir, "full.Q91", "--pings 3");
  std::filesystem::create_directory(dir.File("blocked.Q9P"));          // cannot be opened for writing
  std::filesystem::create_symlink("/dev/full", dir.File("full.Q9P"));  // every write fails
  const std::string environment =
      "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + dir.Path().string() + "' ASAN_OPTIONS=detect_leaks=0";
  struct Case {
    const char* args;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"missing /p", 1, "orvolt: missing.Q91: No such file or directory\n"},
      {"junk.Q91 /b", 1, "orvolt: junk.Q91: not a .Q91 sonar data file\n"},
      {"blocked.Q91 /p", 1,
       "orvolt: blocked.Q91: not converted (its output file could not be created: Is a directory)\n"},
      {"full.Q91 /p", 1, "orvolt: full.Q91: 3 records could not be written to full.Q9P\n"},
      {"good.Q91 /p", 0, ""},
  };
  for (const Case& c : cases) {
    const auto run = test::RunCommand(dir, ORVOLT_PATH, c.args, environment);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
  }
  EXPECT_EQ(Records(test::ReadBytes(dir.File("good.Q9P")), false).size(), 3u);
}
#endif

TEST(BatchConversion, ReportsFilesItCannotConvert) {
  test::WorkDir dir;
  test::WriteBytes(dir.File("bad.Q91"), "XYZ");
  Generate(dir, "good.Q91", "--pings 3");
  Generate(dir, "blocked.Q91", "--pings 3");
  Generate(dir, "full.Q91", "--pings 3");
  std::filesystem::create_directory(dir.File("blocked.Q9P"));          // cannot be opened for writing
  std::filesystem::create_symlink("/dev/full", dir.File("full.Q9P"));  // every write fails
  const auto run =
      test::RunCommand(dir, Q91TOOL_PATH, "convert --kind p -j 2 bad.Q91 good.Q91 blocked.Q91 full.Q91");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("bad.Q91: not a .Q91 sonar data file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("blocked.Q91: not converted (its output file could not be created: Is a directory)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("full.Q91: 3 records could not be written to"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("good.Q91"), std::string::npos) << run.err;
  EXPECT_EQ(Records(test::ReadBytes(dir.File("good.Q9P")), false).size(), 3u);
  EXPECT_NE(test::RunCommand(dir, Q91TOOL_PATH, "convert --kind x bad.Q91").status, 0);
}

// However many threads form the beams, and whether set by option, by ORVOLT_THREADS or shared by
// -j, the files are the same byte for byte.
TEST(BatchConversion, ThreadCountsGiveTheSameFilesAndBadCountsAreRejected) {
  test::WorkDir dir;
  Generate(dir, "a.Q91", "--pings 5 --seed 3");
  Generate(dir, "b.Q91", "--pings 5 --seed 4");
  ASSERT_EQ(test::RunCommand(dir, Q91TOOL_PATH, "convert --kind b --threads 1 a.Q91 b.Q91").status, 0);
  const std::string a = test::ReadBytes(dir.File("a.Q9B"));
  const std::string b = test::ReadBytes(dir.File("b.Q9B"));
  ASSERT_FALSE(a.empty());
  struct Case {
    const char* args;
    const char* environment;
  };
  for (const Case& c : {Case{"--threads 5", ""}, Case{"--threads 32 -j 2", ""}, Case{"-j 2", ""},
                        Case{"", "ORVOLT_THREADS=3"}, Case{"-j 8", ""}}) {
    SCOPED_TRACE(std::string(c.args) + " " + c.environment);
    std::filesystem::remove(dir.File("a.Q9B"));
    std::filesystem::remove(dir.File("b.Q9B"));
    const auto run =
        test::RunCommand(dir, Q91TOOL_PATH, std::string("convert --kind b ") + c.args + " a.Q91 b.Q91", c.environment);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadBytes(dir.File("a.Q9B")), a);
    EXPECT_EQ(test::ReadBytes(dir.File("b.Q9B")), b);
  }
  for (const char* bad : {"--threads 0", "--threads 33", "--threads x", "--threads"}) {
    const auto run = test::RunCommand(dir, Q91TOOL_PATH, std::string("convert --kind b ") + bad + " a.Q91");
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("q91tool convert: bad --threads"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace orvolt
