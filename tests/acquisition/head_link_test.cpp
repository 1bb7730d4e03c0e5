// The link against the head simulator: the program started as on a desktop (its message loop
// on a GUI thread of its own, the link thread beside it), one simulated fault per case.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <pthread.h>
#include <time.h>

#include "acquisition/head_link.h"
#include "acquisition/startup.h"
#include "beamforming/beam_formation.h"
#include "beamforming/profile_filter.h"
#include "datafiles/conversion.h"
#include "datafiles/recording.h"
#include "datafiles/sonar_record.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "platform/tcp_socket.h"
#include "program.h"
#include "scene/scene.h"
#include "live_program.h"
#include "support/child_process.h"
#include "support/replay.h"
#include "ui/main_window.h"
#include "ui/settings_file.h"

namespace orvolt {
namespace {

using test::kSlowdown;
using test::LiveProgram;

struct LoggedCommand {
  int connection = 0;
  SwitchCommand bytes{};
};

// The simulator's ping log: ping number by (size, FNV-1a hash) of the ping's bytes.
std::map<std::pair<size_t, uint64_t>, uint64_t> ReadPingLog(const std::filesystem::path& path) {
  std::map<std::pair<size_t, uint64_t>, uint64_t> pings;
  std::ifstream in(path);
  uint64_t number = 0, hash = 0;
  size_t size = 0;
  while (in >> std::dec >> number >> size >> std::hex >> hash) pings[{size, hash}] = number;
  return pings;
}

uint64_t Fnv1a(std::span<const uint8_t> bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
  return hash;
}

std::vector<LoggedCommand> ReadLog(const std::filesystem::path& path) {
  std::vector<LoggedCommand> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    LoggedCommand c;
    words >> c.connection;
    for (uint8_t& b : c.bytes) {
      unsigned v = 0;
      words >> std::hex >> v;
      b = uint8_t(v);
    }
    if (words) out.push_back(c);
  }
  return out;
}

struct FaultCase {
  const char* name;
  const char* address;
  std::vector<std::string> sim;
  bool reconnects;  // the fault closes the connection, so the link must connect again
  bool asks_again;  // the faulty answer is not stored, so its request is sent once more
};

class LinkFault : public testing::TestWithParam<FaultCase> {};

TEST_P(LinkFault, KeepsRunningReconnectsAndLosesNoGoodPing) {
  const FaultCase& c = GetParam();
  constexpr uint64_t kPings = 12;  // the faults strike ping 5
  LiveProgram live(c.address, c.sim);
  ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= kPings; }, 20000 * kSlowdown)) << "pings: " << live.Pings();
  ASSERT_TRUE(live.Close()) << "the program did not end";

  Program& program = live.program();
  const std::vector<LoggedCommand> log = ReadLog(live.Log());
  ASSERT_FALSE(log.empty());
  std::set<int> connections;
  uint64_t ping_starts = 0;
  int previous = -1;
  int repeats = 0;
  for (const LoggedCommand& command : log) {
    connections.insert(command.connection);
    const int index = command.bytes[13];
    ping_starts += index == 0;
    // Exactly the command the program's head settings make for that index.
    EXPECT_EQ(command.bytes, EncodeSwitchCommand(program.head, 0, program.head_model.head_model, index))
        << "index " << index;
    // The same index again (an answer that was not the one asked for) or the next one.
    if (previous >= 0) {
      EXPECT_TRUE(index == previous || index == (previous + 1) % 8) << previous << " -> " << index;
      repeats += index == previous;
    }
    previous = index;
  }
  EXPECT_EQ(connections.size() > 1, c.reconnects);
  EXPECT_EQ(repeats, c.asks_again ? 1 : 0);
  // Every ping the head started was processed, but for the one still coming in at the close.
  EXPECT_LE(ping_starts - program.link.pings_processed.load(), 1u);
}

const std::string kStallMs = "10000";

