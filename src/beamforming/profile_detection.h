// Profile point detection: one point per beam, searched in the averaged BeamImage by First
// Return, Maximum Return or Bottom Following, with the far-range cut, the "Artificial Bottom"
// marking and the echo strength at each point (PointIntensity).
//
// Three layers: MakeDetectionConfig reads the program into a DetectionConfig once per ping; the
// kernels work on that config and rows of the image only (no allocation, no trigonometry per
// sample, deterministic so that equal images give equal points); the Detect* operations run a
// whole method on the program, calling the profile filter where the method asks for it.
//
// Precision: every value is single precision. The half-sector comes from the steering state, the
// tilt is ProfileTiltAngle x 0.017453292522222223f, Delta = 2 thetah / nbeams and the angle of
// beam i is float(i) x Delta + (tilt - thetah), without a half-beam offset. Sines and cosines are
// the exact single values of exact_math.h; the intensity's angle in degrees becomes radians by
// RadiansFromDegrees.
#pragma once

#include <span>

#include "beamforming/signal_chain.h"

namespace orvolt {

struct Program;

inline constexpr float kTiltRadiansPerDegree = 0.017453292522222223f;
inline constexpr int kMaximumReturnRuns = 11;
inline constexpr int kMaxBottomFollowingRuns = 21;
inline constexpr float kMaximumReturnBackground = 0.4f;  // "Artificial Bottom" dimming
inline constexpr float kArtificialBottomLevel = 106.0f;

struct DetectionConfig {
  int nbeams = 0;
  int nsamp = 0;
  int min_range = 0;              // e: minimum range in samples, as derived (may lie past the row)
  float min_depth = 0.0f;         // m: minimum depth in samples
  float threshold = 0.0f;         // d, on the 0..255 scale
  int jump_limit = 10;            // JumpLimit C
  float beam_spacing = 0.0f;      // Delta, radians
  float first_angle = 0.0f;       // tilt - thetah: the angle of beam 0, radians
  int bottom_following_runs = 6;  // g_max_pts + 1, at most 21
  int far_limit = 0;              // trunc(nsamp x 0.95): points beyond it are cut
  float intensity_gain = 0.0f;    // DisplayGain x 0.001
  float sector_deg = 0.0f;        // S
};

// The values derived once per ping. Range is the displayed range of the range index (1.5, 3, 5,
// ...), both conversions use 500 samples per range whatever nsamp is.
int MinRangeSamples(float profile_min_range_m, int range_offset_m, float range_m);
float MinDepthSamples(float profile_min_depth_m, float range_m);
float DetectionThreshold(int profile_threshold);
int JumpLimit(int step_size);

DetectionConfig MakeDetectionConfig(const Program& program);

inline float DetectionBeamAngle(const DetectionConfig& config, int beam) {
  return float(beam) * config.beam_spacing + config.first_angle;
}

// One echo run of a beam as Maximum Return and Bottom Following find it.
struct ReturnRun {
  int start = 0;
  int end = 0;
  int centre = 0;
  float sum = 0.0f;
};

enum class RunRule { MaximumReturn, BottomFollowing };

// Scans up to max_runs runs of row at the threshold, from sample from (limited to nsamp) on;
// returns how many were scanned. Never reads past row[nsamp - 1].
int ScanReturnRuns(std::span<const float> row, int nsamp, int from, float threshold, int max_runs,
                   RunRule rule, std::span<ReturnRun> runs);

// Kernels: fill range[0..nbeams-1] from rows[0..nbeams-1] (range 0 = no point).
void FirstReturnPoints(const DetectionConfig& config, std::span<const SampleRow> rows, std::span<int> range);
void MaximumReturnPoints(const DetectionConfig& config, std::span<const SampleRow> rows,
                         std::span<int> range);
void BottomFollowingPoints(const DetectionConfig& config, std::span<const SampleRow> rows,
                           std::span<int> range);

// What the per-beam part of a method leaves for the steps that look across beams: the cosine and
// sine of the beam's angle, the chosen centre (Maximum Return, Bottom Following) or First
// Return's two runs, between which the previous beam's choice decides.
struct BeamScan {
  float cos_angle = 0.0f;
  float sin_angle = 0.0f;
  int centre = 0;
  int first_centre = 0;
  int first_width = 0;
  int second_centre = 0;
  int second_width = 0;
};

enum class DetectionMethod { FirstReturn, MaximumReturn, BottomFollowing };
DetectionMethod DetectionMethodFor(int profile_point_filter);

// The per-beam part of a method for beams [begin, end) of the finished image. Beams are
// independent here, so disjoint ranges may be scanned on different threads, in any order.
void ScanProfileBeams(const DetectionConfig& config, DetectionMethod method, std::span<const SampleRow> rows,
                      std::span<BeamScan> scans, int begin, int end);
// The rest of the method from the scans of beams 0..nbeams-1, beam by beam in order: the First
// Return choice, the jump test, the geometry, the filters, the cuts and the marking.
void DetectFromScans(Program& program, const DetectionConfig& config, DetectionMethod method,
                     std::span<const BeamScan> scans);

// angle, x and z of every beam from its range.
void PointGeometry(const DetectionConfig& config, ProfilePointSet& points);
void FarRangeCut(const DetectionConfig& config, std::span<int> range);
// Dims rows[0..nbeams-1] by factor and sets the two (HalfRange) or four samples beyond each point.
void MarkArtificialBottom(std::span<SampleRow> rows, int nbeams, int nsamp, std::span<const int> range,
                          float factor, bool half_range);
void PointIntensities(const DetectionConfig& config, const RawIQ& raw_iq, const SteeringTable& steering,
                      std::span<const int> range, std::span<SampleRow> intensity_image,
                      std::span<int> intensity);

// The methods on the program's BeamImage and ProfilePointSet, as ProcessPing calls them.
void Detect(Program& program, DetectionMethod method);
void DetectFirstReturn(Program& program);
void DetectMaximumReturn(Program& program);
void DetectBottomFollowing(Program& program);
// PointIntensity of every beam from the full-aperture RawIQ sum around its point.
void ComputePointIntensity(Program& program);

}  // namespace orvolt
