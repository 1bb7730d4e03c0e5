/*
 * Removes outliers from the profile points of one ping, then averages, smooths and fills gaps,
 * with range 0 meaning no point. RunFilterChain runs the switched-on steps in a fixed order that
 * later steps depend on: the segment passes leave the across-track order in state.beam_of, which
 * FlatBottomFilter reads, and MainFilter works on the ranges left by the fill. ProfileFilterState
 * also carries the along-track history from ping to ping and the removed ranges that
 * MarkRemovedPoints draws into the image.
 */
#include "beamforming/profile_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "beamforming/exact_math.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr float kHalfPi = 1.570796327f;
constexpr float kQuarterPi = float(3.141592654 / 4);
// How far below its segment's dominant depth a point may lie, in samples at any sample count.
constexpr float kDeepMargin = 100.0f;

// The bounds are strict, so the cosine of an accepted angle is above zero and can be divided by; a
// NaN angle is refused too.
bool Steerable(float a) {
  return -kHalfPi < a && a < kHalfPi;
}

// The deepest range the flat filter and the fill may give: 499 samples of 500.
float RangeLimit(const ProfileFilterConfig& c) {
  return float(500 * c.depth_scale - 1);
}

// The first bin with b * w < z <= b * w + w - 1 (w = 50 samples of 500), or -1.
int DepthBin(float z, int width) {
  // With a width of 50, depth 49 falls in bin 0 and 51 in bin 1, while 49.5 and 50 fall in none.
  // Depth 0, which a removed point gets, is never counted.
  for (int b = 0; b < kDepthBins; ++b) {
    if (float(b * width) < z && z <= float(b * width + width - 1)) return b;
  }
  return -1;
}

// A float as an unsigned key of the same order; -0 is taken as +0 first, as they compare equal.
uint32_t OrderedKey(float v) {
  v = v + 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // Negative floats have all bits inverted, so a larger magnitude sorts lower; the others get the
  // top bit and land above them. -1.0 (BF800000) becomes 407FFFFF and 1.0 (3F800000) becomes
  // BF800000.
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Each pass takes the smallest and the largest value left and fills sorted_x from both ends
// inwards. With an odd count the middle position gets 0 instead of the value left over, a rule
// SortFast has to reproduce.
void SortReference(int n, std::span<const float> x, ProfileFilterState& state) {
  // Taken values are marked rather than erased, so the working copy keeps its positions.
  std::array<bool, kMaxBeams> taken{};
  for (int r = 0; r < n / 2; ++r) {
    float smallest = 1000.0f;
    float largest = -1000.0f;
    int at_smallest = -1;
    int at_largest = -1;
    for (int j = 0; j < n; ++j) {
      if (taken[size_t(j)]) continue;
      if (x[size_t(j)] < smallest) {
        smallest = x[size_t(j)];
        at_smallest = j;
      }
      if (x[size_t(j)] > largest) {
        largest = x[size_t(j)];
        at_largest = j;
      }
    }
    state.sorted_x[size_t(r)] = smallest;
    state.sorted_x[size_t(n - 1 - r)] = largest;
    if (at_smallest >= 0) taken[size_t(at_smallest)] = true;
    if (at_largest >= 0) taken[size_t(at_largest)] = true;
  }
  if (n % 2 != 0) state.sorted_x[size_t(n / 2)] = 0.0f;
  std::fill(state.beam_of.begin(), state.beam_of.begin() + n, 0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k)
      if (state.sorted_x[size_t(k)] == x[size_t(j)]) state.beam_of[size_t(k)] = j;
}

// Sorts 64-bit keys with the ordered value above the beam number, to match SortReference without
// its nested scans. For x = 5, -2, 5, 1 sorted_x is -2, 1, 5, 5 and beam_of is 1, 3, 2, 2.
void SortFast(int n, std::span<const float> x, ProfileFilterState& state) {
  uint64_t* key = state.sort_key.data();
  int zero_beam = -1;
  for (int j = 0; j < n; ++j) {
    key[j] = uint64_t(OrderedKey(x[size_t(j)])) << 32 | uint32_t(j);
    if (x[size_t(j)] == 0.0f) zero_beam = j;
  }
  std::sort(key, key + n);
  // Equal values are neighbours, ordered by beam: each takes the last beam of its run.
  int run_end = 0;
  for (int k = 0; k < n; ++k) {
    const int j = int(key[k] & 0xFFFFFFFFu);
    state.sorted_x[size_t(k)] = x[size_t(j)];
    if (k >= run_end) {
      run_end = k + 1;
      while (run_end < n && (key[run_end] >> 32) == (key[k] >> 32)) ++run_end;
    }
    state.beam_of[size_t(k)] = int(key[run_end - 1] & 0xFFFFFFFFu);
  }
  if (n % 2 != 0) {
    state.sorted_x[size_t(n / 2)] = 0.0f;
    state.beam_of[size_t(n / 2)] = std::max(zero_beam, 0);
  }
}

}  // namespace

ProfileFilterConfig MakeProfileFilterConfig(const Program& program) {
  ProfileFilterConfig c;
  c.nbeams = std::clamp(program.geometry.beam_count, 0, kMaxBeams);
  c.nsamp = program.protocol.nsamp;
  c.step_size = program.settings.step_size;
  c.beam_spacing = c.nbeams > 0 ? 2.0f * program.signal.steering.theta_h / float(c.nbeams) : 0.0f;
  c.along_track = program.settings.averaging_on && program.profile_filter.g_along_track_avg_sw == 1;
  // AlongTrackAveraging counts slots 0 to 2 whatever the number of pings, so the lower bound must
  // stay at 3.
  c.along_track_pings = std::clamp(program.settings.avg_filter_index, 3, 9);
  c.depth_scale = c.nsamp >= 1000 ? 2 : 1;
  return c;
}

void SortAcrossTrack(int nbeams, std::span<const float> x, ProfileFilterState& state, SortPath path) {
  if (path == SortPath::Reference)
    SortReference(nbeams, x, state);
  else
    SortFast(nbeams, x, state);
}

// Splits the beams into segments of equal x width, finds each segment's dominant depth bin and
// then removes points too far below it (deep pass) or above it (short pass). Removal waits until
// all segments are counted, so it cannot change a neighbour's dominant depth.
void SegmentFilter(const ProfileFilterSettings& settings, const ProfileFilterConfig& c, SegmentPass pass,
                   ProfilePointSet& points, ProfileFilterState& state, SortPath path) {
  const int n = c.nbeams;
  if (n <= 0) return;
  SortAcrossTrack(n, points.x, state, path);
  const float* sx = state.sorted_x.data();
  const int* beam_of = state.beam_of.data();
  const int nseg = std::clamp(settings.g_num_segments, 1, kMaxSegments);
  const int bin_width = 50 * c.depth_scale;
  const float width = (sx[n - 1] - sx[0]) / float(nseg);

  // A segment starts at the position where the previous one stopped, so each boundary position
  // counts in both neighbours' totals and bins, and a segment after the last position takes that
  // position again.
  std::array<int, kMaxSegments + 1> total{}, depth{}, mode{}, boundary{};
  for (int g = 1; g <= nseg; ++g) {
    std::array<int, kDepthBins> bins{};
    const float limit = sx[0] + float(g) * width;
    int k = boundary[size_t(g) - 1];
    for (;;) {
      ++total[size_t(g)];
      const int b = DepthBin(points.z[size_t(beam_of[k])], bin_width);
      if (b >= 0) ++bins[size_t(b)];
      if (k == n - 1 || !(sx[k] < limit)) break;
      ++k;
    }
    boundary[size_t(g)] = k;
    int best = 0;
    // Only a higher count replaces best, so a tie goes to the shallower bin, and a segment with no
    // counted depth ends with bin 0 and mode 0.
    for (int b = 1; b < kDepthBins; ++b)
      if (bins[size_t(b)] > bins[size_t(best)]) best = b;
    // The middle of the bin: bin 3 gives 175, or 350 at depth scale 2.
    depth[size_t(g)] = (best * 50 + 25) * c.depth_scale;
    mode[size_t(g)] = bins[size_t(best)];
  }

  for (int g = 1; g <= nseg; ++g) {
    const float d = float(depth[size_t(g)]);
    // When fewer than a quarter of the positions share the dominant bin, say 9 of 40, that depth
    // is a poor guide and the short limit becomes 510 samples, or 1020 at depth scale 2.
    const bool weak_mode = float(mode[size_t(g)]) < 0.25f * float(total[size_t(g)]);
    const float short_limit = float(weak_mode ? 510 * c.depth_scale : settings.g_ol_fil_val);
    for (int p = boundary[size_t(g) - 1]; p <= boundary[size_t(g)]; ++p) {
      const size_t b = size_t(beam_of[p]);
      if (pass == SegmentPass::DeepOutliers) {
        if (points.z[b] - d > kDeepMargin) {
          points.z[b] = 0.0f;
          points.range[b] = 0;
        }
      } else if (d - points.z[b] > short_limit) {
        points.z[b] = 0.0f;
        // Saved before the range is cleared, for MarkRemovedPoints; the deep pass records nothing.
        state.removed_points[b] = points.range[b];
        points.range[b] = 0;
      }
    }
  }
}

// Keeps a ring of past ranges and a running sum per beam, and divides the sum by the number of
// counted slots that hold a point. Three pings of 200, 210 and 0 give 410 / 2 = 205, so a beam
// without a point in this ping can still get one.
void AlongTrackAveraging(const ProfileFilterConfig& c, std::span<int> range, ProfileFilterState& state) {
  const int n2 = c.along_track_pings;
  // After the ping count is lowered, slot can lie past the new end.
  if (state.slot >= n2) state.slot = 0;
  const size_t k2 = size_t(state.slot);
  for (int i = 0; i < c.nbeams; ++i) {
    const size_t b = size_t(i);
    float s = state.sum[b] - state.ring[k2][b];
    if (s < 0.0f) s = 0.0f;
    const float r = float(range[b]);
    state.ring[k2][b] = r;
    s += r;
    state.sum[b] = s;
    int count = 0;
    for (size_t slot = 0; slot < 3; ++slot) count += state.ring[slot][b] > 0.0f ? 1 : 0;
    // Beyond the first three the slots are counted in pairs that lie wholly inside N2.
    for (int slot = 3; slot < n2 - 1; slot += 2) {
      count += state.ring[size_t(slot)][b] > 0.0f ? 1 : 0;
      count += state.ring[size_t(slot) + 1][b] > 0.0f ? 1 : 0;
    }
    range[b] = count == 0 ? 0 : int(s / float(count));
  }
  state.slot = int(k2) + 1 == n2 ? 0 : int(k2) + 1;
}

// Smooths the middle half of the across-track order with a trimmed mean over up to ten positions.
// It does not sort, but takes beam_of as the last SortAcrossTrack left it. For depths 100, 102,
// 104 and 180 the smallest and largest drop out and the mean is 206 / 2 = 103.
void FlatBottomFilter(const ProfileFilterConfig& c, ProfilePointSet& points, ProfileFilterState& state) {
  const int n = c.nbeams;
  std::copy(points.range.begin(), points.range.begin() + n, state.new_range.begin());
  const float limit = RangeLimit(c);
  const int* beam_of = state.beam_of.data();
  for (int p = n / 4; p < 3 * n / 4; ++p) {
    const size_t b = size_t(beam_of[p]);
    int count = 0;
    float total = 0.0f;
    float minimum = float(500 * c.depth_scale);
    float maximum = 0.0f;
    for (int q = std::max(p - 5, 0); q <= std::min(p + 4, n - 1); ++q) {
      const float v = points.z[size_t(beam_of[q])];
      if (!(v > 0.0f)) continue;
      ++count;
      total += v;
      if (v < minimum) minimum = v;
      if (v > maximum) maximum = v;
    }
    if (count - 2 >= 1 && points.z[b] > 0.0f) {
      const float t = (total - minimum - maximum) / float(count - 2);
      const float a = points.angle[b];
      if (Steerable(a) && std::fabs(t - points.z[b]) < 20.0f) {
        // Depths change in place, so later windows include values already smoothed, while the new
        // ranges wait in new_range.
        points.z[b] = t;
        state.new_range[b] = int(std::min(t / ExactCos(a), limit));
      } else {
        points.z[b] = 0.0f;
      }
    } else {
      points.z[b] = 0.0f;
      state.new_range[b] = 0;
    }
  }
  std::copy(state.new_range.begin(), state.new_range.begin() + n, points.range.begin());
}

