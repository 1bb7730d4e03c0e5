// Cost of the profile point filter chain for one ping of 480 beams on one thread: the default
// switches (deep and short outliers, fill between beams, main filter) and every filter on, on the
// fast path and on the plain reference. The goal is 0.2 ms per ping.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "beamforming/profile_detection.h"
#include "beamforming/profile_filter.h"

namespace orvolt {
namespace {

constexpr int kBeams = 480;

// A flat bottom at 250 samples under a 90 degree fan with jitter, gaps and outliers, as Bottom
// Following leaves it before the chain.
ProfilePointSet SeabedPoints(const ProfileFilterConfig& c, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> jitter(0.0f, 1.5f);
  std::uniform_int_distribution<int> pick(0, 49);
  ProfilePointSet p;
  for (int i = 0; i < c.nbeams; ++i) {
    const float a = float(i) * c.beam_spacing - 45.0f * kRadiansPerDegree;
    const int kind = pick(random);
    int r = int(250.0f / std::cos(a) + jitter(random));
    if (kind == 0) r = 0;
    if (kind == 1) r = 120;
    if (kind == 2) r = 440;
    p.angle[size_t(i)] = a;
    p.range[size_t(i)] = r;
    p.x[size_t(i)] = std::sin(a) * float(r);
    p.z[size_t(i)] = std::cos(a) * float(r);
  }
  return p;
}

void FilterChain(benchmark::State& state, bool everything, SortPath path) {
  ProfileFilterConfig c;
  c.nbeams = kBeams;
  c.beam_spacing = 2.0f * 45.0f * kRadiansPerDegree / float(kBeams);
  ProfileFilterSettings s;
  if (everything) {
    s.g_pre_filter_sw = 1;
    s.g_along_track_avg_sw = 1;
    c.along_track = true;
    c.along_track_pings = 5;
  }
  auto filter = std::make_unique<ProfileFilterState>();
  const ProfilePointSet pings[4] = {SeabedPoints(c, 1), SeabedPoints(c, 2), SeabedPoints(c, 3),
                                    SeabedPoints(c, 4)};
  ProfilePointSet points;
  size_t n = 0;
  for (auto _ : state) {
    points = pings[n++ % 4];
    RunFilterChain(s, c, points, *filter, path);
    benchmark::DoNotOptimize(points.range.data());
  }
}

BENCHMARK_CAPTURE(FilterChain, defaults, false, SortPath::Fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterChain, every_filter, true, SortPath::Fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterChain, defaults_reference, false, SortPath::Reference)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvolt
