/*
 * Exercises the bottom-profile filters one at a time on small hand-made point sets, then as a
 * chain on random pings and through the program's detection on a simulated sea floor. A point set
 * holds angle, range, x and z per beam, and range 0 stands for a beam without a point. The filters
 * change the set in place, while a ProfileFilterState carries the across-track order, the removed
 * points and the along-track ring between calls. Tests over several pings therefore keep one state
 * and feed new points each time. The reference and fast sort paths must give the same results.
 */
#include "beamforming/profile_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "beamforming/profile_detection.h"
#include "program.h"

namespace orvolt {
namespace {

// Only the named filters on.
ProfileFilterSettings Only(std::function<void(ProfileFilterSettings&)> set) {
  // Fields not cleared here, such as g_num_segments, keep their defaults. set runs after the
  // switches are cleared, so it can turn one on again.
  ProfileFilterSettings s;
  s.g_deep_outliers_sw = 0;
  s.g_short_outliers_sw = 0;
  s.g_main_filter_sw = 0;
  s.g_fill_beams_sw = 0;
  s.g_pre_filter_sw = 0;
  s.g_along_track_avg_sw = 0;
  set(s);
  return s;
}

ProfileFilterConfig Config(int nbeams, int nsamp = 500) {
  ProfileFilterConfig c;
  c.nbeams = nbeams;
  c.nsamp = nsamp;
  // The segment bins are 50 samples deep at scale 1 and 100 at scale 2, so bin 4 is centred on 225
  // or on 450.
  c.depth_scale = nsamp >= 1000 ? 2 : 1;
  // The fan spans 90 degrees: 60 beams lie 1.5 degrees apart. nbeams must be above 0.
  c.beam_spacing = 2.0f * 45.0f * kTiltRadiansPerDegree / float(nbeams);
  return c;
}

// Points straight down (angle 0) at depths z, across track at x = beam index, range = trunc(z).
ProfilePointSet FlatPoints(const std::vector<float>& z) {
  // Entries past z.size() stay as constructed, so the beam count given to a filter has to match
  // z.size().
  ProfilePointSet p;
  for (size_t i = 0; i < z.size(); ++i) {
    p.x[i] = float(i);
    p.z[i] = z[i];
    p.range[i] = int(z[i]);
  }
  return p;
}

// The dominant depth is the centre of the fullest bin. A deep outlier lies more than 100 below it
// and a short one more than 50 above it: 325 stays and 326 goes, 175 stays and 174 goes. Bins of
// 100 samples move the centre to 450 but leave the deep limit at 100, so 550 stays.
TEST(SegmentFilter, DeepAndShortOutliersAgainstTheDominantDepth) {
  struct Case {
    const char* what;
    int nsamp;
    SegmentPass pass;
    float odd_depth;  // one point among 39 at the centre of bin 4 (225, or 450 with 1000 samples)
    bool removed;
  };
  const Case cases[] = {
      {"101 deeper is a deep outlier", 500, SegmentPass::DeepOutliers, 326.0f, true},
      {"100 deeper stays", 500, SegmentPass::DeepOutliers, 325.0f, false},
      {"the deep pass keeps a shallow point", 500, SegmentPass::DeepOutliers, 100.0f, false},
      {"51 shallower is a short outlier", 500, SegmentPass::ShortOutliers, 174.0f, true},
      {"50 shallower stays", 500, SegmentPass::ShortOutliers, 175.0f, false},
      {"the short pass keeps a deep point", 500, SegmentPass::ShortOutliers, 400.0f, false},
      {"101 deeper is a deep outlier in 100-sample bins", 1000, SegmentPass::DeepOutliers, 551.0f, true},
      {"100 deeper stays in 100-sample bins", 1000, SegmentPass::DeepOutliers, 550.0f, false},
  };
  for (const Case& c : cases) {
    const int depth = c.nsamp == 1000 ? 450 : 225;
    std::vector<float> z(40, float(depth));
    // One point cannot make its own bin the fullest, so the other 39 still set the dominant depth.
    z[17] = c.odd_depth;
    ProfilePointSet points = FlatPoints(z);
    ProfileFilterState state;
    const ProfileFilterSettings s = Only([](ProfileFilterSettings& f) { f.g_num_segments = 1; });
    SegmentFilter(s, Config(40, c.nsamp), c.pass, points, state, SortPath::Reference);
    EXPECT_EQ(points.range[17] == 0, c.removed) << c.what;
    EXPECT_EQ(points.z[17] == 0.0f, c.removed) << c.what;
    // Of the two passes only the short one writes removed_points. It stores the range the point
    // had, 174 in the case above; after the deep pass the entry is still 0.
    const bool recorded = c.pass == SegmentPass::ShortOutliers && c.removed;
    EXPECT_EQ(state.removed_points[17], recorded ? int(c.odd_depth) : 0) << c.what;
    for (int i = 0; i < 40; ++i) {
      if (i == 17) continue;
      EXPECT_EQ(points.range[size_t(i)], depth) << c.what << ", beam " << i;
    }
  }
}

TEST(SegmentFilter, ASegmentWithoutADominantBinRemovesNoShortOutliers) {
  // 40 points spread over 8 bins: the fullest holds 6 < 0.25 x 40, so the limit is 510.
  std::vector<float> z;
  for (int i = 0; i < 40; ++i) z.push_back(float(60 + 50 * (i % 8)) + (i < 6 ? 0.0f : 1.0f));
  // The shallowest bin among the other points is centred on 75 and would put the short limit at
  // 25. Whichever of their bins were dominant, a point at 20 would go; it survives because none
  // is.
  z[39] = 20.0f;  // far shallower than any bin centre above it
  ProfilePointSet points = FlatPoints(z);
  ProfileFilterState state;
  const ProfileFilterSettings s = Only([](ProfileFilterSettings& f) { f.g_num_segments = 1; });
  SegmentFilter(s, Config(40), SegmentPass::ShortOutliers, points, state, SortPath::Reference);
  for (int i = 0; i < 40; ++i) EXPECT_NE(points.range[size_t(i)], 0) << "beam " << i;
}

TEST(SegmentFilter, EachSegmentHasItsOwnDominantDepth) {
  // Two halves across track at 125 and 375; with one segment the deeper half would go.
  std::vector<float> z(40);
  // The halves fall in bins 2 and 7 with 20 points each. With 125 as the dominant depth the deep
  // limit is 225, which 375 exceeds.
  for (int i = 0; i < 40; ++i) z[size_t(i)] = i < 20 ? 125.0f : 375.0f;
  for (int segments : {1, 2}) {
    ProfilePointSet points = FlatPoints(z);
    ProfileFilterState state;
    const ProfileFilterSettings s = Only([&](ProfileFilterSettings& f) { f.g_num_segments = segments; });
    SegmentFilter(s, Config(40), SegmentPass::DeepOutliers, points, state, SortPath::Reference);
    // x runs from 0 to 39, so two segments meet at 19.5 and beam 20 is the first position past it.
    // Judged together with the 20 points at 125 it is removed, which leaves 19 of the deeper half.
    int kept = 0;
    for (int i = 20; i < 40; ++i) kept += points.range[size_t(i)] != 0 ? 1 : 0;
    // With ties in the bins the first bin wins: 125 is the dominant depth of one segment. Of
    // two, the first also takes the position that ends it, the first of the deeper half.
    EXPECT_EQ(kept, segments == 1 ? 0 : 19) << segments << " segments";
  }
}

// In the tie case x runs from 0 to 10 and the segments meet at 5. Position 6 ends the first
// segment and counts again in the second, where its 225 ties with the 375 at x = 10; the shallower
// bin wins and 375 goes. In the last case x = 5 ends the first segment, meets four points at 225
// there and is removed, although its neighbours at 375 stay.
TEST(SegmentFilter, ABoundaryPositionCountsInBothNeighbouringSegments) {
  // Points given in across-track order, an even count (the sort leaves the middle of an odd count
  // at 0); z = 0 is a beam without a point, which falls in no bin.
  struct Point {
    float x, z;
  };
  struct Case {
    const char* what;
    int segments;
    std::vector<Point> points;
    // False means that the filter must set the range to 0. A beam with z = 0 expects 0 either way.
    std::vector<bool> kept;
  };
  const Case cases[] = {
      {"the next segment holds the boundary point and a beam without one",
       2,
       {{-19, 225}, {-18, 225}, {-17, 225}, {-16, 225}, {-15, 225}, {-14, 225}, {-5, 225}, {0, 0}},
       {true, true, true, true, true, true, true, true}},
      {"segments after the last position take it again",
       3,
       {{-3, 225}, {-2, 225}, {-1, 225}, {0, 0}, {0, 0}, {30, 225}},
       {true, true, true, true, true, true}},
      {"a 1:1 tie of the boundary and the segment's own point goes to the shallower bin",
       2,
       {{0, 225}, {1, 225}, {2, 225}, {3, 225}, {6, 225}, {10, 375}},
       {true, true, true, true, true, false}},
      {"the boundary point's own segment also judges it",
       2,
       {{0, 225}, {1, 225}, {2, 225}, {3, 225}, {5, 375}, {6, 375}, {7, 375}, {10, 375}},
       {true, true, true, true, false, true, true, true}},
  };
  for (const Case& c : cases) {
    for (SortPath path : {SortPath::Reference, SortPath::Fast}) {
      ProfilePointSet points;
      for (size_t i = 0; i < c.points.size(); ++i) {
        points.x[i] = c.points[i].x;
        points.z[i] = c.points[i].z;
        points.range[i] = int(c.points[i].z);
      }
      ProfileFilterState state;
      const ProfileFilterSettings s = Only([&](ProfileFilterSettings& f) { f.g_num_segments = c.segments; });
      // The beam count equals the number of points given; a larger one would bring unused entries
      // into the sort and shift the segments.
      SegmentFilter(s, Config(int(c.points.size())), SegmentPass::DeepOutliers, points, state, path);
      for (size_t i = 0; i < c.points.size(); ++i)
        EXPECT_EQ(points.range[i], c.kept[i] ? int(c.points[i].z) : 0)
            << c.what << ", position " << i << (path == SortPath::Fast ? " (fast sort)" : "");
    }
  }
}

TEST(AlongTrackAveraging, MeanOfTheNonZeroRangesOfTheLastPings) {
  struct Case {
    int pings;  // N2
    std::vector<int> ranges;
    int expected;
  };
  // Zero ranges count neither in the sum nor in the divisor: 200, 0, 220 gives 420 / 2 = 210. In
  // the second case 200, 220 and 230 remain, and 650 / 3 = 216.7 is cut to 216.
  const Case cases[] = {
      {3, {200, 0, 220}, 210}, {3, {100, 200, 220, 230}, 216},  // the first ping has left the ring
      {3, {0, 0, 0}, 0},       {5, {100, 100, 100, 100, 200}, 120}, {9, {90, 0, 0, 0, 0, 0, 0, 0, 0}, 90},
  };
  for (const Case& c : cases) {
    ProfileFilterConfig config = Config(4);
    config.along_track_pings = c.pings;
    ProfileFilterState state;
    std::array<int, kMaxBeams> range{};
    for (int r : c.ranges) {
      // The call replaces the range by the mean, so the array is set afresh before each ping;
      // otherwise the last mean would be fed back as a measurement.
      range.fill(0);
      range[2] = r;
      AlongTrackAveraging(config, range, state);
    }
    EXPECT_EQ(range[2], c.expected) << "N2 " << c.pings << ", " << c.ranges.size() << " pings";
    EXPECT_EQ(range[1], 0);
  }
}

TEST(AlongTrackAveraging, AnEvenWindowDoesNotCountItsLastSlot) {
  ProfileFilterConfig config = Config(1);
  config.along_track_pings = 4;
  ProfileFilterState state;
  std::array<int, kMaxBeams> range{};
  for (int r : {0, 0, 0, 100}) {
    range[0] = r;
    AlongTrackAveraging(config, range, state);
  }
  EXPECT_EQ(range[0], 0) << "slot 3 holds the only point but is not counted";
  // Emptying the ring also starts it over: one ping later the mean is that ping alone and slot
  // stands at 1.
  ClearAlongTrack(state);
  range[0] = 80;
  AlongTrackAveraging(config, range, state);
  EXPECT_EQ(range[0], 80);
  EXPECT_EQ(state.slot, 1);
}

// 60 beams over a 90 degree fan, every point of a flat bottom at depth d: range d / cos(angle).
ProfilePointSet FanPoints(const ProfileFilterConfig& c, float d) {
  ProfilePointSet p;
  for (int i = 0; i < c.nbeams; ++i) {
    // The first beam looks 45 degrees to one side and beam 30 of 60 straight down; the last stops
    // one spacing short of the other side, at 43.5 degrees.
    const float a = float(i) * c.beam_spacing - 45.0f * kTiltRadiansPerDegree;
    p.angle[size_t(i)] = a;
    // Range is a whole number of samples, and x and z are derived from that cut value so that all
    // three agree. At 45 degrees and d = 200 the range is 282 and z about 199.4, not 200.
    p.range[size_t(i)] = int(d / float(std::cos(double(a))));
    p.x[size_t(i)] = float(std::sin(double(a))) * float(p.range[size_t(i)]);
    p.z[size_t(i)] = float(std::cos(double(a))) * float(p.range[size_t(i)]);
  }
  return p;
}

TEST(FillBetweenBeams, AGapAtEqualDepthTakesEachBeamsOwnAngle) {
  // With equal depth at both ends the slope is 0, so the differing slope limits of the two forms
  // play no part and both must fill alike.
  for (FillForm form : {FillForm::BottomFollowing, FillForm::MaximumReturn}) {
    const ProfileFilterConfig c = Config(60);
    ProfilePointSet p = FanPoints(c, 200.0f);
    p.z[33] = p.z[29];  // equal depth at both ends
    const int end_range = p.range[33];
    for (int i = 30; i <= 32; ++i) p.range[size_t(i)] = 0;  // a gap of three beams
    FillBetweenBeams(c, form, p);
    for (int i = 30; i <= 32; ++i) {
      const float a = p.angle[29] + float(i - 29) * c.beam_spacing;
      EXPECT_EQ(p.range[size_t(i)], int(p.z[29] / float(std::cos(double(a))))) << "beam " << i;
    }
    // The end point keeps its range although its z was altered above: the fill writes the empty
    // beams and leaves the ends alone.
    EXPECT_EQ(p.range[33], end_range);
  }
}

// Beams 29 and 32 lie about 15.7 apart across track at depths near 200. An end depth of 215 gives
// a slope of about 15 / 15.7 = 0.96, below 1.0 but above 0.25; 240 gives about 2.5.
TEST(FillBetweenBeams, GapsThatStayOpen) {
  struct Case {
    const char* what;
    std::vector<int> gap;  // beams without a point
    float end_depth;       // depth at the beam after the gap
    FillForm form;
    bool filled;
  };
  const Case cases[] = {
      {"a steep step of a short gap (slope 1.0 is allowed)",
       {30, 31},
       215.0f,
       FillForm::BottomFollowing,
       true},
      {"a step steeper than 1.0", {30, 31}, 240.0f, FillForm::BottomFollowing, false},
      {"Maximum Return allows 0.25 only", {30, 31}, 215.0f, FillForm::MaximumReturn, false},
      {"a gap that reaches the last beam", {57, 58, 59}, 200.0f, FillForm::BottomFollowing, false},
  };
  for (const Case& k : cases) {
    const ProfileFilterConfig c = Config(60);
    ProfilePointSet p = FanPoints(c, 200.0f);
    const int after = k.gap.back() + 1;
    // A gap up to beam 59 has no beam after it, so there is no end depth to set.
    if (after < 60) p.z[size_t(after)] = k.end_depth;
    for (int i : k.gap) p.range[size_t(i)] = 0;
    FillBetweenBeams(c, k.form, p);
    EXPECT_EQ(p.range[size_t(k.gap[0])] != 0, k.filled) << k.what;
  }
  // Beyond G_max: 60 x cos(angle) beams at 480 Beams, 40 x cos(angle) with 240 (cos 0 = 1 here).
  for (int step : {0, 1}) {
    // The beam count is the same in both rounds, so the step size alone moves the limit. G = 51 is
    // the distance from beam 9 to beam 60, within 60 but beyond 40.
    ProfileFilterConfig c = Config(120);
    c.step_size = step;
    ProfilePointSet p = FlatPoints(std::vector<float>(120, 200.0f));
    for (int i = 10; i < 60; ++i) p.range[size_t(i)] = 0;  // G = 51
    FillBetweenBeams(c, FillForm::BottomFollowing, p);
    EXPECT_EQ(p.range[30] != 0, step == 0) << "step " << step;
  }
}

TEST(FillBetweenBeams, AGapAfterAnIsolatedPointIsNotExamined) {
  ProfilePointSet p = FlatPoints(std::vector<float>(20, 200.0f));
  // Beam 7 closes the first gap and is the only point before the second. Once 5 and 6 are filled
  // the scan has passed beam 7 as a start, and 8 and 9 stay empty.
  for (int i : {5, 6, 8, 9}) p.range[size_t(i)] = 0;  // 4 | 5 6 | 7 | 8 9 | 10
  FillBetweenBeams(Config(20), FillForm::BottomFollowing, p);
  EXPECT_EQ(p.range[5], 200);
  EXPECT_EQ(p.range[8], 0);
}

// A beam is compared with the average of two half-window means, each taken over the beam and its
// 12 neighbours on one side. Beams with fewer than 12 neighbours on either side are dropped, hence
// 0 to 11 and 108 to 119.
TEST(MainFilter, ReplacesKeptPointsByTheirNeighbourhoodAndDropsTheEdges) {
  const ProfileFilterConfig c = Config(120);  // 480 Beams: H = 12
  std::vector<float> z(120, 200.0f);
  z[60] = 208.0f;  // within 10 of the neighbourhood mean: replaced by it
  z[90] = 230.0f;  // 30 off: removed
  ProfilePointSet p = FlatPoints(z);
  ProfileFilterState state;
  MainFilter(ProfileFilterSettings{}, c, p, state);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(p.range[size_t(i)], 0) << "beam " << i;
  for (int i = 108; i < 120; ++i) EXPECT_EQ(p.range[size_t(i)], 0) << "beam " << i;
  EXPECT_EQ(p.range[60], 200) << "the mean of its neighbourhood";
  EXPECT_EQ(p.range[90], 0);
  // Whole-number arithmetic throughout: 2630 / 13 = 202 on the right, 200 on the left, and (200 +
  // 202) / 2 = 201. Averaging all the beams at once would give a different value.
  EXPECT_EQ(p.range[80], (200 + (200 * 12 + 230) / 13) / 2) << "the right half reaches beam 90";
  EXPECT_EQ(p.range[40], 200);
  // One point per beam (Max. Points 1) narrows the window to 3.
  p = FlatPoints(std::vector<float>(120, 200.0f));
  ProfileFilterSettings one;
  // Beams 3 and 116 are the outermost ones with three neighbours on both sides, so they show the
  // narrower edge.
  one.g_max_pts = 1;
  MainFilter(one, c, p, state);
  EXPECT_EQ(p.range[3], 200);
  EXPECT_EQ(p.range[116], 200);
}

TEST(FlatBottomFilter, FlattensRipplesAndDropsWhatStandsOut) {
  const ProfileFilterConfig c = Config(40);
  std::vector<float> z(40);
  for (int i = 0; i < 40; ++i) z[size_t(i)] = 200.0f + float(i % 2) * 4.0f;  // ripple of 4
  z[20] = 260.0f;                                                            // stands out by more than 20
  ProfilePointSet p = FlatPoints(z);
  ProfileFilterState state;
  // The across-track order has to be in state before FlatBottomFilter is called with it.
  SortAcrossTrack(40, p.x, state, SortPath::Reference);
  FlatBottomFilter(c, p, state);
  EXPECT_EQ(p.z[20], 0.0f);
  EXPECT_EQ(p.range[20], 260) << "a point that stands out keeps its range, loses its depth";
  // Strict bounds: exactly 200 or 204 would mean that the ripple had been left as it was.
  for (int i = 10; i < 30; ++i) {
    if (i == 20) continue;
    EXPECT_GT(p.z[size_t(i)], 200.0f) << i;
    EXPECT_LT(p.z[size_t(i)], 204.0f) << i;
  }
  EXPECT_EQ(p.range[5], 204) << "outside the middle half nothing changes";
}

TEST(MarkRemovedPoints, DimsOnceAndMarksFaintBlocks) {
  for (bool artificial : {false, true}) {
    auto image = std::make_unique<BeamImage>();
    for (auto& row : image->row) row.fill(100.0f);
    std::array<int, kMaxBeams> removed{};
    removed[5] = 200;
    removed[7] = 494;  // too near the end of the row to mark
    ProfileFilterSettings s;
    s.g_bgd_lev = 0.5f;
    // Rows are handled in order, each dimmed before its marks are written into it and its two
    // neighbours. removed[5] = 200 marks columns 201 to 205 of rows 4, 5 and 6; rows 4 and 5 are
    // already dimmed by then, while row 6 is dimmed afterwards.
    MarkRemovedPoints(s, 10, 500, artificial, removed, image->row);
    const float dimmed = artificial ? 100.0f : 50.0f;
    EXPECT_EQ(image->row[3][300], dimmed);
    EXPECT_EQ(image->row[0][300], 100.0f) << "row 0 is never dimmed";
    for (int row : {4, 5}) {
      EXPECT_EQ(image->row[size_t(row)][201], kRemovedPointLevel) << row;
      EXPECT_EQ(image->row[size_t(row)][205], kRemovedPointLevel) << row;
      EXPECT_EQ(image->row[size_t(row)][206], dimmed) << row;
    }
    // The next row's marks are dimmed with that row when the image is dimmed.
    EXPECT_EQ(image->row[6][201], artificial ? kRemovedPointLevel : kRemovedPointLevel * 0.5f);
    // Column 495 is the first that a mark for range 494 would take.
    EXPECT_EQ(image->row[7][495], dimmed);
  }
}

// Random point sets with repeated x values, beams without points and odd counts.
ProfilePointSet RandomPoints(std::mt19937& random, int nbeams) {
  std::uniform_real_distribution<float> depth(100.0f, 350.0f);
  std::uniform_int_distribution<int> pick(0, 9);
  ProfilePointSet p;
  const float spacing = 2.0f * 60.0f * kTiltRadiansPerDegree / float(nbeams);
  for (int i = 0; i < nbeams; ++i) {
    const float a = float(i) * spacing - 60.0f * kTiltRadiansPerDegree;
    // One beam in ten, on average, has no point, one sits at range 120 and one is moved to x = 7;
    // the rest follow a random depth.
    const int kind = pick(random);
    const int r = kind == 0 ? 0 : kind == 1 ? 120 : int(depth(random) / std::cos(a));
    p.angle[size_t(i)] = a;
    // Slanted beams can reach 350 / cos(60 degrees) = 700, so the range is capped to stay inside a
    // 500-sample ping.
    p.range[size_t(i)] = std::min(r, 470);
    p.x[size_t(i)] = kind == 2 ? 7.0f : std::sin(a) * float(p.range[size_t(i)]);
    p.z[size_t(i)] = std::cos(a) * float(p.range[size_t(i)]);
  }
  return p;
}

// Beams without a point give sin(a) * 0, which is -0 on one side of the fan and +0 on the other. A
// byte comparison would call those different. b must be at least as long as a.
bool SameFloats(std::span<const float> a, std::span<const float> b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;  // -0 and +0 are the same position
  return true;
}

TEST(ProfileFilterPaths, TheSortMatchesTheReferenceSelection) {
  std::mt19937 random(99);
  for (int nbeams : {1, 2, 7, 60, 121, 240, 480, 481, 492}) {
    for (int trial = 0; trial < 3; ++trial) {
      const ProfilePointSet p = RandomPoints(random, nbeams);
      auto reference = std::make_unique<ProfileFilterState>();
      auto fast = std::make_unique<ProfileFilterState>();
      SortAcrossTrack(nbeams, p.x, *reference, SortPath::Reference);
      SortAcrossTrack(nbeams, p.x, *fast, SortPath::Fast);
      const size_t n = size_t(nbeams);
      EXPECT_TRUE(SameFloats({reference->sorted_x.data(), n}, {fast->sorted_x.data(), n})) << nbeams;
      // Equal x values leave the order of their beams open, so comparing positions alone would
      // miss a tie resolved differently. The beam numbers have to match as well.
      EXPECT_TRUE(
          std::equal(reference->beam_of.begin(), reference->beam_of.begin() + nbeams, fast->beam_of.begin()))
          << nbeams << " beams, trial " << trial;
    }
  }
}

TEST(ProfileFilterPaths, TheWholeChainIsBitIdenticalOverConsecutivePings) {
  std::mt19937 random(7);
  for (int nbeams : {120, 240, 480, 481}) {
    for (int step = 0; step < 3; ++step) {
      ProfileFilterSettings s;
      s.g_pre_filter_sw = 1;
      s.g_show_outliers_sw = 1;
      s.g_along_track_avg_sw = 1;
      ProfileFilterConfig c = Config(nbeams);
      c.step_size = step;
      c.along_track = true;
      c.along_track_pings = 5;
      auto reference = std::make_unique<ProfileFilterState>();
      auto fast = std::make_unique<ProfileFilterState>();
      // Six pings through a ring of five make it wrap. Both states live across the pings, so a
      // difference in one ping could carry into later ones; ASSERT stops at the first.
      for (int ping = 0; ping < 6; ++ping) {
        ProfilePointSet a = RandomPoints(random, nbeams);
        // Copied before the first chain runs, because RunFilterChain changes its points in place.
        ProfilePointSet b = a;
        RunFilterChain(s, c, a, *reference, SortPath::Reference);
        RunFilterChain(s, c, b, *fast, SortPath::Fast);
        ASSERT_EQ(a.range, b.range) << nbeams << " beams, step " << step << ", ping " << ping;
        // Compares bytes over the whole array, so here even -0 against +0 counts as a difference.
        ASSERT_EQ(std::memcmp(a.z.data(), b.z.data(), sizeof a.z), 0) << nbeams << " ping " << ping;
        ASSERT_EQ(reference->removed_points, fast->removed_points);
        ASSERT_EQ(reference->main_filter_left, fast->main_filter_left);
      }
    }
  }
}

// A 480-beam, 90 degree fan at 30 m over a simulated bottom: each beam's echo is a short run at
// the range where the beam meets it; the program's own detection and filters follow.
class SeabedScene {
 public:
  explicit SeabedScene(int nsamp = 500) : program_(MakeProgram()) {
    Program& p = *program_;
    p.geometry.beam_count = 480;
    p.geometry.sector_angle_deg = 90.0f;
    p.protocol.nsamp = nsamp;
    p.signal.steering.theta_h = 45.0f * kTiltRadiansPerDegree;
    p.head.range_index = 5;
    p.settings.step_size = 0;
    // Built last, from the settings above, so that Angle gives the angles detection uses.
    config_ = MakeDetectionConfig(p);
  }
  Program& program() { return *program_; }
  float Angle(int beam) const { return DetectionBeamAngle(config_, beam); }
  // Writes five samples without a range check: centre must be at least 2 and leave two samples
  // after it. The rest of the row is kept, so a beam can hold several echoes, and value 0 erases
  // one.
  void Echo(int beam, int centre, float value) {
    SampleRow& row = program_->signal.beam_image.row[size_t(beam)];
    for (int j = centre - 2; j <= centre + 2; ++j) row[size_t(j)] = value;
  }
  // Depth (samples) of the bottom under across-track position x.
  void Bottom(const std::function<float(float)>& depth_at, float value = 150.0f) {
    for (int i = 0; i < 480; ++i) Echo(i, TrueRange(i, depth_at), value);
  }
  // The beam should cross the bottom once between 0 and 2000. A flat bottom at 250 gives 250
  // straight down and 354 at 45 degrees (353.55 rounded); a bottom not met gives 2000.
  int TrueRange(int beam, const std::function<float(float)>& depth_at) const {
    // The range at which the beam meets the bottom, by bisection along the beam.
    const double a = double(Angle(beam));
    double lo = 0.0, hi = 2000.0;
    // lo stays above the bottom and hi at or below it. Sixty halvings of 2000 shrink the interval
    // to the limit of a double.
    for (int k = 0; k < 60; ++k) {
      const double r = (lo + hi) / 2;
      (r * std::cos(a) < double(depth_at(float(r * std::sin(a)))) ? lo : hi) = r;
    }
    return int(lo + 0.5);
  }
  int Range(int beam) const { return program_->signal.points.range[size_t(beam)]; }

