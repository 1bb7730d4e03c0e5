/*
 * Turns the beam geometry, sound speed and tilt into a per-beam, per-element table of delays and
 * phases. RebuildGeometry derives the half-sector and omega first, because BuildSteering reads
 * both, then clears data formed under the old geometry. BuildSteering can be called every ping,
 * since it returns early while its inputs match those stored with the table.
 */
#include "beamforming/steering.h"

#include <algorithm>
#include <cmath>

#include "beamforming/beam_formation.h"
#include "beamforming/exact_math.h"
#include "beamforming/profile_filter.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr float kPi = 3.141592654f;

}  // namespace

float SteeringTilt(const Program& program) {
  const bool steer = program.settings.display_mode == DisplayMode::Profile && program.settings.tilt_steering;
  return steer ? program.file.profile_tilt_deg * kPi / 180.0f : 0.0f;
}

void RebuildGeometry(Program& program) {
  SignalChain& chain = program.signal;
  const BeamGeometry& g = program.geometry;
  for (auto& row : program.element_samples.row) row.fill(0.0f);
  chain.raw_iq = {};
  chain.log_iq = {};

  SteeringState& st = chain.steering;
  const float c = program.settings.sound_velocity;
  const float f = g.carrier_frequency_hz;
  const float d = g.element_pitch_m;
  // The ratio is half a wavelength over the element pitch; the cap, sin 60 degrees, keeps the asin
  // argument valid and the half-sector at 60 degrees or less.
  if (g.sector_from_grating)
    st.theta_h = ExactAsin(std::min(c * 0.5f / (f * d), 0.866025f));
  else
    st.theta_h = g.sector_angle_deg / 2.0f * kPi / 180.0f;
  st.omega = 2.0 * double(f) * 3.14159265358979;
  st.built = false;
  BuildSteering(program);
  ClearShotAverage(program);
  ClearAlongTrack(program);
  st.centre_beam = g.beam_count / 2;
}

void BuildSteering(Program& program) {
  SteeringState& st = program.signal.steering;
  const int nbeams = program.geometry.beam_count;
  const float delta = 2.0f * st.theta_h / float(nbeams);
  const float t = SteeringTilt(program);
  const float kd = program.geometry.element_pitch_m / program.settings.sound_velocity;
  // The table depends only on these; most pings change none of them.
  if (st.built && st.built_nbeams == nbeams && st.built_delta == delta && st.built_tilt == t &&
      st.built_kd == kd && st.built_omega == st.omega && st.built_theta_h == st.theta_h)
    return;
  // Half a step centres each beam in its slice: 4 beams over a 60 degree half-sector without tilt
  // point to -45, -15, 15 and 45 degrees.
  const float offset = delta / 2.0f + t - st.theta_h;
  for (int i = 0; i < nbeams; ++i) {
    const float theta = delta * float(i) + offset;
    const float s = ExactSin(theta);
    for (int e = 0; e < kElementCount; ++e) {
      // Delays are measured from the array's middle, so elements 0 and 15 get opposite values.
      const float tau = (float(e) - 7.5f) * s * kd;
      const double phi = st.omega * double(tau);
      st.table.tau[size_t(i)][size_t(e)] = tau;
      st.table.cos_phi[size_t(i)][size_t(e)] = float(std::cos(phi));
      st.table.sin_phi[size_t(i)][size_t(e)] = float(std::sin(phi));
    }
  }
  st.built = true;
  st.built_nbeams = nbeams;
  st.built_delta = delta;
  st.built_tilt = t;
  st.built_kd = kd;
  st.built_omega = st.omega;
  st.built_theta_h = st.theta_h;
}

}  // namespace orvolt
