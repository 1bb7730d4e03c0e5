/*
 * Paints synthetic echoes at known samples into a beam image and checks which range each beam gets
 * from three detection methods, then how the intensity at a detected point is computed.
 * DetectionScene owns a Program: a test changes settings, paints with Echo, calls Detect and reads
 * the points back from signal.points. Later Echo calls overwrite earlier ones, so painting order
 * matters. An echo over [200, 211) covers samples 200 to 210 and is expected at its centre, 205.
 * The kernel test bypasses the Program with a hand-built configuration, and the intensity tests
 * set the point ranges directly instead of running a detection.
 */
#include "beamforming/profile_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "program.h"

namespace orvolt {
namespace {

// The values index kMethodNames, so the two lists must keep the same order.
enum Method { kFirstReturn = 0, kMaximumReturn = 1, kBottomFollowing = 2 };
const char* const kMethodNames[] = {"First Return", "Maximum Return", "Bottom Following"};

// 30 m range (e = 8, m = 8.83), threshold 25 % (d = 63.75), JumpLimit 10, 30 deg half-sector: with
// 8 beams they point at -30, -22.5, ..., +22.5 deg; beams 3..5 are the centre beams of Bottom
// Following's multiple-echo rejection.
class DetectionScene {
 public:
  // Eight beams keep the expected vectors short enough to work out by hand. Settings not assigned
  // here keep the values from MakeProgram, and tests override them through program() before
  // calling Detect.
  explicit DetectionScene(int nbeams = 8, int nsamp = 500) : program_(MakeProgram()) {
    Program& p = *program_;
    p.geometry.beam_count = nbeams;
    p.geometry.sector_angle_deg = 60.0f;
    p.protocol.nsamp = nsamp;
    // Half of the 60 degree sector set above, in radians; both must describe the same sector.
    // Eight beams then lie 60 / 8 = 7.5 degrees apart.
    p.signal.steering.theta_h = 30.0f * kRadiansPerDegree;
    p.head.range_index = 5;
    p.head.range_offset = 0;
    // These cases look at detection alone; the filter chain has its own tests.
    p.profile_filter.g_deep_outliers_sw = 0;
    p.profile_filter.g_short_outliers_sw = 0;
    p.profile_filter.g_fill_beams_sw = 0;
    p.profile_filter.g_main_filter_sw = 0;
  }

  Program& program() { return *program_; }
  int nbeams() const { return program_->geometry.beam_count; }
  // Returns a reference into the program's own image, so writes through it are what the detectors
  // read, and a test can inspect the row after Detect has changed it.
  SampleRow& Row(int beam) { return program_->signal.beam_image.row[size_t(beam)]; }

  // Samples [from, to) of one beam, or of every beam, set to value.
  void Echo(int beam, int from, int to, float value) {
    // Assigns rather than adds, so overlapping echoes do not sum up. Nothing checks the bounds: to
    // must not exceed the row length.
    for (int j = from; j < to; ++j) Row(beam)[size_t(j)] = value;
  }
  void Echo(int from, int to, float value) {
    for (int b = 0; b < nbeams(); ++b) Echo(b, from, to, value);
  }

  // Runs one method on the current image and settings. A value outside the enum runs nothing and
  // leaves the old points in place.
  void Detect(int method) {
    if (method == kFirstReturn) DetectFirstReturn(*program_);
    if (method == kMaximumReturn) DetectMaximumReturn(*program_);
    if (method == kBottomFollowing) DetectBottomFollowing(*program_);
  }
  int Range(int beam) const { return program_->signal.points.range[size_t(beam)]; }
  // Copies just the first nbeams entries, so the result can be compared with a vector that has one
  // value per beam.
  std::vector<int> Ranges() const {
    return {program_->signal.points.range.begin(), program_->signal.points.range.begin() + nbeams()};
  }

