/*
 * Checks beam formation end to end on synthetic pings: a scene is turned into the bytes a head
 * would send, decoded into a Program and processed, and the beam image and profile points are then
 * inspected. ChainProgram, SetupFor and LoadPing always run in that order, because the simulated
 * head copies its parameters from the prepared program and decoding needs the expected data type.
 * One group of tests compares ProcessPing bit for bit with ProcessPingReference; the others
 * compare positions, gains and depths with values worked out by hand. The shot average lives in
 * the Program and carries over between pings, so tests that reuse a program depend on its history
 * or clear it.
 */
#include "beamforming/beam_formation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "beamforming/demodulation.h"
#include "beamforming/geometry.h"
#include "beamforming/steering.h"
#include "beamforming/vector_kernels.h"
#include "imaging/range_table.h"
#include "program.h"
#include "scene/scene.h"

namespace orvolt {
namespace {

// One point in the space of settings the tests cover. ChainProgram spreads the fields over
// settings, file, head and protocol, and SetupFor passes data type, model code and range on to the
// simulated head as well, so both sides describe the same ping.
struct ChainConfig {
  uint8_t data_type = kDataType55;
  int model_code = 0;  // head model 4
  int processing_mode = 2;
  int step_size = 0;
  int sector_size = 3;
  int range_index = 5;
  bool gain_equalization = false;
  bool averaging_on = true;
  bool tilt_steering = false;
  float file_tilt = 0.0f;
  int xdcr = 0;
  int avg = 5;
  int detection = 1;   // ProfilePointFilter
  int point_type = 0;  // ProfilePointType: 1 marks the "Artificial Bottom" in the image
};

// Text for SCOPED_TRACE. "beams" and "avg" print the step size index and the averaging switch, not
// counts; the shot count, range index and file tilt are left out, so configurations that differ in
// those alone read the same.
std::string Describe(const ChainConfig& c) {
  return "type " + std::to_string(c.data_type) + " code " + std::to_string(c.model_code) + " mode " +
         std::to_string(c.processing_mode) + " beams " + std::to_string(c.step_size) + " sector " +
         std::to_string(c.sector_size) + " eq " + std::to_string(c.gain_equalization) + " avg " +
         std::to_string(c.averaging_on) + " tilt " + std::to_string(c.tilt_steering) + " xdcr " +
         std::to_string(c.xdcr) + " detect " + std::to_string(c.detection) + " point type " +
         std::to_string(c.point_type);
}

// A program set up as the pipeline leaves it once the head model of the returns is applied.
std::unique_ptr<Program> ChainProgram(const ChainConfig& c) {
  auto p = MakeProgram();
  Settings& s = p->settings;
  s.processing_mode = c.processing_mode;
  s.step_size = c.step_size;
  s.sector_size = c.sector_size;
  s.gain_equalization = c.gain_equalization;
  s.averaging_on = c.averaging_on;
  s.tilt_steering = c.tilt_steering;
  s.avg_filter_index = c.avg;
  s.profile_point_filter = c.detection;
  s.profile_point_type = c.point_type;
  s.display_mode = DisplayMode::Profile;
  p->file.profile_tilt_deg = c.file_tilt;
  p->head.range_index = c.range_index;
  p->head.xdcr = c.xdcr;
  // The result is used unchecked, so the configuration's data type has to be one that FindDataType
  // knows.
  const DataTypeInfo* info = FindDataType(c.data_type);
  p->protocol.expected_data_type = c.data_type;
  p->protocol.nsamp = info->nsamp;
  p->protocol.head_range_m = kHeadRangeMeters[size_t(c.range_index)];
  p->protocol.head_model_code = c.model_code;
  // Comes last because it works from the fields set above. Tests read beam_count and theta_h right
  // after this function returns, before any ping has been processed.
  SelectHeadModel(*p);
  return p;
}

// Pulse length, gain, frequency and sound velocity come from the program rather than from
// constants, so the simulated echoes fit what the processing assumes. The transducer orientation
// is not passed on: the scene stays as it is and only the program mirrors its fan, which is why
// the target test negates the angle itself.
scene::HeadSetup SetupFor(const Program& p, const ChainConfig& c) {
  scene::HeadSetup h;
  h.data_type = c.data_type;
  h.head_model_code = c.model_code;
  h.range_index = c.range_index;
  h.pulse_length_us = p.head.pulse_length_us;
  h.start_gain = p.head.start_gain;
  h.frequency_khz = p.head.frequency_khz;
  h.sound_velocity = double(p.settings.sound_velocity);
  return h;
}

// Returns void because ASSERT_TRUE needs it. A failed decode is recorded as a test failure but
// ends only this helper; the caller carries on with its next statement.
void LoadPing(Program& p, const scene::Scene& sc, const scene::HeadSetup& h, uint64_t ping) {
  p.protocol.ping_buffer_size = scene::SimulatePingBuffer(sc, h, ping, p.protocol.ping_buffer);
  ASSERT_TRUE(DecodePing(p));
}

::testing::AssertionResult SameImage(const Program& a, const Program& b) {
  // The extent is taken from the first program alone, so both must have been set up with the same
  // beam count and data type.
  const int nbeams = a.geometry.beam_count, nsamp = a.protocol.nsamp;
  for (int i = 0; i < nbeams; ++i) {
    const float* x = a.signal.beam_image.row[size_t(i)].data();
    const float* y = b.signal.beam_image.row[size_t(i)].data();
    // Compares bytes, not values: 0.0f and -0.0f count as different, and a NaN equals another with
    // the same bits. The sample loop runs only after a row has failed, to name the first cell that
    // differs.
    if (std::memcmp(x, y, sizeof(float) * size_t(nsamp)) != 0) {
      for (int j = 0; j < nsamp; ++j)
        if (std::memcmp(&x[j], &y[j], sizeof(float)) != 0)
          return ::testing::AssertionFailure()
                 << "beam " << i << " sample " << j << ": " << x[j] << " vs " << y[j];
    }
  }
  // The points are derived from the image, but are compared as well so that a difference arising
  // in detection alone is caught.
  const ProfilePointSet &pa = a.signal.points, &pb = b.signal.points;
  if (pa.range != pb.range || std::memcmp(pa.z.data(), pb.z.data(), sizeof pa.z) != 0 ||
      std::memcmp(pa.x.data(), pb.x.data(), sizeof pa.x) != 0 || pa.intensity != pb.intensity)
    return ::testing::AssertionFailure() << "profile points differ";
  return ::testing::AssertionSuccess();
}

// Point targets as angle in degrees, range in metres and strength, over noise. Callers change the
// seed from ping to ping, so successive pings differ and the averaging history has something to
// distinguish.
scene::Scene Survey(uint64_t seed) {
  scene::Scene sc;
  sc.seabed_depth_m = 0;
  sc.targets = {{-35.0, 9.0, 90.0}, {12.0, 17.0, 120.0}, {48.0, 24.0, 70.0}};
  sc.noise_rms = 3.0;
  sc.seed = seed;
  return sc;
}

// Yields 37 configurations: 4 processing modes by 3 step sizes by 2 data types make 24, and 13
// single entries add the settings that the grid leaves at their defaults. Each one costs four
// pings on three programs for every kernel build, so a further grid dimension multiplies the
// running time.
std::vector<ChainConfig> BitIdentityConfigs() {
  std::vector<ChainConfig> configs;
  for (int mode = 0; mode < 4; ++mode)
    for (int step = 0; step < 3; ++step) {
      ChainConfig c;
      c.processing_mode = mode;
      c.step_size = step;
      configs.push_back(c);
      // The vector holds copies, so changing c here leaves the entry just pushed untouched.
      c.data_type = kDataType56;
      configs.push_back(c);
    }
  // Starts from the defaults each time, so an entry lists only what differs and nothing leaks from
  // one entry into the next.
  auto with = [](auto change) {
    ChainConfig c;
    change(c);
    return c;
  };
  configs.push_back(with([](ChainConfig& c) {
    c.data_type = kDataType5A;
    c.processing_mode = 3;
  }));
  configs.push_back(with([](ChainConfig& c) {
    c.data_type = kDataType5A;
    c.processing_mode = 3;
    c.step_size = 1;
  }));
  configs.push_back(with([](ChainConfig& c) {
    c.sector_size = 0;
    c.gain_equalization = true;
  }));
  configs.push_back(with([](ChainConfig& c) {
    c.sector_size = 1;
    c.step_size = 1;
    c.processing_mode = 3;
  }));
  configs.push_back(with([](ChainConfig& c) {
    c.sector_size = 2;
    c.processing_mode = 1;
    c.averaging_on = false;
  }));
  // The only entry with a tilt other than zero; in the rest the tilt angle cannot influence the
  // comparison.
  configs.push_back(with([](ChainConfig& c) {
    c.tilt_steering = true;
    c.file_tilt = 7.3f;
    c.gain_equalization = true;
  }));
  configs.push_back(with([](ChainConfig& c) {
    c.model_code = 2;
    c.data_type = kDataType56;
    c.processing_mode = 3;
  }));
  // With a count of 3 the fourth ping is the first to push an old shot out of the average. The
  // default count of 5 never gets that far in the four pings of the test.
  configs.push_back(with([](ChainConfig& c) {
    c.model_code = 9;
    c.avg = 3;
    c.detection = 2;
  }));
  configs.push_back(with([](ChainConfig& c) {
    c.xdcr = 1;
    c.detection = 0;
    c.range_index = 3;
  }));
  // Every method on both ways of forming the rows, with and without the marking.
  configs.push_back(with([](ChainConfig& c) {
    c.processing_mode = 3;
    c.detection = 0;
  }));
  configs.push_back(with([](ChainConfig& c) {
    c.processing_mode = 3;
    c.step_size = 1;
    c.detection = 2;
    c.point_type = 1;
  }));
  configs.push_back(with([](ChainConfig& c) {
    c.data_type = kDataType56;
    c.point_type = 1;
  }));
  // 29 is the largest count the averaging accepts; the ramp test further down shows 40 being cut
  // to it.
  configs.push_back(with([](ChainConfig& c) {
    c.avg = 29;
    c.processing_mode = 0;
    c.range_index = 7;
  }));

  return configs;
}

// Each build of the vector kernels against the reference, on one thread and on four (which
// demodulate in other tasks); a build this machine cannot run is skipped, and says so.
class FastPathBits : public ::testing::TestWithParam<const char*> {};

// The three programs live through all four pings of a configuration, so a difference in the
// averaging history shows up in a later image even if the first one matches. The first mismatch
// ends the whole test, since every later ping would inherit it.
TEST_P(FastPathBits, IsBitIdenticalToTheReference) {
  const KernelBuild* build = nullptr;
  for (const KernelBuild& b : KernelBuilds())
    if (std::string(b.name) == GetParam()) build = &b;
  // Two separate reasons to skip: the build is not in the list for this processor family, or it is
  // listed but its bit is missing from what the processor and operating system support. Running it
  // in the second case would execute instructions the machine lacks.
  if (build == nullptr) GTEST_SKIP() << "no " << GetParam() << " kernels on this processor family";
  if ((SupportedKernelBuilds() & build->bit) == 0)
    GTEST_SKIP() << "this processor or its operating system cannot run the " << build->name
                 << " kernels: they went untested here";
  std::printf("comparing the %s kernels with the reference\n", build->name);
  for (const ChainConfig& c : BitIdentityConfigs()) {
    SCOPED_TRACE(Describe(c));
    auto reference = ChainProgram(c);
    auto one = ChainProgram(c);
    auto many = ChainProgram(c);
    // Thread count and kernels are set only on the two programs that go through ProcessPing; the
    // reference program goes through ProcessPingReference with its set-up unchanged.
    SetBeamformerThreads(*one, 1);
    SetBeamformerThreads(*many, 4);
    UseVectorKernels(*one, *build->table);
    UseVectorKernels(*many, *build->table);
    // One head set-up serves all three programs because they were built from the same
    // configuration.
    const scene::HeadSetup head = SetupFor(*reference, c);
    for (uint64_t ping = 0; ping < 4; ++ping) {
      const scene::Scene sc = Survey(ping + 1);
      for (Program* p : {reference.get(), one.get(), many.get()}) LoadPing(*p, sc, head, ping);
      ProcessPingReference(*reference);
      ProcessPing(*one);
      ProcessPing(*many);
      ASSERT_TRUE(SameImage(*reference, *one)) << "one thread, ping " << ping;
      ASSERT_TRUE(SameImage(*reference, *many)) << "four threads, ping " << ping;
    }
    // Summing the reference alone is enough, as the other two images have just been shown to be
    // identical to it. Only the last ping is summed.
    double energy = 0;
    for (int i = 0; i < reference->geometry.beam_count; ++i)
      for (int j = 0; j < reference->protocol.nsamp; ++j)
        energy += double(reference->signal.beam_image.row[size_t(i)][size_t(j)]);
    EXPECT_GT(energy, 0.0) << "an all-zero image would prove nothing";
  }
}

// The strings serve twice: as the build names looked up in KernelBuilds() and as test name
// suffixes, for which GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kernels, FastPathBits, ::testing::Values("baseline", "avx2", "avx512"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// The masks are handed in rather than read from the processor, so every case runs alike on any
// machine that has all three builds compiled in. Without an override the highest supported build
// wins: all three bits give avx512, the baseline bit alone gives baseline. A named build is taken
// even when a better one is available, and refused, not replaced by a lesser one, when its bit is
// missing. Names are case-sensitive.
TEST(VectorKernels, OverrideNamesABuildTheMachineRuns) {
  if (KernelBuilds().size() < 3) GTEST_SKIP() << "only the baseline kernels on this processor family";
  constexpr unsigned kBaseline = 1, kAvx2 = 2, kAvx512 = 4, kAll = kBaseline | kAvx2 | kAvx512;
  struct Case {
    const char* override;
    unsigned supported;
    const char* chosen;   // null: refused
    const char* refusal;  // a part of the reason
  };
  for (const Case& c : {Case{nullptr, kAll, "avx512", ""}, Case{"", kBaseline | kAvx2, "avx2", ""},
                        Case{nullptr, kBaseline, "baseline", ""}, Case{"avx2", kAll, "avx2", ""},
                        Case{"baseline", kAll, "baseline", ""},
                        Case{"avx512", kBaseline | kAvx2, nullptr, "cannot run the avx512 kernels"},
                        Case{"AVX2", kAll, nullptr, "not a kernel build (baseline|avx2|avx512)"}}) {
    // A std::string must not be built from a null pointer, hence the substitute text for an unset
    // override.
    SCOPED_TRACE(std::string(c.override ? c.override : "(unset)") + " on mask " +
                 std::to_string(c.supported));
    const KernelChoice choice = ChooseKernelBuild(c.override, c.supported);
    if (c.chosen == nullptr) {
      EXPECT_EQ(choice.build, nullptr);
      EXPECT_NE(choice.refusal.find(c.refusal), std::string::npos) << choice.refusal;
    } else {
      // Has to be fatal, as the next line dereferences the build.
      ASSERT_NE(choice.build, nullptr) << choice.refusal;
      EXPECT_STREQ(choice.build->name, c.chosen);
    }
  }
}

}  // namespace
}  // namespace orvolt