namespace {

void FillGap(const ProfileFilterConfig& c, FillForm form, int f, int b, ProfilePointSet& points) {
  const bool bottom = form == FillForm::BottomFollowing;
  const int gap = b - f;
  const float dx = std::fabs(points.x[size_t(b)] - points.x[size_t(f)]);
  float v = 0.0f;
  if (bottom ? dx != 0.0f : dx > 1.0f) v = (points.z[size_t(b)] - points.z[size_t(f)]) / dx;
  static constexpr int kLongestBottom[3] = {60, 40, 20};
  const int longest = bottom ? kLongestBottom[std::clamp(c.step_size, 0, 2)] : 40;
  // The longest gap shrinks with the angle of beam f: in the bottom form at step size 0 it is 60
  // beams straight down and about 30 at 60 degrees.
  const int max_gap = std::abs(int(ExactCos(points.angle[size_t(f)]) * float(longest)));
  const float slope_limit = bottom && gap <= 4 ? 1.0f : 0.25f;
  if (gap < 1 || gap > max_gap || !(std::fabs(v) <= slope_limit)) return;
  const float limit = RangeLimit(c);
  for (int k = 1; k < gap; ++k) {
    const float a = points.angle[size_t(f)] + float(k) * c.beam_spacing;
    const float depth = points.z[size_t(f)] + float(k) * v;
    float r = Steerable(a) ? depth / ExactCos(a) : 0.0f;
    if (bottom) r = std::min(r, limit);
    points.range[size_t(f + k)] = int(r);
  }
}

}  // namespace

// Here f is the last beam of a run of points and b the first point after the gap. With ranges 0,
// 80, 82, 0, 0, 86, f is 2 and b is 5, so FillGap may fill beams 3 and 4. Empty beams before the
// first point stay open.
void FillBetweenBeams(const ProfileFilterConfig& c, FillForm form, ProfilePointSet& points) {
  const int n = c.nbeams;
  const int* range = points.range.data();
  int pos = 0;
  while (pos < n) {
    while (pos < n && range[pos] == 0) ++pos;
    while (pos < n && range[pos] != 0) ++pos;
    if (pos >= n) break;
    const int f = pos - 1;
    while (pos < n && range[pos] == 0) ++pos;
    if (pos >= n) break;  // a gap that reaches the last beam stays open
    const int b = pos;
    FillGap(c, form, f, b, points);
    pos = b + 1;
  }
}

// Compares a beam with the mean range on each side, both of which include the beam itself. The
// outer h beams at either end have no full window and lose their points, as new_range starts at 0.
void MainFilter(const ProfileFilterSettings& settings, const ProfileFilterConfig& c, ProfilePointSet& points,
                ProfileFilterState& state) {
  const int n = c.nbeams;
  static constexpr int kHalfWindow[3] = {12, 6, 3};
  int h = c.step_size >= 0 && c.step_size <= 2 ? kHalfWindow[c.step_size] : 6;
  if (settings.g_max_pts == 1) h = 3;
  std::fill(state.new_range.begin(), state.new_range.begin() + n, 0);
  const int* range = points.range.data();
  auto mean = [&](int from, int to, int& count) {
    int sum = 0;
    count = 0;
    for (int j = from; j <= to; ++j) {
      if (range[j] > 0) {
        sum += range[j];
        ++count;
      }
    }
    return count > 0 ? sum / count : 0;
  };
  for (int i = h; i < n - h; ++i) {
    const float a = points.angle[size_t(i)];
    // The window narrows with the cosine but reaches at least 2 beams; as h is 3 or more, m never
    // exceeds h and both halves stay inside the swath.
    const int m = std::max(int(ExactCos(a) * float(h)), 2);
    int n_left = 0;
    int n_right = 0;
    int left = mean(i - m, i, n_left);
    int right = mean(i, i + m, n_right);
    // Beyond 45 degrees a beam is dropped when the point counts of its two halves differ by 2 or
    // more.
    if ((a < -kQuarterPi || a > kQuarterPi) && std::abs(n_left - n_right) >= 2) left = right = 0;
    const int g = left > 0 && right > 0 ? (left + right) / 2 : 0;
    // With means of 200 and 206, g is 203: a range of 198 becomes 203, while 215 is 12 away and is
    // removed.
    state.new_range[size_t(i)] = std::abs(range[i] - g) < 10 ? g : 0;
    if (i == 360) {
      state.main_filter_left = ExactCos(points.angle[size_t(i - m / 2)]) * float(left);
      state.main_filter_right = ExactCos(points.angle[size_t(i + m / 2)]) * float(right);
    }
  }
  std::copy(state.new_range.begin(), state.new_range.begin() + n, points.range.begin());
}