 private:
  std::unique_ptr<Program> program_;
};

// Samples are metres / range x 500. For e the result is rounded: 0.5 / 1.5 x 500 = 166.7 gives
// 167. For m, half a sample is added and the fraction is kept: 0.5 / 5 x 500 + 0.5 = 50.5.
TEST(ProfileDetectionDerivedValues, MinimumRangeAndDepthThresholdAndJumpLimit) {
  struct RangeCase {
    float min_range_m;
    int offset_m;
    float range_m;
    int e;
  };
  const RangeCase e_cases[] = {
      {0.5f, 0, 30, 8},     {0.5f, 0, 5, 50},
      {0.5f, 0, 1.5f, 167}, {100.0f, 0, 5, 10000},  // past every row: the scans limit it
      {5.0f, 2, 10, 150},                           // the offset is subtracted first
      {10.0f, 20, 30, 0},                           // an offset beyond the minimum range leaves none
  };
  for (const RangeCase& c : e_cases)
    EXPECT_EQ(MinRangeSamples(c.min_range_m, c.offset_m, c.range_m), c.e)
        << c.min_range_m << " m, offset " << c.offset_m << " m, range " << c.range_m << " m";

  EXPECT_EQ(MinDepthSamples(0.5f, 5), 50.5f) << "not rounded";
  EXPECT_FLOAT_EQ(MinDepthSamples(0.5f, 30), 8.8333333f);
  EXPECT_FLOAT_EQ(MinDepthSamples(10.0f, 1.5f), 3333.8333f);
  EXPECT_EQ(MinDepthSamples(0.0f, 30), 0.5f);

  // The threshold is the percentage of 255, the top of the sample scale: 0.25 x 255 = 63.75. It
  // stays fractional, so it must not be stored as an integer.
  EXPECT_EQ(DetectionThreshold(25), 63.75f);
  EXPECT_EQ(DetectionThreshold(10), 25.5f);
  EXPECT_EQ(DetectionThreshold(90), 229.5f);

  // The limit doubles with each step size.
  EXPECT_EQ(JumpLimit(0), 10);
  EXPECT_EQ(JumpLimit(1), 20);
  EXPECT_EQ(JumpLimit(2), 40);
}

TEST(ProfileDetectionDerivedValues, ConfigIsReadFromTheProgram) {
  DetectionScene scene(480, 1000);
  Program& p = scene.program();
  // The scene's sector_angle_deg is left at 60, so the expected angles can only come from theta_h:
  // 2 x 60 / 480 = 0.25 degrees per beam, starting at 10 - 60 = -50 degrees.
  p.signal.steering.theta_h = 60.0f * kRadiansPerDegree;
  p.settings.profile_tilt_angle = 10;
  p.settings.step_size = 2;
  p.settings.display_gain = 50;
  p.head.range_index = 2;  // 5 m
  p.head.range_offset = 0;
  p.profile_filter.g_max_pts = 5;
  const DetectionConfig c = MakeDetectionConfig(p);
  EXPECT_EQ(c.nbeams, 480);
  EXPECT_EQ(c.nsamp, 1000);
  EXPECT_EQ(c.min_range, 50) << "500 samples per range, not nsamp";
  EXPECT_EQ(c.min_depth, 50.5f);
  EXPECT_EQ(c.threshold, 63.75f);
  EXPECT_EQ(c.jump_limit, 40);
  // One run more than g_max_pts is looked at: 5 gives 6 and 10 gives 11. A setting of 40 is held
  // at 21.
  EXPECT_EQ(c.bottom_following_runs, 6);
  EXPECT_EQ(c.far_limit, 950);
  EXPECT_FLOAT_EQ(c.intensity_gain, 0.05f);
  // No half-beam offset: beam 0 looks at tilt - thetah, beam nbeams/2 along the tilt.
  EXPECT_NEAR(double(DetectionBeamAngle(c, 0)), -50.0 * std::numbers::pi / 180.0, 1e-6);
  EXPECT_NEAR(double(DetectionBeamAngle(c, 240)), 10.0 * std::numbers::pi / 180.0, 1e-6);
  EXPECT_NEAR(double(c.beam_spacing), 0.25 * std::numbers::pi / 180.0, 1e-8);

  // far_limit does follow nsamp, unlike min_range: 95 % of 500 is 475, where 1000 samples gave
  // 950.
  p.protocol.nsamp = 500;
  p.profile_filter.g_max_pts = 10;
  EXPECT_EQ(MakeDetectionConfig(p).far_limit, 475);
  EXPECT_EQ(MakeDetectionConfig(p).bottom_following_runs, 11);
  p.profile_filter.g_max_pts = 40;
  EXPECT_EQ(MakeDetectionConfig(p).bottom_following_runs, 21) << "capped at 21 runs";
}

TEST(ProfileDetection, ABeamThatNeverRisesAboveTheThresholdHasNoPoint) {
  for (int method : {kFirstReturn, kMaximumReturn, kBottomFollowing}) {
    SCOPED_TRACE(kMethodNames[method]);
    DetectionScene scene;
    scene.Echo(200, 211, 100.0f);
    // Painted after the common echo on purpose, so that it also replaces samples 200 to 210 of
    // beam 4. In the other order that beam would still hold an echo above the threshold.
    scene.Echo(4, 0, 500, DetectionThreshold(25));  // at d everywhere, never above it
    scene.Detect(method);
    EXPECT_EQ(scene.Range(4), 0);
    // Beam 2 keeps its point although its neighbour, beam 3, is dropped for two of the methods.
    // The jump limit therefore has to compare the points as detected; comparing with points
    // already dropped would spread the gap from beam to beam.
    EXPECT_EQ(scene.Range(2), 205);
    EXPECT_EQ(scene.Range(6), 205);
    // The jump limit drops the neighbours of a beam without a point; Bottom Following has none.
    EXPECT_EQ(scene.Range(3), method == kBottomFollowing ? 205 : 0);
  }
}

// With d = 63.75 the half threshold is 31.875, so a level of 40 counts only in the weaker search.
// The narrow strong echo would give 101; the 31 samples from 200 to 230 win with their centre,
// 215.
TEST(ProfileDetection, FirstReturnTakesAWiderEchoAtHalfTheThreshold) {
  DetectionScene scene;
  scene.Echo(100, 103, 100.0f);  // above d, 3 wide
  scene.Echo(200, 231, 40.0f);   // between d/2 and d, 31 wide
  scene.Detect(kFirstReturn);
  EXPECT_EQ(scene.Range(3), 215);
}

TEST(ProfileDetection, FirstReturnFollowsThePreviousBeamsChoice) {
  DetectionScene scene;
  for (int b = 0; b < 8; ++b)
    if (b != 2) scene.Echo(b, 100, 131, 100.0f);  // strong and wide
  scene.Echo(300, 303, 40.0f);                    // weak (between d/2 and d) and narrow
  // Has to follow the weak echo above, which is painted on every beam and would otherwise leave 40
  // in samples 300 to 302 of beam 2.
  scene.Echo(2, 299, 304, 100.0f);                // beam 2 sees only a strong echo there
  scene.Detect(kFirstReturn);
  // From beam 2 on the weak echo lies nearer the previous beam's choice than the strong one.
  EXPECT_EQ(scene.Ranges(), (std::vector<int>{0, 0, 0, 301, 301, 301, 301, 0}));
}

TEST(ProfileDetection, JumpLimitDropsAPointWhenEitherNeighbourIsFarOff) {
  struct Case {
    int step_size;
    int jump;
    bool dropped;
  };
  // The limits are 10, 20 and 40 samples for step sizes 0, 1 and 2. Each pair brackets one of
  // them: a jump equal to the limit already drops the point, one sample less keeps it.
  const Case cases[] = {{0, 9, false}, {0, 10, true},  {1, 19, false},
                        {1, 20, true}, {2, 39, false}, {2, 40, true}};
  for (int method : {kFirstReturn, kMaximumReturn}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kMethodNames[method]) + ", Beams " + std::to_string(c.step_size) + ", jump " +
                   std::to_string(c.jump));
      DetectionScene scene;
      scene.program().settings.step_size = c.step_size;
      for (int b = 0; b < 8; ++b) {
        const int shift = b == 5 ? c.jump : 0;
        scene.Echo(b, 200 + shift, 211 + shift, 100.0f);
      }
      scene.Detect(method);
      const int p = 205;
      const int q = 205 + c.jump;
      // Beams 4 and 6 agree with beams 3 and 7 but not with beam 5.
      const std::vector<int> want =
          c.dropped ? std::vector<int>{0, p, p, p, 0, 0, 0, 0} : std::vector<int>{0, p, p, p, p, q, p, 0};
      EXPECT_EQ(scene.Ranges(), want);
    }
  }
}

// Runs are compared by the sum of their samples. Two echoes of 11 x 100 tie at 1100 and the later
// one wins; at 99 per sample the later sum is 1089, so the first one stays.
TEST(ProfileDetection, MaximumReturnTakesTheLaterOfEqualSums) {
  DetectionScene scene;
  scene.Echo(100, 111, 100.0f);
  scene.Echo(300, 311, 100.0f);
  scene.Detect(kMaximumReturn);
  EXPECT_EQ(scene.Range(3), 305);

  DetectionScene weaker_later;
  weaker_later.Echo(100, 111, 100.0f);
  weaker_later.Echo(300, 311, 99.0f);
  weaker_later.Detect(kMaximumReturn);
  EXPECT_EQ(weaker_later.Range(3), 105);

  // The sample below the threshold that ends a run is added to the run's sum.
  DetectionScene ended_higher;
  ended_higher.Echo(100, 111, 100.0f);
  // 60 is below d = 63.75, so it ends the run, yet it still counts: 1100 + 60 = 1160 beats 1100 +
  // 5 = 1105. Without the ending sample both sums would be 1100 and the later echo would win the
  // tie.
  ended_higher.Echo(111, 112, 60.0f);
  ended_higher.Echo(300, 311, 100.0f);
  ended_higher.Echo(311, 312, 5.0f);
  ended_higher.Detect(kMaximumReturn);
  EXPECT_EQ(ended_higher.Range(3), 105);
}

TEST(ProfileDetection, OnlyTheFirstRunsOfABeamAreLookedAt) {
  // Maximum Return: 11 runs. Eleven weak runs, then a strong twelfth that is never seen.
  DetectionScene mr;
  // The weak runs are 5 samples wide and sum to 350 each. The last starts at 220 and has its
  // centre at 222; the twelfth would win with 1000 if the scan reached it.
  for (int k = 0; k < 11; ++k) mr.Echo(20 + 20 * k, 25 + 20 * k, 70.0f);
  mr.Echo(260, 265, 200.0f);
  mr.Detect(kMaximumReturn);
  EXPECT_EQ(mr.Range(3), 222) << "the last of the equal weak runs";

  // Bottom Following: g_max_pts + 1 runs (beam 0 is outside the multiple-echo rejection).
  for (int max_pts : {1, 5}) {
    DetectionScene bf;
    bf.program().profile_filter.g_max_pts = max_pts;
    bf.Echo(100, 111, 100.0f);
    bf.Echo(200, 211, 100.0f);
    bf.Echo(300, 311, 200.0f);
    bf.Detect(kBottomFollowing);
    // With g_max_pts 1 two runs are looked at, and the later of the equal pair wins at 205. With 5
    // the third, stronger run comes into reach at 305.
    EXPECT_EQ(bf.Range(0), max_pts == 1 ? 205 : 305) << "Max. Points " << max_pts;
  }
}

// The shallow echo begins at sample 80, well past the minimum range of 8, so the depth rule alone
// can exclude it. Even straight down its depth is 85 samples, less than 6 / 30 x 500 + 0.5 =
// 100.5.
TEST(ProfileDetection, ARunShallowerThanTheMinimumDepthIsNeverChosen) {
  for (int method : {kMaximumReturn, kBottomFollowing}) {
    SCOPED_TRACE(kMethodNames[method]);
    DetectionScene scene;
    scene.program().settings.profile_min_depth_below_sonar = 6.0f;  // m = 100.5 samples
    scene.Echo(80, 91, 250.0f);                                     // strongest, but 85 samples deep at most
    scene.Echo(200, 211, 100.0f);
    scene.Detect(method);
    EXPECT_EQ(scene.Range(4), 205);
  }
}

TEST(ProfileDetection, TheMinimumDepthIsMeasuredAlongTheBeam) {
  DetectionScene scene;
  scene.program().settings.profile_min_depth_below_sonar = 6.0f;  // m = 100.5 samples
  scene.Echo(100, 111, 250.0f);  // 105 samples out: deep enough only within 16.8 deg of vertical
  scene.Echo(200, 211, 100.0f);
  scene.Detect(kBottomFollowing);
  // Depth is the range times the cosine of the beam angle. At 15 degrees 105 x 0.966 = 101.4
  // passes the limit of 100.5; at 22.5 degrees 105 x 0.924 = 97.0 does not, so beams 0, 1 and 7
  // fall back to the weaker but deeper echo.
  EXPECT_EQ(scene.Ranges(), (std::vector<int>{205, 205, 105, 105, 105, 105, 105, 205}));
}

// The deeper echo is twice as strong, so beams outside the centre take it in both cases. Centre
// beams go back to the first echo if twice its range, less 50 samples, is still below the range of
// the strongest one.
TEST(ProfileDetection, BottomFollowingTakesTheFirstBottomForItsSecondBounce) {
  struct Case {
    int weak;
    int strong;
    int centre_beams;
    int outer_beams;
  };
  const Case cases[] = {
      {200, 400, 200, 400},  // 2 x 200 - 50 = 350 < 400: the 400 echo is the second bounce
      {300, 400, 400, 400},  // 550 is not below 400
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("weak " + std::to_string(c.weak) + ", strong " + std::to_string(c.strong));
    DetectionScene scene;
    scene.Echo(c.weak - 5, c.weak + 6, 100.0f);
    scene.Echo(c.strong - 5, c.strong + 6, 200.0f);
    scene.Detect(kBottomFollowing);
    const int o = c.outer_beams;
    const int m = c.centre_beams;
    EXPECT_EQ(scene.Ranges(), (std::vector<int>{o, o, o, m, m, m, o, o})) << "centre beams 3..5 of 8";
  }
}

TEST(ProfileDetection, FarRangeCutRemovesPointsBeyondNinetyFivePercentExceptInFirstReturn) {
  struct Case {
    int nsamp;
    int centre;
  };
  // The limits are 475 and 950, and each pair has a point exactly on the limit, which stays, and
  // one a sample beyond it, which becomes 0.
  const Case cases[] = {{500, 475}, {500, 476}, {1000, 950}, {1000, 951}};
  for (int method : {kFirstReturn, kMaximumReturn, kBottomFollowing}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kMethodNames[method]) + ", nsamp " + std::to_string(c.nsamp) + ", centre " +
                   std::to_string(c.centre));
      DetectionScene scene(8, c.nsamp);
      scene.Echo(c.centre - 5, c.centre + 6, 100.0f);
      scene.Detect(method);
      const bool cut = method != kFirstReturn && c.centre > c.nsamp * 95 / 100;
      // Beam 3 is read because beams 0 and 7 have no point under the jump limit and would hide
      // whether the cut did anything.
      EXPECT_EQ(scene.Range(3), cut ? 0 : c.centre);
    }
  }
}

// An echo from 400 to the last sample, 499, has its centre at (400 + 499) / 2 = 449, rounded down.
// Bottom Following counts with the end one past the echo, so it gives (400 + 500) / 2 = 450, and
// 449 when the echo stops one sample earlier.
TEST(ProfileDetection, ARunThatReachesTheLastSampleEndsThere) {
  struct Case {
    const char* what;
    int method;
    bool weaker_run_before;
    int echo_end;  // 500: still above the threshold at the last sample; 499: below it there
    int want;
  };
  // Left as they were, the end of such a run stays 0 (or the previous run's end) and the point
  // lands at about half the echo's range.
  const Case cases[] = {
      {"First Return", kFirstReturn, false, 500, 449},
      {"First Return", kFirstReturn, false, 499, 449},
      {"Maximum Return", kMaximumReturn, false, 500, 449},
      {"Maximum Return", kMaximumReturn, false, 499, 449},
      {"Maximum Return after a weaker run", kMaximumReturn, true, 500, 449},
      {"Maximum Return after a weaker run", kMaximumReturn, true, 499, 449},
      {"Bottom Following: the centre uses the F that ended the run", kBottomFollowing, false, 500, 450},
      {"Bottom Following: the centre uses the F that ended the run", kBottomFollowing, false, 499, 449},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", echo to " + std::to_string(c.echo_end));
    DetectionScene scene;
    // The weaker run leaves an end of its own behind. If the stronger run did not set a new one at
    // the end of the row, its centre would be computed from the old end, near 110.
    if (c.weaker_run_before) scene.Echo(100, 111, 70.0f);
    scene.Echo(400, c.echo_end, 100.0f);
    scene.Detect(c.method);
    EXPECT_EQ(scene.Range(3), c.want);
  }
}

TEST(ProfileDetection, MinimumRangeBeyondTheRowsFindsNothing) {
  // 100 m minimum range at 5 m gives e = 10000; a 10 m minimum depth at 1.5 m gives m = 3334.
  struct Case {
    const char* what;
    int range_index;
    float min_range_m;
    float min_depth_m;
  };
  // In the second case e is 167 and the echo at 200 lies beyond it, so the minimum depth alone
  // must suppress the point, in First Return too. In the third, 4.99 / 5 x 500 = 499 leaves a
  // single sample to scan, and one sample above the threshold there gives no point.
  const Case cases[] = {{"e past the row", 2, 100.0f, 0.5f},
                        {"m past the row", 0, 0.5f, 10.0f},
                        {"e at the last sample", 2, 4.99f, 0.5f}};
  for (int method : {kFirstReturn, kMaximumReturn, kBottomFollowing}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kMethodNames[method]) + ", " + c.what);
      DetectionScene scene;
      scene.program().head.range_index = c.range_index;
      scene.program().settings.profile_min_range = c.min_range_m;
      scene.program().settings.profile_min_depth_below_sonar = c.min_depth_m;
      scene.Echo(200, 211, 100.0f);
      scene.Echo(498, 500, 100.0f);
      scene.Detect(method);
      EXPECT_EQ(scene.Ranges(), std::vector<int>(8, 0));
    }
  }
}

// The kernels alone, on exactly nbeams rows whose samples past nsamp are left from a longer ping
// (0x56 before 0x55): nothing there may count, whatever the scan's start.
TEST(ProfileDetectionKernels, NeverReadPastTheValidSamples) {
  const int nbeams = 8;
  const int nsamp = 500;
  DetectionConfig c;
  c.nbeams = nbeams;
  c.nsamp = nsamp;
  c.min_range = 8;
  c.min_depth = 8.8f;
  c.threshold = 63.75f;
  c.jump_limit = 10;
  c.beam_spacing = 7.5f * kRadiansPerDegree;
  c.first_angle = -30.0f * kRadiansPerDegree;
  c.bottom_following_runs = 6;
  c.far_limit = 475;

  // One beam pattern, copied to all rows by fill, with the ranges each kernel must return for a
  // scan from sample 8. Scans from 499 on are expected to find nothing, whatever the image.
  struct Image {
    const char* what;
    std::function<void(SampleRow&)> fill;
    std::vector<int> first_return, maximum_return, bottom_following;
  };
  const std::vector<int> none(nbeams, 0);
  const std::vector<int> mr305 = {0, 305, 305, 305, 305, 305, 305, 0};
  const Image images[] = {
      {"a run to the end, after a stronger one",
       [](SampleRow& r) {
         for (int j = 300; j < 311; ++j) r[size_t(j)] = 100.0f;  // sum 1100
         // The margin is small on purpose: a single stale 255 added to this run would lift its sum
         // from 1000 to 1255, past the 1100 of the first run, and Maximum Return would move away
         // from 305.
         for (int j = 490; j < 500; ++j) r[size_t(j)] = 100.0f;  // sum 1000 within the row
       },
       {0, 305, 305, 305, 305, 305, 305, 0},
       mr305,
       std::vector<int>(nbeams, 305)},
      {"nothing above the threshold", [](SampleRow&) {}, none, none, none},
      {"the last sample alone above the threshold", [](SampleRow& r) { r[499] = 200.0f; }, none, none, none},
      // Maximum Return takes it (and cuts it as too far); for Bottom Following it starts too late.
      {"a run starting two samples before the end",
       [](SampleRow& r) {
         for (int j = 200; j < 203; ++j) r[size_t(j)] = 100.0f;
         r[498] = r[499] = 250.0f;
       },
       {0, 201, 201, 201, 201, 201, 201, 0},
       none,
       std::vector<int>(nbeams, 201)},
  };
  for (const Image& image : images) {
    for (float tail : {0.0f, 255.0f}) {
      SCOPED_TRACE(std::string(image.what) + (tail > 0 ? ", stale tail" : ", zero tail"));
      std::vector<SampleRow> rows(nbeams);
      for (SampleRow& r : rows) {
        r.fill(0.0f);
        image.fill(r);
        // Fills the part of the row past nsamp. The expectations are the same for both tail
        // values, so a kernel that reads even one sample too far differs between the two passes.
        for (size_t j = nsamp; j < r.size(); ++j) r[j] = tail;
      }
      // 499 is the last valid sample and 500 the first stale one; the larger starts must be
      // rejected before they are used as an index.
      for (int start : {8, 499, 500, 1009, 10000}) {
        c.min_range = start;
        // Starting from -1 shows that a kernel writes every beam, including the 0 of a beam
        // without a point. The vector is then reused, so each later kernel must also replace the
        // results of the one before.
        std::vector<int> range(nbeams, -1);
        const bool late = start >= 499;
        FirstReturnPoints(c, rows, range);
        EXPECT_EQ(range, late ? none : image.first_return) << "First Return from " << start;
        MaximumReturnPoints(c, rows, range);
        // The cut is a separate step after the kernel, and here the test has to call it itself.
        // First Return goes without it, as it does in the full detection.
        FarRangeCut(c, range);
        EXPECT_EQ(range, late ? none : image.maximum_return) << "Maximum Return from " << start;
        BottomFollowingPoints(c, rows, range);
        FarRangeCut(c, range);
        EXPECT_EQ(range, late ? none : image.bottom_following) << "Bottom Following from " << start;
      }
    }
  }
}

