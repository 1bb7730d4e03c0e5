/*
 * Finds one bottom point per beam in the rows of the beam image and, on request, measures the echo
 * strength at those points. Detect freezes the settings in a DetectionConfig, scans the beams
 * independently in groups, then lets DetectFromScans do the steps that compare or filter
 * neighbouring beams in order. Ranges are sample indices along a row throughout, and 0 means that
 * the beam has no point. Results go to program.signal.points, which ComputePointIntensity reads,
 * so detection has to come first. The functions ending in Points give the same centres from rows
 * alone, without the shared program state.
 */
#include "beamforming/profile_detection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "beamforming/beam_formation.h"
#include "beamforming/exact_math.h"
#include "beamforming/profile_filter.h"
#include "imaging/range_table.h"
#include "program.h"

namespace orvolt {

namespace {

// A scan starts at or before the end of the row: a minimum range or depth beyond the row would
// otherwise run the scan off its end.
int LimitStart(int start, int nsamp) {
  return std::min(start, nsamp);
}

// The first index from f on below nsamp whose value is above the threshold; nsamp when there is
// none, f itself when f is already at or past nsamp. Most of a row lies below the threshold, so
// eight samples are compared at a time (a NaN is never above, as in the scalar test).
int NextAbove(const float* v, int f, int nsamp, float threshold) {
  using F4 = float __attribute__((vector_size(16)));
  using I4 = int __attribute__((vector_size(16)));
  // Adding the scalar to a zero vector spreads the threshold over all four lanes.
  const F4 t = F4{} + threshold;
  for (; f + 8 <= nsamp; f += 8) {
    F4 a, b;
    // Copying through memcpy allows rows and start indices of any alignment.
    std::memcpy(&a, v + f, sizeof a);
    std::memcpy(&b, v + f + 4, sizeof b);
    const I4 above = (a > t) | (b > t);
    // The loop leaves f at the start of the block that holds the hit. The scalar loop below then
    // finds the exact sample, and also covers a tail of fewer than eight.
    if ((above[0] | above[1] | above[2] | above[3]) != 0) break;
  }
  while (f < nsamp && !(v[f] > threshold)) ++f;
  return f;
}

struct FirstReturnRun {
  int centre = 0;
  int width = 0;
};

// One run of First Return from f on; f is left where the scan stopped. A run that is still at or
// above the threshold at the last sample ends there.
FirstReturnRun ScanFirstReturnRun(const float* v, int nsamp, int& f, float threshold) {
  // The search begins one past f, so a scan started at 20 looks at sample 21 first, and a second
  // scan skips the sample that ended the run before it.
  f = NextAbove(v, f + 1, nsamp, threshold);
  // A crossing at the very last sample is not a run. Centre 0 and width 0 stand for no run.
  if (f >= nsamp - 1) return {};
  const int start = f;
  // A run needs a value above the threshold to start but continues on values equal to it: with
  // threshold 100, the samples 100, 120, 100, 90 give a run that starts at 120 and ends at 90.
  do ++f;
  while (f < nsamp && v[f] >= threshold);
  // The end is the first sample below the threshold, so a run from 200 that drops at 208 has
  // centre 204 and width 8.
  const int end = std::min(f, nsamp - 1);
  return {(start + end) / 2, end - start};
}

int FirstReturnStart(const DetectionConfig& c, float cs) {
  // A depth is reached at depth / cosine along a slanted beam: a minimum depth of 100 samples at
  // cosine 0.5 starts the scan at 200. A beam at or above the horizontal has no such range and
  // uses the depth as it is.
  const float q = cs > 0.0f ? c.min_depth / cs : c.min_depth;
  // Compared in float first: a steep beam makes q too large for an int.
  int f = q < float(c.nsamp) ? int(q) : c.nsamp;
  if (f < c.min_range) f = c.min_range;
  return LimitStart(f, c.nsamp);
}

// The run at the threshold and the one after it at half the threshold.
void ScanFirstReturnRuns(const DetectionConfig& c, const float* v, float cs, BeamScan& scan) {
  // f carries over from the first scan to the second. The second can therefore pick up the tail of
  // the same echo: if the first run ends at 208 and sample 209 is still above half the threshold,
  // the second run starts there.
  int f = FirstReturnStart(c, cs);
  const FirstReturnRun r1 = ScanFirstReturnRun(v, c.nsamp, f, c.threshold);
  const FirstReturnRun r2 = ScanFirstReturnRun(v, c.nsamp, f, c.threshold * 0.5f);
  scan.first_centre = r1.centre;
  scan.first_width = r1.width;
  scan.second_centre = r2.centre;
  scan.second_width = r2.width;
}

// Prefers the centre nearer to the previous beam's choice, the second one on a tie, but a wider
// second run wins regardless. With previous 300 and centres 200 and 290, the distances 100 and 10
// select 290. When the first run is missing the scan has reached the row's end, so the second is
// missing too and the result is 0.
int FirstReturnChoice(const BeamScan& scan, int previous) {
  int chosen = scan.first_centre;
  if (scan.second_centre > 0 &&
      std::abs(previous - scan.first_centre) >= std::abs(previous - scan.second_centre))
    chosen = scan.second_centre;
  if (scan.second_width > scan.first_width) chosen = scan.second_centre;
  return chosen;
}

int FirstReturnCentre(const DetectionConfig& c, const float* v, float cs, int previous) {
  BeamScan scan;
  ScanFirstReturnRuns(c, v, cs, scan);
  return FirstReturnChoice(scan, previous);
}

// range holds the chosen centres; beams 1..nbeams-2 keep theirs unless a neighbour's chosen
// centre is JumpLimit or more away, the edge beams get none.
void ApplyJumpLimit(int nbeams, int limit, std::span<int> range) {
  if (nbeams <= 0) return;
  // The unmodified centre of the last beam is kept here because range is overwritten in place;
  // comparing with a cleared 0 would clear one beam after another. With limit 20 and centres 105,
  // 200, 204, 206 inside the fan, the jump clears 105 and 200 while 204 still compares with 200
  // and stays.
  int previous = range[0];
  range[0] = 0;
  for (int i = 1; i < nbeams - 1; ++i) {
    const int centre = range[size_t(i)];
    const int next = range[size_t(i) + 1];
    if (std::abs(centre - previous) >= limit || std::abs(centre - next) >= limit) range[size_t(i)] = 0;
    previous = centre;
  }
  if (nbeams > 1) range[size_t(nbeams) - 1] = 0;
}

// The centre of the run with the largest sum (the later one of equal sums) that lies at least
// min_depth deep, or -1 when none qualifies.
int BestRun(const DetectionConfig& c, std::span<const ReturnRun> runs, float cs) {
  // Starting from the threshold keeps out runs whose sum is 0, which is how a run that was not
  // found or was already taken is marked, as long as the threshold is positive.
  float best = c.threshold;
  int chosen = -1;
  for (size_t k = 0; k < runs.size(); ++k) {
    if (runs[k].sum >= best && cs * float(runs[k].centre) >= c.min_depth) {
      best = runs[k].sum;
      chosen = int(k);
    }
  }
  return chosen;
}

// Intensities are not cleared here; PointIntensities overwrites them for the beams in use.
void ClearPoints(ProfilePointSet& points) {
  points.range.fill(0);
  points.angle.fill(0.0f);
  points.x.fill(0.0f);
  points.z.fill(0.0f);
}

void ClearNegativePoints(int nbeams, std::span<int> range) {
  for (int i = 0; i < nbeams; ++i) range[size_t(i)] = std::max(range[size_t(i)], 0);
}

}  // namespace

int MinRangeSamples(float profile_min_range_m, int range_offset_m, float range_m) {
  const float metres = std::max(profile_min_range_m - float(range_offset_m), 0.0f);
  // Samples are counted at 500 per full range, whatever nsamp is. A minimum of 3 m with an offset
  // of 1 m at 30 m range gives 2 x 500 / 30 + 0.5, cut to 33. An offset beyond the minimum gives
  // 0.
  return int(metres * 500.0f / range_m + 0.5f);
}

float MinDepthSamples(float profile_min_depth_m, float range_m) {
  // Stays a float because it is divided by or compared with cosines later: 3 m at 30 m range gives
  // 50.5.
  return profile_min_depth_m * 500.0f / range_m + 0.5f;
}

float DetectionThreshold(int profile_threshold) {
  // The setting is a percentage of the 8-bit full scale: 40 gives 102.
  return float(profile_threshold * 255) * 0.01f;
}

int JumpLimit(int step_size) {
  // The limit grows with the beam spacing, 10, 20 and 40 samples for 0.25, 0.5 and 1 degree, so
  // the slope allowed between beams is the same at each setting.
  return step_size == 2 ? 40 : step_size == 1 ? 20 : 10;
}

DetectionConfig MakeDetectionConfig(const Program& program) {
  const Settings& s = program.settings;
  DetectionConfig c;
  c.nbeams = program.geometry.beam_count;
  c.nsamp = program.protocol.nsamp;
  const float range_m = RangeEntryOf(program.head.range_index).range_m;
  c.min_range = MinRangeSamples(s.profile_min_range, program.head.range_offset, range_m);
  c.min_depth = MinDepthSamples(s.profile_min_depth_below_sonar, range_m);
  c.threshold = DetectionThreshold(s.profile_threshold);
  c.jump_limit = JumpLimit(s.step_size);
  // The angles come from the steering in use, so it has to be set up for the current beam count
  // before detection runs.
  const float theta_h = program.signal.steering.theta_h;
  c.beam_spacing = 2.0f * theta_h / float(c.nbeams);
  c.first_angle = float(s.profile_tilt_angle) * kTiltRadiansPerDegree - theta_h;
  // The run count is capped at the size of the array that BottomFollowingCentre keeps on the
  // stack.
  c.bottom_following_runs = std::min(program.profile_filter.g_max_pts + 1, kMaxBottomFollowingRuns);
  // For 500 samples the last range kept is 475.
  c.far_limit = int(float(c.nsamp) * 0.95f);
  c.intensity_gain = float(s.display_gain) * 0.001f;
  c.sector_deg = program.geometry.sector_angle_deg;
  return c;
}

// Returns the number of entries filled, which is at least 1 when max_runs is positive, even for a
// row without echoes. The last entry may be a run that was not found; its sum of 0 tells it apart.
int ScanReturnRuns(std::span<const float> row, int nsamp, int from, float threshold, int max_runs,
                   RunRule rule, std::span<ReturnRun> runs) {
  const float* v = row.data();
  // The two rules differ in how late a run may start: with 500 samples, up to index 498 for
  // Maximum Return and 497 for Bottom Following.
  const int last_start = rule == RunRule::MaximumReturn ? nsamp - 1 : nsamp - 2;
  max_runs = std::min(max_runs, int(runs.size()));
  int f = LimitStart(from, nsamp);
  // A run that is not found keeps the start and end of the one before it.
  int start = 0;
  int end = 0;
  int count = 0;
  while (count < max_runs) {
    ReturnRun& run = runs[size_t(count++)];
    run.sum = 0.0f;
    f = NextAbove(v, f + 1, nsamp, threshold);
    const bool found = f < last_start;
    if (found) {
      start = f;
      run.sum = v[f];
    }
    // The sample that ends the run is part of its sum; nothing past the row is.
    if (f < nsamp) {
      // The scan moves on even when the run started too late to count, so f always advances. With
      // threshold 100, the samples 120, 150, 90 sum to 360.
      do {
        ++f;
        if (f >= nsamp) break;
        if (found) run.sum += v[f];
      } while (v[f] >= threshold);
    }
    run.start = start;
    if (rule == RunRule::MaximumReturn) {
      // A run still at or above the threshold at the last sample ends there.
      if (found) end = std::min(f, nsamp - 1);
      run.end = end;
      run.centre = (start + end) / 2;
    } else {
      // Here the end may be nsamp itself: a run from 490 to the end of a 500-sample row gets end
      // 500 and centre 495, where the other rule gives 499 and 494.
      run.end = f;
      run.centre = (start + f) / 2;
    }
    if (f >= nsamp) break;
  }
  return count;
}

void FirstReturnPoints(const DetectionConfig& c, std::span<const SampleRow> rows, std::span<int> range) {
  for (int i = 0; i < c.nbeams; ++i) {
    const float cs = ExactCos(DetectionBeamAngle(c, i));
    // This is the neighbour's choice before any jump limit, which is why the limit is applied only
    // after the last beam.
    const int previous = i > 0 ? range[size_t(i) - 1] : 0;
    range[size_t(i)] = FirstReturnCentre(c, rows[size_t(i)].data(), cs, previous);
  }
  ApplyJumpLimit(c.nbeams, c.jump_limit, range);
}

namespace {

int MaximumReturnCentre(const DetectionConfig& c, std::span<const float> row, float cs) {
  std::array<ReturnRun, kMaximumReturnRuns> runs;
  const int count = ScanReturnRuns(row, c.nsamp, c.min_range, c.threshold, kMaximumReturnRuns,
                                   RunRule::MaximumReturn, runs);
  const std::span<const ReturnRun> found(runs.data(), size_t(count));
  const int best = BestRun(c, found, cs);
  return best < 0 ? 0 : found[size_t(best)].centre;
}

int BottomFollowingCentre(const DetectionConfig& c, std::span<const float> row, float cs, int i) {
  std::array<ReturnRun, kMaxBottomFollowingRuns> runs;
  const int lo = c.nbeams / 4;
  const int hi = 3 * c.nbeams / 4;
  const int count = ScanReturnRuns(row, c.nsamp, c.min_range, c.threshold, c.bottom_following_runs,
                                   RunRule::BottomFollowing, runs);
  const std::span<ReturnRun> found(runs.data(), size_t(count));
  int first = 0;
  int second = 0;
  const int k1 = BestRun(c, found, cs);
  if (k1 >= 0) {
    first = found[size_t(k1)].centre;
    // Clearing the sum takes the winner out of the contest, so the second call returns the
    // runner-up under the same threshold and depth rules.
    found[size_t(k1)].sum = 0.0f;
    const int k2 = BestRun(c, found, cs);
    if (k2 >= 0) second = found[size_t(k2)].centre;
  }
  // A strongest echo at about twice the range of another is the bottom's second bounce.
  if (lo < i && i < hi && second > 0 && 2 * second - 50 < first) first = second;
  return first;
}

}  // namespace

void MaximumReturnPoints(const DetectionConfig& c, std::span<const SampleRow> rows, std::span<int> range) {
  for (int i = 0; i < c.nbeams; ++i)
    range[size_t(i)] = MaximumReturnCentre(c, rows[size_t(i)], ExactCos(DetectionBeamAngle(c, i)));
  ApplyJumpLimit(c.nbeams, c.jump_limit, range);
}

void BottomFollowingPoints(const DetectionConfig& c, std::span<const SampleRow> rows, std::span<int> range) {
  for (int i = 0; i < c.nbeams; ++i)
    range[size_t(i)] = BottomFollowingCentre(c, rows[size_t(i)], ExactCos(DetectionBeamAngle(c, i)), i);
}

// Angles are measured from the vertical, so x is the distance to the side and z the depth, both in
// samples. A beam without a point lands on the origin.
void PointGeometry(const DetectionConfig& c, ProfilePointSet& points) {
  for (int i = 0; i < c.nbeams; ++i) {
    const size_t b = size_t(i);
    const float a = DetectionBeamAngle(c, i);
    const float r = float(points.range[b]);
    points.angle[b] = a;
    points.x[b] = ExactSin(a) * r;
    points.z[b] = ExactCos(a) * r;
  }
}

// Clears only the range. Angle, x and z keep their values, so range 0 is the mark of a missing
// point, not the coordinates.
void FarRangeCut(const DetectionConfig& c, std::span<int> range) {
  for (int i = 0; i < c.nbeams; ++i)
    if (range[size_t(i)] > c.far_limit) range[size_t(i)] = 0;
}

void MarkArtificialBottom(std::span<SampleRow> rows, int nbeams, int nsamp, std::span<const int> range,
                          float factor, bool half_range) {
  const int marks = half_range ? 2 : 4;
  for (int i = 0; i < nbeams; ++i) {
    float* row = rows[size_t(i)].data();
    // The whole row is scaled before the marks are written, so they keep their full level. Rows
    // without a point are scaled too.
    for (int j = 0; j < nsamp; ++j) row[j] *= factor;
    const int r = range[size_t(i)];
    if (r <= 0) continue;
    for (int j = r + 1; j <= r + marks && j < nsamp; ++j) row[j] = kArtificialBottomLevel;
  }
}

void PointIntensities(const DetectionConfig& c, const RawIQ& raw_iq, const SteeringTable& steering,
                      std::span<const int> range, std::span<SampleRow> intensity_image,
                      std::span<int> intensity) {
  const float beam_step_deg = c.sector_deg / float(c.nbeams);
  const float half_sector_deg = c.sector_deg / 2.0f;
  for (int i = 0; i < c.nbeams; ++i) {
    const size_t b = size_t(i);
    const int r = range[b];
    float* out = intensity_image[b].data();
    const auto& cos_phi = steering.cos_phi[b];
    const auto& sin_phi = steering.sin_phi[b];
    // Only the 20 samples from r - 10 to r + 9 are formed, cut at the ends of the row; the rest of
    // the image row is left as it was. A beam without a point still gets samples 0 to 9.
    const int j0 = std::max(r - 10, 0);
    const int j1 = std::min(r + 9, c.nsamp - 1);
    for (int j = j0; j <= j1; ++j) {
      float re = 0.0f;
      float im = 0.0f;
      // Each element's sample is turned by its steering phase before summing, so echoes from the
      // beam's direction add up in step. The magnitude of the sum is the beam's amplitude.
      for (int e = 0; e < kElementCount; ++e) {
        const float in_phase = raw_iq.i[size_t(e)][size_t(j)];
        const float quadrature = raw_iq.q[size_t(e)][size_t(j)];
        re += in_phase * cos_phi[size_t(e)] - quadrature * sin_phi[size_t(e)];
        im += in_phase * sin_phi[size_t(e)] + quadrature * cos_phi[size_t(e)];
      }
      out[j] = std::sqrt(re * re + im * im) * c.intensity_gain;
    }
    const float ca = ExactCos(RadiansFromDegrees(beam_step_deg * float(i) - half_sector_deg));
    // Dividing by the squared cosine raises the outer beams, fourfold at 60 degrees; this angle
    // leaves out the profile tilt. The range indexes the row directly, so it must lie within 0 to
    // nsamp - 1.
    const float v = std::min(out[r] / (ca * ca), 255.0f);
    out[r] = v;
    int value = int(v);
    if (value < 0) value = 0;
    if (value > 254) value = 255;
    intensity[b] = value;
  }
}

DetectionMethod DetectionMethodFor(int profile_point_filter) {
  switch (profile_point_filter) {
    case 0:
      return DetectionMethod::FirstReturn;
    case 1:
      return DetectionMethod::MaximumReturn;
    default:
      return DetectionMethod::BottomFollowing;
  }
}

// Writes only the scans from begin up to but not including end and reads the rows, so calls on
// separate beam ranges can run at the same time. First Return stores both candidate runs instead
// of a centre, because its choice needs the previous beam's result.
void ScanProfileBeams(const DetectionConfig& c, DetectionMethod method, std::span<const SampleRow> rows,
                      std::span<BeamScan> scans, int begin, int end) {
  for (int i = begin; i < end; ++i) {
    BeamScan& scan = scans[size_t(i)];
    const float a = DetectionBeamAngle(c, i);
    scan.cos_angle = ExactCos(a);
    scan.sin_angle = ExactSin(a);
    const std::span<const float> row = rows[size_t(i)];
    switch (method) {
      case DetectionMethod::FirstReturn:
        ScanFirstReturnRuns(c, row.data(), scan.cos_angle, scan);
        break;
      case DetectionMethod::MaximumReturn:
        scan.centre = MaximumReturnCentre(c, row, scan.cos_angle);
        break;
      case DetectionMethod::BottomFollowing:
        scan.centre = BottomFollowingCentre(c, row, scan.cos_angle, i);
        break;
    }
  }
}

namespace {

// PointGeometry with the beams' sines and cosines from the scans.
void ScannedPointGeometry(const DetectionConfig& c, std::span<const BeamScan> scans,
                          ProfilePointSet& points) {
  for (int i = 0; i < c.nbeams; ++i) {
    const size_t b = size_t(i);
    const float r = float(points.range[b]);
    points.angle[b] = DetectionBeamAngle(c, i);
    points.x[b] = scans[b].sin_angle * r;
    points.z[b] = scans[b].cos_angle * r;
  }
}

}  // namespace

void DetectFromScans(Program& program, const DetectionConfig& c, DetectionMethod method,
                     std::span<const BeamScan> scans) {
  ProfilePointSet& points = program.signal.points;
  ClearPoints(points);
  if (method == DetectionMethod::FirstReturn) {
    for (int i = 0; i < c.nbeams; ++i) {
      const int previous = i > 0 ? points.range[size_t(i) - 1] : 0;
      points.range[size_t(i)] = FirstReturnChoice(scans[size_t(i)], previous);
    }
    ApplyJumpLimit(c.nbeams, c.jump_limit, points.range);
    // First Return ends here with angle, x and z still at the zeros set above, and without far cut
    // or bottom marks.
    return;
  }
  for (int i = 0; i < c.nbeams; ++i) points.range[size_t(i)] = scans[size_t(i)].centre;
  if (method == DetectionMethod::MaximumReturn) {
    ApplyJumpLimit(c.nbeams, c.jump_limit, points.range);
    // Follows the jump limit so that a beam cleared by it gets x and z of 0.
    ScannedPointGeometry(c, scans, points);
    if (program.profile_filter.g_fill_beams_sw == 1) FillBetweenBeams(program, FillForm::MaximumReturn);
    // Comes before the bottom marks so that a point cut for its range leaves no mark in the image.
    FarRangeCut(c, points.range);
    if (program.settings.profile_point_type == 1)
      MarkArtificialBottom(program.signal.beam_image.row, c.nbeams, c.nsamp, points.range,
                           kMaximumReturnBackground, program.settings.half_range);
    ClearNegativePoints(c.nbeams, points.range);
    return;
  }
  ScannedPointGeometry(c, scans, points);
  // Takes the place of the jump limit, which Bottom Following does not use, and needs the geometry
  // from the line before.
  FilterProfile(program);
  FarRangeCut(c, points.range);
  if (program.settings.profile_point_type == 1)
    MarkArtificialBottom(program.signal.beam_image.row, c.nbeams, c.nsamp, points.range,
                         program.profile_filter.g_bgd_lev, program.settings.half_range);
  ClearNegativePoints(c.nbeams, points.range);
  ShowRemovedPoints(program);
}

namespace {
// 120 beams make 8 tasks, the last one covering beams 112 to 119.
constexpr int kBeamsPerTask = 16;
}  // namespace

// Beams are scanned independently (on the worker threads when the fast path has them); the
// steps across beams follow in order.
void Detect(Program& program, DetectionMethod method) {
  const DetectionConfig c = MakeDetectionConfig(program);
  std::array<BeamScan, kMaxBeams> scans;
  auto scan = [&](int t) {
    ScanProfileBeams(c, method, program.signal.beam_image.row, scans, t * kBeamsPerTask,
                     std::min((t + 1) * kBeamsPerTask, c.nbeams));
  };
  // The tasks write into scans on this stack frame, and the next call reads all of it, so every
  // task has to be finished when this returns.
  RunSignalTasks(program, (c.nbeams + kBeamsPerTask - 1) / kBeamsPerTask, scan);
  DetectFromScans(program, c, method, scans);
}

void DetectFirstReturn(Program& program) {
  Detect(program, DetectionMethod::FirstReturn);
}

void DetectMaximumReturn(Program& program) {
  Detect(program, DetectionMethod::MaximumReturn);
}

void DetectBottomFollowing(Program& program) {
  Detect(program, DetectionMethod::BottomFollowing);
}

// Works from the raw element data, so the scaling and bottom marks that detection may have put
// into the beam image do not affect the intensities.
void ComputePointIntensity(Program& program) {
  const DetectionConfig c = MakeDetectionConfig(program);
  SignalChain& chain = program.signal;
  PointIntensities(c, chain.raw_iq, chain.steering.table, chain.points.range, chain.intensity_image.row,
                   chain.points.intensity);
}

}  // namespace orvolt
