/*
 * Builds output records from known headers, points and beam bytes and compares them with bytes
 * worked out by hand, in buffers that hold old data beforehand. Built records are also parsed back
 * through ParseOutputRecord, and copies whose length disagrees with their header must be refused.
 * The remaining tests start from a Program: CurrentOutputHeader must take its values from the head
 * or from the played file as the run mode says, and the write functions must append whole records
 * to open files, count their bytes and leave no partial record when a write comes up short.
 */
#include "beamforming/output_records.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/output_writes.h"
#include "program.h"
#include "support/file_bytes.h"
#include "support/recording_host.h"
#include "support/work_dir.h"

namespace orvolt {
namespace {

// Pads the text with zero bytes to N. A text of exactly N characters, such as ".25" in 3, has no
// terminator, so the tests read such fields with an explicit length.
template <size_t N>
std::array<char, N> Text(const char* text) {
  std::array<char, N> out{};
  std::memcpy(out.data(), text, std::min(N, std::strlen(text)));
  return out;
}

// A header in which every field differs from its neighbours' bytes, so a field written at the
// wrong offset or width shows.
OutputHeader SampleHeader() {
  OutputHeader h;
  h.date = Text<kDateTextSize>("22-DEC-2026");
  h.time = Text<kTimeTextSize>("04:36:30");
  h.hundredths = Text<3>(".25");
  h.milliseconds = Text<4>(".257");
  h.latitude = Text<kGpsTextLength>(" 12.34.56780 N");
  h.longitude = Text<kGpsTextLength>("045.06.70890 W");
  h.speed_knots = 12.3f;
  h.course_deg = 271.5f;
  h.pitch_deg = -2.5f;
  h.roll_deg = 3.0f;
  h.heading_tenths = 1234;
  h.nbeams = 240;
  h.nsamp = 500;
  h.sector_deg = 120.0f;
  h.step_size = 1;
  h.profile_tilt_deg = 5;
  h.range_m = 30;
  h.displayed_range_m = 30.0f;
  h.frequency_khz = 260;
  h.sound_velocity = 1487.5f;
  h.pulse_length_us = 180;
  h.ping_interval_ms = 100;
  // Four different bytes, so a counter written in the wrong byte order cannot match.
  h.ping_counter = 0x01020304;
  h.range_offset_m = 2;
  h.sonar_depth = 1.5f;
  h.variant_factor = 0.9;
  h.latency_ms = 123.46;
  return h;
}

struct Field {
  size_t offset;
  std::vector<uint8_t> bytes;
  const char* what;
};

std::vector<uint8_t> Bytes(const char* text, size_t length) {
  return {reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + length};
}

// The fields both records share, for SampleHeader.
std::vector<Field> CommonFields(uint16_t start_angle) {
  // Multi-byte numbers are stored high byte first, except the sonar depth, a float with its low
  // byte first. Flagged means that the top bit, 0x8000, is set on the value. Pitch -2.5 is shifted
  // by 90 and taken in tenths: 875 = 0x036B, stored as 0x836B. Sound velocity 1487.5 gives 14875 =
  // 0x3A1B, stored as 0xBA1B. Sample spacing is 30 m / 500 = 60 mm. The start angle is a parameter
  // because the two records treat the tilt differently.
  return {
      {8, Bytes("22-DEC-2026", 12), "date with its terminator"},
      {20, Bytes("04:36:30", 9), "time with its terminator"},
      {29, Bytes(".25", 3), "hundredths"},
      {33, Bytes(" 12.34.56780 N", 14), "latitude"},
      {47, Bytes("045.06.70890 W", 14), "longitude"},
      {61, {123}, "speed x 10"},
      {62, {0x0A, 0x9B}, "course 2715"},
      {64, {0x83, 0x6B}, "pitch flagged 875"},
      {66, {0x83, 0xA2}, "roll flagged 930"},
      {68, {0x84, 0xD2}, "heading flagged 1234"},
      {70, {0x00, 240}, "nbeams"},
      {72, {0x01, 0xF4}, "nsamp"},
      {74, {0x00, 120}, "sector"},
      {76, {uint8_t(start_angle >> 8), uint8_t(start_angle)}, "start angle"},
      {78, {50}, "beam spacing 0.50 deg"},
      {79, {0x00, 30}, "range"},
      {81, {0x01, 0x04}, "frequency 260"},
      {83, {0xBA, 0x1B}, "sound velocity flagged 14875"},
      {85, {0x00, 60}, "sample spacing mm"},
      {87, {0x00, 0xB4}, "pulse 180"},
      {89, {0x00, 185}, "tilt + 180"},
      {91, {0x00, 100}, "ping interval"},
      {93, {0x01, 0x02, 0x03, 0x04}, "ping counter"},
      {97, {0x00, 0x07, 0xD0}, "range offset 2000 mm"},
      {108, {0x00, 0x00, 0xC0, 0x3F}, "sonar depth 1.5f little-endian"},
  };
}

// Checks the listed fields and that every other byte below `end` is 0.
void ExpectLayout(const uint8_t* record, size_t end, const std::vector<Field>& fields) {
  // Marks the bytes that the list accounts for; the second loop then demands 0 in the rest, so a
  // write to an unexpected offset or a byte left over from before is caught as well.
  std::vector<bool> covered(end, false);
  for (const Field& f : fields) {
    for (size_t i = 0; i < f.bytes.size(); ++i) {
      EXPECT_EQ(int(record[f.offset + i]), int(f.bytes[i])) << f.what << ", byte " << f.offset + i;
      covered[f.offset + i] = true;
    }
  }
  for (size_t i = 0; i < end; ++i) {
    if (covered[i]) continue;
    EXPECT_EQ(int(record[i]), 0) << "unlisted byte " << i;
  }
}

struct Buffers {
  std::array<uint8_t, kMaxProfilePointRecordSize> profile;
  std::array<uint8_t, kMaxBeamRecordSize> beam;
  Buffers() {
    profile.fill(0xEE);  // stale bytes of a previous record must not survive
    beam.fill(0xEE);
  }
};

TEST(ProfilePointRecord, HeaderByteForByte) {
  auto buffers = std::make_unique<Buffers>();
  ProfilePointSet points;
  const size_t size = BuildProfilePointRecord(SampleHeader(), points, 1.0f, buffers->profile);
  ASSERT_EQ(size, 256u + 2 * 240);
  // The first beam lies at minus half the 120 degree sector plus half the 0.5 degree spacing; the
  // tilt is added, and the 180 keeps the stored value positive.
  std::vector<Field> fields = CommonFields(12525);  // (-60 + 0.25 + 5 + 180) x 100
  fields.push_back({0, {'Q', '9', 'P', 3, 0x02, 0xE0}, "magic, version, BE16 length 736"});
  fields.push_back({112, Bytes(".257", 4), "milliseconds"});
  fields.push_back({118, {0x00, 9}, "variant factor 0.9 x 10"});
  fields.push_back({120, {0x04, 0xD3}, "latency trunc(1234.6 + 0.5)"});
  ExpectLayout(buffers->profile.data(), size, fields);  // the body of a set without points is 0
}

TEST(ProfilePointRecord, BodyCarriesScaledPointsThenIntensities) {
  auto buffers = std::make_unique<Buffers>();
  OutputHeader h = SampleHeader();
  h.nbeams = 4;
  ProfilePointSet points;
  points.range = {250, 0, 1, 999};
  points.intensity = {255, 0, 7, 128};
  points.range[4] = 77;  // beyond nbeams: never written

  size_t size = BuildProfilePointRecord(h, points, 1.024f, buffers->profile);
  ASSERT_EQ(size, 256u + 8);
  const uint8_t* body = buffers->profile.data() + 256;
  // 250 x 1.024 = 256; 0 stays "no point"; 1.024 rounds to 1; 999 x 1.024 + 0.5 = 1023.476.
  EXPECT_EQ(std::vector<uint8_t>(body, body + 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 1, 3, 0xFF}));
  EXPECT_EQ(buffers->profile[117], 0) << "no intensities flag";

