// The link against the head simulator: the program started as on a desktop (its message loop
// on a GUI thread of its own, the link thread beside it), one simulated fault per case.
#include "acquisition/head_link.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "acquisition/startup.h"
#include "beamforming/beam_formation.h"
#include "beamforming/profile_filter.h"
#include "datafiles/conversion.h"
#include "datafiles/recording.h"
#include "datafiles/sonar_record.h"
#include "live_program.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "platform/tcp_socket.h"
#include "program.h"
#include "scene/scene.h"
#include "support/child_process.h"
#include "support/replay.h"
#include "ui/main_window.h"
#include "ui/settings_file.h"

namespace orvolt {
namespace {

using test::kSlowdown;
using test::LiveProgram;
using test::LoggedCommand;
using test::ReadLog;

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

// The simulator's number of each ping recorded in the file, in order; 0 for one it never sent.
std::vector<uint64_t> RecordedPings(const std::filesystem::path& recording,
                                    const std::filesystem::path& ping_log) {
  const auto sent = ReadPingLog(ping_log);
  std::ifstream in(recording, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint64_t> numbers;
  for (size_t at = 0; at + kRecordHeadSize <= file.size();) {
    const RecordHead head =
        ParseRecordHead(std::span<const uint8_t, kRecordHeadSize>(file.data() + at, kRecordHeadSize));
    if (head.record_size == 0 || at + head.record_size > file.size()) break;
    const auto ping = std::span<const uint8_t>(file.data() + at + kRecordHeadSize, head.ping_buffer_size);
    const auto found = sent.find({ping.size(), Fnv1a(ping)});
    numbers.push_back(found == sent.end() ? 0 : found->second);
    at += head.record_size;
  }
  return numbers;
}

struct FaultCase {
  const char* name;
  const char* address;
  std::vector<std::string> sim;
  bool reconnects;  // the fault closes the connection, so the link must connect again
  int asked_again;  // requests sent once more on the same connection: faulty answers are not stored
};

class LinkFault : public testing::TestWithParam<FaultCase> {};

constexpr uint64_t kFaultPing = 10;  // the simulator's faults strike this ping (its count starts at 1)

TEST_P(LinkFault, KeepsRunningReconnectsAndRecordsOnlyPingsTheHeadSent) {
  const FaultCase& c = GetParam();
  constexpr uint64_t kPings = kFaultPing + 6;
  LiveProgram live(c.address, c.sim);
  Program& program = live.program();
  ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= 1; }, 20000 * kSlowdown));
  // The recording shows the pings exactly as the link joined them.
  const std::filesystem::path recording = live.File("faults.Q91");
  uint64_t recorded_from = 0;
  {
    std::lock_guard lock(program.state_mutex);
    program.settings.auto_filename = false;
    live.host().QueueFileAnswer({recording.string()});
    ASSERT_TRUE(StartRecording(program, live.host()));
    recorded_from = live.Pings();
  }
  ASSERT_LT(recorded_from + 1, kFaultPing) << "the recording must start before the fault";
  uint64_t seen = live.Pings();
  int64_t last_ping_ms = MonotonicMilliseconds();
  int64_t longest_wait_ms = 0;
  const bool pinged = live.WaitFor(
      [&] {
        const uint64_t pings = live.Pings();
        const int64_t now = MonotonicMilliseconds();
        if (pings != seen) {
          longest_wait_ms = std::max(longest_wait_ms, now - last_ping_ms);
          last_ping_ms = now;
          seen = pings;
        }
        return pings >= kPings;
      },
      30000 * kSlowdown);
  {
    std::lock_guard lock(program.state_mutex);
    StopRecording(program, live.host());
  }
  ASSERT_TRUE(live.Close()) << "the program did not end";
  ASSERT_TRUE(pinged) << "pings: " << live.Pings();
  std::printf("[ figure ] %s: longest wait between two pings %.2f s\n", c.name,
              double(longest_wait_ms) / 1000.0);
  EXPECT_LT(longest_wait_ms, 5000 * kSlowdown) << "pings resume within 5 s of the fault";

