/*
 * Sends status, profile point and beam datagrams over real loopback sockets and checks the bytes
 * that a receiver gets. The fixture binds the receiver first, writes its port into the settings
 * text, loads the settings and only then opens the program's output socket. The sends return
 * nothing: their outcome is read from last_send_result, which holds a byte count or an error
 * value, and from output_sent. The other direction is covered too, with replies arriving on the
 * same socket. The last tests, on address parsing and latency, need no socket.
 */
#include "beamforming/network_output.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/timing.h"
#include "beamforming/output_records.h"
#include "program.h"
#include "support/recording_host.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"

namespace orvolt {
namespace {

constexpr int kWaitMs = 2000;  // bound on every wait for a datagram

// Waits at most kWaitMs for one datagram. A timeout and a receive error both come back as an empty
// vector, so the caller's size check fails instead of hanging. The buffer exceeds the largest IPv4
// UDP payload, 65507 bytes, so it cuts no record.
std::vector<uint8_t> Received(UdpSocket& socket, UdpAddress* from = nullptr) {
  pollfd p{socket.Descriptor(), POLLIN, 0};
  if (::poll(&p, 1, kWaitMs) != 1) return {};
  std::vector<uint8_t> bytes(70000);
  const long n = socket.ReceiveFrom(bytes, from);
  bytes.resize(n > 0 ? size_t(n) : 0);
  return bytes;
}

// A program whose settings come from a loopback Orvolt.INI, its output going to a receiver bound
// on the output address there.
class NetworkOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    const test::WorkDirOptions loopback;
    // Port 0 lets the system pick a free port, so the receiver must be bound before the settings
    // text that names its port can be written.
    ASSERT_EQ(receiver_.Open(), 0);
    ASSERT_EQ(receiver_.Bind(*ParseIPv4(loopback.output_address, 0)), 0);
    const auto local = receiver_.LocalAddress();
    ASSERT_TRUE(local);
    test::WorkDirOptions options;
    options.extra_settings = "RemotePort_Output1=" + std::to_string(local->port) + "\n";
    dir_ = std::make_unique<test::WorkDir>(options);
    Program& p = *program_;
    p.settings_file = SettingsFileLocationFor(dir_->Path().string());
    LoadDefaults(p);
    LoadSettings(p);
    ASSERT_EQ(p.settings.remote_port_output1, local->port);
    p.settings.run_mode = RunMode::File;
    p.geometry.beam_count = 120;
    p.protocol.nsamp = 500;
    p.protocol.range_scale = 1.0f;
    p.signal.points.range[119] = 400;
    for (size_t s = 0; s < p.beam_bytes.slot.size(); ++s) p.beam_bytes.slot[s].fill(uint8_t(s));
    // Checked before the socket is opened, so a wrong setting cannot send test data off this
    // machine. The first part of the address is the top byte of the number.
    ASSERT_EQ(ParseIPv4(p.settings.ip_address_output1, 0)->ip >> 24, 127u) << "loopback destinations only";
    OpenOutputSocket(p, host_);
  }
  void TearDown() override { CloseOutputSocket(*program_, host_); }

  // Nothing further is waiting: each send gave exactly one datagram.
  void ExpectNoMoreDatagrams() {
    // The read does not wait: an empty queue gives -EAGAIN at once, so this belongs after Received
    // has taken the expected datagram.
    std::array<uint8_t, 16> scratch;
    EXPECT_EQ(receiver_.ReceiveFrom(scratch, nullptr), -EAGAIN);
  }

  UdpSocket receiver_;
  std::unique_ptr<test::WorkDir> dir_;
  test::RecordingHost host_;
  std::unique_ptr<Program> program_ = MakeProgram();
};

