// Cost of the three profile point detection methods alone (kernels with their geometry and
// far-range cut; no filter chain) on a 480-beam image of 500 or 1000 samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "beamforming/profile_detection.h"

namespace orvolt {
namespace {

constexpr int kBeams = 480;

// A 120 deg fan over a flat bottom at 45 % of the range, as the averaged image shows it: speckle
// in the water column with scattered targets above the threshold, the bottom echo widening with
// the incidence angle, its reverberation tail and the weaker second bounce at twice the range.
std::unique_ptr<BeamImage> SeabedImage(const DetectionConfig& c) {
  auto image = std::make_unique<BeamImage>();
  std::mt19937 random(4711);
  std::uniform_real_distribution<float> speckle(0.0f, 30.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float depth = 0.45f * float(c.nsamp);
  for (int b = 0; b < c.nbeams; ++b) {
    SampleRow& row = image->row[size_t(b)];
    const float a = DetectionBeamAngle(c, b);
    const float r = depth / std::cos(a);
    const float width = 3.0f + 8.0f * std::abs(std::tan(a));
    for (int j = 0; j < c.nsamp; ++j) {
      float v = speckle(random);
      if (unit(random) < 0.002f) v += 100.0f;  // fish and clutter
      const float x = (float(j) - r) / width;
      v += 200.0f * std::exp(-x * x);
      if (float(j) > r) v += 60.0f * std::exp(-(float(j) - r) / 40.0f);
      const float y = (float(j) - 2.0f * r) / (2.0f * width);
      v += 90.0f * std::exp(-y * y);
      row[size_t(j)] = std::min(v, 255.0f);
    }
  }
  return image;
}

DetectionConfig Config(int nsamp) {
  DetectionConfig c;
  c.nbeams = kBeams;
  c.nsamp = nsamp;
  const float range_m = 30.0f;
  c.min_range = MinRangeSamples(0.5f, 0, range_m);
  c.min_depth = MinDepthSamples(0.5f, range_m);
  c.threshold = DetectionThreshold(25);
  c.jump_limit = JumpLimit(0);
  const float theta_h = 60.0f * kTiltRadiansPerDegree;
  c.beam_spacing = 2.0f * theta_h / float(kBeams);
  c.first_angle = -theta_h;
  c.bottom_following_runs = 6;
  c.far_limit = int(float(nsamp) * 0.95f);
  return c;
}

template <int kMethod>
void DetectionBench(benchmark::State& state) {
  const DetectionConfig c = Config(int(state.range(0)));
  const auto image = SeabedImage(c);
  auto points = std::make_unique<ProfilePointSet>();
  for (auto _ : state) {
    if (kMethod == 0) {
      FirstReturnPoints(c, image->row, points->range);
    } else {
      if (kMethod == 1)
        MaximumReturnPoints(c, image->row, points->range);
      else
        BottomFollowingPoints(c, image->row, points->range);
      PointGeometry(c, *points);
      FarRangeCut(c, points->range);
    }
    benchmark::DoNotOptimize(points->range.data());
    benchmark::ClobberMemory();
  }
  state.counters["points"] = double(
      std::count_if(points->range.begin(), points->range.begin() + kBeams, [](int r) { return r > 0; }));
}

BENCHMARK(DetectionBench<0>)
    ->Name("FirstReturn")
    ->ArgName("nsamp")
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DetectionBench<1>)
    ->Name("MaximumReturn")
    ->ArgName("nsamp")
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DetectionBench<2>)
    ->Name("BottomFollowing")
    ->ArgName("nsamp")
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvolt
