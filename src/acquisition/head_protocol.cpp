/*
 * Packs head settings into command bytes and unpacks a complete ping buffer into sample rows or
 * Beam Test slots. Both directions share program.protocol: SelectDataType stores the type and
 * sample count there, and the unpacking reads them to walk the echo bytes. DecodePingHeader has to
 * accept the buffer first, because it supplies the range and variant from which the 0x55 delay
 * shift is worked out.
 */
#include "acquisition/head_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "acquisition/timing.h"
#include "beamforming/steering.h"
#include "imaging/display_image.h"
#include "imaging/range_table.h"
#include "model/head_models.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr int kBeamTestSlot55And56 = 69;
constexpr int kBeamTestSlot5A = 61;

// Subtracted in RangeDelayShift, so a larger value moves the echo towards the start of the row. A
// range outside the list subtracts nothing.
int RangeTerm(int head_range_m) {
  switch (head_range_m) {
    case 5:
      return 46;
    case 10:
      return 92;
    case 20:
      return 183;
    case 30:
      return 256;
    case 40:
      return 352;
    case 50:
      return 424;
    case 60:
      return 532;
    case 80:
      return 670;
    case 100:
    case 150:
    case 200:
      return 780;
    default:
      return 0;
  }
}

int VariantTerm(int head_variant) {
  switch (head_variant) {
    case 0:
      return 68;
    case 1:
      return 66;
    case 2:
      return 65;
    case 3:
      return 66;
    case 4:
      return 164;
    default:
      return 65;
  }
}

inline float SampleValue(uint8_t byte) {
  return float(int(byte) - 127);
}
// Folds both polarities into a magnitude: bytes 0 and 254 both give 127. The largest result is
// 128, for byte 255, so the cast back to a byte loses nothing.
inline uint8_t BeamTestValue(uint8_t byte) {
  return uint8_t(std::abs(int(byte) - 127));
}

// Element e of sample s sits at offset 12 + 16 s + e.
inline const uint8_t* EchoData(const HeadProtocolState& p) {
  return p.ping_buffer.data() + kPingHeaderSize;
}

// Transposes the sample-major echo into one row per element, mirrored when xdcr is 1. Type 0x55 is
// also shifted along the row by an amount that depends on range_index, so the index must be
// settled before this runs.
void UnpackElements(Program& program) {
  const HeadProtocolState& p = program.protocol;
  const uint8_t* echo = EchoData(p);
  const int nsamp = p.nsamp;
  const bool up = program.head.xdcr == 1;
  auto& rows = program.element_samples.row;

  if (p.expected_data_type != kDataType55) {
    for (int e = 0; e < kElementCount; ++e) {
      float* row = rows[size_t(up ? 15 - e : e)].data();
      for (int s = 0; s < nsamp; ++s) row[s] = SampleValue(echo[16 * s + e]);
    }
    return;
  }

  const float displayed = kDisplayedRangeMeters[size_t(ClampRangeIndex(program.head.range_index))];
  const int n =
      RangeDelayShift(p.head_range_m, p.head_variant, program.head.pulse_length_us, nsamp, displayed);
  for (int e = 0; e < kElementCount; ++e) {
    float* row = rows[size_t(up ? 15 - e : e)].data();
    if (n >= 0) {
      // A delay longer than the row clears it; the zeroing never runs past the array.
      const int zeros = std::min(n, kMaxSamples);
      std::fill(row, row + zeros, 0.0f);
      // With n = 3 and nsamp = 500, columns 0 to 2 are zero, column 3 takes sample 0 and samples
      // 497 to 499 drop off the end.
      for (int col = n; col < nsamp; ++col) row[col] = SampleValue(echo[16 * (col - n) + e]);
    } else {
      const int m = -n;
      for (int col = 0; col < nsamp - m; ++col) row[col] = SampleValue(echo[16 * (col + m) + e]);
      // With m = 3 and nsamp = 500, columns 497 to 499 have no sample left and are zeroed so that
      // older values don't remain. The max keeps the start inside the row when m exceeds nsamp;
      // the whole range is then cleared.
      std::fill(row + std::max(nsamp - m, 0), row + nsamp, 0.0f);
    }
  }
}

