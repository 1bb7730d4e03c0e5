// The profile point filter chain that follows Bottom Following detection, the gap fill that
// Maximum Return also uses, the removed-point display and the along-track history.
//
// Three layers, as the detection: MakeProfileFilterConfig reads the program once per ping; the
// kernels take that config, the filter settings, the point set and the filter's own state (no
// allocation, no program); FilterProfile and friends run them on the program.
//
// Every value is single precision as the chain defines it; a transcendental is evaluated in
// double and rounded to float. Two paths order the points across track: the plain selection and
// value search (the reference) and a sort that gives the same order and beam map (the fast
// path, the one the program runs); the chain is otherwise shared.
//
// Depth scale: the chain's depth bins (50 samples, and their centres), its "no removal" limit
// (510), the flat filter's starting minimum (500) and the 499-sample limits of the flat filter
// and the fill are lengths of 500-sample data. With 1000 samples per beam they are doubled (the
// limits become nsamp - 1), so that a bottom beyond sample 499 is binned, kept and filled as it
// is with 500 samples; without that, every point past sample 499 would fall in no bin and be
// taken for a deep outlier of bin 0. The tolerances stay as they are at any sample count: the
// deep-outlier margin (100 samples; every point of a 100-sample bin lies within 50 of its
// centre), those of the flat and main filters (20 and 10) and the slope limits.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "beamforming/profile_filter_settings.h"
#include "beamforming/signal_chain.h"

namespace orvolt {

struct Program;

inline constexpr int kAlongTrackSlots = 30;
inline constexpr int kDepthBins = 10;
inline constexpr int kMaxSegments = 10;
inline constexpr float kRemovedPointLevel = 50.0f;

// The two methods fill gaps under different limits.
enum class FillForm { BottomFollowing, MaximumReturn };

// How the segment filter orders the points across track.
enum class SortPath { Reference, Fast };

struct ProfileFilterConfig {
  int nbeams = 0;
  int nsamp = 500;
  int step_size = 0;          // Beams: 0 480, 1 240, 2 120
  float beam_spacing = 0.0f;  // Delta, radians
  bool along_track = false;   // shot averaging on and g_along_track_avg_sw
  int along_track_pings = 3;  // N2: AvgFilterIndex limited to 3..9
  int depth_scale = 1;        // 1 for 500 samples, 2 for 1000 (see above)
};

// The chain's working data. Only the along-track ring, its sums and slot index carry over from
// one ping to the next; the rest is rebuilt every ping.
struct ProfileFilterState {
  std::array<float, kMaxBeams> sorted_x{};
  std::array<int, kMaxBeams> beam_of{};
  std::array<int, kMaxBeams> removed_points{};  // RemovedPoints: ranges the short pass removed
  std::array<int, kMaxBeams> new_range{};
  std::array<std::array<float, kMaxBeams>, kAlongTrackSlots> ring{};
  std::array<float, kMaxBeams> sum{};
  int slot = 0;
  // The two neighbourhood depths of beam 360 the main filter publishes for the control panel.
  float main_filter_left = 0.0f;
  float main_filter_right = 0.0f;
  // Scratch of the fast sort: each beam's x as an ordered key above its beam index.
  std::array<uint64_t, kMaxBeams> sort_key{};
};

ProfileFilterConfig MakeProfileFilterConfig(const Program& program);

// Fills sorted_x and beam_of from x[0..nbeams-1]: ascending x (with an odd count the middle
// position holds 0), and for each position the highest beam whose x equals its value.
void SortAcrossTrack(int nbeams, std::span<const float> x, ProfileFilterState& state, SortPath path);

// One pass of the segment filter (sorting anew): the deep-outlier pass or the short-outlier pass.
enum class SegmentPass { DeepOutliers, ShortOutliers };
void SegmentFilter(const ProfileFilterSettings& settings, const ProfileFilterConfig& config, SegmentPass pass,
                   ProfilePointSet& points, ProfileFilterState& state, SortPath path);
void AlongTrackAveraging(const ProfileFilterConfig& config, std::span<int> range, ProfileFilterState& state);
// Reads the order of the last segment pass.
void FlatBottomFilter(const ProfileFilterConfig& config, ProfilePointSet& points, ProfileFilterState& state);
void FillBetweenBeams(const ProfileFilterConfig& config, FillForm form, ProfilePointSet& points);
void MainFilter(const ProfileFilterSettings& settings, const ProfileFilterConfig& config,
                ProfilePointSet& points, ProfileFilterState& state);

// The whole chain in its order, each filter as its switch says.
void RunFilterChain(const ProfileFilterSettings& settings, const ProfileFilterConfig& config,
                    ProfilePointSet& points, ProfileFilterState& state, SortPath path);

// Dims rows 1..nbeams-1 by g_bgd_lev (unless the Artificial Bottom marking has dimmed them) and
// marks the removed points as faint blocks on their own and neighbouring rows.
void MarkRemovedPoints(const ProfileFilterSettings& settings, int nbeams, int nsamp, bool artificial_bottom,
                       std::span<const int> removed_points, std::span<SampleRow> rows);

void ClearAlongTrack(ProfileFilterState& state);

// The operations on the program, as detection, the pipeline and the commands call them.
void FillBetweenBeams(Program& program, FillForm form);
void FilterProfile(Program& program);
void ShowRemovedPoints(Program& program);
void ClearAlongTrack(Program& program);

}  // namespace orvolt