  // The intensities follow the whole block of points, two bytes each and unscaled: 128 stays 128
  // although the points are multiplied by 1.024. The body doubles to 16 bytes, so the length
  // becomes 256 + 16 = 272 = 0x0110.
  h.intensities = true;
  size = BuildProfilePointRecord(h, points, 1.024f, buffers->profile);
  ASSERT_EQ(size, 256u + 16);
  EXPECT_EQ(buffers->profile[4], 0x01);
  EXPECT_EQ(buffers->profile[5], 0x10);  // 272
  EXPECT_EQ(buffers->profile[117], 1);
  EXPECT_EQ(std::vector<uint8_t>(body + 8, body + 16), (std::vector<uint8_t>{0, 255, 0, 0, 0, 7, 0, 128}));
}

TEST(ProfilePointRecord, WorkedValues) {
  struct Case {
    const char* what;
    void (*set)(OutputHeader&);
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // The length is 256 plus 2 bytes for each beam, or 4 with intensities: 256 + 480 x 4 = 2176 =
  // 0x0880 and 256 + 492 x 4 = 2224 = 0x08B0. The extra 0 in the first two cases is byte 6, which
  // stays clear because the length takes only two bytes in this record.
  const Case cases[] = {
      {"120 beams, no intensities: length 496", [](OutputHeader& h) { h.nbeams = 120; }, 4, {0x01, 0xF0, 0}},
      {"480 beams with intensities: length 2176",
       [](OutputHeader& h) {
         h.nbeams = 480;
         h.intensities = true;
       },
       4,
       {0x08, 0x80, 0}},
      {"492 beams with intensities: the largest record, 2224",
       [](OutputHeader& h) {
         h.nbeams = 492;
         h.intensities = true;
       },
       4,
       {0x08, 0xB0}},
      {"120 deg, 480 beams, tilt 0: start angle 12013, spacing 25",
       [](OutputHeader& h) {
         // -60 + 0.125 + 180 = 120.125, times 100 is 12012.5, which rounds up to 12013 = 0x2EED.
         // The spacing of 0.25 degrees is stored as 25.
         h.nbeams = 480;
         h.step_size = 0;
         h.profile_tilt_deg = 0;
       },
       76,
       {0x2E, 0xED, 25}},
      {"120 beams: half spacing 0.5, tilt -30: start angle 9050",
       [](OutputHeader& h) {
         // -60 + 0.5 - 30 + 180 = 90.5, stored as 9050 = 0x235A, with a spacing of 1 degree stored
         // as 100.
         h.nbeams = 120;
         h.step_size = 2;
         h.profile_tilt_deg = -30;
       },
       76,
       {0x23, 0x5A, 100}},
      {"tilt -30 stored as 150", [](OutputHeader& h) { h.profile_tilt_deg = -30; }, 89, {0, 150}},
      {"500 samples over 50 m: 100 mm", [](OutputHeader& h) { h.displayed_range_m = 50.0f; }, 85, {0, 100}},
      {"1.5 m over 1000 samples: 1 mm; range field 1",
       [](OutputHeader& h) {
         h.range_m = 1;
         h.displayed_range_m = 1.5f;
         h.nsamp = 1000;
       },
       79,
       {0, 1}},
      {"sample spacing of 1.5 m over 1000 samples",
       [](OutputHeader& h) {
         // 1500 mm / 1000 is 1.5 mm, and the field holds 1: the spacing is cut, not rounded.
         h.displayed_range_m = 1.5f;
         h.nsamp = 1000;
       },
       85,
       {0, 1}},
      {"30.0 knots stored as 300 & 0xFF = 44", [](OutputHeader& h) { h.speed_knots = 30.0f; }, 61, {44}},
      {"sound velocity 1500.0: flagged 15000",
       [](OutputHeader& h) { h.sound_velocity = 1500.0f; },
       83,
       {0xBA, 0x98}},
      {"pitch and roll 0: flagged 900 each",
       [](OutputHeader& h) {
         // (0 + 90) x 10 = 900 = 0x0384, with the flag 0x8384, so an angle of zero differs from an
         // empty field.
         h.pitch_deg = 0.0f;
         h.roll_deg = 0.0f;
       },
       64,
       {0x83, 0x84, 0x83, 0x84}},
      {"heading 0 is still flagged present", [](OutputHeader& h) { h.heading_tenths = 0; }, 68, {0x80, 0}},
      {"range offset 200 m: 200000 mm in three bytes",
       [](OutputHeader& h) { h.range_offset_m = 200; },
       97,
       {0x03, 0x0D, 0x40}},
      {"variant factor 1.25 rounds to 13", [](OutputHeader& h) { h.variant_factor = 1.25; }, 118, {0, 13}},
  };
  auto buffers = std::make_unique<Buffers>();
  ProfilePointSet points;
  for (const Case& c : cases) {
    OutputHeader h = SampleHeader();
    c.set(h);
    BuildProfilePointRecord(h, points, 1.0f, buffers->profile);
    EXPECT_EQ(std::vector<uint8_t>(buffers->profile.begin() + long(c.offset),
                                   buffers->profile.begin() + long(c.offset + c.bytes.size())),
              c.bytes)
        << c.what;
  }
}

TEST(BeamRecord, HeaderByteForByte) {
  auto buffers = std::make_unique<Buffers>();
  auto beam_bytes = std::make_unique<BeamBytes>();
  OutputHeader h = SampleHeader();
  h.intensities = true;  // the Q9P-only fields stay 0 whatever they hold
  const size_t size = BuildBeamRecord(h, *beam_bytes, buffers->beam);
  ASSERT_EQ(size, 256u + 240 * 500);
  std::vector<Field> fields = CommonFields(12025);  // outside Profile mode without the tilt
  fields.push_back({0, {'Q', '9', 'B', 2, 0x01, 0xD5, 0xC0}, "magic, version, BE24 length 120256"});
  // Ending the check at byte 256 leaves the rows aside but covers bytes 112 to 121, which must be
  // 0 here although the header holds milliseconds, a variant factor and a latency.
  ExpectLayout(buffers->beam.data(), 256, fields);
}

TEST(BeamRecord, StartAngleTakesTheTiltOnlyInProfileMode) {
  auto buffers = std::make_unique<Buffers>();
  auto beam_bytes = std::make_unique<BeamBytes>();
  OutputHeader h = SampleHeader();
  // The sample tilt of 5 degrees adds 500 to the 12025 of the other modes, which gives the same
  // start angle as in the profile point record.
  h.profile_mode = true;
  BuildBeamRecord(h, *beam_bytes, buffers->beam);
  EXPECT_EQ((buffers->beam[76] << 8) | buffers->beam[77], 12525);
}

TEST(BeamRecord, RowsRunInScreenOrderFromTheBeamSlots) {
  auto buffers = std::make_unique<Buffers>();
  auto beam_bytes = std::make_unique<BeamBytes>();
  // Slot s holds s in every byte but its last, which holds 200 + s.
  for (size_t s = 0; s < size_t(kBeamSlots); ++s) {
    // The fill comes first, as it would overwrite the last byte. The values wrap at 256 for high
    // slots, which does not matter with three beams: only slots 1 to 3 are read.
    beam_bytes->slot[s].fill(uint8_t(s));
    beam_bytes->slot[s][kBeamSlotBytes - 1] = uint8_t(200 + s);
  }
  OutputHeader h = SampleHeader();
  h.nbeams = 3;
  h.nsamp = 500;
  ASSERT_EQ(BuildBeamRecord(h, *beam_bytes, buffers->beam), 256u + 1500);
  for (int row = 0; row < 3; ++row) {
    const uint8_t* r = buffers->beam.data() + 256 + row * 500;
    EXPECT_EQ(r[0], row + 1) << "row " << row << " is slot " << row + 1;
    EXPECT_EQ(r[499], 201 + row) << "row " << row << " ends with its slot's last byte";
  }
}

TEST(BeamRecord, ThousandSampleRowsCarryTheirSlotThenZeros) {
  auto buffers = std::make_unique<Buffers>();
  auto beam_bytes = std::make_unique<BeamBytes>();
  // s + 1 gives slot 1 the value 2 and slot 2 the value 3, so no real sample in these rows is 0
  // and the zero second half stands out.
  for (size_t s = 0; s < size_t(kBeamSlots); ++s) beam_bytes->slot[s].fill(uint8_t(s + 1));
  OutputHeader h = SampleHeader();
  h.nbeams = 2;
  h.nsamp = 1000;
  ASSERT_EQ(BuildBeamRecord(h, *beam_bytes, buffers->beam), 256u + 2000);
  const uint8_t* body = buffers->beam.data() + 256;
  // A slot holds 500 bytes, half of a 1000-sample row. Copying the full row length would run on
  // into the next slot and put its bytes behind this beam's.
  for (int row = 0; row < 2; ++row) {
    const uint8_t* r = body + row * 1000;
    EXPECT_EQ(std::vector<uint8_t>(r, r + 500), std::vector<uint8_t>(500, uint8_t(row + 2))) << "row " << row;
    EXPECT_EQ(std::vector<uint8_t>(r + 500, r + 1000), std::vector<uint8_t>(500, 0))
        << "row " << row << " must not repeat the next beam's bytes";
  }
}

TEST(BeamRecord, LargestRecordFitsItsBuffer) {
  auto buffers = std::make_unique<Buffers>();
  auto beam_bytes = std::make_unique<BeamBytes>();
  for (auto& slot : beam_bytes->slot) slot.fill(9);
  OutputHeader h = SampleHeader();
  h.nbeams = kMaxBeams;
  h.nsamp = 1000;
  // 492 rows of 1000 bytes and the 256-byte header make 492256 bytes. Row 490 comes from slot 491,
  // the last one; row 491 would need slot 492, so it must be zeroed and not read from beyond the
  // array.
  ASSERT_EQ(BuildBeamRecord(h, *beam_bytes, buffers->beam), kMaxBeamRecordSize);
  // 492 rows but slots 1..491: the row without a slot is 0.
  EXPECT_EQ(buffers->beam[256 + 490 * 1000], 9);
  EXPECT_EQ(buffers->beam[256 + 491 * 1000], 0);
  EXPECT_EQ(buffers->beam[4], 0x07);
  EXPECT_EQ(buffers->beam[5], 0x82);
  EXPECT_EQ(buffers->beam[6], 0xE0);  // 492256 = 0x0782E0
}

// Each record the program writes reads back through the one layout: every header value as the
// header gave it and the body point by point or row by row, and a length that does not match
// the header's beams and samples is refused.
TEST(OutputRecordLayout, EachRecordBuiltParsesBack) {
  struct Case {
    const char* name;
    char kind;
    bool intensities;
    int nsamp;
  };
  auto buffers = std::make_unique<Buffers>();
  auto beam_bytes = std::make_unique<BeamBytes>();
  // Byte i of slot s is s x 7 + i, cut to one byte, so a row taken from the neighbouring slot is
  // off by 7.
  for (size_t s = 0; s < size_t(kBeamSlots); ++s)
    for (size_t i = 0; i < beam_bytes->slot[s].size(); ++i) beam_bytes->slot[s][i] = uint8_t(s * 7 + i);
  ProfilePointSet points;
  // Every fifth beam has no point, which must read back as 0. The other ranges start at 101 and
  // pass 255 from beam 156 on, so both bytes of a point are put to use.
  for (int k = 0; k < kMaxBeams; ++k) {
    points.range[size_t(k)] = k % 5 == 0 ? 0 : 100 + k;
    points.intensity[size_t(k)] = 255 - k % 256;
  }
  for (const Case c :
       {Case{"Q9P", 'P', false, 500}, Case{"Q9P with intensities", 'P', true, 500},
        Case{"Q9B at 500 samples", 'B', false, 500}, Case{"Q9B at 1000 samples", 'B', false, 1000}}) {
    SCOPED_TRACE(c.name);
    OutputHeader h = SampleHeader();
    h.intensities = c.intensities;
    h.nsamp = c.nsamp;
    const uint8_t* bytes = c.kind == 'P' ? buffers->profile.data() : buffers->beam.data();
    const size_t size = c.kind == 'P' ? BuildProfilePointRecord(h, points, 1.0f, buffers->profile)
                                      : BuildBeamRecord(h, *beam_bytes, buffers->beam);
    const auto r = ParseOutputRecord(std::span<const uint8_t>(bytes, size));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->version, c.kind == 'P' ? 3 : 2);
    EXPECT_EQ(r->length, size);
    EXPECT_EQ(r->date, "22-DEC-2026");
    EXPECT_EQ(r->time, "04:36:30");
    EXPECT_EQ(r->hundredths, ".25");
    // The view needs an explicit length, since the zeros of a beam record would end a C string at
    // once.
    EXPECT_EQ(r->milliseconds, c.kind == 'P' ? std::string_view(".257", 4) : std::string_view("\0\0\0\0", 4));
    EXPECT_EQ(r->latitude, " 12.34.56780 N");
    EXPECT_EQ(r->longitude, "045.06.70890 W");
    EXPECT_EQ(r->speed_tenths, 123);
    EXPECT_EQ(r->course_tenths, 2715);
    // The parser strips the 0x8000 flag but keeps the offsets: pitch reads 875, which is (-2.5 +
    // 90) x 10, and the tilt below reads 185, which is 5 + 180.
    EXPECT_EQ(r->pitch_coded, 875);
    EXPECT_EQ(r->roll_coded, 930);
    EXPECT_EQ(r->heading_tenths, 1234);
    EXPECT_EQ(r->nbeams, 240);
    EXPECT_EQ(r->nsamp, c.nsamp);
    EXPECT_EQ(r->sector_deg, 120);
    EXPECT_EQ(r->beam_spacing_hundredths, 50);
    EXPECT_EQ(r->range_m, 30);
    EXPECT_EQ(r->frequency_khz, 260);
    EXPECT_EQ(r->sound_velocity_tenths, 14875);
    EXPECT_EQ(r->sample_spacing_mm, 30000 / c.nsamp);
    EXPECT_EQ(r->pulse_length_us, 180);
    EXPECT_EQ(r->tilt_coded, 185);
    EXPECT_EQ(r->ping_interval_ms, 100);
    EXPECT_EQ(r->ping_counter, 0x01020304u);
    EXPECT_EQ(r->range_offset_mm, 2000);
    EXPECT_EQ(r->sonar_depth, 1.5f);
    EXPECT_EQ(r->intensities, c.intensities);
    EXPECT_EQ(r->variant_factor_tenths, c.kind == 'P' ? 9 : 0);
    EXPECT_EQ(r->latency_tenths, c.kind == 'P' ? 1235 : 0);
    for (int k = 0; k < h.nbeams; ++k) {
      if (c.kind == 'P') {
        EXPECT_EQ(r->Point(k), points.range[size_t(k)]) << "beam " << k;
        if (c.intensities) {
          EXPECT_EQ(r->Intensity(k), points.intensity[size_t(k)]) << "beam " << k;
        }
      } else {
        const std::span<const uint8_t> row = r->Row(k);
        ASSERT_EQ(row.size(), size_t(c.nsamp));
        EXPECT_EQ(row[0], beam_bytes->slot[size_t(k + 1)][0]) << "beam " << k;
        EXPECT_EQ(row[499], beam_bytes->slot[size_t(k + 1)][499]) << "beam " << k;
        if (c.nsamp > 500) {
          EXPECT_EQ(row[500], 0) << "beam " << k;
        }
      }
    }
    EXPECT_FALSE(ParseOutputRecord(std::span<const uint8_t>(bytes, size - 1))) << "a record cut short";
    // A copy, so the built record stays as it is. Byte 71 is the low byte of nbeams, 240 here, so
    // adding 1 causes no carry. The size still equals the stored length; only the beams times
    // samples disagree with it.
    std::vector<uint8_t> stretched(bytes, bytes + size);
    stretched[71] = uint8_t(stretched[71] + 1);  // one beam more than the length holds
    EXPECT_FALSE(ParseOutputRecord(stretched)) << "nbeams that disagree with the length";
  }
}

TEST(StatusDatagram, IsQ9ZAndZeros) {
  std::array<uint8_t, kStatusDatagramSize> out;
  out.fill(0xEE);
  ASSERT_EQ(BuildStatusDatagram(out), 32u);
  std::array<uint8_t, kStatusDatagramSize> expected{'Q', '9', 'Z'};
  EXPECT_EQ(out, expected);
}

class OutputHeaderFromProgram : public testing::Test {
 protected:
  // Values with two sources get two different ones: frequency 250 and 675, depth 2 and 7, and a
  // ping clock and a played date that do not match. A header that mixes up its sources therefore
  // fails.
  void SetUp() override {
    Program& p = *program_;
    p.geometry.beam_count = 240;
    p.geometry.sector_angle_deg = 90.0f;
    p.protocol.nsamp = 1000;
    p.protocol.variant_factor = 1.1;
    p.head.frequency_khz = 250;
    p.file.frequency_khz = 675;
    p.settings.sonar_depth = 2.0f;
    p.file.sonar_depth = 7.0f;
    p.timing.output_latency_ms = 42.0;
    p.timing.ping_clock = LocalTime{2027, 3, 5, 14, 7, 9, 123, 5};
    p.file.date_text = Text<kDateTextSize>("01-JAN-2003");
    p.file.time_text = Text<kTimeTextSize>("23:59:58");
    p.file.hundredths = Text<3>(".98");
    p.file.heading_raw = 3599;
    p.pipeline.output_ping_counter = 77;
  }
  std::unique_ptr<Program> program_ = MakeProgram();
};

TEST_F(OutputHeaderFromProgram, HeadModeTakesThePingClock) {
  program_->settings.run_mode = RunMode::Head;
  const OutputHeader h = CurrentOutputHeader(*program_);
  EXPECT_STREQ(h.date.data(), "05-MAR-2027");
  EXPECT_STREQ(h.time.data(), "14:07:09");
  EXPECT_EQ(std::string(h.hundredths.data(), 3), ".12");
  EXPECT_EQ(std::string(h.milliseconds.data(), 4), ".123");
  EXPECT_EQ(h.frequency_khz, 250);
  EXPECT_EQ(h.sonar_depth, 2.0f);
  EXPECT_EQ(h.latency_ms, 42.0);
  EXPECT_EQ(h.nbeams, 240);
  EXPECT_EQ(h.nsamp, 1000);
  // The heading comes from p.file.heading_raw in Head mode too.
  EXPECT_EQ(h.heading_tenths, 3599);
  EXPECT_EQ(h.ping_counter, 77u);
  EXPECT_FALSE(program_->gps.copying.load()) << "the GPS input is let go again";
}

TEST_F(OutputHeaderFromProgram, FileModeTakesThePlayedRecord) {
  program_->settings.run_mode = RunMode::File;
  const OutputHeader h = CurrentOutputHeader(*program_);
  EXPECT_STREQ(h.date.data(), "01-JAN-2003");
  EXPECT_STREQ(h.time.data(), "23:59:58");
  EXPECT_EQ(std::string(h.hundredths.data(), 3), ".98");
  // The played record has hundredths only, so the milliseconds are those digits with a 0 behind
  // them.
  EXPECT_EQ(std::string(h.milliseconds.data(), 4), ".980");
  EXPECT_EQ(h.frequency_khz, 675);
  EXPECT_EQ(h.sonar_depth, 7.0f);
  EXPECT_EQ(h.latency_ms, 0.0) << "no latency in File mode";
}

// Writes to the .Q9P and .Q9B files of a fresh directory.
class OutputFileWrites : public testing::Test {
 protected:
  void SetUp() override {
    WindowDefinition main;
    main.class_name = "Orvolt";
    main.frame = Rect{0, 0, 1024, 768};
    host_.CreateWindow(kMainWindow, main);
    Program& p = *program_;
    p.geometry.beam_count = 120;
    p.protocol.nsamp = 500;
    p.protocol.range_scale = 1.0f;
    p.settings.run_mode = RunMode::File;
    p.signal.points.range[0] = 321;
    for (auto& slot : p.beam_bytes.slot) slot.fill(5);
  }
  // The tests leave their files open; a negative descriptor marks one with nothing to close, after
  // a failed open for instance.
  void TearDown() override {
    for (OutputFile* f : {&program_->output_files.profile, &program_->output_files.beam})
      if (f->fd >= 0) ::close(f->fd);
  }
  // Puts an open file straight into the program's OutputFile, with name, descriptor and open flag
  // in agreement. Other flags let a test open it so that writes fail.
  OutputFile& Open(OutputFile& file, const char* name, int flags = O_WRONLY | O_CREAT | O_TRUNC) {
    file.name = (dir_.Path() / name).string();
    file.fd = ::open(file.name.c_str(), flags, 0644);
    file.open = file.fd >= 0;
    return file;
  }