TEST(ProfileDetection, MaximumReturnAndBottomFollowingComputeTheGeometry) {
  for (int method : {kMaximumReturn, kBottomFollowing}) {
    SCOPED_TRACE(kMethodNames[method]);
    DetectionScene scene;
    scene.program().settings.profile_tilt_angle = 10;
    scene.Echo(200, 211, 100.0f);
    scene.Detect(method);
    const ProfilePointSet& pts = scene.program().signal.points;
    for (int b = 0; b < 8; ++b) {
      // The tilt of 10 degrees moves the first beam from -30 to -20 degrees. Angles count from the
      // vertical, so x takes the sine and z the cosine; a beam without a point has range 0 and
      // both coordinates 0.
      const double a = (-20.0 + 7.5 * b) * std::numbers::pi / 180.0;
      EXPECT_NEAR(double(pts.angle[size_t(b)]), a, 1e-6) << b;
      EXPECT_NEAR(double(pts.x[size_t(b)]), std::sin(a) * pts.range[size_t(b)], 1e-3) << b;
      EXPECT_NEAR(double(pts.z[size_t(b)]), std::cos(a) * pts.range[size_t(b)], 1e-3) << b;
    }
    // The loop above would also pass if all ranges were 0. This makes sure that at least beam 3
    // has a real point, and that depth is positive downwards.
    EXPECT_GT(pts.z[3], 0.0f);
  }
}

