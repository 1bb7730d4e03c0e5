/*
 * Checks the head's byte format in both directions: settings encoded into a 27-byte switch
 * command, and a ping buffer decoded into element rows or Beam Test slots. The command tests start
 * from bare settings and then use a whole Program, whose head model and data type must be settled
 * before the bytes are built. The ping tests share PingFixture: Load writes a well-formed buffer,
 * a test adjusts settings or bytes around it, and DecodePing reads both from the same Program. The
 * range delay is tested first as a number, then by the columns in which samples land.
 */
#include "acquisition/head_protocol.h"

#include <gtest/gtest.h>

#include <functional>

#include "beamforming/geometry.h"
#include "imaging/range_table.h"
#include "model/head_models.h"
#include "program.h"

namespace orvolt {
namespace {

TEST(SwitchCommand, MatchesTheDocumentedBytes) {
  SwitchSettings s;  // range index 5, offset 0, gain 3, coefficient 10, 180 us, delay 0, 260 kHz
  const SwitchCommand c = EncodeSwitchCommand(s, 0, 4, 3);
  // The scaling shows in the bytes: range index 5 travels as 0x1E = 30 m, 180 us as 0x12 = 18 tens
  // of microseconds, and 260 kHz as 0x56 = 86, which is 260 / 5 + 34.
  const SwitchCommand expected = {0xFE, 0x44, 0x10, 0x1E, 0, 0, 0, 0, 3, 1, 0x0A, 0,    0,   3,
                                  0x12, 0,    0,    0,    0, 8, 8, 0, 0, 0, 0,    0x56, 0xFD};
  EXPECT_EQ(c, expected);
}

// Divisions drop the remainder: a pulse of 185 us gives 185 / 10 = 18 and a switch delay of 7
// gives 7 / 2 = 3. A range of 500 m does not fit a byte and goes out as code 204.
TEST(SwitchCommand, EncodesEachField) {
  struct Case {
    const char* what;
    // The arguments are the settings, the data type index and the head model; whatever a case
    // leaves alone stays at the defaults, type 0 and model 4.
    std::function<void(SwitchSettings&, int&, int&)> set;
    size_t byte;
    uint8_t value;
  };
  const Case cases[] = {
      {"range index 13 (250 m)", [](SwitchSettings& s, int&, int&) { s.range_index = 13; }, 3, 201},
      {"range index 12 (200 m)", [](SwitchSettings& s, int&, int&) { s.range_index = 12; }, 3, 200},
      {"range index 0 (1.5 m shown, 1 m sent)", [](SwitchSettings& s, int&, int&) { s.range_index = 0; }, 3,
       1},
      {"range index 16 (500 m)", [](SwitchSettings& s, int&, int&) { s.range_index = 16; }, 3, 204},
      {"range offset low byte", [](SwitchSettings& s, int&, int&) { s.range_offset = 300; }, 4, 300 & 0xFF},
      {"gain", [](SwitchSettings& s, int&, int&) { s.start_gain = 20; }, 8, 20},
      {"coefficient 170", [](SwitchSettings& s, int&, int&) { s.model_coefficient = 170; }, 10, 170},
      {"pulse 185 us", [](SwitchSettings& s, int&, int&) { s.pulse_length_us = 185; }, 14, 18},
      {"pulse 2500 us", [](SwitchSettings& s, int&, int&) { s.pulse_length_us = 2500; }, 14, 250},
      {"switch delay 7", [](SwitchSettings& s, int&, int&) { s.switch_delay = 7; }, 24, 3},
      {"switch delay 500", [](SwitchSettings& s, int&, int&) { s.switch_delay = 500; }, 24, 250},
      {"data type 0x56: 16 pieces", [](SwitchSettings&, int& t, int&) { t = 1; }, 19, 16},
      {"data type 0x5A: 16 pieces", [](SwitchSettings&, int& t, int&) { t = 2; }, 19, 16},
      {"255 kHz on model 4", [](SwitchSettings& s, int&, int&) { s.frequency_khz = 255; }, 25, 85},
      {"3000 kHz on model 9",
       [](SwitchSettings& s, int&, int& m) {
         // Model 9 counts in steps of 50 kHz: 3000 / 50 + 34 = 94. In steps of 5 the result would
         // be 634, too large for the byte, so the model has to change along with the frequency.
         s.frequency_khz = 3000;
         m = 9;
       },
       25, 94},
  };
  for (const Case& c : cases) {
    SwitchSettings s;
    int type = 0, model = 4;
    c.set(s, type, model);
    EXPECT_EQ(EncodeSwitchCommand(s, type, model, 0)[c.byte], c.value) << c.what;
  }
}

TEST(Codes, RangeAndFrequency) {
  // A round trip over the whole range table; two different distances sharing one code would fail
  // here.
  for (int i = 0; i < kRangeCount; ++i)
    EXPECT_EQ(DecodeRangeCode(RangeCode(kHeadRangeMeters[size_t(i)])), kHeadRangeMeters[size_t(i)]) << i;
  EXPECT_EQ(DecodeRangeCode(205), 205);  // unknown codes are metres
  EXPECT_EQ(DecodeRangeCode(0), 0);

  struct Case {
    int khz, model;
    uint8_t code;
  };
  // The code is the frequency divided by the model's step, rounded down, plus 34. On model 9 both
  // 1700 and 1705 kHz give 34 + 34 = 68; model 6 uses steps of 5, so 675 kHz gives 135 + 34 = 169.
  for (const Case c : {Case{260, 4, 86}, Case{50, 4, 44}, Case{1000, 4, 234}, Case{1700, 9, 68},
                       Case{1705, 9, 68}, Case{675, 6, 169}, Case{120, 5, 58}, Case{5, 4, 35}})
    EXPECT_EQ(FrequencyCode(c.khz, c.model), c.code) << c.khz << " kHz model " << c.model;
}

// Every model a head reports gets commands at its own frequency: the program's command, read back
// the way the head simulator reads byte 25, gives the row's frequency. A row of a new model whose
// frequency byte would overflow (a MHz head counted in kHz) fails here.
TEST(HeadModels, EveryRowsFrequencyReachesTheHeadAsSent) {
  for (const HeadModel& row : kHeadModels) {
    SCOPED_TRACE(testing::Message() << "code " << row.code << ", model " << row.model);
    auto p = MakeProgram();
    // The row is looked up by the reported code, so the code is set first, and the selection runs
    // before the command is built.
    p->protocol.head_model_code = row.code;
    SelectHeadModel(*p);
    EXPECT_EQ(p->head_model.head_model, row.model);
    EXPECT_EQ(p->head.frequency_khz, row.frequency_khz);
    const SwitchCommand command = BuildSwitchCommand(*p);
    EXPECT_EQ(command[10], row.model_coefficient);
    // The byte does not carry the model, so decoding needs the one used for encoding: 1700 kHz on
    // model 9 and 170 kHz on model 4 both become 68. The comparison is exact, so a row's frequency
    // must be a whole multiple of its model's step.
    EXPECT_EQ(FrequencyOfCode(command[25], HeadModelForCode(row.code).model), row.frequency_khz);
  }
  // Addresses are compared: the lookup must return a reference to the default row itself, not to
  // an equal copy.
  EXPECT_EQ(&HeadModelForCode(6), &DefaultHeadModel()) << "a code no row names selects the default model";
  EXPECT_EQ(DefaultHeadModel().model, 4);
}

// The number of pieces in a ping depends on its type, so a switch after some have arrived would
// mix two layouts in one buffer. A request therefore waits until next_sub_packet is 0.
TEST(SelectDataType, ChangesOnlyBetweenPingsAndSetsSizes) {
  auto program = MakeProgram();
  HeadProtocolState& p = program->protocol;
  p.requested_data_type_index = 1;
  p.next_sub_packet = 3;  // mid-ping: the type waits
  SelectDataType(*program);
  EXPECT_EQ(p.current_data_type_index, 0);
  EXPECT_EQ(p.expected_data_type, kDataType55);
  EXPECT_EQ(p.nsamp, 500);
  // An index counted from 0: 7 means eight pieces, and 15 below means sixteen.
  EXPECT_EQ(p.last_sub_packet, 7);
  EXPECT_EQ(p.record_size_code, 10);

  p.next_sub_packet = 0;
  SelectDataType(*program);
  EXPECT_EQ(p.current_data_type_index, 1);
  EXPECT_EQ(p.expected_data_type, kDataType56);
  EXPECT_EQ(p.nsamp, 1000);
  EXPECT_EQ(p.last_sub_packet, 15);
  EXPECT_EQ(p.record_size_code, 11);
  EXPECT_EQ(p.expected_receive_size, kSubPacketSize);

  p.requested_data_type_index = 2;
  p.ping_valid = true;
  // SelectDataType is not called here: building the command applies the pending type itself, so
  // the type asked of the head and the type expected back change together. The ping held until
  // then has the old type, hence ping_valid is dropped.
  const SwitchCommand c = BuildSwitchCommand(*program);
  EXPECT_EQ(p.expected_data_type, kDataType5A);
  EXPECT_EQ(p.nsamp, 500);
  EXPECT_EQ(c[19], 16);
  EXPECT_FALSE(p.ping_valid);
}

// A ping buffer whose element e of sample s holds value(s, e).
struct PingFixture {
  std::unique_ptr<Program> program = MakeProgram();