  test::WorkDir dir_;
  test::RecordingHost host_;
  std::unique_ptr<Program> program_ = MakeProgram();
};

TEST_F(OutputFileWrites, EachPingAppendsOneWholeRecordAndCountsIt) {
  OutputFile& q9p = Open(program_->output_files.profile, "a.Q9P");
  OutputFile& q9b = Open(program_->output_files.beam, "a.Q9B");
  for (int ping = 1; ping <= 2; ++ping) {
    program_->pipeline.output_ping_counter = uint32_t(ping);
    WriteProfilePointRecord(*program_, host_);
    WriteBeamRecord(*program_, host_);
  }
  EXPECT_EQ(q9p.bytes_written, 2 * 496);
  EXPECT_EQ(q9b.bytes_written, 2 * (256 + 120 * 500));

  const std::string p = test::ReadBytes(q9p.name);
  ASSERT_EQ(p.size(), 2u * 496);
  for (int ping = 0; ping < 2; ++ping) {
    const std::string record = p.substr(size_t(ping) * 496, 496);
    EXPECT_EQ(record.substr(0, 3), "Q9P");
    EXPECT_EQ(uint8_t(record[96]), ping + 1) << "ping counter of record " << ping;
    EXPECT_EQ((uint8_t(record[256]) << 8) | uint8_t(record[257]), 321);
  }
  const std::string b = test::ReadBytes(q9b.name);
  // Records lie back to back, so the second begins at 256 + 120 x 500 = 60256 and its rows 256
  // bytes later.
  ASSERT_EQ(b.size(), 2u * 60256);
  EXPECT_EQ(b.substr(60256, 3), "Q9B");
  EXPECT_EQ(uint8_t(b[60256 + 256]), 5);
}

TEST_F(OutputFileWrites, ClosedFilesWriteNothing) {
  OutputFile& q9p = program_->output_files.profile;
  WriteProfilePointRecord(*program_, host_);
  WriteBeamRecord(*program_, host_);
  EXPECT_EQ(q9p.bytes_written, 0);
  EXPECT_EQ(program_->output_files.beam.bytes_written, 0);
}

TEST_F(OutputFileWrites, FailedWriteLeavesTheCountAlone) {
  // The file must exist beforehand, because O_RDONLY alone does not create it. Writing to a
  // read-only descriptor fails for any user, root included.
  test::WriteBytes(dir_.File("ro.Q9P"), "");
  OutputFile& q9p = Open(program_->output_files.profile, "ro.Q9P", O_RDONLY);
  ASSERT_TRUE(q9p.open);
  WriteProfilePointRecord(*program_, host_);
  EXPECT_EQ(q9p.bytes_written, 0);
  EXPECT_TRUE(q9p.open) << "the next ping tries again";
}

// A file-size limit makes the second record a short write, as a full disk would.
TEST_F(OutputFileWrites, ShortWriteIsCutBackToWholeRecords) {
  OutputFile& q9p = Open(program_->output_files.profile, "full.Q9P");
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // SIGXFSZ would end the process by default; ignored, it lets the write return instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit;
  // Room for one record and 100 bytes of the next: the second write stores 100 of its 496 bytes
  // and returns that short count.
  limit.rlim_cur = 496 + 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  WriteProfilePointRecord(*program_, host_);
  WriteProfilePointRecord(*program_, host_);
  // The limit and the signal handler belong to the whole process, so both are restored before the
  // checks and before the third write.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(q9p.bytes_written, 496);
  EXPECT_EQ(test::ReadBytes(q9p.name).size(), 496u) << "no torn record at the end of the file";
  // Opened without O_APPEND, the file is written at the descriptor's position. That must go back
  // to 496 along with the size; left at 596, the next record would leave a gap and end at 1092.
  WriteProfilePointRecord(*program_, host_);
  EXPECT_EQ(q9p.bytes_written, 2 * 496);
  EXPECT_EQ(test::ReadBytes(q9p.name).size(), 2u * 496) << "the next record follows the last whole one";
}

}  // namespace
}  // namespace orvolt
