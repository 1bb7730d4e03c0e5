/*
 * Turns one ping's element samples into the beam image. A plan chosen from processing mode and
 * step size says which beams are formed over which samples, with what gain and weighting.
 * ProcessPingReference then runs the stages in order: form, clamp, equalize, average, detect. The
 * shot average links the pings: its running sum, left by earlier pings, feeds the ghost
 * subtraction of the current one, so it may be updated only after the beams are formed.
 */
#include "beamforming/beam_formation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "beamforming/beam_formation_stages.h"
#include "beamforming/demodulation.h"
#include "beamforming/exact_math.h"
#include "beamforming/profile_detection.h"
#include "beamforming/profile_filter.h"
#include "beamforming/steering.h"
#include "program.h"

namespace orvolt {

BeamVariant VariantFor(int processing_mode, int step_size) {
  switch (processing_mode) {
    case 0:
      return BeamVariant::W;
    case 1:
      return BeamVariant::N;
    case 2:
      return BeamVariant::R;
    default:
      return step_size == 2 ? BeamVariant::W : step_size == 1 ? BeamVariant::M2 : BeamVariant::M4;
  }
}

// The window (samples summed) excludes its end, while the kernel (samples turned into cells)
// includes its last sample. The multi-pass limits are fixed numbers for rows of 500 or 1000
// samples and do not follow nsamp.
BeamPlan MakeBeamPlan(BeamVariant variant, int nbeams, int nsamp, int processing_mode, int step_size) {
  BeamPlan plan{};
  plan.variant = variant;
  plan.exclusion_half_width = (processing_mode == 0 || (processing_mode == 3 && step_size == 2)) ? 10 : 5;
  const int last = nbeams - 2;  // "while i < nbeams - 1"
  const bool long_rows = nsamp > 500;
  // Row offset from the mirrored beam, then first and last sample offset. Kernels start at sample
  // 2 or later, so the -2 cannot reach below index 0.
  const GhostRows mirror{0, 0, 4}, next{1, -2, 2}, after{2, -2, 2};
  switch (variant) {
    case BeamVariant::W:
    case BeamVariant::N:
    case BeamVariant::R:
      plan.gain = variant == BeamVariant::W ? 0.01f : variant == BeamVariant::N ? 0.0005f : 0.004f;
      plan.exclusion_inclusive = true;
      plan.clamp_upper = true;
      plan.pass_count = 1;
      plan.passes[0] = {2, 1, nbeams - 3, 0, 0, nsamp, 2, nsamp - 3, 1, 1, {mirror}};
      break;
    case BeamVariant::M2:
      plan.gain = 0.002f;
      plan.pass_count = 2;
      if (long_rows) {
        // Beams 1, 3, 5 and so on, steered by the table row before their own, fill two rows each;
        // from sample 500 every beam is formed. Samples 500 and 501 lie in both kernels, so their
        // cells receive both contributions.
        plan.passes[0] = {1, 2, last, -1, 0, 502, 2, 501, 2, 2, {mirror, next}};
        plan.passes[1] = {1, 1, last, 0, 500, 1000, 500, 996, 1, 1, {mirror}};
      } else {
        plan.passes[0] = {1, 2, last, -1, 0, 252, 2, 251, 2, 2, {mirror, next}};
        plan.passes[1] = {1, 1, last, 0, 250, 500, 250, 496, 1, 1, {mirror}};
      }
      break;
    case BeamVariant::M4:
      plan.gain = 0.002f;
      plan.pass_count = 3;
      if (long_rows) {
        plan.passes[0] = {1, 4, last, -1, 0, 502, 2, 502, 4, 3, {mirror, next, after}};
        plan.passes[1] = {1, 2, last, -1, 500, 750, 500, 749, 2, 2, {mirror, next}};
        plan.passes[2] = {1, 1, last, 0, 750, 1000, 750, 996, 1, 1, {mirror}};
      } else {
        plan.passes[0] = {1, 4, last, -1, 0, 126, 2, 126, 4, 3, {mirror, next, after}};
        plan.passes[1] = {1, 2, last, -1, 125, 375, 125, 374, 2, 2, {mirror, next}};
        plan.passes[2] = {1, 1, last, 0, 375, 500, 375, 496, 1, 1, {mirror}};
      }
      break;
  }
  return plan;
}

namespace {

// Horner's rule in h, in double.
double P5(double h) {
  return ((((30.9087 * h - 6.0816) * h + 2.9357) * h - 0.1533) * h + 0.0783) * h + 0.5034;
}

// c[k] belongs to h to the power k, so the loop runs from the highest power down.
double P15(double h) {
  static constexpr double c[16] = {0.5034,   0.0783,    0.1533,    -2.9357,  -6.0816, 30.9087,
                                   68.5798,  -124.5031, -321.1395, 191.2037, 712.976, -8.88,
                                   -744.021, -230.0377, 293.4049,  148.0401};
  double p = c[15];
  for (int k = 14; k >= 0; --k) p = p * h + c[k];
  return p;
}

}  // namespace

// h lies between 0 and 1. W uses it directly, so samples whose halves disagree in phase nearly
// vanish; the polynomials still give 0.5034 at h = 0.
float VariantWeight(BeamVariant variant, float h) {
  switch (variant) {
    case BeamVariant::W:
      return h;
    case BeamVariant::N:
      return float(P5(double(h)));
    default:
      return float(P15(double(h)));
  }
}

// Clears just the extents PrepareAveraging recorded since the last clear. Sum and history must go
// together: AverageShots would otherwise subtract samples the sum no longer holds.
void ClearShotAverage(Program& program) {
  ShotAverage& avg = program.signal.shot_average;
  const size_t samples = sizeof(float) * size_t(avg.used_samples);
  auto clear = [&](BeamImage& image) {
    for (int i = 0; i < avg.used_beams; ++i) std::memset(image.row[size_t(i)].data(), 0, samples);
  };
  for (int k = 0; k < avg.used_slots; ++k) clear(avg.history->slot[size_t(k)]);
  clear(avg.sum);
  avg.used_slots = avg.used_beams = avg.used_samples = 0;
  avg.k = 0;
}

namespace stages {

void ZeroRows(BeamImage& image, int row_begin, int row_end, int nsamp) {
  // Ghost subtraction reaches four samples past nsamp; those are cleared too so they cannot drift.
  const int width = std::min(nsamp + 5, kMaxSamples);
  for (int i = row_begin; i < row_end; ++i)
    std::fill(image.row[size_t(i)].begin(), image.row[size_t(i)].begin() + width, 0.0f);
}

// Lifts cells that ghost subtraction left negative. Without clamp_upper, values above 255 pass on
// to the next stage.
void ClosingPass(BeamImage& image, int row_begin, int row_end, int nsamp, bool clamp_upper) {
  for (int i = row_begin; i < row_end; ++i) {
    float* r = image.row[size_t(i)].data();
    for (int j = 0; j < nsamp; ++j) {
      float v = r[j] < 0.0f ? 0.0f : r[j];
      if (clamp_upper && v > 255.0f) v = 255.0f;
      r[j] = v;
    }
  }
}

// With a 120 degree sector and no tilt, beam 0 lies at -60 degrees and gives 0.25, which raises
// its samples fourfold; the middle beam gives 1.
float EqualizationDivisor(int beam, int nbeams, float sector_deg, float tilt_deg) {
  const float a = float(beam) * sector_deg / float(nbeams) - sector_deg / 2.0f + tilt_deg;
  const float c = ExactCos(RadiansFromDegrees(a));
  return c * c;
}

// Relies on ClosingPass having removed negative values, so only the upper limit is checked: with a
// divisor of 0.25, 50 becomes 200 and 80 stops at 255.
void GainEqualization(BeamImage& image, int row_begin, int row_end, int nbeams, int nsamp, float sector_deg,
                      float tilt_deg) {
  for (int i = row_begin; i < row_end; ++i) {
    const float c2 = EqualizationDivisor(i, nbeams, sector_deg, tilt_deg);
    float* r = image.row[size_t(i)].data();
    for (int j = 0; j < nsamp; ++j) {
      const float v = r[j] / c2;
      r[j] = v > 255.0f ? 255.0f : v;
    }
  }
}

// Once the window is full, slot k holds the ping from n pings ago; swapping it for the new one
// keeps the sum current without adding all slots again. This happens even with averaging off,
// because ghost subtraction reads the sum. k must not move until all rows are done.
void AverageShots(BeamImage& image, ShotAverage& avg, int row_begin, int row_end, int nsamp,
                  bool averaging_on) {
  BeamImage& slot = avg.history->slot[size_t(avg.k)];
  const float scale = 1.0f / float(avg.n);
  for (int i = row_begin; i < row_end; ++i) {
    float* sum = avg.sum.row[size_t(i)].data();
    float* hist = slot.row[size_t(i)].data();
    float* r = image.row[size_t(i)].data();
    for (int j = 0; j < nsamp; ++j) {
      float s = sum[j] - hist[j];
      if (s < 0.0f) s = 0.0f;
      // Stored before r[j] is overwritten; otherwise averaged values would feed back into later
      // sums.
      hist[j] = r[j];
      s = s + r[j];
      sum[j] = s;
      if (averaging_on) {
        // With n = 3, pings of 90, 120 and 150 sum to 360 and give 156. The divisor is n even
        // while the window fills, so the 90 alone gives 39.
        float v = s * scale * 1.3f;
        if (v < 0.0f) v = 0.0f;
        if (v > 255.0f) v = 255.0f;
        r[j] = v;
      }
    }
  }
}

PingSetup BeginPing(Program& program) {
  PingSetup setup;
  Settings& s = program.settings;
  setup.nbeams = program.geometry.beam_count;
  setup.nsamp = program.protocol.nsamp;
  ShotAverage& avg = program.signal.shot_average;
  // Rows of another sample count would be averaged into these as a ghost at the wrong depth.
  if (s.avg_filter_index != avg.last_avg_filter_index || setup.nsamp != avg.last_nsamp) {
    ClearShotAverage(program);
    ClearAlongTrack(program);
    avg.last_avg_filter_index = s.avg_filter_index;
    avg.last_nsamp = setup.nsamp;
  }
  setup.plan = MakeBeamPlan(VariantFor(s.processing_mode, s.step_size), setup.nbeams, setup.nsamp,
                            s.processing_mode, s.step_size);
  setup.g = float(s.display_gain) * setup.plan.gain;
  const int centre = program.signal.steering.centre_beam;
  setup.lo = centre - setup.plan.exclusion_half_width;
  setup.hi = centre + setup.plan.exclusion_half_width;
  return setup;
}

// An excluded beam is still formed but subtracts no ghost. Around centre beam 100, a half width of
// 10 with inclusive limits excludes 90 to 110; 5 with exclusive limits excludes 96 to 104.
bool Excluded(const PingSetup& setup, int i) {
  return setup.plan.exclusion_inclusive ? (setup.lo <= i && i <= setup.hi) : (setup.lo < i && i < setup.hi);
}

// Must run before AverageShots, which divides by n and writes slot k. The clamped length is
// written back to the settings, and the used extents grow to cover what this ping writes, so a
// later clear misses nothing.
void PrepareAveraging(Program& program) {
  ShotAverage& avg = program.signal.shot_average;
  int& n = program.settings.avg_filter_index;
  n = std::clamp(n, 3, 29);
  avg.n = n;
  if (avg.k >= n) avg.k = 0;
  avg.used_slots = std::max(avg.used_slots, avg.k + 1);
  avg.used_beams = std::max(avg.used_beams, program.geometry.beam_count);
  avg.used_samples = std::max(avg.used_samples, program.protocol.nsamp);
}

// Moves k to the slot to be replaced next; with n = 3 it runs 0, 1, 2, 0.
void FinishAveraging(Program& program) {
  ShotAverage& avg = program.signal.shot_average;
  avg.k = avg.k + 1;
  if (avg.k >= avg.n) avg.k = 0;
}

float EqualizationTilt(const Program& program) {
  const bool steer = program.settings.display_mode == DisplayMode::Profile && program.settings.tilt_steering;
  return steer ? program.file.profile_tilt_deg : 0.0f;
}

void DetectProfilePoints(Program& program) {
  if (program.settings.profile_point_detection)
    Detect(program, DetectionMethodFor(program.settings.profile_point_filter));
}

}  // namespace stages

// The sub-aperture sums must be zero on entry, since the element loop adds into them; each beam
// leaves them zero again.
void ProcessPingReference(Program& program) {
  using namespace stages;
  SignalChain& chain = program.signal;
  BeamImage& image = chain.beam_image;
  ZeroRows(image, 0, program.geometry.beam_count, program.protocol.nsamp);
  const PingSetup setup = BeginPing(program);
  DemodulateElements(program);
  BuildSteering(program);

  const int nbeams = setup.nbeams;
  const SteeringTable& table = chain.steering.table;
  const LogIQ& iq = chain.log_iq;
  SubApertureSums& sums = chain.sums;
  SampleRow& a_re = sums.a_re;
  SampleRow& a_im = sums.a_im;
  SampleRow& b_re = sums.b_re;
  SampleRow& b_im = sums.b_im;

  for (int p = 0; p < setup.plan.pass_count; ++p) {
    const BeamPass& pass = setup.plan.passes[size_t(p)];
    for (int i = pass.first_beam; i <= pass.last_beam; i += pass.step) {
      const int steer = i + pass.steer_offset;
      for (int e = 0; e < kElementCount; ++e) {
        const float c = table.cos_phi[size_t(steer)][size_t(e)];
        const float s = table.sin_phi[size_t(steer)][size_t(e)];
        // The first eight elements add into a, the rest into b, so the phases of the two groups
        // can be compared. The lines below rotate each sample by its steering phase.
        float* re = e < 8 ? a_re.data() : b_re.data();
        float* im = e < 8 ? a_im.data() : b_im.data();
        for (int j = pass.window_begin; j < pass.window_end; ++j) {
          const float in_i = iq.i[size_t(e)][size_t(j)];
          const float in_q = iq.q[size_t(e)][size_t(j)];
          re[j] += in_i * c - in_q * s;
          im[j] += in_i * s + in_q * c;
        }
      }
      const bool ghost = !Excluded(setup, i);
      for (int j = pass.kernel_first; j <= pass.kernel_last; ++j) {
        // Real and imaginary parts of a times the conjugate of b: x is negative when the halves
        // oppose each other.
        const float x = a_re[size_t(j)] * b_re[size_t(j)] + a_im[size_t(j)] * b_im[size_t(j)];
        const float y = a_im[size_t(j)] * b_re[size_t(j)] - a_re[size_t(j)] * b_im[size_t(j)];
        a_re[size_t(j)] = a_im[size_t(j)] = b_re[size_t(j)] = b_im[size_t(j)] = 0.0f;
        // The added 1 prevents 0/0 on empty samples; x = 3 and y = 4 give 9/26, about 0.35.
        const float h = x * x / (x * x + y * y + 1.0f);
        const float v = setup.g * VariantWeight(setup.plan.variant, h) * x;
        for (int c = 0; c < pass.copies && i + c < nbeams; ++c) {
          float& cell = image.row[size_t(i + c)][size_t(j)];
          // The cell may already be negative from an earlier beam's ghost, and that counts: -3
          // plus 5 leaves 2.
          cell += v;
          if (cell <= 0.0f) cell = 0.0f;
        }
        if (!ghost) continue;
        // The sum does not yet include this ping; after a clear it is zero and nothing is
        // subtracted.
        const float m = 0.25f * chain.shot_average.sum.row[size_t(i)][size_t(j)];
        for (int g = 0; g < pass.ghost_count; ++g) {
          const GhostRows& rows = pass.ghosts[size_t(g)];
          // With 480 beams, beam 1 maps to rows 478, 479 and 480 for offsets 0, 1 and 2; the last
          // is outside the image and skipped.
          const int row = nbeams - 1 - i + rows.mirror_offset;
          if (row < 0 || row >= nbeams) continue;
          for (int t = j + rows.first_sample; t <= j + rows.last_sample; ++t)
            image.row[size_t(row)][size_t(t)] -= m;
        }
      }
      // Sums the kernel did not reach are cleared for the next beam.
      for (int j = pass.window_begin; j < pass.window_end; ++j)
        a_re[size_t(j)] = a_im[size_t(j)] = b_re[size_t(j)] = b_im[size_t(j)] = 0.0f;
    }
  }
  ClosingPass(image, 0, nbeams, setup.nsamp, setup.plan.clamp_upper);
  if (program.settings.gain_equalization)
    GainEqualization(image, 0, nbeams, nbeams, setup.nsamp, program.geometry.sector_angle_deg,
                     EqualizationTilt(program));
  PrepareAveraging(program);
  // Equalization comes first, so the history, and with it the next ping's ghosts, holds equalized
  // values.
  AverageShots(image, chain.shot_average, 0, nbeams, setup.nsamp, program.settings.averaging_on);
  FinishAveraging(program);
  DetectProfilePoints(program);
}

}  // namespace orvolt