TEST_F(NetworkOutputTest, EachSendIsOneDatagramOfItsRecord) {
  Program& p = *program_;
  NetworkOutput& out = p.network_output;

  SendStatusDatagram(p);
  EXPECT_TRUE(p.pipeline.output_sent);
  std::vector<uint8_t> status(32, 0);
  status[0] = 'Q', status[1] = '9', status[2] = 'Z';
  EXPECT_EQ(Received(receiver_), status);
  EXPECT_EQ(out.last_send_result, 32);
  ExpectNoMoreDatagrams();

  p.pipeline.output_sent = false;
  p.pipeline.output_ping_counter = 9;
  SendProfilePointDatagram(p);
  EXPECT_TRUE(p.pipeline.output_sent);
  std::vector<uint8_t> q9p = Received(receiver_);
  ASSERT_EQ(q9p.size(), 496u);
  EXPECT_EQ(out.last_send_result, 496);
  // The length 256 + 120 x 2 = 496 is 0x01F0, stored high byte first in bytes 4 and 5.
  EXPECT_EQ(std::vector<uint8_t>(q9p.begin(), q9p.begin() + 6),
            (std::vector<uint8_t>{'Q', '9', 'P', 3, 1, 0xF0}));
  EXPECT_EQ(q9p[96], 9) << "ping counter";
  EXPECT_EQ((q9p[256 + 238] << 8) | q9p[256 + 239], 400) << "point of the last beam";
  ExpectNoMoreDatagrams();

  p.pipeline.output_sent = false;
  SendBeamDatagram(p);
  EXPECT_TRUE(p.pipeline.output_sent);
  std::vector<uint8_t> q9b = Received(receiver_);
  ASSERT_EQ(q9b.size(), 256u + 120 * 500);
  EXPECT_EQ(out.last_send_result, 256 + 120 * 500);
  EXPECT_EQ(std::vector<uint8_t>(q9b.begin(), q9b.begin() + 7),
            (std::vector<uint8_t>{'Q', '9', 'B', 2, 0x00, 0xEB, 0x60}));
  EXPECT_EQ(q9b[256], 1) << "row 0 is slot 1";
  EXPECT_EQ(q9b[256 + 119 * 500 + 499], 120) << "row 119 is slot 120";
  ExpectNoMoreDatagrams();
}

TEST_F(NetworkOutputTest, BeamRecordTooLargeForADatagramFailsAlone) {
  Program& p = *program_;
  p.protocol.nsamp = 1000;  // 256 + 120 x 1000 bytes
  SendBeamDatagram(p);
  // 120256 bytes exceed what one UDP datagram can carry, so the system refuses the send. The error
  // number is stored positive, where ReceiveFrom returns it negated.
  EXPECT_EQ(p.network_output.last_send_result, EMSGSIZE);
  EXPECT_TRUE(p.pipeline.output_sent) << "a failed send still counts as this ping's datagram";

  // The socket still works, and the big record never arrived: the next datagram is the status.
  SendStatusDatagram(p);
  const std::vector<uint8_t> next = Received(receiver_);
  ASSERT_EQ(next.size(), 32u);
  EXPECT_EQ(next[2], 'Z');
  EXPECT_EQ(p.network_output.last_send_result, 32);
  ExpectNoMoreDatagrams();
}

TEST_F(NetworkOutputTest, RepliesToTheLocalPortReachTheMainWindow) {
  Program& p = *program_;
  SendStatusDatagram(p);
  UdpAddress sender;
  ASSERT_EQ(Received(receiver_, &sender).size(), 32u);
  const auto own = p.network_output.socket.LocalAddress();
  ASSERT_TRUE(own);
  // Holds only while the socket is bound to one address; bound to all interfaces, LocalAddress
  // would report 0 and the sender would not.
  EXPECT_EQ(sender, *own);

  const uint8_t command[4] = {0, 0, 0, 1};
  ASSERT_EQ(receiver_.SendTo(sender, command), 4);
  // The watch registered at open still holds after the send.
  const Message m = host_.WaitMessage();
  EXPECT_EQ(m.type, MessageType::Socket);
  EXPECT_EQ(m.window, kMainWindow);
  EXPECT_EQ(m.socket, p.network_output.socket.Descriptor());
}