// Fits the samples to the fixed slot length according to type, without any delay shift. The
// mirroring is the reverse of UnpackElements: here xdcr 1 keeps the element order and other values
// flip it.
void UnpackBeamTest(Program& program) {
  const HeadProtocolState& p = program.protocol;
  const uint8_t* echo = EchoData(p);
  const bool up = program.head.xdcr == 1;
  auto& slots = program.beam_bytes.slot;
  const int first_slot = p.expected_data_type == kDataType5A ? kBeamTestSlot5A : kBeamTestSlot55And56;

  for (int e = 0; e < kElementCount; ++e) {
    uint8_t* out = slots[size_t(first_slot + (up ? e : 15 - e))].data();
    auto sample = [&](int s) { return BeamTestValue(echo[16 * s + e]); };
    if (p.expected_data_type == kDataType56) {
      // Two samples share one byte, and keeping the larger preserves a peak one sample long: 12
      // and 90 give 90.
      for (int c = 0; c < kBeamSlotBytes; ++c) out[c] = std::max(sample(2 * c), sample(2 * c + 1));
    } else if (p.expected_data_type == kDataType55 && program.settings.half_range) {
      // Only the first kBeamSlotBytes / 2 samples are used, each written twice to fill the slot:
      // sample 3 goes to bytes 6 and 7.
      for (int c = 0; c < kBeamSlotBytes / 2; ++c) out[2 * c] = out[2 * c + 1] = sample(c);
    } else {
      for (int c = 0; c < kBeamSlotBytes; ++c) out[c] = sample(c);
    }
  }
}

}  // namespace

uint8_t RangeCode(int metres) {
  switch (metres) {
    case 250:
      return 201;
    case 300:
      return 202;
    case 400:
      return 203;
    case 500:
      return 204;
    default:
      return uint8_t(metres);
  }
}

int DecodeRangeCode(uint8_t code) {
  switch (code) {
    case 201:
      return 250;
    case 202:
      return 300;
    case 203:
      return 400;
    case 204:
      return 500;
    default:
      return code;
  }
}

// Both divisions drop the remainder, so a frequency off the 5-step grid comes back changed. With a
// unit of 1 kHz, 262 gives -68 / 5 = -13 and code 87, which FrequencyOfCode reads as 265.
uint8_t FrequencyCode(int frequency_khz, int head_model) {
  const int f = frequency_khz / HeadModelOf(head_model).frequency_unit_khz;
  return uint8_t((f - 330) / 5 + 100);
}

int FrequencyOfCode(uint8_t code, int head_model) {
  return ((int(code) - 100) * 5 + 330) * HeadModelOf(head_model).frequency_unit_khz;
}

SwitchCommand EncodeSwitchCommand(const SwitchSettings& s, int data_type_index, int head_model,
                                  int sub_packet) {
  SwitchCommand c{};
  c[0] = 0xFE;
  c[1] = 0x44;
  c[2] = 0x10;
  c[3] = RangeCode(kHeadRangeMeters[size_t(ClampRangeIndex(s.range_index))]);
  c[4] = uint8_t(s.range_offset);
  c[8] = uint8_t(s.start_gain);
  c[9] = 1;
  c[10] = uint8_t(s.model_coefficient);
  c[13] = uint8_t(sub_packet);
  // Carries whole tens only: 185 us is sent as 18, the same as 180 us.
  c[14] = uint8_t(s.pulse_length_us / 10);
  c[19] = uint8_t(DataTypeOfIndex(data_type_index).sub_packets);
  c[20] = 8;
  c[24] = uint8_t(s.switch_delay / 2);
  c[25] = FrequencyCode(s.frequency_khz, head_model);
  c[26] = kCommandTerminator;
  return c;
}

void SelectDataType(Program& program) {
  HeadProtocolState& p = program.protocol;
  bool rebuild = false;
  // The change waits until no ping is in progress, since the pieces of one ping must agree in type
  // and number. Until then the request stays pending and the current type's sizes are set again.
  if (p.requested_data_type_index != p.current_data_type_index && p.next_sub_packet == 0) {
    p.current_data_type_index = p.requested_data_type_index;
    rebuild = true;
  }
  const DataTypeInfo info = DataTypeOfIndex(p.current_data_type_index);
  p.expected_data_type = info.data_type;
  p.nsamp = info.nsamp;
  p.last_sub_packet = info.sub_packets - 1;
  p.record_size_code = info.record_size_code;
  p.expected_receive_size = kSubPacketSize;
  // Comes last, so the new type's sample count and sizes are already stored when the geometry is
  // rebuilt.
  if (rebuild) RebuildGeometry(program);
}

SwitchCommand BuildSwitchCommand(Program& program) {
  SelectDataType(program);
  HeadProtocolState& p = program.protocol;
  const SwitchCommand command = EncodeSwitchCommand(program.head, p.current_data_type_index,
                                                    program.head_model.head_model, p.next_sub_packet);
  p.ping_valid = false;
  return command;
}