// Deep outliers go first: their depth of 0 then falls in no bin, so they cannot sway the dominant
// depth of the short pass. The removed ranges are cleared on each run, so none carry over from an
// earlier ping.
void RunFilterChain(const ProfileFilterSettings& settings, const ProfileFilterConfig& c,
                    ProfilePointSet& points, ProfileFilterState& state, SortPath path) {
  std::fill(state.removed_points.begin(), state.removed_points.end(), 0);
  if (c.nbeams <= 0) return;
  if (settings.g_deep_outliers_sw == 1)
    SegmentFilter(settings, c, SegmentPass::DeepOutliers, points, state, path);
  if (settings.g_short_outliers_sw == 1)
    SegmentFilter(settings, c, SegmentPass::ShortOutliers, points, state, path);
  if (c.along_track) AlongTrackAveraging(c, points.range, state);
  if (settings.g_pre_filter_sw == 1) FlatBottomFilter(c, points, state);
  if (settings.g_fill_beams_sw == 1) FillBetweenBeams(c, FillForm::BottomFollowing, points);
  if (settings.g_main_filter_sw == 1) MainFilter(settings, c, points, state);
}

void MarkRemovedPoints(const ProfileFilterSettings& settings, int nbeams, int nsamp, bool artificial_bottom,
                       std::span<const int> removed_points, std::span<SampleRow> rows) {
  for (int i = 1; i < nbeams; ++i) {
    if (!artificial_bottom) {
      float* row = rows[size_t(i)].data();
      for (int j = 0; j < nsamp; ++j) row[j] *= settings.g_bgd_lev;
    }
    const int r = removed_points[size_t(i)];
    // The upper bound keeps r + 5 inside the row. A removed range of 200 sets samples 201 to 205
    // in up to three rows.
    if (r <= 0 || r >= nsamp - 6) continue;
    for (int row = i - 1; row <= std::min(i + 1, nbeams - 1); ++row)
      for (int j = r + 1; j <= r + 5; ++j) rows[size_t(row)][size_t(j)] = kRemovedPointLevel;
  }
}

// Ring and sum must be cleared together: the averaging subtracts the old ring value from the sum,
// which has to contain it.
void ClearAlongTrack(ProfileFilterState& state) {
  for (auto& slot : state.ring) slot.fill(0.0f);
  state.sum.fill(0.0f);
  state.slot = 0;
}

void FillBetweenBeams(Program& program, FillForm form) {
  FillBetweenBeams(MakeProfileFilterConfig(program), form, program.signal.points);
}

void FilterProfile(Program& program) {
  RunFilterChain(program.profile_filter, MakeProfileFilterConfig(program), program.signal.points,
                 program.profile_filter_state, SortPath::Fast);
}

void ShowRemovedPoints(Program& program) {
  // The removed ranges come from the last filter run, so FilterProfile has to run before this.
  if (program.profile_filter.g_show_outliers_sw != 1) return;
  const ProfileFilterConfig c = MakeProfileFilterConfig(program);
  MarkRemovedPoints(program.profile_filter, c.nbeams, c.nsamp, program.settings.profile_point_type == 1,
                    program.profile_filter_state.removed_points, program.signal.beam_image.row);
}

void ClearAlongTrack(Program& program) {
  ClearAlongTrack(program.profile_filter_state);
}

}  // namespace orvolt