INSTANTIATE_TEST_SUITE_P(
    Faults, LinkFault,
    testing::Values(FaultCase{"NoFault", "127.0.1.1", {}, false, false},
                    FaultCase{"WrongIndex", "127.0.1.2", {"--wrong-index", "5"}, false, true},
                    FaultCase{"BadTerminator", "127.0.1.3", {"--bad-terminator", "5"}, false, true},
                    FaultCase{"ShortAnswerThenClose", "127.0.1.4", {"--short", "5"}, true, true},
                    FaultCase{"SplitIntoSegments", "127.0.1.5", {"--split", "100"}, false, false},
                    FaultCase{"Stall", "127.0.1.6", {"--stall", "5", "--stall-ms", kStallMs}, true, true},
                    FaultCase{"DropAfterPings", "127.0.1.7", {"--drop-after", "5"}, true, false},
                    FaultCase{"RefuseConnections", "127.0.1.8", {"--refuse", "1.5"}, false, false},
                    FaultCase{"Garbage", "127.0.1.9", {"--garbage", "5"}, false, true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(Link, WithoutAHeadFlashesNoConnectionOnlyAndProbesWithoutSpinning) {
  // A head that never listens: every probe is refused.
  LiveProgram live("127.0.2.1", {"--refuse", "3600"});
  ASSERT_TRUE(live.WaitFor([&] { return LinkRunning(live.program()); }, 5000));
  // The link thread's own CPU time, so start-up work on the GUI thread does not count.
  clockid_t link_clock{};
  {
    std::lock_guard lock(live.program().state_mutex);  // start-up has finished starting the link
    ASSERT_EQ(pthread_getcpuclockid(live.program().link.thread.native_handle(), &link_clock), 0);
  }
  auto cpu_seconds = [&] {
    timespec t{};
    clock_gettime(link_clock, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
  };
  const double before = cpu_seconds();
  const Rgb box = live.program().display.drawing_palette.colors[127];
  int on = 0, off = 0;
  live.WaitFor(
      [&] {
        (live.host().Screen(kMainWindow).At(210, 700) == box ? on : off)++;
        return false;
      },
      2600, false, 100);
  const double cpu = cpu_seconds() - before;
  EXPECT_GT(on, 0);
  EXPECT_GT(off, 0);
  EXPECT_TRUE(live.host().messages.empty());
  EXPECT_FALSE(LinkConnected(live.program()));
  // Probing is paced: a refused connect must not turn it into a busy loop.
  EXPECT_LT(cpu, 0.5);
  EXPECT_TRUE(live.Close());
}

TEST(Link, DisplayModeChangesBetweenPings) {
  LiveProgram live("127.0.2.3", {"--rate", "0"}, "DisplayType=3\n");
  ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= 3; }, 10000 * kSlowdown));
  {
    std::lock_guard lock(live.program().state_mutex);
    EXPECT_EQ(live.program().settings.display_mode, DisplayMode::Profile);
    live.program().settings.requested_display_mode = DisplayMode::Sector;
  }
  const uint64_t before = live.Pings();
  ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= before + 3; }, 10000 * kSlowdown));
  std::lock_guard lock(live.program().state_mutex);
  EXPECT_EQ(live.program().settings.display_mode, DisplayMode::Sector);
  // The sector picture of the ping has been painted: the display image holds echoes.
  const Image8& image = live.program().display.image;
  int lit = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) lit += image.Row(y)[x] > 0 && image.Row(y)[x] < 119;
  EXPECT_GT(lit, 100);
}

TEST(Link, CloseEndsWithinFiveSecondsWhileAReceiveIsStalled) {
  LiveProgram live("127.0.2.2", {"--stall", "2", "--stall-ms", "60000"});
  // Ping 1 is processed; the request for sub-packet 1 of ping 2 then waits.
  ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= 1 && ReadLog(live.Log()).size() >= 10; }, 10000 * kSlowdown));
  SleepMilliseconds(200);
  const int64_t start = MonotonicMilliseconds();
  EXPECT_TRUE(live.Close(5000));
  EXPECT_LT(MonotonicMilliseconds() - start, 5000);
}

// A recording made through the link and played back with the same settings gives the live run's
// profile point output. Both start from an empty averaging history, as after the operator picks an
// Averaging entry: the ghost suppression of each ping subtracts the sum of the pings before it, so
// a history from before the recording would go on shaping every live ping, and a file carries none.
TEST(Link, ALiveRecordingPlaysBackToTheLiveRunsProfilePoints) {
  struct Case {
    const char* address;
    const char* settings;
  };
  const Case cases[] = {{"127.0.2.5", "DisplayType=3\nProcessingMode=3\n"},
                        {"127.0.2.6", "DisplayType=0\nProcessingMode=0\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    LiveProgram live(c.address, {"--rate", "0", "--moving-target", "-30,18,60", "--slope", "6"},
                     std::string("ProfilePointDetection=1\n") + c.settings);
    ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= 3; }, 10000 * kSlowdown));
    Program& program = live.program();
    const std::string recording = live.File("live.Q91").string();
    const std::string live_points = live.File("live.Q9P").string();
    uint64_t recorded_from = 0;
    {
      // Between two pings: the link runs each pipeline under this lock.
      std::lock_guard lock(program.state_mutex);
      ClearShotAverage(program);
      ClearAlongTrack(program);
      ASSERT_TRUE(CreateOutputFile(program, kProfilePointOutput, live_points));
      program.settings.auto_filename = false;
      live.host().QueueFileAnswer({recording});
      ASSERT_TRUE(StartRecording(program, live.host()));
      recorded_from = live.Pings();
    }
    ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= recorded_from + 12; }, 10000 * kSlowdown));
    {
      std::lock_guard lock(program.state_mutex);
      StopRecording(program, live.host());
      CloseOutputFiles(program, live.host());
    }
    ASSERT_TRUE(live.Close());

    const std::string played_points = live.File("played.Q9P").string();
    ASSERT_TRUE(test::PlayToProfilePoints(program.settings_file, recording, played_points));
    // All but the speed (byte 61: no GPS keeps the start value of 3.0 kn live, a record without
    // navigation data reads as none), the milliseconds (byte 115: a record keeps hundredths) and
    // the output latency (bytes 120..121: the age of live data, 0 in a played file).
    const test::OutputComparison compared = test::CompareOutputRecords(live_points, played_points, {61, 115, 120, 121});
    EXPECT_TRUE(compared.same_layout);
    EXPECT_GE(compared.records, 12);
    EXPECT_EQ(uint64_t(compared.records) * 8192, std::filesystem::file_size(recording));
    EXPECT_EQ(compared.differing, std::vector<size_t>{}) << "offsets that differ";

    // The recording holds the pings the head sent, byte for byte, one after another without a
    // gap: the replay above formed the very pings the live run formed.
    const auto sent = ReadPingLog(live.PingLog());
    std::ifstream in(recording, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint64_t previous = 0;
    for (size_t at = 0; at + 8192 <= file.size(); at += 8192) {
      SCOPED_TRACE(at / 8192);
      const RecordHead head = ParseRecordHead(std::span<const uint8_t, kRecordHeadSize>(file.data() + at, kRecordHeadSize));
      const auto ping = std::span<const uint8_t>(file.data() + at + kRecordHeadSize, head.ping_buffer_size);
      const auto found = sent.find({ping.size(), Fnv1a(ping)});
      ASSERT_NE(found, sent.end()) << "a recorded ping the head never sent";
      if (previous != 0) {
        EXPECT_EQ(found->second, previous + 1);
      }
      previous = found->second;
    }
  }
}