namespace orvolt {
namespace {

// Beam and sample stay at -1 if the image holds no value above zero.
struct Peak {
  int beam = -1, sample = -1;
  float value = 0.0f;
};

// The comparison is strict, so among equal values the lowest beam, then the lowest sample, is
// kept. On a plateau of cells clamped to 255 that would be a corner and not the centre of the
// echo.
Peak PeakOf(const Program& p) {
  Peak best;
  for (int i = 0; i < p.geometry.beam_count; ++i)
    for (int j = 0; j < p.protocol.nsamp; ++j)
      if (p.signal.beam_image.row[size_t(i)][size_t(j)] > best.value)
        best = {i, j, p.signal.beam_image.row[size_t(i)][size_t(j)]};
  return best;
}

// Where a target at theta lies in beam numbers: beam i points at -theta_h + (i + 0.5) * delta.
double BeamPosition(const Program& p, double theta_deg) {
  // Inverts that formula, with theta_h in radians. For a half sector of 60 degrees and 480 beams,
  // delta is 0.25 degrees and a target at 0 lies at 60 / 0.25 - 0.5 = 239.5, midway between beams
  // 239 and 240.
  const double theta_h = double(p.signal.steering.theta_h);
  const double delta = 2.0 * theta_h / p.geometry.beam_count;
  return (theta_deg * M_PI / 180.0 + theta_h) / delta - 0.5;
}

// The beam whose steering formed a row at a sample: Narrow Mixed forms every second or fourth beam
// at near range, steered as its left neighbour, and copies it into the following rows.
struct Steered {
  int beam;
  int spacing;  // of the beams formed there
};

// Rebuilds the beam plan from the program's own settings and searches it backwards, so where
// passes overlap at a sample the last one decides. Formed beam i fills rows i to i + copies - 1:
// with step and copies of 4 starting at beam 0, row 102 belongs to i = 100 and is reported with a
// spacing of 4.
Steered SteeredBeamOfRow(const Program& p, int row, int sample) {
  const Settings& s = p.settings;
  const BeamPlan plan = MakeBeamPlan(VariantFor(s.processing_mode, s.step_size), p.geometry.beam_count,
                                     p.protocol.nsamp, s.processing_mode, s.step_size);
  for (int k = plan.pass_count - 1; k >= 0; --k) {
    const BeamPass& pass = plan.passes[size_t(k)];
    if (sample < pass.kernel_first || sample > pass.kernel_last) continue;
    for (int i = pass.first_beam; i <= pass.last_beam; i += pass.step)
      if (row >= i && row < i + pass.copies) return {i + pass.steer_offset, pass.step};
  }
  // A row that no pass covers counts as its own beam on the finest grid.
  return {row, 1};
}

// Places a single echo at known angles and checks where the brightest cell lands, for each data
// type and mode and for selected models, with step size 1 tried in mode 3 only.
TEST(ProcessPing, FindsAPointTargetAtItsAngleAndRange) {
  struct Case {
    uint8_t type;
    int mode, step, code, xdcr;
  };
  std::vector<Case> cases;
  for (uint8_t type : {kDataType55, kDataType56})
    for (int mode = 0; mode < 4; ++mode)
      for (int step : {0, 1}) cases.push_back({type, mode, mode == 3 ? step : 0, 0, 0});
  cases.push_back({kDataType55, 2, 0, 2, 0});  // model 6: the sector follows the grating limit
  cases.push_back({kDataType56, 3, 0, 1, 0});  // model 5 at 120 kHz
  cases.push_back({kDataType55, 2, 0, 0, 1});  // Xdcr Up mirrors the fan
  cases.push_back({kDataType56, 3, 1, 0, 1});

  for (const Case& c : cases) {
    ChainConfig config;
    config.data_type = c.type;
    config.processing_mode = c.mode;
    config.step_size = c.step;
    config.model_code = c.code;
    config.xdcr = c.xdcr;
    config.averaging_on = false;
    auto p = ChainProgram(config);
    p->settings.display_gain = 1;  // keep the peak below the 255 clamp, so it is one cell
    // Targets are placed as fractions of the sector in use, so they stay inside it when the head
    // model narrows it. With 60 degrees, -0.85 puts one at -51.
    const double half_sector = double(p->signal.steering.theta_h) * 180.0 / M_PI;
    for (double fraction : {-0.85, -0.4, 0.0, 0.3, 0.85}) {
      const double angle = fraction * half_sector;
      const double range = 18.0;
      SCOPED_TRACE(Describe(config) + " target at " + std::to_string(angle) + " deg");
      scene::Scene sc;
      // Log compression before the correlator bends the phase front of strong echoes (up to about
      // 0.4 degrees at 100 counts): a moderate echo shows where the steering points.
      sc.targets = {{angle, range, 10.0}};
      sc.noise_rms = 0.3;
      // The program is reused for all five angles, and the averaging sum acts on the image even
      // with averaging off, as the centre exclusion test shows. An earlier target must not leave a
      // trace in it.
      ClearShotAverage(*p);
      LoadPing(*p, sc, SetupFor(*p, config), 0);
      ProcessPing(*p);
      const Peak peak = PeakOf(*p);
      // Sample position is range over displayed range times the row length: 18 m of 30 m in 500
      // samples is sample 300.
      const double beam = BeamPosition(*p, c.xdcr ? -angle : angle);
      const double sample =
          range * p->protocol.nsamp / double(kDisplayedRangeMeters[size_t(config.range_index)]);
      // The nearest formed beam, or its neighbour on that grid.
      const Steered steered = SteeredBeamOfRow(*p, peak.beam, peak.sample);
      // The allowance grows with the spacing of the formed beams: 1.5 beams where every beam is
      // formed, 3 where only every fourth is.
      EXPECT_LE(std::abs(steered.beam - beam), 0.5 * steered.spacing + 1.0)
          << "peak " << peak.value << " in row " << peak.beam << " (steered as beam " << steered.beam
          << "), target at beam " << beam;
      // A longer pulse gets more room. For 100 us and 500 samples the limit is 2.5 + 100 * 0.00075
      // * 500 / 30 = 3.75 samples.
      EXPECT_LE(std::abs(peak.sample - sample),
                2.5 + p->head.pulse_length_us * 0.00075 * p->protocol.nsamp / 30.0)
          << "peak at sample " << peak.sample << ", expected " << sample;
    }
  }
}

}  // namespace
}  // namespace orvolt