// The socket listens on the one local address that routes to the output address, from its
// opening on: a datagram to the same port on another local address finds nothing.
TEST_F(NetworkOutputTest, TheSocketIsBoundToTheLocalAddressTowardsTheOutput) {
  Program& p = *program_;
  const auto own = p.network_output.socket.LocalAddress();
  ASSERT_TRUE(own) << "bound before anything was sent";
  const auto towards = LocalAddressTowards(p.network_output.destination->ip);
  ASSERT_TRUE(towards);
  EXPECT_EQ(own->ip, *towards);
  EXPECT_NE(own->ip, 0u) << "not every interface";

  const uint32_t elsewhere = own->ip == 0x7F000001 ? 0x7F000009 : 0x7F000001;
  const uint8_t command[4] = {0, 0, 0, 1};
  // The stray datagram goes first: a socket listening on all interfaces would queue it ahead of
  // the second, and the last read would return 4 instead of -EAGAIN.
  ASSERT_EQ(receiver_.SendTo({elsewhere, own->port}, command), 4);
  ASSERT_EQ(receiver_.SendTo(*own, command), 4);
  std::array<uint8_t, 16> got;
  pollfd watch{p.network_output.socket.Descriptor(), POLLIN, 0};
  ASSERT_EQ(::poll(&watch, 1, kWaitMs), 1);
  EXPECT_EQ(p.network_output.socket.ReceiveFrom(got, nullptr), 4);
  EXPECT_EQ(p.network_output.socket.ReceiveFrom(got, nullptr), -EAGAIN) << "one datagram arrived, not two";
}

TEST_F(NetworkOutputTest, ReopeningTakesTheNewAddressAndDropsTheOldSocket) {
  Program& p = *program_;
  UdpSocket second;
  ASSERT_EQ(second.Open(), 0);
  ASSERT_EQ(second.Bind(*ParseIPv4("127.0.0.5", 0)), 0);
  p.settings.ip_address_output1 = "127.0.0.5";
  p.settings.remote_port_output1 = second.LocalAddress()->port;
  // The socket is already open here, so this call has to replace it, along with its watch, and
  // parse the address again.
  OpenOutputSocket(p, host_);
  EXPECT_TRUE(p.network_output.socket.IsOpen());
  EXPECT_EQ(p.network_output.watched_fd, p.network_output.socket.Descriptor());

  SendStatusDatagram(p);
  EXPECT_EQ(Received(second).size(), 32u);
  ExpectNoMoreDatagrams();

  CloseOutputSocket(p, host_);
  EXPECT_FALSE(p.network_output.socket.IsOpen());
  EXPECT_EQ(p.network_output.watched_fd, -1);
  SendStatusDatagram(p);
  EXPECT_EQ(p.network_output.last_send_result, EBADF) << "sending on a closed socket only fails";
}

TEST_F(NetworkOutputTest, SendsClearTheControlBufferOverTheLastLength) {
  Program& p = *program_;
  ControlReceiveBuffer& rx = p.network_output.receive;
  // Length 10 makes bytes 0 to 9 the last received ones: byte 9 must be cleared, and byte 10, just
  // past them, must keep its 0x55.
  auto fill = [&] {
    rx.bytes.fill(0x55);
    rx.last_length = 10;
  };
  fill();
  SendProfilePointDatagram(p);
  EXPECT_EQ(rx.bytes[0], 0x55) << "the profile point send leaves the buffer";
  for (void (*send)(Program&) : {&SendBeamDatagram, &SendStatusDatagram}) {
    fill();
    send(p);
    EXPECT_EQ(rx.bytes[9], 0);
    EXPECT_EQ(rx.bytes[10], 0x55);
  }
}