 private:
  std::unique_ptr<Program> program_;
  DetectionConfig config_;
};

TEST(ProfileFilterOnSimulatedSeabed, AFlatBottomIsCleanedOfOutliers) {
  SeabedScene scene;
  auto flat = [](float) { return 250.0f; };
  scene.Bottom(flat);
  // Stronger echoes above and below the bottom in a few beams: fish and a multipath ghost.
  const int shallow[] = {100, 101, 200, 300, 301, 302};
  const int deep[] = {150, 250, 251, 350};
  // The bottom echo stays in these rows but is weaker. Range 150 lies at a depth of about 135 to
  // 149, and the bottom bin, centred on 225 or 275, puts the short limit at 175 or more. The
  // ghosts at 400 lie beyond a deep limit of 325 or 375.
  for (int b : shallow) scene.Echo(b, 150, 250.0f);
  for (int b : deep) scene.Echo(b, scene.TrueRange(b, [](float) { return 400.0f; }), 250.0f);
  DetectBottomFollowing(scene.program());
  int kept = 0;
  // The main filter drops 12 beams at each edge with 480 beams, which leaves 456 to judge.
  for (int i = 12; i < 468; ++i) {
    const int r = scene.Range(i);
    if (r == 0) continue;
    ++kept;
    EXPECT_NEAR(r, scene.TrueRange(i, flat), 3) << "beam " << i;
  }
  EXPECT_GE(kept, 450) << "the outlier beams are filled from their neighbours";
  for (int b : shallow) EXPECT_NEAR(scene.Range(b), scene.TrueRange(b, flat), 3) << "beam " << b;
  const auto& removed = scene.program().profile_filter_state.removed_points;
  EXPECT_GT(removed[200], 0) << "the short pass records what it removed";
}

TEST(ProfileFilterOnSimulatedSeabed, ASlopingBottomIsKept) {
  SeabedScene scene;
  // Depth runs from about 154 at one edge to 286 at the other. No single dominant depth keeps
  // both: a centre of 225 cuts what is above 175, a centre of 175 what is below 275.
  auto slope = [](float x) { return 200.0f + 0.3f * x; };  // 17 degrees across track
  scene.Bottom(slope);
  DetectBottomFollowing(scene.program());
  int kept = 0;
  for (int i = 12; i < 468; ++i) {
    if (scene.Range(i) == 0) continue;
    ++kept;
    EXPECT_NEAR(scene.Range(i), scene.TrueRange(i, slope), 3) << "beam " << i;
  }
  EXPECT_GE(kept, 440);
}

TEST(ProfileFilterOnSimulatedSeabed, ATargetAboveTheBottomSurvivesMaximumReturnWithFill) {
  SeabedScene scene;
  auto flat = [](float) { return 250.0f; };
  scene.Bottom(flat);
  for (int b = 236; b < 246; ++b) scene.Echo(b, 150, 250.0f);                   // a target 100 samples above
  // Has to follow Bottom, whose echo at the same five samples it overwrites with 0.
  for (int b : {100, 101, 102}) scene.Echo(b, scene.TrueRange(b, flat), 0.0f);  // no echo
  DetectMaximumReturn(scene.program());
  // The outermost target beams, 236 and 245, are left out; their neighbours lie on the bottom.
  for (int b = 237; b < 245; ++b) EXPECT_EQ(scene.Range(b), 150) << "beam " << b;
  for (int b : {100, 101, 102}) EXPECT_NEAR(scene.Range(b), scene.TrueRange(b, flat), 2) << "beam " << b;
  scene.program().profile_filter.g_fill_beams_sw = 0;
  DetectMaximumReturn(scene.program());
  EXPECT_EQ(scene.Range(101), 0) << "without the fill the gap stays";
}

TEST(ProfileFilterOnSimulatedSeabed, ABottomBeyondHalfOf1000SamplesIsKept) {
  SeabedScene scene(1000);
  auto flat = [](float) { return 600.0f; };  // 18 m of a 30 m range
  scene.Bottom(flat);
  for (int b : {200, 201}) scene.Echo(b, 300, 250.0f);
  DetectBottomFollowing(scene.program());
  int kept = 0;
  for (int i = 12; i < 468; ++i) {
    if (scene.TrueRange(i, flat) > 949) continue;  // beyond the far-range cut
    // A beam without a point has range 0, far from the true range, so it counts as not kept.
    kept += std::abs(scene.Range(i) - scene.TrueRange(i, flat)) <= 3 ? 1 : 0;
  }
  EXPECT_GE(kept, 300) << "depths past sample 499 are binned and kept with 1000 samples";
  EXPECT_NEAR(scene.Range(200), scene.TrueRange(200, flat), 3) << "and an outlier is still replaced";
}

}  // namespace
}  // namespace orvolt