double VariantFactor(int head_variant) {
  switch (head_variant) {
    case 0:
      return 0.9;
    case 1:
      return 2.5;
    case 2:
      return 1.5;
    case 3:
      return 2.5;
    case 4:
      return 1.5;
    default:
      return 1.5;
  }
}

float RangeScaleFor(int head_variant, int head_range_m) {
  switch (head_variant) {
    case 1:
      switch (head_range_m) {
        case 5:
        case 10:
        case 20:
        case 30:
        case 40:
        case 50:
        case 60:
        case 80:
        case 100:
        case 150:
        case 200:
        case 250:
        case 300:
        case 400:
        case 500:
          return 0.992f;
        default:
          return 1.0f;
      }
    case 2:
      switch (head_range_m) {
        case 5:
          return 1.023f;
        case 10:
          return 1.007475f;
        case 20:
          return 1.023f;
        case 30:
          return 1.01265f;
        case 40:
          return 1.0097101f;
        case 50:
          return 1.0044f;
        case 60:
          return 1.0023f;
        case 100:
          return 0.9981975f;
        default:
          return 1.0f;
      }
    case 4:
      return 1.024f;
    default:
      return 1.0f;
  }
}

// For head range 5 m, variant 0, 180 us, 500 samples and 5 m displayed, t = 180 + 68 - 46 = 202
// and shift = 500 * 0.1515 / 5 = 15.15, giving 15 samples. The displayed range is a divisor and
// must not be zero.
int RangeDelayShift(int head_range_m, int head_variant, int pulse_length_us, int nsamp,
                    float displayed_range_m) {
  const int t = pulse_length_us + VariantTerm(head_variant) - RangeTerm(head_range_m);
  const float shift = float(nsamp) * (float(t) * 0.00075f) / displayed_range_m;
  return shift >= 0.0f ? int(std::trunc(shift + 0.5f)) : int(std::trunc(shift - 0.5f));
}

int RangeIndexForHeadRange(int head_range_m) {
  switch (head_range_m) {
    case 1:
    case 2:
      return 0;
    case 3:
    case 4:
      return 1;
    case 5:
      return 2;
    case 10:
      return 3;
    case 20:
      return 4;
    case 30:
      return 5;
    case 40:
      return 6;
    case 50:
      return 7;
    case 60:
      return 8;
    case 80:
      return 9;
    case 100:
      return 10;
    case 150:
      return 11;
    case 200:
      return 12;
    case 250:
      return 13;
    case 300:
      return 14;
    case 400:
      return 15;
    case 500:
      return 16;
    default:
      return -1;
  }
}


// The range_scale_changed report is dropped here although the stored scale has already moved on,
// so a caller that has to redraw must run the three steps itself.
bool DecodePing(Program& program) {
  if (!DecodePingHeader(program).valid) return false;
  FollowRecordedRange(program);
  UnpackPing(program);
  return true;
}

PingHeaderDecode DecodePingHeader(Program& program) {
  HeadProtocolState& p = program.protocol;
  const uint8_t* b = p.ping_buffer.data();
  if (PingBufferProblem(b, p.ping_buffer_size, p.expected_data_type) != nullptr) return {};
  PingHeaderDecode decode{true, false};

  p.ping_valid = true;
  p.head_model_code = b[8];
  p.head_variant = b[9];
  p.variant_factor = VariantFactor(p.head_variant);
  p.head_range_m = DecodeRangeCode(b[7]);

  p.range_scale = RangeScaleFor(p.head_variant, p.head_range_m);
  // Exact comparison works because RangeScaleFor returns fixed constants. Storing the new value at
  // once reports a change a single time: variant 2 going from 20 m to 30 m moves 1.023 to 1.01265,
  // and the next 30 m ping reports false.
  if (p.range_scale != p.previous_range_scale) {
    p.previous_range_scale = p.range_scale;
    decode.range_scale_changed = true;
  }

  TakePingInterval(program);
  return decode;
}

void FollowRecordedRange(Program& program) {
  if (program.settings.run_mode != RunMode::File) return;
  const int index = RangeIndexForHeadRange(program.protocol.head_range_m);
  if (index >= 0) program.head.range_index = index;
}

void UnpackPing(Program& program) {
  if (program.settings.display_mode == DisplayMode::BeamTest)
    UnpackBeamTest(program);
  else
    UnpackElements(program);
}

}  // namespace orvolt
