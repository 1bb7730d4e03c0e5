#include "beamforming/exact_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "beamforming/beam_formation_stages.h"
#include "beamforming/demodulation.h"
#include "beamforming/geometry.h"
#include "beamforming/profile_detection.h"
#include "beamforming/steering.h"
#include "beamforming/vector_kernels.h"
#include "program.h"

namespace orvolt {
namespace {

bool SameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Floats in the order of their values, as unsigned keys: -max .. -0, +0 .. +max.
uint32_t OrderKey(float x) {
  const uint32_t u = std::bit_cast<uint32_t>(x);
  return (u & 0x80000000u) != 0 ? ~u : u | 0x80000000u;
}
float FromOrderKey(uint32_t k) {
  return std::bit_cast<float>((k & 0x80000000u) != 0 ? k & 0x7FFFFFFFu : ~k);
}

// Every stride-th float from lo up to hi.
template <typename F>
void ForFloats(float lo, float hi, uint32_t stride, F&& f) {
  const uint64_t end = OrderKey(hi);
  for (uint64_t k = OrderKey(lo); k <= end; k += stride) f(FromOrderKey(uint32_t(k)));
}

// The double result rounded once is what the 80-bit library rounds to, i.e. the correctly rounded
// single value, over the arguments the chain gives each function (the float library misses it
// for about one argument in 700 of sin's).
TEST(ExactMath, SinCosAsinAreCorrectlyRoundedOverTheChainsArguments) {
  struct Case {
    const char* name;
    float (*exact)(float);
    long double (*precise)(long double);
    float lo, hi;  // beam angles of steering and detection reach 60 + 30 degrees; asin's limit is 0.866025
  };
  const Case cases[] = {
      {"sin", ExactSin, sinl, -1.58f, 1.58f},
      {"cos", ExactCos, cosl, -1.58f, 1.58f},
      {"asin", ExactAsin, asinl, 0.0f, 0.866025f},
  };
  for (const Case& c : cases) {
    long n = 0;
    ForFloats(c.lo, c.hi, 1021, [&](float x) {
      ASSERT_TRUE(SameBits(c.exact(x), float(c.precise(static_cast<long double>(x)))))
          << c.name << "(" << x << ")";
      ++n;
    });
    EXPECT_GT(n, 1000000) << c.name;
  }
  // r^8 of the demodulator: repeated single multiplication gives 0.99959993.
  EXPECT_EQ(std::bit_cast<uint32_t>(Twiddles().r_n), 0x3F7FE5C9u);
  EXPECT_EQ(std::bit_cast<uint32_t>(ExactPow(0.99995f, 8)), 0x3F7FE5C9u);
  EXPECT_EQ(kRadiansPerDegree, 3.141592654f * (1.0f / 180.0f));
  EXPECT_NE(kRadiansPerDegree, 0.017453292522222223f) << "pi x (1/180) in single is one unit higher";
}

// ExactLog10 against the double library rounded: every argument of [1, 2), where the compression of
// the small values lies, and a dense sample of the rest of [1, 2^12) (the largest compressed
// magnitude stays below 1000) and of every binade up to FLT_MAX; arguments outside go to the
// library.
TEST(ExactLog10, IsTheDoubleLibraryRoundedForEveryArgument) {
  auto check = [](float x) {
    const float want = float(std::log10(double(x)));
    const float got = ExactLog10(x);
    if (!SameBits(got, want) && !(std::isnan(got) && std::isnan(want)))
      return ::testing::AssertionFailure() << "log10(" << x << ") = " << got << ", not " << want;
    return ::testing::AssertionSuccess();
  };
  ForFloats(1.0f, std::nextafter(2.0f, 0.0f), 1, [&](float x) { ASSERT_TRUE(check(x)); });
  ForFloats(2.0f, 4096.0f, 7, [&](float x) { ASSERT_TRUE(check(x)); });
  ForFloats(4096.0f, FLT_MAX, 4099, [&](float x) { ASSERT_TRUE(check(x)); });
  for (float x : {1.75f, 0.999f, 0.5f, 0.0f, -0.0f, -3.0f, FLT_MIN, FLT_MAX,
                  std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    EXPECT_TRUE(check(x));
  EXPECT_EQ(ExactLog10(1.75f), 0.24303804f) << "log10f gives 0.24303806";
}

// The vector compression of a row, in every build of the kernels this processor runs, gives the bits
// of LogCompress sample by sample: signed, -0 for 0, the rows' tails, both inputs summed.
TEST(LogCompress, VectorRowsGiveTheDoubleLibraryRoundedBits) {
  std::vector<float> in_i, in_q;
  ForFloats(1.0f, 4096.0f, 61, [&](float x) {
    const float y = x - 1.0f;
    in_i.push_back(8.0f * y);
    in_q.push_back(0.0f);
    in_i.push_back(-3.0f * y);
    in_q.push_back(-5.0f * y);
  });
  for (float v : {0.0f, -0.0f, 1e-30f, -1e-30f, 5e30f, std::numeric_limits<float>::infinity()}) {
    in_i.push_back(v);
    in_q.push_back(0.0f);
  }
  const size_t n = in_i.size();
  ASSERT_NE(n % 8, 0u) << "the tail after the last block of eight is covered";
  std::vector<const VectorKernelTable*> tables = {&kernels_baseline::kTable};
  if (__builtin_cpu_supports("avx2")) tables.push_back(&kernels_avx2::kTable);
  for (const VectorKernelTable* table : tables) {
    std::vector<float> out(n);
    table->compress_row(in_i.data(), in_q.data(), int(n), out.data());
    for (size_t j = 0; j < n; ++j) {
      const float y = (in_i[j] + in_q[j]) * 0.125f;
      const float want =
          y > 0.0f ? float(std::log10(double(y + 1.0f))) : -float(std::log10(double(1.0f - y)));
      ASSERT_TRUE(SameBits(out[j], want)) << (table == &kernels_baseline::kTable ? "baseline" : "avx2")
                                          << ", y = " << y << ": " << out[j] << " vs " << want;
      ASSERT_TRUE(SameBits(LogCompress(y), want)) << "y = " << y;
    }
  }
}

// The chain's own values: steering sines, gain equalization divisors, detection cosines and sines
// and the intensity's angle correction, each against its formula with the double result rounded
// once and degrees turned into radians by pi x (1/180) in single.
TEST(ExactMath, ChainValuesAreTheDoubleResultsRoundedOnce) {
  const float k = 3.141592654f * (1.0f / 180.0f);
  const float sectors[] = {30.0f, 60.0f, 90.0f, 120.0f, 40.97f};
  const int beam_counts[] = {120, 164, 240, 480};

  // Gain equalization, tilts from -15 to +15 degrees.
  for (float s : sectors)
    for (int nbeams : beam_counts)
      for (int tenths = -150; tenths <= 150; tenths += 25) {
        const float tilt = float(tenths) * 0.1f;
        for (int i = 0; i < nbeams; ++i) {
          const float a = float(i) * s / float(nbeams) - s / 2.0f + tilt;
          const float c = float(std::cos(double(a * k)));
          ASSERT_TRUE(SameBits(stages::EqualizationDivisor(i, nbeams, s, tilt), c * c))
              << "sector " << s << ", beams " << nbeams << ", tilt " << tilt << ", beam " << i;
        }
      }

  // Steering delays and detection angles of every beam, across sectors, beam counts and tilts.
  auto p = MakeProgram();
  p->settings.display_mode = DisplayMode::Profile;
  p->settings.tilt_steering = true;
  for (float s : sectors) {
    SetUpGeometry(*p);
    p->geometry.sector_angle_deg = s;
    RebuildGeometry(*p);
    for (int nbeams : beam_counts)
      for (int tilt : {-15, 0, 7, 15}) {
        SCOPED_TRACE("sector " + std::to_string(s) + ", beams " + std::to_string(nbeams) + ", tilt " +
                     std::to_string(tilt));
        p->geometry.beam_count = nbeams;
        p->settings.profile_tilt_angle = 2 * tilt;
        p->file.profile_tilt_deg = float(tilt);
        BuildSteering(*p);
        const SteeringState& st = p->signal.steering;
        const float delta = 2.0f * st.theta_h / float(nbeams);
        const float t = float(tilt) * 3.141592654f / 180.0f;
        const float kd = p->geometry.element_pitch_m / p->settings.sound_velocity;
        for (int i = 0; i < nbeams; ++i) {
          const float sine = float(std::sin(double(delta * float(i) + (delta / 2.0f + t - st.theta_h))));
          for (int e : {0, 5, 15})
            ASSERT_TRUE(SameBits(st.table.tau[size_t(i)][size_t(e)], (float(e) - 7.5f) * sine * kd))
                << "beam " << i << ", element " << e;
        }

        const DetectionConfig c = MakeDetectionConfig(*p);
        std::vector<BeamScan> scans(kMaxBeams);
        ScanProfileBeams(c, DetectionMethod::MaximumReturn, p->signal.beam_image.row, scans, 0, nbeams);
        for (int i = 0; i < nbeams; ++i) {
          const double a = double(DetectionBeamAngle(c, i));
          ASSERT_TRUE(SameBits(scans[size_t(i)].cos_angle, float(std::cos(a)))) << "beam " << i;
          ASSERT_TRUE(SameBits(scans[size_t(i)].sin_angle, float(std::sin(a)))) << "beam " << i;
        }
      }
  }
  // The half-sector at the grating limit (head model 6).
  p->protocol.head_model_code = 2;
  SelectHeadModel(*p);
  const BeamGeometry& g = p->geometry;
  ASSERT_TRUE(g.sector_from_grating);
  const float limit =
      std::min(p->settings.sound_velocity * 0.5f / (g.carrier_frequency_hz * g.element_pitch_m), 0.866025f);
  EXPECT_TRUE(SameBits(p->signal.steering.theta_h, float(std::asin(double(limit)))));

  // The intensity's angle correction: the full-aperture sum is 16 x 4 in every beam.
  auto fresh = MakeProgram();
  Program& q = *fresh;
  q.geometry.beam_count = 480;
  q.geometry.sector_angle_deg = 120.0f;
  q.protocol.nsamp = 500;
  q.settings.display_gain = 100;
  for (int e = 0; e < kElementCount; ++e) {
    q.signal.raw_iq.i[size_t(e)].fill(4.0f);
    q.signal.raw_iq.q[size_t(e)].fill(0.0f);
  }
  for (int i = 0; i < 480; ++i) {
    q.signal.steering.table.cos_phi[size_t(i)].fill(1.0f);
    q.signal.steering.table.sin_phi[size_t(i)].fill(0.0f);
    q.signal.points.range[size_t(i)] = 200;
  }
  ComputePointIntensity(q);
  for (int i = 0; i < 480; ++i) {
    const float c = float(std::cos(double((120.0f / 480.0f * float(i) - 60.0f) * k)));
    const float magnitude = 64.0f * (100.0f * 0.001f);
    ASSERT_TRUE(SameBits(q.signal.intensity_image.row[size_t(i)][200], std::min(magnitude / (c * c), 255.0f)))
        << "beam " << i;
  }
}

}  // namespace
}  // namespace orvolt
