// orvolt-remote: the datagram it builds from named fields, and the road through a running
// program: it learns the program's port from the output datagrams, sends its command back, and
// the change shows in the datagrams that follow.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "acquisition/startup.h"
#include "platform/headless_host.h"
#include "platform/udp_socket.h"
#include "program.h"
#include "support/child_process.h"
#include "support/command_run.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"

namespace orvolt {
namespace {

TEST(OrvoltRemote, BuildsTheDatagramFromNamedFields) {
  struct Case {
    const char* args;
    const char* bytes;  // the first 29
  };
  const Case cases[] = {
      {"range=30 gain=12 display-gain=40 gain-eq=off sector=120 beamwidth=narrow-mixed beams=480 averaging=5 "
       "persistence=0 sound-velocity=1500 mode=sector output=q9p detection=on min-range=5 threshold=25 "
       "xdcr=down tilt=0 tilt-steering=off units=meters record=stop",
       "00 00 00 01 00 00 00 05 0C 28 00 03 03 00 05 00 00 3A 98 00 00 01 05 19 00 B4 00 00 00"},
      // Unnamed fields go out as 0xFF, which the program ignores.
      {"", "00 00 00 01 00 00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
      {"control=0 range-index=10 persistence=600 sound-velocity=1400.1 tilt=-30 averaging=off beams=120 "
       "mode=beam-test output=q9b units=yards record=start xdcr=up",
       "00 00 00 00 00 00 00 0A FF FF FF FF FF 02 00 02 58 36 B1 04 01 FF FF FF 01 96 FF 02 01"},
  };
  test::WorkDir dir;
  for (const Case& c : cases) {
    const auto run = test::RunCommand(dir, ORVOLT_REMOTE_PATH, std::string("--dump ") + c.args);
    EXPECT_EQ(run.status, 0) << c.args << ": " << run.err;
    EXPECT_EQ(run.out, std::string(c.bytes) + "\n") << c.args;
  }
  for (const char* bad : {"range=25", "range=150", "gain=21", "tilt=31", "sector=45", "sound-velocity=1399.9",
                          "display-gain=0", "averaging=11", "bogus=1", "mode=", "--port 70000"}) {
    const auto run = test::RunCommand(dir, ORVOLT_REMOTE_PATH, std::string("--dump ") + bad);
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_FALSE(run.err.empty()) << bad;
  }
  const auto help = test::RunCommand(dir, ORVOLT_REMOTE_PATH, "--help");
  EXPECT_EQ(help.status, 0);
  for (const char* field : {"range", "tilt-steering", "sound-velocity", "record"})
    EXPECT_NE(help.out.find(std::string("  ") + field + " "), std::string::npos) << field;
}

// A free port on the output address for both sides to use.
uint16_t FreePort() {
  UdpSocket s;
  s.Open();
  s.Bind({0x7F000003, 0});
  return s.LocalAddress() ? s.LocalAddress()->port : 0;
}

TEST(OrvoltRemote, ChangesTheBeamsOfAPlayingProgramAndWatchesItsOutput) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the Qt program under ThreadSanitizer";
#endif
  const uint16_t port = FreePort();
  ASSERT_NE(port, 0);
  test::WorkDir dir(
      {"127.0.0.2", "127.0.0.3", "RunMode=1\nRemotePort_Output1=" + std::to_string(port) + "\n"});
  const auto gen = test::RunCommand(dir, Q91TOOL_PATH, "gen -o survey.Q91 --pings 40 --seabed 18");
  ASSERT_EQ(gen.status, 0) << gen.err;
  test::ChildProcess program(
      ORVOLT_PATH, {dir.File("survey.Q91").string()},
      {dir.Path().string(), {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + dir.Path().string()}});
  ASSERT_TRUE(program.Started());

  const auto run = test::RunCommand(dir, ORVOLT_REMOTE_PATH,
                                    "--listen 127.0.0.3 --port " + std::to_string(port) +
                                        " --watch --count 20 --timeout 30 beams=120 display-gain=55");
  EXPECT_EQ(program.Stop(), 0);
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::istringstream lines(run.out);
  std::vector<std::string> q9p;
  bool sent = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("sent 256 bytes to ", 0) == 0) sent = true;
    if (line.rfind("Q9P ", 0) == 0) q9p.push_back(line);
  }
  EXPECT_TRUE(sent) << run.out;
  ASSERT_EQ(q9p.size(), 20u) << run.out;
  EXPECT_NE(q9p.front().find(" beams 480 "), std::string::npos) << q9p.front();
  EXPECT_NE(q9p.back().find(" beams 120 "), std::string::npos) << q9p.back();
  EXPECT_NE(q9p.front().find(" range 30 m "), std::string::npos) << q9p.front();
}

// Head mode in this process against the head simulator: the command's range reaches the head
// (the output datagrams carry the range the head answered with) while the link thread runs the
// pipeline, which counts the indicator's pings, and the main thread takes the datagram.
TEST(OrvoltRemote, SetsTheRangeOfALiveProgram) {
  const uint16_t port = FreePort();
  ASSERT_NE(port, 0);
  test::WorkDir dir(
      {"127.0.0.2", "127.0.0.3",
       "RunMode=0\nRange=5\nComPortGPSEnable=0\nRemotePort_Output1=" + std::to_string(port) + "\n"});
  test::ChildProcess sim(HEADSIM_PATH, {"--address", "127.0.0.2", "--seabed", "18"});
  ASSERT_TRUE(sim.Started());
  auto program = MakeProgram();
  program->settings_file = SettingsFileLocationFor(dir.Path().string());
  HeadlessHost host;
  std::thread main_thread([&] { StartUp(*program, host, {}); });

  const auto run = test::RunCommand(dir, ORVOLT_REMOTE_PATH,
                                    "--listen 127.0.0.3 --port " + std::to_string(port) +
                                        " --watch --count 40 --timeout 60 range=50 gain=12");
  host.PostMessage(Message{MessageType::Close, kMainWindow});
  main_thread.join();
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::istringstream lines(run.out);
  std::vector<std::string> q9p;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Q9P ", 0) == 0) q9p.push_back(line);
  ASSERT_FALSE(q9p.empty()) << run.out;
  EXPECT_NE(q9p.front().find(" range 30 m "), std::string::npos) << q9p.front();
  EXPECT_NE(q9p.back().find(" range 50 m "), std::string::npos) << q9p.back();
  EXPECT_EQ(program->head.range_index, 7);
  EXPECT_EQ(program->head.start_gain, 12);
  EXPECT_TRUE(program->external_control.active);
}

}  // namespace
}  // namespace orvolt