  const std::vector<LoggedCommand> log = ReadLog(live.Log());
  ASSERT_FALSE(log.empty());
  std::set<int> connections;
  uint64_t ping_starts = 0;
  int previous = -1;
  int previous_connection = 0;
  int asked_again = 0;
  for (const LoggedCommand& command : log) {
    connections.insert(command.connection);
    const int index = command.bytes[13];
    ping_starts += index == 0;
    // Exactly the command the program's head settings make for that index.
    EXPECT_EQ(command.bytes, EncodeSwitchCommand(program.head, 0, program.head_model.head_model, index))
        << "index " << index;
    if (command.connection != previous_connection) {
      // A new connection starts a new ping: the head does not go on with a half-received one.
      EXPECT_EQ(index, 0) << "first request on connection " << command.connection;
    } else {
      // The same index again (an answer that was not the one asked for) or the next one.
      EXPECT_TRUE(index == previous || index == (previous + 1) % 8) << previous << " -> " << index;
      asked_again += index == previous;
    }
    previous = index;
    previous_connection = command.connection;
  }
  EXPECT_EQ(connections.size() > 1, c.reconnects);
  EXPECT_EQ(asked_again, c.asked_again);
  // Every ping the head started was processed, but for one cut short on each connection (the
  // last one is still coming in at the close).
  EXPECT_LE(ping_starts - program.link.pings_processed.load(), connections.size());

  // Each recorded ping is one the head sent whole, never pieces of two, in the order sent.
  const std::vector<uint64_t> recorded = RecordedPings(recording, live.PingLog());
  ASSERT_FALSE(recorded.empty());
  EXPECT_LT(recorded.front(), kFaultPing);
  EXPECT_GT(recorded.back(), kFaultPing);
  std::printf("[ figure ] %s: %zu pings recorded (%llu to %llu), all in the simulator's ping log: %s\n",
              c.name, recorded.size(), static_cast<unsigned long long>(recorded.front()),
              static_cast<unsigned long long>(recorded.back()),
              std::find(recorded.begin(), recorded.end(), 0) == recorded.end() ? "yes" : "no");
  for (size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_NE(recorded[i], 0u) << "record " << i << " holds a ping the head never sent";
    if (i > 0 && recorded[i] != 0) {
      EXPECT_GT(recorded[i], recorded[i - 1]) << "record " << i;
    }
  }
}

const std::string kStallMs = "10000";
const std::string kAtFault = std::to_string(kFaultPing);

INSTANTIATE_TEST_SUITE_P(
    Faults, LinkFault,
    testing::Values(FaultCase{"NoFault", "127.0.1.1", {}, false, 0},
                    FaultCase{"WrongIndex", "127.0.1.2", {"--wrong-index", kAtFault}, false, 1},
                    FaultCase{"BadTerminator", "127.0.1.3", {"--bad-terminator", kAtFault}, false, 1},
                    FaultCase{"ShortAnswerThenClose", "127.0.1.4", {"--short", kAtFault}, true, 0},
                    FaultCase{"SplitIntoSegments", "127.0.1.5", {"--split", "100"}, false, 0},
                    FaultCase{"Stall", "127.0.1.6", {"--stall", kAtFault, "--stall-ms", kStallMs}, true, 0},
                    FaultCase{"DropAfterPings", "127.0.1.7", {"--drop-after", kAtFault}, true, 0},
                    FaultCase{"RefuseConnections", "127.0.1.8", {"--refuse", "1.5"}, false, 0},
                    FaultCase{"Garbage", "127.0.1.9", {"--garbage", kAtFault}, false, 1},
                    // Out of step from then on: the third invalid answer in a row reconnects.
                    FaultCase{"ExtraByte", "127.0.2.10", {"--extra-byte", kAtFault}, true, 2},
                    // The answer never completes: the receive times out and the link reconnects.
                    FaultCase{"MissingByte", "127.0.2.11", {"--missing-byte", kAtFault}, true, 0},
                    FaultCase{"RestartMidPing", "127.0.2.12", {"--restart-mid-ping", kAtFault}, true, 0}),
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
        (live.host().Screen(kMainWindow).At(206, 700) == box ? on : off)++;  // left of the text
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
    const std::vector<uint64_t> recorded = RecordedPings(recording, live.PingLog());
    for (size_t i = 0; i < recorded.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(recorded[i], 0u) << "a recorded ping the head never sent";
      if (i > 0) {
        EXPECT_EQ(recorded[i], recorded[i - 1] + 1);
      }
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