  // Sets the expected type and sizes directly instead of through SelectDataType, and leaves the
  // head and display settings alone, so a test may set those before or after loading.
  void Load(uint8_t type, int head_range_m, int variant, const std::function<uint8_t(int, int)>& value,
            int model_code = 0) {
    HeadProtocolState& p = program->protocol;
    const DataTypeInfo* info = FindDataType(type);
    p.expected_data_type = type;
    p.nsamp = info->nsamp;
    p.ping_buffer_size = info->ping_buffer_size;
    p.ping_buffer.fill(0);
    uint8_t* b = p.ping_buffer.data();
    b[0] = 0x49;
    b[1] = type;
    b[2] = 0x58;
    b[7] = RangeCode(head_range_m);
    b[8] = uint8_t(model_code);
    b[9] = uint8_t(variant);
    // A piece brings 1000 bytes and a sample takes 16, one per element: 8 * 1000 / 16 = 500
    // samples for 0x55. With 12 header bytes and the terminator that makes 8013 bytes.
    const int samples = int(info->sub_packets) * 1000 / 16;
    for (int s = 0; s < samples; ++s)
      for (int e = 0; e < 16; ++e) b[12 + 16 * s + e] = value(s, e);
    b[p.ping_buffer_size - 1] = kPingTerminator;
  }
  float Row(int r, int col) const { return program->element_samples.row[size_t(r)][size_t(col)]; }
  uint8_t Slot(int slot, int col) const { return program->beam_bytes.slot[size_t(slot)][size_t(col)]; }
};

// Distinct per sample and element, never 127 in the first samples so zeroed columns stand out.
uint8_t Ramp(int s, int e) {
  // The bytes run from 128 to 247 and decode to 1 to 120, so a 0 in a decoded row comes from the
  // delay, not from a sample. Element 3 of sample 0 is 131 and decodes to 4.
  return uint8_t(128 + (s * 7 + e) % 120);
}

TEST(DecodePing, RefusesBadBuffersWithoutChangingState) {
  struct Case {
    const char* what;
    std::function<void(HeadProtocolState&)> spoil;
  };
  const Case cases[] = {
      {"byte 0", [](HeadProtocolState& p) { p.ping_buffer[0] = 0x48; }},
      {"byte 2", [](HeadProtocolState& p) { p.ping_buffer[2] = 0; }},
      {"terminator at 8012", [](HeadProtocolState& p) { p.ping_buffer[8012] = 0; }},
      {"type other than expected", [](HeadProtocolState& p) { p.expected_data_type = kDataType56; }},
      {"unknown type expected and found",
       [](HeadProtocolState& p) { p.ping_buffer[1] = p.expected_data_type = 0x41; }},
      {"stated size 0", [](HeadProtocolState& p) { p.ping_buffer_size = 0; }},
      {"stated size 16013 for 0x55",
       [](HeadProtocolState& p) {
         // A terminator is put where the larger size expects it, so the refusal rests on the size
         // not belonging to 0x55 and not on a missing end byte.
         p.ping_buffer_size = 16013;
         p.ping_buffer[16012] = kPingTerminator;
       }},
  };
  for (const Case& c : cases) {
    PingFixture f;
    f.Load(kDataType55, 20, 4, Ramp);
    HeadProtocolState& p = f.program->protocol;
    c.spoil(p);
    EXPECT_FALSE(DecodePing(*f.program)) << c.what;
    EXPECT_FALSE(p.ping_valid) << c.what;
    // The loaded header says 20 m, so a remaining 0 shows that the checks come before the header's
    // range is stored.
    EXPECT_EQ(p.head_range_m, 0) << c.what;
    EXPECT_EQ(p.range_scale, 1.0f) << c.what;
    EXPECT_EQ(f.Row(0, 100), 0.0f) << c.what;
  }
}

TEST(DecodePing, RefusesA56BufferStatingThe55Size) {
  PingFixture f;
  f.Load(kDataType56, 20, 0, Ramp);
  // The terminator at 8012 satisfies the shorter length, which leaves the size that belongs to the
  // type as the ground for refusal.
  f.program->protocol.ping_buffer_size = 8013;
  f.program->protocol.ping_buffer[8012] = kPingTerminator;
  EXPECT_FALSE(DecodePing(*f.program));
  EXPECT_EQ(f.Row(0, 10), 0.0f);
}

TEST(DecodePing, TakesHeaderValues) {
  struct Case {
    int variant, range_m;
    double factor;
    float scale;
  };
  // In these rows the factor follows the variant alone, while the scale depends on variant and
  // range together: variant 1 has 0.992 at 5 m but 1 at 3 m.
  const Case cases[] = {
      {0, 30, 0.9, 1.0f},    {1, 5, 2.5, 0.992f},     {1, 3, 2.5, 1.0f},         {1, 500, 2.5, 0.992f},
      {2, 5, 1.5, 1.023f},   {2, 10, 1.5, 1.007475f}, {2, 30, 1.5, 1.01265f},    {2, 40, 1.5, 1.0097101f},
      {2, 50, 1.5, 1.0044f}, {2, 60, 1.5, 1.0023f},   {2, 100, 1.5, 0.9981975f}, {2, 80, 1.5, 1.0f},
      {3, 20, 2.5, 1.0f},    {4, 300, 1.5, 1.024f},   {7, 20, 1.5, 1.0f},
  };
  for (const Case& c : cases) {
    PingFixture f;
    f.Load(kDataType56, c.range_m, c.variant, Ramp, 9);
    ASSERT_TRUE(DecodePing(*f.program));
    const HeadProtocolState& p = f.program->protocol;
    EXPECT_TRUE(p.ping_valid);
    EXPECT_EQ(p.head_model_code, 9);
    EXPECT_EQ(p.head_variant, c.variant);
    EXPECT_EQ(p.head_range_m, c.range_m);
    EXPECT_EQ(p.variant_factor, c.factor) << "variant " << c.variant;
    EXPECT_EQ(p.range_scale, c.scale) << "variant " << c.variant << " at " << c.range_m << " m";
    EXPECT_EQ(p.previous_range_scale, c.scale);
  }
}

TEST(RangeDelay, ShiftsByPulseVariantAndRange) {
  struct Case {
    int head_range_m, variant, pulse_us, nsamp;
    float displayed;
    int shift;
  };
  // T is in microseconds. The shifts agree with T * 750 m/s, half of 1500 for the two-way path,
  // times nsamp over the displayed range: 298 us is 0.2235 m, and 0.2235 * 500 / 5 = 22.35. The
  // result is rounded to the nearest whole sample, so -1.7875 becomes -2.
  const Case cases[] = {
      {30, 0, 180, 500, 30, 0},        // T = -8, shift -0.1
      {5, 4, 180, 500, 5, 22},         // T = 298, shift 22.35
      {10, 0, 100, 500, 10, 3},        // T = 76, shift 2.85
      {200, 2, 30, 500, 200, -1},      // T = -685, shift -1.284
      {500, 7, 2500, 500, 1.5f, 641},  // T = 2565: the whole row is delayed away
      {60, 1, 180, 500, 60, -2},       // T = -286, shift -1.7875
  };
  for (const Case& c : cases)
    EXPECT_EQ(RangeDelayShift(c.head_range_m, c.variant, c.pulse_us, c.nsamp, c.displayed), c.shift)
        << c.head_range_m << " m, variant " << c.variant << ", " << c.pulse_us << " us";
}

TEST(DecodePing, Unpacks55WithTheRangeDelay) {
  PingFixture f;
  f.program->head.range_index = 2;  // 5 m
  f.program->head.pulse_length_us = 180;
  f.program->element_samples.row[3].fill(99.0f);
  f.Load(kDataType55, 5, 4, Ramp);
  ASSERT_TRUE(DecodePing(*f.program));
  // The shift is 22, so column c takes sample c - 22: column 499 holds sample 477, and the samples
  // after that one are dropped.
  for (int col = 0; col < 22; ++col) EXPECT_EQ(f.Row(3, col), 0.0f) << col;
  EXPECT_EQ(f.Row(3, 22), float(Ramp(0, 3) - 127));
  EXPECT_EQ(f.Row(3, 499), float(Ramp(499 - 22, 3) - 127));
  EXPECT_EQ(f.Row(3, 500), 99.0f) << "columns past nsamp are left alone";

  // A negative delay pulls later samples forward and zeroes the tail.
  f.program->head.range_index = 8;  // 60 m
  f.Load(kDataType55, 60, 1, Ramp);
  ASSERT_TRUE(DecodePing(*f.program));
  // The shift is -2, so column c takes sample c + 2. Sample 499 lands in column 497 and the last
  // two columns have no sample left.
  EXPECT_EQ(f.Row(3, 0), float(Ramp(2, 3) - 127));
  EXPECT_EQ(f.Row(3, 497), float(Ramp(499, 3) - 127));
  EXPECT_EQ(f.Row(3, 498), 0.0f);
  EXPECT_EQ(f.Row(3, 499), 0.0f);
}

TEST(DecodePing, ClearsAWholeRowDelayedPastItsEnd) {
  PingFixture f;
  f.program->head.range_index = 0;
  f.program->head.pulse_length_us = 2500;
  for (auto& row : f.program->element_samples.row) row.fill(5.0f);
  f.Load(kDataType55, 500, 7, Ramp);
  ASSERT_TRUE(DecodePing(*f.program));
  // The shift of 641 is larger than the 500 samples, and clearing runs for the full shift instead
  // of stopping at nsamp. The rows must be wide enough for that.
  for (int col = 0; col < 641; ++col) ASSERT_EQ(f.Row(15, col), 0.0f) << col;
  EXPECT_EQ(f.Row(15, 641), 5.0f);
}

TEST(DecodePing, InFileModeUsesTheRecordedRangeForTheDelay) {
  PingFixture f;
  f.program->settings.run_mode = RunMode::File;
  // The index has to follow the header before the delay is worked out: the same 0.2235 m is 22.35
  // samples on a 5 m display but 3.7 on a 30 m one.
  f.program->head.range_index = 5;  // 30 m from the previous ping
  f.Load(kDataType55, 5, 4, Ramp);
  ASSERT_TRUE(DecodePing(*f.program));
  EXPECT_EQ(f.program->head.range_index, 2);
  EXPECT_EQ(f.Row(0, 21), 0.0f) << "shift of 22 samples at 5 m, not 4 at 30 m";
  EXPECT_EQ(f.Row(0, 22), float(Ramp(0, 0) - 127));

  // Head mode keeps the operator's index.
  PingFixture g;
  g.program->head.range_index = 5;
  g.Load(kDataType55, 5, 4, Ramp);
  ASSERT_TRUE(DecodePing(*g.program));
  EXPECT_EQ(g.program->head.range_index, 5);
}

TEST(RangeIndex, FollowsTheHeadRange) {
  // Neighbouring short distances share an index, 1 and 2 m giving 0. A distance the table does not
  // know gives -1, which a caller must test before using it as an index.
  const std::pair<int, int> cases[] = {{1, 0},    {2, 0},    {3, 1},    {4, 1},    {5, 2},    {10, 3},
                                       {20, 4},   {30, 5},   {40, 6},   {50, 7},   {60, 8},   {80, 9},
                                       {100, 10}, {150, 11}, {200, 12}, {250, 13}, {300, 14}, {400, 15},
                                       {500, 16}, {0, -1},   {6, -1},   {205, -1}};
  for (auto [metres, index] : cases) EXPECT_EQ(RangeIndexForHeadRange(metres), index) << metres;
}

TEST(DecodePing, RowOrderFollowsXdcr) {
  for (uint8_t type : {kDataType56, kDataType5A}) {
    PingFixture f;
    f.program->head.xdcr = 1;
    f.Load(type, 20, 0, [](int s, int e) { return uint8_t(e == 0 ? 200 : 127 + (s % 3)); });
    ASSERT_TRUE(DecodePing(*f.program));
    // Element e goes to row 15 - e when xdcr is 1 and to row e when it is 0. Element 0 alone
    // carries 200, which decodes to 200 - 127 = 73.
    EXPECT_EQ(f.Row(15, 7), 73.0f) << "Xdcr Up puts element 0 in row 15";
    EXPECT_EQ(f.Row(0, 7), 1.0f);
    const int last = type == kDataType56 ? 999 : 499;
    EXPECT_EQ(f.Row(15, last), 73.0f);
    EXPECT_EQ(f.Row(15, last + 1), 0.0f);

    f.program->head.xdcr = 0;
    // The same buffer is decoded again, so decoding must leave it intact and read xdcr on each
    // call.
    ASSERT_TRUE(DecodePing(*f.program));
    EXPECT_EQ(f.Row(0, 7), 73.0f);
  }
}

TEST(DecodePing, Type5AReadsOnlyItsFirstHalf) {
  PingFixture f;
  f.Load(kDataType5A, 20, 0, Ramp);
  ASSERT_TRUE(DecodePing(*f.program));
  const auto before = f.program->element_samples.row;
  // Overwrites samples 500 to 999 and stops short of the terminator at 16012, without which the
  // ping would be refused.
  for (size_t i = 12 + 8000; i < 12 + 16000; ++i) f.program->protocol.ping_buffer[i] = uint8_t(i * 31);
  ASSERT_TRUE(DecodePing(*f.program));
  EXPECT_EQ(f.program->element_samples.row, before);
}

TEST(DecodePing, BeamTestFillsSlots) {
  struct Case {
    uint8_t type;
    int xdcr;
    bool half_range;
    int element, slot;
    std::function<uint8_t(int)> column;  // expected slot byte by column for element value 127 + s % 50
  };
  auto v = [](int s) { return uint8_t(s % 50); };
  // For 0x55, element 0 fills slot 84 with xdcr 0 and slot 69 with xdcr 1; 0x5A puts it in 76 with
  // xdcr 0. Half range spreads a sample over two columns. 0x56 folds two samples into one column
  // and keeps the larger, so column 24 gets max(48, 49) = 49.
  const Case cases[] = {
      {kDataType55, 0, false, 0, 84, [&](int c) { return v(c); }},
      {kDataType55, 1, false, 0, 69, [&](int c) { return v(c); }},
      {kDataType55, 0, true, 15, 69, [&](int c) { return v(c / 2); }},
      {kDataType56, 1, false, 3, 72, [&](int c) { return std::max(v(2 * c), v(2 * c + 1)); }},
      {kDataType5A, 0, false, 0, 76, [&](int c) { return v(c); }},
      {kDataType5A, 1, false, 15, 76, [&](int c) { return v(c); }},
  };
  for (const Case& c : cases) {
    PingFixture f;
    f.program->settings.display_mode = DisplayMode::BeamTest;
    f.program->settings.half_range = c.half_range;
    f.program->head.xdcr = c.xdcr;
    f.program->element_samples.row[0].fill(7.0f);
    // Elements other than the one under test carry values below 127 (|127 - 100| = 27).
    f.Load(c.type, 20, 0, [&](int s, int e) { return uint8_t(e == c.element ? 127 + s % 50 : 100); });
    ASSERT_TRUE(DecodePing(*f.program));
    for (int col = 0; col < 500; ++col)
      ASSERT_EQ(f.Slot(c.slot, col), c.column(col)) << "type " << int(c.type) << " column " << col;
    EXPECT_EQ(f.Row(0, 0), 7.0f) << "element samples are not written in Beam Test";
  }
  // The ends of the byte range: the distance from 127 is 127 for byte 0 and 128 for byte 255, so a
  // slot needs an unsigned byte.
  PingFixture g;
  g.program->settings.display_mode = DisplayMode::BeamTest;
  g.Load(kDataType55, 20, 0, [](int, int) { return uint8_t(0); });
  ASSERT_TRUE(DecodePing(*g.program));
  EXPECT_EQ(g.Slot(69, 0), 127);
  g.Load(kDataType55, 20, 0, [](int, int) { return uint8_t(255); });
  ASSERT_TRUE(DecodePing(*g.program));
  EXPECT_EQ(g.Slot(69, 0), 128);
}

}  // namespace
}  // namespace orvolt
