// Feeds a series of head answers to the link's steps after the receive, as Exchange takes them:
// each turn forms the command, then an answer is stored or refused, and a complete ping runs
// through the whole pipeline (decode, beamforming, detection, painting, output); a failed receive,
// or answers failing validation often enough in a row, end the connection, and the next one
// starts its ping at sub-packet 0, as the link does. The first byte
// chooses the data type, display mode and beams; then each answer is one kind byte, its
// sub-packet index byte, its 12 header bytes and 8 echo bytes repeated over the 1000. Any
// out-of-bounds access or undefined behaviour is a finding, and so is a request for a
// sub-packet past the ping.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "acquisition/head_link.h"
#include "acquisition/head_protocol.h"
#include "fuzz_world.h"

namespace {

enum class Answer : uint8_t { Framed, Unframed, Failed, OtherType };
constexpr int kMaxAnswers = 64;
constexpr size_t kEchoPattern = 8;
constexpr size_t kAnswerBytes = 2 + orvolt::kPingHeaderSize + kEchoPattern;

void Configure(orvolt::Program& p, uint8_t choice) {
  p.protocol = {};
  p.link.stored_index = 0;
  p.link.invalid_answers = 0;
  p.protocol.requested_data_type_index = choice % 3;
  p.settings.display_mode = orvolt::DisplayMode((choice / 3) % 5);
  p.settings.requested_display_mode = p.settings.display_mode;
  p.settings.step_size = 2 - (choice / 15) % 2;
  p.geometry.last_frequency_khz = -1;
}

// The answer as it lies in the receive buffer after a receive that did not fail.
void Fill(orvolt::SubPacket& b, const uint8_t* in, uint8_t expected_type) {
  const Answer kind = Answer(in[0] % 4);
  std::memcpy(b.data(), in + 2, orvolt::kPingHeaderSize);
  const uint8_t* echo = in + 2 + orvolt::kPingHeaderSize;
  for (size_t i = orvolt::kPingHeaderSize; i < orvolt::kSubPacketSize; ++i) b[i] = echo[i % kEchoPattern];
  if (kind == Answer::Unframed) return;
  b[0] = 0x49;
  b[1] = kind == Answer::Framed ? expected_type : in[3];
  b[2] = 0x58;
  b[5] = in[1];
  b[orvolt::kSubPacketSize - 1] = orvolt::kPingTerminator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static orvolt::fuzz::World world(orvolt::RunMode::Head);
  orvolt::Program& p = *world.program;
  Configure(p, data[0]);
  orvolt::LinkState& link = p.link;
  const uint8_t* in = data + 1;
  size_t left = size - 1;
  for (int turn = 0; turn < kMaxAnswers && left >= kAnswerBytes; ++turn, in += kAnswerBytes, left -= kAnswerBytes) {
    const orvolt::SwitchCommand command = orvolt::BuildSwitchCommand(p);
    if (command[13] > p.protocol.last_sub_packet) std::abort();
    const bool received = Answer(in[0] % 4) != Answer::Failed;
    if (received) {
      Fill(link.receive_buffer, in, p.protocol.expected_data_type);
      link.invalid_answers = orvolt::StoreSubPacket(p) ? 0 : link.invalid_answers + 1;
    } else {
      link.receive_buffer[0] = 0;
    }
    if (link.stored_index >= p.protocol.last_sub_packet) orvolt::CompletePing(p, world.host);
    if (!received || link.invalid_answers >= orvolt::kInvalidAnswersBeforeReconnect) {
      link.invalid_answers = 0;
      p.protocol.next_sub_packet = 0;
    }
  }
  return 0;
}