// A box the link thread asks for is shown by the GUI thread; the link waits for the answer with
// the state lock let go, so the GUI can go on dispatching (and painting) meanwhile.
TEST(Link, MessageBoxFromTheLinkIsShownByTheGuiThreadWithoutTheStateLock) {
  auto program = MakeProgram();
  HeadlessHost host;
  host.CreateWindow(kMainWindow, WindowDefinition{});
  program->link.run.store(true);
  std::atomic<bool> answered{false};
  std::thread link([&] {
    std::lock_guard lock(program->state_mutex);
    ShowMessageFromLink(*program, host, kMainWindow, "socket() failed!", "OpenTCPConnection()");
    EXPECT_TRUE(program->state_mutex.HeldByThisThread());  // taken back for the caller
    answered = true;
  });
  // The GUI thread's loop: each message under the state lock, as the run loop does.
  for (int turn = 0; turn < 500 && !answered; ++turn) {
    SleepMilliseconds(2);
    std::unique_lock lock(program->state_mutex, std::try_to_lock);
    if (!lock) continue;  // the link holds it: it must let go while it waits
    if (const auto message = host.TakeMessage()) MainWindowProc(*program, host, *message);
  }
  EXPECT_TRUE(answered);
  {
    std::lock_guard lock(program->link.box_mutex);
    program->link.run.store(false);
  }
  program->link.box_answer.notify_all();
  link.join();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "socket() failed!");
  EXPECT_EQ(host.messages[0].caption, "OpenTCPConnection()");
  EXPECT_EQ(host.messages[0].icon, MessageIcon::Warning);
}

TEST(Link, ErrorCountersWrapAfter100000) {
  EXPECT_EQ(CountError(0), 1);
  EXPECT_EQ(CountError(99999), 100000);
  EXPECT_EQ(CountError(100000), 0);
}

// The simulator on its own: the answer follows the command and the data type it asks for.
TEST(Headsim, AnswersEveryDataTypeWithTheSceneOfTheCommand) {
  struct Case {
    const char* type_option;
    uint8_t sub_packets;
    uint8_t expected_type;
  };
  const Case cases[] = {{"56", 8, kDataType55}, {"56", 16, kDataType56}, {"5A", 16, kDataType5A}};
  const char* addresses[] = {"127.0.3.1", "127.0.3.2", "127.0.3.3"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(int(c.expected_type));
    test::ChildProcess sim(HEADSIM_PATH, {"--address", addresses[i], "--type", c.type_option, "--model-code", "9",
                                          "--variant", "2", "--rate", "0", "--target", "10,20,60"});
    TcpClient client;
    bool connected = false;
    for (int attempt = 0; attempt < 100 && !connected; ++attempt) {
      connected = client.Connect(addresses[i], 4040, 1000) == TcpConnect::Connected;
      if (!connected) SleepMilliseconds(20);
    }
    ASSERT_TRUE(connected);
    SwitchSettings head;
    head.range_index = 6;  // 40 m
    head.start_gain = 9;
    head.pulse_length_us = 240;
    head.frequency_khz = 1700;
    SwitchCommand command = EncodeSwitchCommand(head, c.sub_packets == 8 ? 0 : 1, 9, 0);
    if (c.expected_type == kDataType5A) command[19] = 16;
    scene::Scene scene;
    scene.seabed_depth_m = 0.6 * 40.0;
    scene.targets.push_back({10, 20, 60});
    scene::HeadSetup setup{c.expected_type, 9, 2, 6, 9, 240, 1700, 1500.0};
    std::array<uint8_t, kMaxPingBufferSize> ping{};
    const size_t size = scene::SimulatePingBuffer(scene, setup, 1, ping);
    for (int k : {0, c.sub_packets - 1}) {
      command[13] = uint8_t(k);
      ASSERT_TRUE(client.Send(command, 1000));
      SubPacket answer{};
      size_t received = 0;
      ASSERT_EQ(client.ReceiveAll(answer, 3000, received), TcpReceive::Complete);
      EXPECT_EQ(answer, scene::SubPacketOf(std::span<const uint8_t>(ping.data(), size), k)) << "sub-packet " << k;
      EXPECT_EQ(answer[1], c.expected_type);
      EXPECT_EQ(answer[5] & 0x0F, k);
      EXPECT_EQ(answer[7], 40);
      EXPECT_EQ(answer[8], 9);
      EXPECT_EQ(answer[9], 2);
    }
  }
}

}  // namespace
}  // namespace orvolt
