// The arrays of the signal chain, sized once for the largest case (16 elements, 1010 samples,
// 492 beams, 30 averaging slots) and never reallocated: demodulated element channels, steering
// tables, the formed beams, the shot-averaging history and the profile points of the last ping.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "beamforming/element_samples.h"
#include "model/array_limits.h"
#include "model/profile_points.h"

namespace orvolt {

inline constexpr int kHistorySlots = 30;

using SampleRow = std::array<float, kMaxSamples>;

// I and Q rows of the 16 elements.
struct ElementIQ {
  std::array<SampleRow, kElementCount> i{};
  std::array<SampleRow, kElementCount> q{};
};
using RawIQ = ElementIQ;
using LogIQ = ElementIQ;

// Per beam and element: steering delay (s), cos and sin of the phase omega * delay.
struct SteeringTable {
  std::array<std::array<float, kElementCount>, kMaxBeams> tau{};
  std::array<std::array<float, kElementCount>, kMaxBeams> cos_phi{};
  std::array<std::array<float, kElementCount>, kMaxBeams> sin_phi{};
};

struct SteeringState {
  float theta_h = 0.0f;  // half-sector, radians
  double omega = 0.0;    // 2 pi f
  int centre_beam = 240;
  SteeringTable table;
  // What the table was last built from.
  bool built = false;
  int built_nbeams = 0;
  float built_delta = 0.0f, built_tilt = 0.0f, built_kd = 0.0f, built_theta_h = 0.0f;
  double built_omega = 0.0;
};

// Complex sums of elements 0..7 (A) and 8..15 (B) for one beam; zero wherever not being used.
struct SubApertureSums {
  SampleRow a_re{}, a_im{}, b_re{}, b_im{};
};

struct BeamImage {
  std::array<SampleRow, kMaxBeams> row{};
};

// 30 x 492 x 1010 floats: allocated zeroed by the system (untouched pages cost nothing) once.
struct ShotHistory {
  std::array<BeamImage, kHistorySlots> slot;
};

struct ShotAverage {
  ShotAverage();
  std::unique_ptr<ShotHistory, void (*)(ShotHistory*)> history;
  BeamImage sum;                   // ShotSum: the sum of the last N pings
  int k = 0;                       // slot to replace next
  int n = 5;                       // pings averaged, 3..29
  int last_avg_filter_index = -1;  // AvgFilterIndex seen at the previous ping
  int last_nsamp = -1;             // samples per element (DataType) of the previous ping
  // How far the averaging step wrote since the last clear (slots 0..used_slots-1, rows and
  // samples below used_beams and used_samples): every cell outside is still zero, so a clear
  // zeroes no more than this.
  int used_slots = 0;
  int used_beams = 0;
  int used_samples = 0;
};

// The fast beamformer's scratch (beam values of every pass) and its worker threads.
struct BeamformerWorkspace;
struct BeamformerWorkspaceDeleter {
  void operator()(BeamformerWorkspace* workspace) const;
};
std::unique_ptr<BeamformerWorkspace, BeamformerWorkspaceDeleter> MakeBeamformerWorkspace();

struct SignalChain {
  RawIQ raw_iq;
  LogIQ log_iq;
  SteeringState steering;
  SubApertureSums sums;
  BeamImage beam_image;
  ShotAverage shot_average;
  ProfilePointSet points;
  BeamImage intensity_image;  // full-aperture magnitude around each point, kept between pings
  std::unique_ptr<BeamformerWorkspace, BeamformerWorkspaceDeleter> workspace = MakeBeamformerWorkspace();
};

}  // namespace orvolt