TEST(ProfileDetection, ArtificialBottomDimsTheImageAndMarksBeyondThePoint) {
  struct Case {
    const char* what;
    int method;
    bool half_range;
    float factor;  // the dimming expected, 0 for an untouched image
    int marks;
  };
  const Case cases[] = {
      {"Maximum Return, HalfRange 1", kMaximumReturn, true, 0.4f, 2},
      {"Maximum Return, HalfRange 0", kMaximumReturn, false, 0.4f, 4},
      {"Bottom Following, Background Level 0.3", kBottomFollowing, false, 0.3f, 4},
      {"First Return leaves the image as it is", kFirstReturn, false, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetectionScene scene;
    Program& p = scene.program();
    p.settings.profile_point_type = 1;
    p.settings.half_range = c.half_range;
    // Set for all cases, so the 0.4 expected from Maximum Return shows that its dimming does not
    // follow this setting, while Bottom Following does.
    p.profile_filter.g_bgd_lev = 0.3f;
    // The background goes in first so that the echo can overwrite it. At 10 it stays below even
    // half the threshold of 63.75 and forms no run, but it shows the dimming away from the echo.
    scene.Echo(0, 500, 10.0f);
    scene.Echo(200, 211, 100.0f);
    scene.Detect(c.method);
    // Stops the test on failure, since the samples checked below are all counted from 205.
    ASSERT_EQ(scene.Range(3), 205);
    const SampleRow& row = scene.Row(3);
    const float k = c.factor == 0.0f ? 1.0f : c.factor;
    EXPECT_EQ(row[50], 10.0f * k);
    EXPECT_EQ(row[205], 100.0f * k);
    for (int j = 206; j <= 210; ++j)
      EXPECT_EQ(row[size_t(j)], j - 205 <= c.marks ? 106.0f : 100.0f * k) << "sample " << j;
    EXPECT_EQ(row[211], 10.0f * k);
  }

  DetectionScene off;
  off.Echo(200, 211, 100.0f);
  off.Detect(kMaximumReturn);
  EXPECT_EQ(off.Row(3)[206], 100.0f) << "ProfilePointType 0";
}

// Every element carries A e^(-j e pi/2) and every beam steers by e pi/2, so each full-aperture
// sum is 16 A; the display gain 50 makes it 0.8 A.
class PointIntensityScene : public DetectionScene {
 public:
  explicit PointIntensityScene(float amplitude) {
    Program& p = program();
    p.settings.display_gain = 50;
    const float c[4] = {1, 0, -1, 0};
    const float s[4] = {0, 1, 0, -1};
    for (int e = 0; e < kElementCount; ++e) {
      for (int b = 0; b < 8; ++b) {
        p.signal.steering.table.cos_phi[size_t(b)][size_t(e)] = c[e % 4];
        p.signal.steering.table.sin_phi[size_t(b)][size_t(e)] = s[e % 4];
      }
      p.signal.raw_iq.i[size_t(e)].fill(amplitude * c[e % 4]);
      p.signal.raw_iq.q[size_t(e)].fill(-amplitude * s[e % 4]);
    }
    // 7 marks samples that were not written. The values computed in the tests start at 8.2, so a 7
    // left in a row means that the sample was not touched.
    for (SampleRow& row : p.signal.intensity_image.row) row.fill(7.0f);  // from earlier pings
  }
  SampleRow& Intensity(int beam) { return program().signal.intensity_image.row[size_t(beam)]; }
};

// The sum is scaled by 0.05, divided by the squared cosine of the beam angle, limited to 255 and
// cut to an integer. For A = 10.25 on beam 0 that is 164 x 0.05 = 8.2, then 8.2 / 0.75 = 10.93,
// stored as 10.
TEST(ComputePointIntensity, SumsTheWholeApertureAndCorrectsForTheBeamAngle) {
  struct Case {
    float amplitude;
    int beam;
    int want;
  };
  // Beam angles (60 deg sector, 8 beams): beam 0 -30 deg (x 4/3), beam 4 0 deg, beam 7 22.5 deg.
  const Case cases[] = {
      {10.25f, 4, 8},      // 164 x 0.05 = 8.2
      {10.25f, 0, 10},     // 8.2 / 0.75 = 10.93
      {10.25f, 7, 9},      // 8.2 / 0.854 = 9.61
      {318.125f, 4, 254},  // 254.5
      {1000.0f, 4, 255},   // 800, limited
      {1000.0f, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("A " + std::to_string(c.amplitude) + ", beam " + std::to_string(c.beam));
    PointIntensityScene scene(c.amplitude);
    scene.program().signal.points.range[size_t(c.beam)] = 100;
    ComputePointIntensity(scene.program());
    EXPECT_EQ(scene.program().signal.points.intensity[size_t(c.beam)], c.want);
    const SampleRow& row = scene.Intensity(c.beam);
    // Sample 95 is inside the written window but is not the point, so it holds the value without
    // angle correction or limit: for A = 1000 it is 800, while sample 100 stops at 255.
    EXPECT_FLOAT_EQ(row[95], 16.0f * c.amplitude * 0.05f) << "magnitude times DisplayGain x 0.001";
    EXPECT_LE(row[100], 255.0f);
    const double cos_a = std::cos((c.beam * 7.5 - 30.0) * std::numbers::pi / 180.0);
    EXPECT_NEAR(double(row[100]), std::min(double(row[95]) / (cos_a * cos_a), 255.0), 1e-3)
        << "angle corrected";
    EXPECT_EQ(row[89], 7.0f) << "only samples r-10..r+9 are written";
    EXPECT_NE(row[90], 7.0f);
    EXPECT_NE(row[109], 7.0f);
    EXPECT_EQ(row[110], 7.0f);
  }
}

TEST(ComputePointIntensity, ABeamWithoutAPointTakesSampleZeroAndTheRowEndIsRespected) {
  PointIntensityScene scene(10.25f);
  Program& p = scene.program();
  p.signal.points.range[2] = 0;
  // The window would run from 487 to 506, but nsamp ends it at 499. For range 0 the lower end is
  // cut in the same way, leaving samples 0 to 9.
  p.signal.points.range[4] = 497;  // nsamp 500
  ComputePointIntensity(p);
  EXPECT_EQ(p.signal.points.intensity[2], 8);  // 8.2 / cos^2(15 deg) = 8.79
  EXPECT_NE(scene.Intensity(2)[9], 7.0f);
  EXPECT_EQ(scene.Intensity(2)[10], 7.0f);
  EXPECT_EQ(p.signal.points.intensity[4], 8);
  EXPECT_NE(scene.Intensity(4)[499], 7.0f);
  EXPECT_EQ(scene.Intensity(4)[500], 7.0f) << "samples past nsamp are skipped";
}

}  // namespace
}  // namespace orvolt
