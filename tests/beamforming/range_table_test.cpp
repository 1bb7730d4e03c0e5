/*
 * Compares the range table with literal expected rows and checks what follows from choosing a
 * range: the automatic pulse length, the offset limit and the derived RangeState. ApplyRange reads
 * the index, offset and pulse from a Program and writes its results back there, so each case
 * builds a new one, sets the head and settings fields first and then calls it. Exact float
 * comparisons are deliberate where the single precision result itself has to be kept.
 */
#include "imaging/range_table.h"

#include <gtest/gtest.h>

#include "program.h"

namespace orvolt {
namespace {

TEST(RangeTable, HoldsTheSeventeenRangesWithTheirNames) {
  struct Row {
    int metres;
    float range_m;
    double metres_per_pixel;
    int max_offset;
    const char* meters;
    const char* feet;
    const char* yards;
  };
  // The offset limit is four times the range until it reaches 200: 4 x 1.5 = 6, 4 x 50 = 200, and
  // 200 from there on. The labels are nominal and not converted: feet show three times the metre
  // figure and yards the same figure. A missing row would be zero-filled and fail the comparison.
  const Row rows[kRangeCount] = {
      {1, 1.5f, 0.003, 6, "1.5 M", "4.5 FT", "1.5 YDS"},
      {3, 3, 0.006, 12, "3 M", "9 FT", "3 YDS"},
      {5, 5, 0.01, 20, "5 M", "15 FT", "5 YDS"},
      {10, 10, 0.02, 40, "10 M", "30 FT", "10 YDS"},
      {20, 20, 0.04, 80, "20 M", "60 FT", "20 YDS"},
      {30, 30, 0.06, 120, "30 M", "90 FT", "30 YDS"},
      {40, 40, 0.08, 160, "40 M", "120 FT", "40 YDS"},
      {50, 50, 0.1, 200, "50 M", "150 FT", "50 YDS"},
      {60, 60, 0.12, 200, "60 M", "180 FT", "60 YDS"},
      {80, 80, 0.16, 200, "80 M", "240 FT", "80 YDS"},
      {100, 100, 0.2, 200, "100 M", "300 FT", "100 YDS"},
      {150, 150, 0.3, 200, "150 M", "450 FT", "150 YDS"},
      {200, 200, 0.4, 200, "200 M", "600 FT", "200 YDS"},
      {250, 250, 0.5, 200, "250 M", "750 FT", "250 YDS"},
      {300, 300, 0.6, 200, "300 M", "900 FT", "300 YDS"},
      {400, 400, 0.8, 200, "400 M", "1200 FT", "400 YDS"},
      {500, 500, 1.0, 200, "500 M", "1500 FT", "500 YDS"},
  };
  for (int i = 0; i < kRangeCount; ++i) {
    SCOPED_TRACE(i);
    const RangeEntry& e = kRangeTable[size_t(i)];
    const Row& want = rows[i];
    EXPECT_EQ(e.metres, want.metres);
    EXPECT_EQ(e.range_m, want.range_m);
    EXPECT_EQ(e.max_offset_m, want.max_offset);
    EXPECT_STREQ(e.meters_name, want.meters);
    EXPECT_STREQ(e.feet_name, want.feet);
    EXPECT_STREQ(e.yards_name, want.yards);
    // A tenth of the factor in single precision, which for 30 m is not the float nearest 0.06.
    EXPECT_EQ(e.metres_per_pixel(), e.pixel_factor / 10.0f);
    EXPECT_NEAR(double(e.metres_per_pixel()), want.metres_per_pixel, want.metres_per_pixel * 1e-6);
    EXPECT_NEAR(500.0 * double(e.metres_per_pixel()), double(e.range_m), double(e.range_m) * 1e-6)
        << "500 pixels span the range";
    // Both arrays share the index of the table, so an entry added to one has to be added to all
    // three. The displayed range is 1.5 for the shortest entry, while the head range is the whole
    // number 1.
    EXPECT_EQ(kDisplayedRangeMeters[size_t(i)], e.range_m);
    EXPECT_EQ(kHeadRangeMeters[size_t(i)], e.metres);
  }
  EXPECT_NE(kRangeTable[5].metres_per_pixel(), 0.06f);
}

// The cases follow 6 microseconds per metre, rounded to tens and capped at 2500. A range of 1.5 m
// gives 9 and becomes 10, 3 m gives 18 and becomes 20, and 500 m would give 3000 but is held at
// 2500.
TEST(AutoPulseLength, FollowsTheRangeInTensOfMicroseconds) {
  struct Case {
    float range_m;
    int pulse_us;
  };
  const Case cases[] = {{30, 180}, {1.5f, 10}, {3, 20},     {5, 30},
                        {10, 60},  {50, 300},  {400, 2400}, {500, 2500}};
  for (const Case& c : cases) EXPECT_EQ(AutoPulseLength(c.range_m), c.pulse_us) << c.range_m << " m";
}

struct ApplyRangeCase {
  const char* what;
  RunMode mode;
  bool auto_pulse;
  int range_index;
  int offset_before;
  int offset_after;
  int pulse_after;
};

TEST(ApplyRange, LimitsTheOffsetAndSetsThePulseOnlyInHeadMode) {
  const ApplyRangeCase cases[] = {
      {"Head, 10 m, offset within the limit 40", RunMode::Head, true, 3, 30, 30, 60},
      {"Head, 5 m, offset above the limit 20", RunMode::Head, true, 2, 30, 20, 30},
      {"Head, 5 m, automatic pulse off", RunMode::Head, false, 2, 30, 20, 777},
      {"File, 5 m: neither offset nor pulse is touched", RunMode::File, true, 2, 30, 30, 777},
  };
  for (const ApplyRangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto program = MakeProgram();
    program->settings.run_mode = c.mode;
    program->settings.auto_pulse_length = c.auto_pulse;
    program->head.range_index = c.range_index;
    program->head.range_offset = c.offset_before;
    // No multiple of ten, so finding 777 afterwards proves that the automatic pulse did not write
    // the field.
    program->head.pulse_length_us = 777;
    ApplyRange(*program);
    EXPECT_EQ(program->head.range_offset, c.offset_after);
    EXPECT_EQ(program->head.pulse_length_us, c.pulse_after);
    const RangeEntry& e = kRangeTable[size_t(c.range_index)];
    // These four fields are expected in both modes. File mode protects the offset and pulse but
    // still follows the range index.
    EXPECT_EQ(program->range.range_m, e.metres);
    EXPECT_EQ(program->range.range, e.range_m);
    EXPECT_EQ(program->range.metres_per_pixel, e.metres_per_pixel());
    EXPECT_EQ(program->range.max_offset_m, e.max_offset_m);
  }
}

TEST(ApplyRange, HoldsTheShortestRangeAsOneWholeMetreAndOnePointFive) {
  auto program = MakeProgram();
  // Index 0 is the one entry whose whole-metre figure differs from its real range. The pulse
  // follows the real one, 1.5 x 6 = 9, rounded to 10.
  program->head.range_index = 0;
  ApplyRange(*program);
  EXPECT_EQ(program->range.range_m, 1);
  EXPECT_EQ(program->range.range, 1.5f);
  EXPECT_EQ(program->range.max_offset_m, 6);
  EXPECT_EQ(program->head.pulse_length_us, 10);
}

TEST(RangeState, StartsWithTheValuesOfTheInitialRangeIndex) {
  auto program = MakeProgram();
  // A copy is needed because ApplyRange overwrites program->range. Equality means that a new
  // program already holds valid range values before the first call.
  const RangeState before = program->range;
  ApplyRange(*program);
  EXPECT_EQ(before.range_m, program->range.range_m);
  EXPECT_EQ(before.range, program->range.range);
  EXPECT_EQ(before.metres_per_pixel, program->range.metres_per_pixel);
  EXPECT_EQ(before.max_offset_m, program->range.max_offset_m);
}

}  // namespace
}  // namespace orvolt