#include "beamforming/beam_formation_stages.h"

namespace orvolt {
namespace {

// A seabed across the beams plus two strong targets far out on either side, so there is echo near
// the edge rows as well as in the middle.
scene::Scene Seabed(uint64_t seed) {
  scene::Scene sc;
  sc.seabed_depth_m = 16.0;
  sc.targets = {{-58.0, 25.0, 120.0}, {58.0, 12.0, 120.0}};
  sc.noise_rms = 1.0;
  sc.seed = seed;
  return sc;
}

// Modes 0 to 2 leave two beams and two samples at each border unformed. Equalization is on because
// it multiplies the outer beams most, and three pings are run so that averaging too must leave the
// zeros alone.
TEST(ProcessPing, EdgeBeamsAndSamplesStayZero) {
  for (int mode = 0; mode < 3; ++mode) {
    ChainConfig c;
    c.processing_mode = mode;
    c.gain_equalization = true;
    auto p = ChainProgram(c);
    const int nb = p->geometry.beam_count, ns = p->protocol.nsamp;
    for (uint64_t ping = 0; ping < 3; ++ping) {
      LoadPing(*p, Seabed(ping), SetupFor(*p, c), ping);
      ProcessPing(*p);
      const auto& rows = p->signal.beam_image.row;
      for (int i : {0, 1, nb - 2, nb - 1})
        for (int j = 0; j < ns; ++j)
          ASSERT_EQ(rows[size_t(i)][size_t(j)], 0.0f) << "mode " << mode << " beam " << i;
      for (int i = 0; i < nb; ++i)
        for (int j : {0, 1, ns - 2, ns - 1})
          ASSERT_EQ(rows[size_t(i)][size_t(j)], 0.0f) << "mode " << mode << " sample " << j;
    }
  }
}

// The image of one ping with the averaging sum of earlier pings set to a constant, averaging off.
std::unique_ptr<Program> PingWithSum(const ChainConfig& c, float sum) {
  // Preparing the average clears it when the shot count or row length has changed. Recording the
  // current values as the last ones makes it see no change, so the planted sum survives until the
  // image is formed.
  auto p = ChainProgram(c);
  p->settings.averaging_on = false;
  LoadPing(*p, Seabed(7), SetupFor(*p, c), 0);
  ShotAverage& avg = p->signal.shot_average;
  avg.last_avg_filter_index = p->settings.avg_filter_index;
  avg.last_nsamp = p->protocol.nsamp;
  for (int i = 0; i < kMaxBeams; ++i) avg.sum.row[size_t(i)].fill(sum);
  ProcessPingReference(*p);
  return p;
}

// Compares the samples from "from" up to but not including "to", by their bits.
bool SameRow(const Program& a, const Program& b, int row, int from, int to) {
  return std::memcmp(a.signal.beam_image.row[size_t(row)].data() + from,
                     b.signal.beam_image.row[size_t(row)].data() + from,
                     sizeof(float) * size_t(to - from)) == 0;
}

// Two images of the same ping differ only in the planted sum, 0 against 40. A row that comes out
// identical therefore had nothing subtracted, which makes the excluded beams visible from outside.
TEST(ProcessPing, CentreExclusionEdges) {
  // Wide: w = 10 around beam 240, edges included, so beams 230..250 subtract nothing: rows
  // 229..249 (their mirrors) keep their values, rows 228 and 250 lose some.
  ChainConfig wide;
  wide.processing_mode = 0;
  auto plain = PingWithSum(wide, 0.0f), ghosted = PingWithSum(wide, 40.0f);
  // With 480 beams, beam i acts on row 479 - i: 250 on row 229 and 230 on row 249. Rows 228 and
  // 250 belong to beams 251 and 229, the first ones outside the window.
  for (int row = 229; row <= 249; ++row) EXPECT_TRUE(SameRow(*plain, *ghosted, row, 0, 500)) << row;
  EXPECT_FALSE(SameRow(*plain, *ghosted, 228, 0, 500));
  EXPECT_FALSE(SameRow(*plain, *ghosted, 250, 0, 500));

  // Narrow Mixed with 240 beams: w = 5 around beam 120, edges not excluded. In the far pass
  // every beam i subtracts from row 239 - i: beams 116..124 leave rows 115..123 alone, while
  // the window ends 115 and 125 reach rows 124 and 114.
  ChainConfig m2;
  m2.processing_mode = 3;
  m2.step_size = 1;
  plain = PingWithSum(m2, 0.0f);
  ghosted = PingWithSum(m2, 40.0f);
  // The row numbers below hold for 240 beams only. Samples from 260 on are compared to stay within
  // the far pass.
  ASSERT_EQ(plain->geometry.beam_count, 240);
  for (int row = 115; row <= 123; ++row) EXPECT_TRUE(SameRow(*plain, *ghosted, row, 260, 500)) << row;
  EXPECT_FALSE(SameRow(*plain, *ghosted, 114, 260, 500));
  EXPECT_FALSE(SameRow(*plain, *ghosted, 124, 260, 500));
}

TEST(ProcessPing, DisplayGainScalesEveryFormedValue) {
  ChainConfig c;
  c.processing_mode = 0;
  c.averaging_on = false;
  auto low = ChainProgram(c), high = ChainProgram(c);
  low->settings.display_gain = 1;
  high->settings.display_gain = 100;
  int compared = 0;
  for (Program* p : {low.get(), high.get()}) {
    LoadPing(*p, Survey(3), SetupFor(*p, c), 0);
    ProcessPingReference(*p);
  }
  for (int i = 0; i < low->geometry.beam_count; ++i)
    for (int j = 0; j < low->protocol.nsamp; ++j) {
      const float a = low->signal.beam_image.row[size_t(i)][size_t(j)],
                  b = high->signal.beam_image.row[size_t(i)][size_t(j)];
      // Leaves out cells too small to compare by ratio and those that the higher gain would bring
      // near the 255 limit, so values from 0.01 to 2.5 remain. The count at the end keeps the test
      // from passing with nearly everything skipped.
      if (a < 0.01f || 100.0f * a > 250.0f) continue;
      ASSERT_NEAR(b, 100.0f * a, 1e-4f * b) << "beam " << i << " sample " << j;
      ++compared;
    }
  EXPECT_GT(compared, 1000);
}

TEST(ProcessPing, ChangingTheShotCountClearsTheAverage) {
  ChainConfig c;
  auto changed = ChainProgram(c), fresh = ChainProgram(c);
  LoadPing(*changed, Survey(1), SetupFor(*changed, c), 0);
  ProcessPing(*changed);
  // The count changes between two pings with no explicit clear, so ProcessPing has to notice it.
  // The second program never saw the first ping, and its image shows what a clean history gives.
  changed->settings.avg_filter_index = 7;
  fresh->settings.avg_filter_index = 7;
  for (Program* p : {changed.get(), fresh.get()}) {
    LoadPing(*p, Survey(2), SetupFor(*p, c), 1);
    ProcessPing(*p);
  }
  EXPECT_TRUE(SameImage(*changed, *fresh)) << "the first ping's history must be gone";
  EXPECT_EQ(changed->signal.shot_average.n, 7);
}

// The clear zeroes only what the averaging wrote since the last one: after pings that filled
// every slot in use over the largest rows, no cell of the history or the sum may stay set.
TEST(ShotAverage, ClearLeavesNoCellSet) {
  // A count of 3 is exceeded by four pings, so every slot in use has been written and one of them
  // overwritten.
  ChainConfig c;
  c.data_type = kDataType56;
  c.avg = 3;
  auto p = ChainProgram(c);
  for (uint64_t ping = 0; ping < 4; ++ping) {
    LoadPing(*p, Survey(ping + 1), SetupFor(*p, c), ping);
    ProcessPing(*p);
  }
  ClearShotAverage(*p);
  const ShotAverage& avg = p->signal.shot_average;
  // Walks the full capacity of every row, not just the samples in use, and the loop below also
  // visits slots the count of 3 never touched.
  auto all_zero = [](const BeamImage& image) {
    for (const SampleRow& row : image.row)
      for (float v : row)
        if (v != 0.0f) return false;
    return true;
  };
  for (size_t k = 0; k < avg.history->slot.size(); ++k)
    EXPECT_TRUE(all_zero(avg.history->slot[k])) << "slot " << k;
  EXPECT_TRUE(all_zero(avg.sum)) << "ShotSum";
  EXPECT_EQ(avg.k, 0);
}

// Calls the averaging stages directly on a bare program; no head model or ping is needed.
TEST(ShotAverage, RampsToOnePointThreeTimesASteadyEcho) {
  auto p = MakeProgram();
  p->settings.avg_filter_index = 3;
  ClearShotAverage(*p);
  // Beam 5 carries a steady 100, beam 6 a steady 250; the sum is divided by N from the first ping.
  const float steady[] = {100.0f / 3 * 1.3f, 200.0f / 3 * 1.3f, 130.0f, 130.0f, 130.0f};
  // A full average of 250 would be 250 * 1.3 = 325, so from the third ping on the limit of 255
  // applies.
  const float strong[] = {250.0f / 3 * 1.3f, 500.0f / 3 * 1.3f, 255.0f, 255.0f, 255.0f};
  for (int ping = 0; ping < 5; ++ping) {
    BeamImage& image = p->signal.beam_image;
    // Refilled for every ping because AverageShots writes its result back into the image;
    // otherwise the next round would average an average.
    image.row[5].fill(100.0f);
    image.row[6].fill(250.0f);
    stages::PrepareAveraging(*p);
    stages::AverageShots(image, p->signal.shot_average, 0, 10, 500, true);
    stages::FinishAveraging(*p);
    EXPECT_NEAR(image.row[5][17], steady[ping], 1e-3f) << "ping " << ping;
    EXPECT_NEAR(image.row[6][17], strong[ping], 1e-3f) << "ping " << ping;
  }
  EXPECT_EQ(p->signal.beam_image.row[6][17], 255.0f) << "limited to 255";
  p->settings.avg_filter_index = 40;
  stages::PrepareAveraging(*p);
  EXPECT_EQ(p->settings.avg_filter_index, 29) << "the limited count is stored back";
}

// The gain is 1 / cos squared of the beam angle, counted here without a half-beam offset. Over 120
// degrees and 480 beams, beam 0 is at -60 and gets 4 times its value, beam 240 is at 0 and keeps
// it, and beam 479 is at 59.75 and gets about 3.94 times.
TEST(GainEqualization, LiftsTheOuterBeamsByAboutFour) {
  BeamImage image;
  for (auto& row : image.row) row.fill(10.0f);
  stages::GainEqualization(image, 0, 480, 480, 500, 120.0f, 0.0f);
  EXPECT_NEAR(image.row[0][3], 40.0f, 0.01f);
  EXPECT_NEAR(image.row[479][3], 10.0 / std::pow(std::cos(59.75 * M_PI / 180), 2), 0.01);
  EXPECT_NEAR(image.row[240][3], 10.0f, 1e-5f);
  for (auto& row : image.row) row.fill(100.0f);
  stages::GainEqualization(image, 0, 480, 480, 500, 120.0f, 0.0f);
  EXPECT_EQ(image.row[0][3], 255.0f) << "limited to 255";
}

}  // namespace
}  // namespace orvolt

