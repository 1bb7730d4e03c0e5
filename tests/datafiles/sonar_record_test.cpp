/*
 * Checks the saved sonar record in both directions. BuildRecord packs values and a ping buffer
 * into a padded record, ParseRecordHead and InterpretRecordHead turn its first 100 bytes back into
 * readings, and ApplyRecordHead and TakeRecordPingBuffer move a record into a Program. Most tests
 * start from one baseline record and change a few fields or bytes, so a failure points at a single
 * encoding rule. The reading tests patch bytes in a record made by BuildRecord, so a fault in the
 * writer can show up there too. SpeedJumpFilter is tested alone, and its effect appears again when
 * a head is applied.
 */
#include "datafiles/sonar_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/byte_order.h"
#include "program.h"

namespace orvolt {
namespace {

using RecordBytes = std::array<uint8_t, kMaxRecordSize>;

// Bytes 3 to 11 stay zero and the pattern runs from byte 12 to the one before the terminator.
// Multiplying by 13 makes neighbouring bytes differ, so a copy shifted by one byte fails the
// comparison: byte 12 is 156, and byte 20 is 260, which wraps to 4. The size must lie between 1
// and kMaxPingBufferSize, since the last byte is written at size - 1.
std::array<uint8_t, kMaxPingBufferSize> PingOf(uint8_t type, size_t size) {
  std::array<uint8_t, kMaxPingBufferSize> b{};
  b[0] = 0x49;
  b[1] = type;
  b[2] = 0x58;
  for (size_t i = 12; i + 1 < size; ++i) b[i] = uint8_t(i * 13);
  b[size - 1] = kPingTerminator;
  return b;
}

// The baseline behind the expected bytes in these tests; changing a value here means changing the
// head array too. The time is day, month, year, hour, minute, second, hundredths. The frame size
// is left unset, which the writer encodes as four zero bytes at 33.
RecordValues DocumentedValues() {
  RecordValues v;
  v.time = {22, 12, 2026, 4, 36, 30, 25};
  v.xdcr = 1;
  v.display_mode = 3;
  v.start_gain = 3;
  v.profile_tilt_deg = 0;
  v.range_offset = 0;
  v.model_coefficient = 10;
  v.pulse_length_us = 180;
  v.sound_velocity = 1500.0f;
  v.speed_knots = 3.0f;
  v.course_deg = 0.0f;
  v.frequency_khz = 260;
  v.ping_period_ms = 100;
  v.display_gain = 20;
  v.sonar_depth = 2.5f;
  return v;
}

TEST(BuildRecord, WritesTheDocumentedHead) {
  const auto ping = PingOf(kDataType55, 8013);
  RecordBytes r;
  // Filling with 0xEE first makes a byte that BuildRecord leaves unwritten fail the zero checks
  // below, both in the head and in the padding.
  r.fill(0xEE);
  // 100 head bytes, 8013 ping bytes and three 4-byte floats make 8125, which is padded to 8192.
  ASSERT_EQ(BuildRecord(DocumentedValues(), 10, ping.data(), 8013, r), 8192u);
  // Multi-byte numbers in the head are big-endian: 0x2000 is the record size 8192 and 0x1F4D the
  // ping size 8013. Optional values carry a flag in the top bit. 0xC3 is that flag, xdcr 1 in bit
  // 6 and mode 3 in the low bits. 0x8708 is the flag plus 1800, a tilt of 0 stored as (0 + 180) x
  // 10. 0xBA98 is the flag plus 15000 tenths of a metre per second. The pulse of 180 is stored in
  // tens, as 18.
  const uint8_t head[100] = {
      'Q',  '9', '1',  10,   0x20, 0x00, 0x1F, 0x4D,                                        // 0..7
      '2',  '2', '-',  'D',  'E',  'C',  '-',  '2',  '0', '2',  '6',  0,                    // 8..19 date
      '0',  '4', ':',  '3',  '6',  ':',  '3',  '0',  0,   '.',  '2',  '5', 0,               // 20..32 time
      0,    0,   0,    0,                                                                   // 33..36 no frame
      0xC3, 3,   0x87, 0x08, 0,    10,   0,    18,   0,   0xBA, 0x98,                       // 37..47
      0,    0,   0,    0,    0,    0,    0,    0,    0,   0,    0,    0,   0,    0,         // 48..61
      0,    0,   0,    0,    0,    0,    0,    0,    0,   0,    0,    0,   0,    0,         // 62..75
      30,   0,   0,    0,    0x01, 0x04, 0,    0,    0,   0,    0,    0,   0x00, 0x64, 20,  // 76..90
      0,    0,   0,    0,    0,    0,    0,    0,    0};                                    // 91..99
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(r[i], head[i]) << "byte " << i;
  EXPECT_EQ(std::memcmp(r.data() + 100, ping.data(), 8013), 0);
  // The three floats directly follow the ping, at 100 + 8013, and are little-endian, unlike the
  // numbers in the head. The depth is the third, 8 bytes further on.
  EXPECT_EQ(LoadLEFloat(r.data() + 8113), 0.0f);
  EXPECT_EQ(LoadLEFloat(r.data() + 8117), 0.0f);
  EXPECT_EQ(LoadLEFloat(r.data() + 8121), 2.5f);
  for (size_t i = 8125; i < 8192; ++i) ASSERT_EQ(r[i], 0) << "byte " << i;
}

TEST(BuildRecord, EncodesFields) {
  struct Case {
    const char* what;
    std::function<void(RecordValues&)> set;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // Tilt -30 becomes (-30 + 180) x 10 = 1500, or 0x05DC, and the flag makes it 0x85DC. Speed is
  // kept in tenths in one byte: 12.39 is cut to 123, and 40 knots is capped at 255. Course 359.9
  // is 3599, or 0x0E0F, without a flag. A period of 5000 ms is capped at 2000, or 0x07D0. The
  // frame of 921654 bytes is 0x0E1036 with a flag in the top bit of the leading byte.
  const Case cases[] = {
      {"tilt -30", [](RecordValues& v) { v.profile_tilt_deg = -30; }, 39, {0x85, 0xDC}},
      {"tilt +30", [](RecordValues& v) { v.profile_tilt_deg = 30; }, 39, {0x88, 0x34}},
      {"1487.5 m/s", [](RecordValues& v) { v.sound_velocity = 1487.5f; }, 46, {0xBA, 0x1B}},
      {"speed 25.5", [](RecordValues& v) { v.speed_knots = 25.5f; }, 76, {255}},
      {"speed 40", [](RecordValues& v) { v.speed_knots = 40.0f; }, 76, {255}},
      {"speed 12.39", [](RecordValues& v) { v.speed_knots = 12.39f; }, 76, {123}},
      {"course 359.9", [](RecordValues& v) { v.course_deg = 359.9f; }, 77, {0x0E, 0x0F}},
      {"1700 kHz", [](RecordValues& v) { v.frequency_khz = 1700; }, 80, {0x06, 0xA4}},
      {"period capped", [](RecordValues& v) { v.ping_period_ms = 5000; }, 88, {0x07, 0xD0}},
      {"Xdcr Down, Sector",
       [](RecordValues& v) {
         // With both values 0 just the flag bit is left, which is how a recorded mode 0 differs
         // from a byte without a mode.
         v.xdcr = 0;
         v.display_mode = 0;
       },
       37,
       {0x80}},
      {"frame of 640 x 480",
       [](RecordValues& v) { v.frame_size = 640 * 480 * 3 + 54; },
       33,
       {0x80, 0x0E, 0x10, 0x36}},
      {"old-style day and year",
       [](RecordValues& v) { v.time = {5, 1, 1999, 23, 59, 7, 3}; },
       8,
       {'0', '5', '-', 'J', 'A', 'N', '-', '1', '9', '9', '9', 0,
        '2', '3', ':', '5', '9', ':', '0', '7', 0,   '.', '0', '3'}},
  };
  const auto ping = PingOf(kDataType55, 8013);
  for (const Case& c : cases) {
    // A fresh baseline per case keeps one case's change from reaching the next.
    RecordValues v = DocumentedValues();
    c.set(v);
    RecordBytes r;
    BuildRecord(v, 10, ping.data(), 8013, r);
    for (size_t i = 0; i < c.bytes.size(); ++i)
      EXPECT_EQ(r[c.offset + i], c.bytes[i]) << c.what << " byte " << i;
  }
}

// 100 + 16013 + 12 is 16125 bytes, too long for 8192, so the record grows to 16384. The depth
// moves with the ping: 100 + 16013 + 8 = 16121.
TEST(BuildRecord, Sizes16384ForTheLongTypes) {
  const auto ping = PingOf(kDataType56, 16013);
  RecordBytes r;
  ASSERT_EQ(BuildRecord(DocumentedValues(), 11, ping.data(), 16013, r), 16384u);
  const RecordHead h = ParseRecordHead(std::span<const uint8_t, 100>(r.data(), 100));
  EXPECT_EQ(h.record_size, 16384);
  EXPECT_EQ(h.ping_buffer_size, 16013);
  EXPECT_EQ(SonarDepthOffset(h.ping_buffer_size), 16121u);
  EXPECT_EQ(LoadLEFloat(r.data() + 16121), 2.5f);
  EXPECT_EQ(r[100 + 16012], kPingTerminator);
}

// A record head with selected bytes set, the rest as the documented record.
RecordHead HeadWith(const std::function<void(uint8_t*)>& patch) {
  const auto ping = PingOf(kDataType55, 8013);
  RecordBytes r;
  BuildRecord(DocumentedValues(), 10, ping.data(), 8013, r);
  // The patch works on the finished bytes, after BuildRecord and before parsing, so it can set up
  // heads the writer would not make from the baseline, such as a value with its flag cleared.
  // Changes past byte 99 have no effect, because the parser is given just the first 100 bytes.
  patch(r.data());
  return ParseRecordHead(std::span<const uint8_t, 100>(r.data(), 100));
}

TEST(InterpretRecordHead, ReadsEachField) {
  struct Case {
    const char* what;
    std::function<void(uint8_t*)> patch;
    std::function<void(const RecordReading&)> check;
  };
  // Each case patches a few bytes and checks the fields they feed. A display gain outside 1 to 100
  // reads as 1, and a zero frequency as 260. Tilt 1775 is 177.5 - 180 = -2.5, which truncates
  // towards zero to -2. The five-digit year 19103 means 1900 + 103, so the text becomes 2003; it
  // fills the 12-byte date field with no room for a terminator.
  const Case cases[] = {
      {"mode byte", [](uint8_t* r) { r[37] = 0xC3; },
       [](const RecordReading& x) {
         EXPECT_EQ(x.xdcr, 1);
         EXPECT_EQ(x.display_mode, 3);
       }},
      {"mode without flag", [](uint8_t* r) { r[37] = 0x42; },
       [](const RecordReading& x) {
         // 0x42 still has bit 6 set, so xdcr reads 1. Bit 7 is clear, so the mode is -1 although
         // the low bits hold 2.
         EXPECT_EQ(x.xdcr, 1);
         EXPECT_EQ(x.display_mode, -1);
       }},
      {"tilt -30",
       [](uint8_t* r) {
         r[39] = 0x85;
         r[40] = 0xDC;
       },
       [](const RecordReading& x) {
         EXPECT_TRUE(x.tilt_present);
         EXPECT_EQ(x.tilt_deg, -30);
       }},
      {"tilt -2.5 truncates", [](uint8_t* r) { StoreFlaggedBE16(r + 39, 1775); },
       [](const RecordReading& x) { EXPECT_EQ(x.tilt_deg, -2); }},
      {"tilt absent",
       [](uint8_t* r) {
         // 0x0708 is 1800, a tilt of 0, with the flag bit clear. The number is valid, so the
         // missing flag alone makes the tilt absent.
         r[39] = 0x07;
         r[40] = 0x08;
       },
       [](const RecordReading& x) { EXPECT_FALSE(x.tilt_present); }},
      {"pulse", [](uint8_t* r) { r[44] = 255; },
       [](const RecordReading& x) { EXPECT_EQ(x.pulse_length_us, 2550); }},
      {"sound velocity",
       [](uint8_t* r) {
         r[46] = 0xBA;
         r[47] = 0x1B;
       },
       [](const RecordReading& x) { EXPECT_EQ(x.sound_velocity, 1487.5f); }},
      {"sound velocity absent", [](uint8_t* r) { r[46] = 0x3A; },
       [](const RecordReading& x) { EXPECT_FALSE(x.sound_velocity_present); }},
      {"no navigation", [](uint8_t* r) { r[76] = 100; },
       [](const RecordReading& x) { EXPECT_FALSE(x.navigation_present); }},
      {"navigation, speed 0 and course 0",
       [](uint8_t* r) {
         // The 28 characters are two 14-character fields, latitude at byte 48 and longitude at
         // byte 62, each ending in its hemisphere letter. They have no terminator, and the copy
         // stops right before the speed byte at 76.
         std::memcpy(r + 48, " 12.34.56780 N045.06.70890 W", 28);
         r[76] = 0;
       },
       [](const RecordReading& x) {
         EXPECT_TRUE(x.navigation_present);
         EXPECT_EQ(x.latitude_hemisphere, 'N');
         EXPECT_EQ(x.longitude_hemisphere, 'W');
         // With navigation present, a speed byte of 0 reads as 3.0 knots, while a course of 0
         // stays 0.
         EXPECT_EQ(x.speed_knots, 3.0f);
         EXPECT_EQ(x.course_deg, 0.0f);
       }},
      {"speed 255, course 123.4",
       [](uint8_t* r) {
         std::memcpy(r + 48, " 12.34.56780 S045.06.70890 E", 28);
         r[76] = 255;
         StoreBE16(r + 77, 1234);
       },
       [](const RecordReading& x) {
         EXPECT_EQ(x.speed_knots, 25.5f);
         EXPECT_EQ(x.course_deg, 123.4f);
       }},
      {"frequency 0", [](uint8_t* r) { r[80] = r[81] = 0; },
       [](const RecordReading& x) { EXPECT_EQ(x.frequency_khz, 260); }},
      {"pitch, roll, heading absent", [](uint8_t* r) { std::memset(r + 82, 0, 6); },
       [](const RecordReading& x) {
         // Without their flags pitch and roll fall back to 0, but heading reports its absence,
         // since 0 is also a real heading.
         EXPECT_EQ(x.pitch_deg, 0.0f);
         EXPECT_EQ(x.roll_deg, 0.0f);
         EXPECT_FALSE(x.heading_present);
       }},
      {"pitch +12.5, roll -3.0, heading 270.5",
       [](uint8_t* r) {
         // Pitch and roll are tenths offset by 900: (1025 - 900) / 10 = 12.5 and (870 - 900) / 10
         // = -3.0. Heading has no offset, so 2705 is 270.5.
         StoreFlaggedBE16(r + 82, 1025);
         StoreFlaggedBE16(r + 84, 870);
         StoreFlaggedBE16(r + 86, 2705);
       },
       [](const RecordReading& x) {
         EXPECT_EQ(x.pitch_deg, 12.5f);
         EXPECT_EQ(x.roll_deg, -3.0f);
         EXPECT_EQ(x.heading_deg, 270.5f);
         EXPECT_EQ(x.heading_raw, 2705);
       }},
      {"pitch limited, heading limited",
       [](uint8_t* r) {
         // 2000 would be a pitch of 110 and 4000 a heading of 400. Both are clamped, and the
         // heading is not wrapped round to 40.
         StoreFlaggedBE16(r + 82, 2000);
         StoreFlaggedBE16(r + 86, 4000);
       },
       [](const RecordReading& x) {
         EXPECT_EQ(x.pitch_deg, 90.0f);
         EXPECT_EQ(x.heading_deg, 359.9f);
       }},
      {"display gain 0", [](uint8_t* r) { r[90] = 0; },
       [](const RecordReading& x) { EXPECT_EQ(x.display_gain, 1); }},
      {"display gain 101", [](uint8_t* r) { r[90] = 101; },
       [](const RecordReading& x) { EXPECT_EQ(x.display_gain, 1); }},
      {"display gain 100", [](uint8_t* r) { r[90] = 100; },
       [](const RecordReading& x) { EXPECT_EQ(x.display_gain, 100); }},
      {"old five-digit year", [](uint8_t* r) { std::memcpy(r + 8, "14-MAR-19103", 12); },
       [](const RecordReading& x) { EXPECT_STREQ(x.date_text.data(), "14-MAR-2003"); }},
      {"current date", [](uint8_t*) {},
       [](const RecordReading& x) {
         EXPECT_STREQ(x.date_text.data(), "22-DEC-2026");
         EXPECT_EQ(x.seconds, 30);
       }},
  };
  for (const Case& c : cases) {
    // The checks carry no message of their own, so the trace names the failing case.
    SCOPED_TRACE(c.what);
    c.check(InterpretRecordHead(HeadWith(c.patch)));
  }
}

// The change from the last accepted speed is truncated to whole knots before it is judged: 5
// passes, while the 11 from 8.9 to 20 counts as a jump. While a jump is held the filter returns
// the old speed, and accepting the new one clears the count.
TEST(SpeedJumpFilter, HoldsJumpsForTwentyRecords) {
  SpeedJumpFilter f;
  EXPECT_EQ(f.Apply(3.0f), 3.0f);
  EXPECT_EQ(f.Apply(8.9f), 8.9f) << "trunc(5.9) = 5 is no jump";
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(f.Apply(20.0f), 8.9f) << "jump " << i << " is held";
  EXPECT_EQ(f.Apply(20.0f), 20.0f) << "the 21st is accepted";
  EXPECT_EQ(f.jumps, 0);
  EXPECT_EQ(f.Apply(24.5f), 24.5f) << "trunc(4.5) = 4 is no jump";
  EXPECT_EQ(f.Apply(2.0f), 24.5f) << "a jump down is held too";
  EXPECT_EQ(f.jumps, 1);
  // The speed before the reset was 24.5. From there 20 would pass, but from 0 it is a jump and is
  // held.
  f.Reset();
  EXPECT_EQ(f.Apply(20.0f), 0.0f) << "after a reset the previous speed is 0";
}

TEST(ApplyRecordHead, MovesFieldsIntoState) {
  auto program = MakeProgram();
  program->settings.heading_offset = 100.0f;
  program->timing.measured_ping_period_ms = 321;
  const RecordHead h = HeadWith([](uint8_t* r) {
    r[37] = 0xC3;
    r[38] = 17;
    StoreFlaggedBE16(r + 39, 1900);  // tilt +10
    r[41] = 25;
    r[42] = 170;
    r[44] = 30;
    // The navigation text has to be there for the speed in byte 76 to be taken.
    std::memcpy(r + 48, " 12.34.56780 N045.06.70890 W", 28);
    r[76] = 65;
    StoreFlaggedBE16(r + 84, 1000);  // roll +10
    StoreFlaggedBE16(r + 86, 3000);  // heading 300
    r[88] = r[89] = 0;
    r[80] = 0x02;
    r[81] = 0xA3;
  });
  const AppliedRecord applied = ApplyRecordHead(*program, h);
  // A reference, so the checks after the second ApplyRecordHead see the updated state.
  const Program& p = *program;
  EXPECT_EQ(p.head.xdcr, 1);
  EXPECT_EQ(p.file.recorded_display_mode, 3);
  EXPECT_EQ(p.settings.display_mode, DisplayMode::Profile) << "the recorded mode is not applied";
  EXPECT_EQ(p.head.start_gain, 17);
  EXPECT_EQ(p.settings.profile_tilt_angle, 10);
  EXPECT_EQ(p.head.range_offset, 25);
  EXPECT_EQ(p.head.model_coefficient, 170);
  EXPECT_EQ(p.head.pulse_length_us, 300);
  EXPECT_TRUE(applied.navigation_taken);
  EXPECT_EQ(std::string(p.gps.latitude.data(), 14), " 12.34.56780 N");
  EXPECT_EQ(std::string(p.gps.longitude.data(), 14), "045.06.70890 W");
  EXPECT_EQ(p.gps.speed_knots, 0.0f) << "6.5 knots from 0 is a jump, held at the previous speed";
  EXPECT_EQ(p.file.frequency_khz, 675);
  // Roll 10 plus tilt 10 gives 20, and the beamformer's value is that sum cut to 15.
  EXPECT_EQ(p.file.roll_deg, 20.0f) << "roll plus the tilt angle";
  EXPECT_EQ(p.file.profile_tilt_deg, 15.0f) << "limited for the beamformer";
  EXPECT_EQ(p.file.heading_deg, 40.0f) << "300 + 100 brought into 0..360";
  EXPECT_EQ(p.timing.ping_interval_ms, 321) << "period 0 takes the measured one";
  EXPECT_FALSE(applied.sound_velocity_changed) << "1500 is already in force";

  // The operator's tilt wins during playback; a negative heading wraps up.
  program->file.operator_changed_tilt = true;
  // Set after the first record, whose tilt of 10 would otherwise have replaced it.
  program->settings.profile_tilt_angle = -5;
  program->settings.heading_offset = -180.0f;
  const RecordHead h2 = HeadWith([](uint8_t* r) {
    StoreFlaggedBE16(r + 39, 1900);
    StoreFlaggedBE16(r + 86, 100);
    StoreBE16(r + 88, 250);
  });
  ApplyRecordHead(*program, h2);
  EXPECT_EQ(p.settings.profile_tilt_angle, -5);
  // The recorded tilt is still kept apart from the operator's. This head has no roll, so roll_deg
  // is 0 + (-5).
  EXPECT_EQ(p.file.file_tilt_deg, 10);
  EXPECT_EQ(p.file.roll_deg, -5.0f);
  // The recorded heading 10 with the offset -180 gives -170, and adding 360 gives 190.
  EXPECT_EQ(p.file.heading_deg, 190.0f);
  EXPECT_EQ(p.timing.ping_interval_ms, 250);
}

// The accepted range is 1400.0 to 1600.0 with both ends included. A velocity the operator has set
// wins over the record, and taking the value already in force does not count as a change.
TEST(ApplyRecordHead, TakesOnlyPlausibleSoundVelocities) {
  struct Case {
    int tenths;
    bool present, operator_set;
    float in_force;
    bool changed;
  };
  const Case cases[] = {
      {14875, true, false, 1487.5f, true},  {15000, true, false, 1500.0f, false},
      {0, true, false, 1500.0f, false},     {13999, true, false, 1500.0f, false},
      {16001, true, false, 1500.0f, false}, {14000, true, false, 1400.0f, true},
      {16000, true, false, 1600.0f, true},  {14875, false, false, 1500.0f, false},
      {14875, true, true, 1500.0f, false},
  };
  for (const Case& c : cases) {
    auto program = MakeProgram();
    program->file.operator_set_sound_velocity = c.operator_set;
    const RecordHead h = HeadWith([&](uint8_t* r) {
      StoreFlaggedBE16(r + 46, c.tenths);
      // The store above sets the flag; clearing it leaves 14875 in place, so the case tests the
      // flag and not the number.
      if (!c.present) r[46] &= 0x7F;
    });
    const AppliedRecord applied = ApplyRecordHead(*program, h);
    EXPECT_EQ(program->settings.sound_velocity, c.in_force) << c.tenths;
    EXPECT_EQ(applied.sound_velocity_changed, c.changed) << c.tenths;
  }
}

// Type 56 means 1000 samples, and types 5A and 55 mean 500. The unknown type 0x41 leaves the
// expected type and sample count as they were, yet its buffer, size and depth are still taken.
TEST(TakeRecordPingBuffer, SetsTheExpectedTypeFromTheBuffer) {
  struct Case {
    uint8_t type;
    size_t size;
    int code;
    uint8_t expected;
    int nsamp;
  };
  for (const Case c :
       {Case{kDataType56, 16013, 11, kDataType56, 1000}, Case{kDataType5A, 16013, 11, kDataType5A, 500},
        Case{kDataType55, 8013, 10, kDataType55, 500}, Case{0x41, 8013, 10, kDataType56, 1000}}) {
    auto program = MakeProgram();
    // These starting values are what the unknown type must leave unchanged.
    program->protocol.expected_data_type = kDataType56;
    program->protocol.nsamp = 1000;
    const auto ping = PingOf(c.type, c.size);
    RecordBytes r;
    const size_t n = BuildRecord(DocumentedValues(), c.code, ping.data(), c.size, r);
    const RecordHead h = ParseRecordHead(std::span<const uint8_t, 100>(r.data(), 100));
    TakeRecordPingBuffer(*program, h, std::span<const uint8_t>(r.data(), n));
    EXPECT_EQ(program->protocol.expected_data_type, c.expected) << int(c.type);
    EXPECT_EQ(program->protocol.nsamp, c.nsamp) << int(c.type);
    EXPECT_EQ(program->protocol.ping_buffer_size, c.size);
    // The depth sits behind the ping, at 8121 or 16121, so it comes out right only if the size in
    // the head is used.
    EXPECT_EQ(program->file.sonar_depth, 2.5f);
    EXPECT_EQ(std::memcmp(program->protocol.ping_buffer.data(), ping.data(), c.size), 0);
  }
}

}  // namespace
}  // namespace orvolt