// An address that does not parse leaves destination empty. The sends then fail without stopping
// the program and still set output_sent; the status send stores EDESTADDRREQ, the profile point
// send -1.
TEST(NetworkOutputAddress, InvalidAddressMakesEverySendFail) {
  for (const char* address : {"", "not.an.address", "127.0.0", "127.0.0.256", "127.0.0.1 "}) {
    auto program = MakeProgram();
    test::RecordingHost host;
    program->settings.ip_address_output1 = address;
    program->geometry.beam_count = 120;
    OpenOutputSocket(*program, host);
    EXPECT_FALSE(program->network_output.destination) << '"' << address << '"';
    SendStatusDatagram(*program);
    EXPECT_EQ(program->network_output.last_send_result, EDESTADDRREQ) << '"' << address << '"';
    SendProfilePointDatagram(*program);
    EXPECT_EQ(program->network_output.last_send_result, -1) << "the profile point send stores the raw -1";
    EXPECT_TRUE(program->pipeline.output_sent);
    CloseOutputSocket(*program, host);
  }
}

TEST(ParseIPv4Address, DottedDecimalOnly) {
  EXPECT_EQ(ParseIPv4("127.0.0.3", 4040), (UdpAddress{0x7F000003u, 4040}));
  EXPECT_EQ(ParseIPv4("10.1.2.255", 1), (UdpAddress{0x0A0102FFu, 1}));
  EXPECT_FALSE(ParseIPv4("127.1", 4040));
  EXPECT_FALSE(ParseIPv4("1.2.3.4.5", 4040));
  EXPECT_FALSE(ParseIPv4("255.255.255.2555", 4040));
}

// The latency field: the age of the data, from the lead (first command to send) and the
// intervals between profile point sends.
TEST(OutputLatency, FollowsTheAveragingWindow) {
  struct Case {
    const char* what;
    int window;
    bool averaging;
    bool file_mode;
    int64_t lead_us;
    double expected_ms;
  };
  // With sends 100 ms apart and a lead of 40 ms, a window of 5 has its middle ping two sends back:
  // 2 x 100 + 40 = 240. A window of 3 gives 100 + 40 = 140.
  const Case cases[] = {
      {"averaging off: the lead time", 5, false, false, 40'000, 40.0},
      {"5 shots: two intervals and the lead of the middle ping", 5, true, false, 40'000, 240.0},
      {"3 shots: one interval and the lead of the previous ping", 3, true, false, 40'000, 140.0},
      {"File mode: always 0", 5, true, true, 40'000, 0.0},
      {"a lead above 5 s counts as 0", 5, false, false, 6'000'000, 0.0},
  };
  for (const Case& c : cases) {
    PingTiming t;
    // Ten sends 100 ms apart, each 'lead' after its ping's first command.
    int64_t now = 1'000'000'000;
    // Records an earlier send before the loop; otherwise the first interval would have no start
    // and come out huge.
    UpdateOutputLatency(t, now, c.window, c.averaging, c.file_mode);
    for (int i = 0; i < 10; ++i) {
      now += 100'000;
      StartOutputLead(t, now - c.lead_us);
      UpdateOutputLatency(t, now, c.window, c.averaging, c.file_mode);
    }
    EXPECT_DOUBLE_EQ(t.output_latency_ms, c.expected_ms) << c.what;
  }
}

TEST(OutputLatency, ShrinkingWindowRestartsTheRingInsideIt) {
  PingTiming t;
  int64_t now = 0;
  for (int i = 0; i < 9; ++i) UpdateOutputLatency(t, now += 100'000, 25, true, false);
  EXPECT_EQ(t.latency_index, 9);
  // Index 9 lies outside a window of 3, so the ring starts again at 0, stores this interval and
  // moves on to 1.
  UpdateOutputLatency(t, now += 100'000, 3, true, false);
  EXPECT_EQ(t.latency_index, 1);
  // The first send had no earlier one: its interval is huge and the sum is dropped as above 5 s.
  PingTiming fresh;
  StartOutputLead(fresh, 1'000'000'000 - 10'000);
  UpdateOutputLatency(fresh, 1'000'000'000, 5, true, false);
  EXPECT_EQ(fresh.output_latency_ms, 0.0);
}

}  // namespace
}  // namespace orvolt