namespace orvolt {
namespace {

// A flat seabed lies at the same depth below the head in every beam: z = cos(angle) * range.
TEST(ProcessPing, FlatSeabedGivesAConstantDepth) {
  for (int method = 0; method < 3; ++method) {
    ChainConfig c;
    c.detection = method;
    c.processing_mode = 2;
    auto p = ChainProgram(c);
    scene::Scene sc;
    sc.seabed_depth_m = 15.0;
    sc.seabed_strength = 60.0;
    sc.noise_rms = 1.0;
    // The depth in samples: 15 m of the 30 m displayed over 500 samples is 250.
    const double expected = 15.0 * 500 / 30.0;
    // Six pings exceed the default count of 5, so the points examined, those of the last ping,
    // come from a filled average.
    for (uint64_t ping = 0; ping < 6; ++ping) {
      sc.seed = ping + 1;
      LoadPing(*p, sc, SetupFor(*p, c), ping);
      ProcessPing(*p);
    }
    const ProfilePointSet& points = p->signal.points;
    // Beams within 45 degrees of the centre; beyond, side lobes of the nearer seabed pull the
    // first and strongest echoes inward.
    std::vector<double> depths;
    for (int i = 0; i < p->geometry.beam_count; ++i) {
      const double theta_h = double(p->signal.steering.theta_h);
      const double angle = 2.0 * theta_h * i / p->geometry.beam_count - theta_h;  // no half-beam offset
      // A range of 0 marks a beam without a point.
      if (points.range[size_t(i)] == 0 || std::fabs(angle) > M_PI / 4) continue;
      // A beam at 30 degrees meets the seabed at about sample 289, and cos(30) brings that back to
      // 250.
      const double depth = std::cos(angle) * points.range[size_t(i)];
      // The geometry's depth, where detection placed the point: a gap the fill closed carries
      // none, and the main filter of Bottom Following moves ranges without it.
      if (method == 1 && points.z[size_t(i)] > 0.0f) {
        EXPECT_NEAR(double(points.z[size_t(i)]), depth, 0.01 * depth) << "beam " << i;
      }
      depths.push_back(depth);
    }
    // Fatal because the median below indexes the vector, which must not be empty.
    ASSERT_GT(depths.size(), 200u) << "method " << method;
    std::sort(depths.begin(), depths.end());
    // One sample is 0.06 m here, so the median may be off by 0.24 m, while nine in ten points must
    // lie within 8 samples, or 0.48 m.
    EXPECT_NEAR(depths[depths.size() / 2], expected, 4.0) << "median depth, method " << method;
    const auto near =
        std::count_if(depths.begin(), depths.end(), [&](double d) { return std::fabs(d - expected) <= 8.0; });
    EXPECT_GE(double(near), 0.9 * double(depths.size())) << "method " << method;
    const int found = int(depths.size());
    EXPECT_GT(found, p->geometry.beam_count / 3) << "method " << method;
  }
}

}  // namespace
}  // namespace orvolt
