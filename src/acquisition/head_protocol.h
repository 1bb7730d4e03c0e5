// The head protocol: the 27-byte command that asks for one piece of a ping, the 1033-byte answer,
// and the decode of a complete ping into program state.
//
// Command for sub-packet 3 at range index 5 (30 m), offset 0, gain 3 dB, coefficient 10,
// pulse 180 us, data type 0x55, switch delay 0, 260 kHz on head model 4:
//   byte  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26
//        FE 44 10 1E 00 00 00 00 03 01 0A 00 00 03 12 00 00 00 00 08 08 00 00 00 00 56 FD
// (3 range code, 8 gain, 10 coefficient, 13 sub-packet, 14 pulse / 10, 19 sub-packets per ping,
// 24 switch delay / 2, 25 frequency code).
// Answer: 'I' type 'X' b3 b4 k b6 range-code model-code variant b10 b11, 20 unused bytes,
// 1000 echo bytes, 0xFC. A ping buffer is the header of the last piece, N x 1000 echo bytes
// (sample-major: 16 element bytes per sample, offset binary around 127) and 0xFC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/ping_buffer.h"

namespace orvolt {

struct Program;

inline constexpr size_t kSwitchCommandSize = 27;
inline constexpr size_t kSubPacketSize = 1033;
inline constexpr size_t kPingHeaderSize = 12;
inline constexpr size_t kSubPacketEchoOffset = 32;
inline constexpr size_t kEchoBytesPerSubPacket = 1000;

inline constexpr uint8_t kCommandTerminator = 0xFD;


using SwitchCommand = std::array<uint8_t, kSwitchCommandSize>;
using SubPacket = std::array<uint8_t, kSubPacketSize>;


// Whole metres 1..200 as themselves; 250, 300, 400, 500 as 201..204.
uint8_t RangeCode(int metres);
int DecodeRangeCode(uint8_t code);

// Low byte of (F - 330) / 5 + 100, with F / 10 in place of F on head model 9.
uint8_t FrequencyCode(int frequency_khz, int head_model);
// The frequency in kHz a head of that model reads from byte 25 of a command.
int FrequencyOfCode(uint8_t code, int head_model);

// The operator's head settings that fill every command, plus the transducer orientation.
struct SwitchSettings {
  int range_index = 5;         // 0..16
  int range_offset = 0;        // m, display start range
  int start_gain = 3;          // dB
  int model_coefficient = 10;  // hundredths
  int pulse_length_us = 180;
  int switch_delay = 0;
  int frequency_khz = 260;
  int xdcr = 0;  // 1 Up, 0 Down
};

SwitchCommand EncodeSwitchCommand(const SwitchSettings& settings, int data_type_index, int head_model,
                                  int sub_packet);

// Protocol state and the values decoded from the last ping.
struct HeadProtocolState {
  int current_data_type_index = 0;
  int requested_data_type_index = 0;
  uint8_t expected_data_type = kDataType55;
  int nsamp = 500;
  int last_sub_packet = 7;
  int record_size_code = 10;
  size_t expected_receive_size = kSubPacketSize;
  int next_sub_packet = 0;  // the link's next request; 0 when no ping is in progress

  bool ping_valid = false;
  int head_range_m = 0;
  int head_model_code = 0;
  int head_variant = 0;
  double variant_factor = 0.9;
  float range_scale = 1.0f;
  float previous_range_scale = 0.99f;  // no rule gives 0.99, so the first ping redraws

  PingBuffer ping_buffer{};
  size_t ping_buffer_size = 0;  // the type's size (live) or the size stated in the record (playback)
};

// Applies a pending data type change between pings, then sets the sizes of the current type.
void SelectDataType(Program& program);

// SelectDataType, then the command for the sub-packet the link asks for next; clears PingValid.
SwitchCommand BuildSwitchCommand(Program& program);

double VariantFactor(int head_variant);
float RangeScaleFor(int head_variant, int head_range_m);

// Samples by which a 0x55 ping is delayed: trunc(shift + 0.5) for shift >= 0, trunc(shift - 0.5)
// otherwise, where shift = nsamp * ((pulse + V - R) * 0.00075) / displayed range.
int RangeDelayShift(int head_range_m, int head_variant, int pulse_length_us, int nsamp,
                    float displayed_range_m);

// Range index that a recorded head range selects in File mode; -1 leaves the index as it is.
int RangeIndexForHeadRange(int head_range_m);


// Validates the ping buffer and moves its contents into program state; false leaves state as it was.
// DecodePingHeader takes everything but the element channels and reports what the caller must
// act on; in File mode FollowRecordedRange then takes the range index the ping was recorded with,
// and UnpackPing unpacks the channels (into the Beam Test slots in that mode): the ping pipeline
// redraws on a new range scale and applies the head model and the file's values in between,
// since a geometry rebuild there clears the element samples. DecodePing does all three at once.
struct PingHeaderDecode {
  bool valid = false;
  bool range_scale_changed = false;  // the picture's scale changed: the display is redrawn
};
bool DecodePing(Program& program);
PingHeaderDecode DecodePingHeader(Program& program);
// The recorded head range's index becomes the range index in File mode, before the unpacking, so
// the range-delay correction uses the range the ping was recorded with.
void FollowRecordedRange(Program& program);
void UnpackPing(Program& program);

}  // namespace orvolt
