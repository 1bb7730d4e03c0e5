#include "scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <ostream>
#include <vector>

#include "acquisition/head_protocol.h"
#include "imaging/range_table.h"
#include "model/head_models.h"
#include "program.h"

namespace orvolt::scene {
namespace {

PingBuffer Simulate(const Scene& scene, const HeadSetup& head, uint64_t ping, size_t* size = nullptr) {
  PingBuffer b;
  b.fill(0xAA);  // anything the simulator leaves unwritten shows up as 0xAA
  const size_t n = SimulatePingBuffer(scene, head, ping, b);
  if (size != nullptr) *size = n;
  return b;
}

// The ping as the operator program sees it after the decode (Xdcr Down: row e is element e).
std::unique_ptr<Program> Decode(const Scene& scene, const HeadSetup& head) {
  auto program = MakeProgram();
  const DataTypeInfo type = *FindDataType(head.data_type);
  program->head.range_index = head.range_index;
  program->head.pulse_length_us = head.pulse_length_us;
  program->head.start_gain = head.start_gain;
  program->head.xdcr = 0;
  program->protocol.expected_data_type = type.data_type;
  program->protocol.nsamp = type.nsamp;
  program->protocol.ping_buffer_size = SimulatePingBuffer(scene, head, 0, program->protocol.ping_buffer);
  EXPECT_TRUE(DecodePing(*program));
  return program;
}

double ColumnEnergy(const Program& program, int col) {
  double sum = 0.0;
  for (const auto& row : program.element_samples.row) sum += double(row[size_t(col)]) * double(row[size_t(col)]);
  return sum;
}

double MetresPerSample(const HeadSetup& head) {
  return double(kDisplayedRangeMeters[size_t(head.range_index)]) / double(FindDataType(head.data_type)->nsamp);
}

struct LayoutCase {
  uint8_t data_type;
  uint8_t sent_type;
  size_t size;
  int range_index;
  uint8_t range_code;
  int model_code;
  int variant;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << "type 0x" << std::hex << int(c.data_type) << std::dec << " range index " << c.range_index;
}

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, HeaderSizeTerminatorAndEveryEchoByteWritten) {
  const LayoutCase& c = GetParam();
  HeadSetup head;
  head.data_type = c.data_type;
  head.range_index = c.range_index;
  head.head_model_code = c.model_code;
  head.head_variant = c.variant;
  Scene quiet;
  quiet.noise_rms = 0.0;

  size_t size = 0;
  const PingBuffer b = Simulate(quiet, head, 7, &size);
  ASSERT_EQ(size, c.size);
  const size_t n = (c.size - 13) / 1000;
  const uint8_t expected_header[12] = {0x49, c.sent_type, 0x58, 0, 0, uint8_t(n - 1), 0,
                                       c.range_code, uint8_t(c.model_code), uint8_t(c.variant), 0, 0};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(b[i], expected_header[i]) << "header byte " << i;
  // A silent scene is 127 everywhere, including the 0x5A bytes that are carried but not decoded.
  EXPECT_TRUE(std::all_of(b.begin() + 12, b.begin() + std::ptrdiff_t(size - 1), [](uint8_t v) { return v == 127; }));
  EXPECT_EQ(b[size - 1], kPingTerminator);
  if (size < b.size()) {
    EXPECT_EQ(b[size], 0xAA) << "wrote past the ping";
  }
}

INSTANTIATE_TEST_SUITE_P(
    DataTypes, LayoutTest,
    testing::Values(LayoutCase{kDataType55, kDataType55, 8013, 5, 30, 0, 0},
                    LayoutCase{kDataType56, kDataType56, 16013, 0, 1, 4, 2},
                    LayoutCase{kDataType5A, kDataType5A, 16013, 13, 201, 9, 4},
                    LayoutCase{0x00, kDataType55, 8013, 16, 204, 5, 1}));

TEST(SubPacketTest, PiecesReassembleThePingBuffer) {
  for (const uint8_t type : {kDataType55, kDataType56, kDataType5A}) {
    SCOPED_TRACE(int(type));
    HeadSetup head;
    head.data_type = type;
    Scene scene;
    scene.targets = {{10.0, 12.0, 60.0}};
    scene.seabed_depth_m = 8.0;
    size_t size = 0;
    PingBuffer b = Simulate(scene, head, 3, &size);
    b[5] = uint8_t(b[5] | 0x30);  // the high nibble is not the simulator's to change
    const int n = int((size - 13) / 1000);

    std::vector<uint8_t> rebuilt;
    for (int k = 0; k < n; ++k) {
      const SubPacket p = SubPacketOf(std::span<const uint8_t>(b.data(), size), k);
      for (size_t i = 0; i < 12; ++i) {
        if (i == 5) continue;
        EXPECT_EQ(p[i], b[i]) << "piece " << k << " header byte " << i;
      }
      EXPECT_EQ(p[5], 0x30 | k);
      EXPECT_TRUE(std::all_of(p.begin() + 12, p.begin() + 32, [](uint8_t v) { return v == 0; }));
      EXPECT_EQ(p[1032], kPingTerminator);
      rebuilt.insert(rebuilt.end(), p.begin() + 32, p.begin() + 1032);
      if (k == n - 1) rebuilt.insert(rebuilt.begin(), p.begin(), p.begin() + 12);
    }
    rebuilt.push_back(kPingTerminator);
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), b.begin(), b.begin() + std::ptrdiff_t(size)));
  }
}

uint64_t Fnv1a(const PingBuffer& b, size_t size) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

TEST(SceneNoiseTest, ReproducibleAndFreshPerPingAndSeed) {
  Scene scene;
  scene.noise_rms = 10.0;
  scene.seabed_depth_m = 12.0;
  scene.targets = {{-20.0, 20.0, 50.0}};
  HeadSetup head;
  head.data_type = kDataType56;
  size_t size = 0;
  const PingBuffer a = Simulate(scene, head, 5, &size);
  EXPECT_EQ(a, Simulate(scene, head, 5));
  EXPECT_NE(a, Simulate(scene, head, 6));
  Scene reseeded = scene;
  reseeded.seed = 2;
  EXPECT_NE(a, Simulate(reseeded, head, 5));
  // Pinned so that pings written by one build decode the same in every other, on any machine.
  EXPECT_EQ(Fnv1a(a, size), 0x49C47485FB655Aull);

  // Away from the echoes the bytes are the noise alone: centred on 127 with the asked-for RMS
  // (less a little for the truncation).
  double sum = 0.0;
  double sum2 = 0.0;
  const int count = 150 * 16;  // samples 0..149 lie in front of the seabed and the target
  for (int i = 0; i < count; ++i) {
    const double v = double(a[size_t(12 + i)]) - 127.0;
    sum += v;
    sum2 += v * v;
  }
  EXPECT_NEAR(sum / count, 0.0, 0.6);
  EXPECT_NEAR(std::sqrt(sum2 / count), 10.0, 1.0);
}

struct EchoCase {
  uint8_t data_type;
  int range_index;
  int variant;
  int pulse_us;
  int start_gain;
  double range_m;
};

void PrintTo(const EchoCase& c, std::ostream* os) {
  *os << "type 0x" << std::hex << int(c.data_type) << std::dec << " range index " << c.range_index << " variant "
      << c.variant << " pulse " << c.pulse_us << " us gain " << c.start_gain << " target " << c.range_m << " m";
}

class EchoPlacementTest : public testing::TestWithParam<EchoCase> {};

// The echo must sit exactly where its range says after the decode, with the gain applied: a
// wrong range-delay compensation or a pulse of the wrong length moves energy out of the window.
TEST_P(EchoPlacementTest, TargetEnergyFillsItsPulseAtTheDecodedColumn) {
  const EchoCase& c = GetParam();
  HeadSetup head;
  head.data_type = c.data_type;
  head.range_index = c.range_index;
  head.head_variant = c.variant;
  head.pulse_length_us = c.pulse_us;
  head.start_gain = c.start_gain;
  const int nsamp = FindDataType(c.data_type)->nsamp;
  if (c.data_type == kDataType55) {
    ASSERT_NE(RangeDelayShift(kHeadRangeMeters[size_t(c.range_index)], c.variant, c.pulse_us, nsamp,
                              kDisplayedRangeMeters[size_t(c.range_index)]),
              0)
        << "the case is meant to exercise the shift";
  }
  Scene scene;
  const double strength = 30.0;
  scene.targets = {{20.0, c.range_m, strength}};  // 20 degrees spreads the element phases over 2 pi
  const auto program = Decode(scene, head);

  const double mps = MetresPerSample(head);
  const int first = int(std::lround(c.range_m / mps));
  const int length = std::max(1, int(std::lround(double(c.pulse_us) * 0.00075 / mps)));
  const double amplitude = strength * std::pow(10.0, double(c.start_gain - 3) / 20.0);
  const double expected = 8.0 * amplitude * amplitude;  // 16 elements, mean cos^2 of 1/2
  double window = 0.0;
  for (int s = 0; s < nsamp; ++s) {
    const double energy = ColumnEnergy(*program, s);
    if (s >= first && s < first + length) {
      EXPECT_GT(energy, 0.6 * expected) << "column " << s;
      window += energy;
    } else {
      EXPECT_LT(energy, 0.05 * expected) << "column " << s;
    }
  }
  EXPECT_NEAR(window / length, expected, 0.15 * expected);
}

INSTANTIATE_TEST_SUITE_P(Heads, EchoPlacementTest,
                         testing::Values(EchoCase{kDataType55, 2, 0, 200, 3, 3.0},    // shift +17
                                         EchoCase{kDataType55, 3, 4, 100, 9, 6.0},    // shift +6, 6 dB
                                         EchoCase{kDataType55, 9, 0, 400, 3, 52.0},   // shift -1
                                         EchoCase{kDataType56, 5, 0, 200, 3, 17.0},
                                         EchoCase{kDataType5A, 4, 2, 180, 0, 12.0}));

TEST(SeabedTest, SpeckleStartsAtTheDepthAndChangesEveryPing) {
  Scene scene;
  scene.seabed_depth_m = 10.0;
  scene.noise_rms = 1.0;
  HeadSetup head;
  head.data_type = kDataType56;
  head.range_index = 5;  // 30 m: the whole bottom within 75 degrees is in view
  const auto program = Decode(scene, head);
  const int depth_col = int(std::lround(scene.seabed_depth_m / MetresPerSample(head)));
  double before = 0.0;
  for (int s = 0; s < depth_col - 1; ++s) before = std::max(before, ColumnEnergy(*program, s));
  double after = 0.0;
  for (int s = depth_col + 1; s < depth_col + 101; ++s) after += ColumnEnergy(*program, s) / 100.0;
  EXPECT_LT(before, 100.0);  // noise alone: 16 elements of RMS 1
  EXPECT_GT(after, 1000.0);  // two echoes of about 25 near the nadir

  EXPECT_NE(Simulate(scene, head, 1), Simulate(scene, head, 2));
}

// A bed sloping by a starts at its foot, Dn = D cos(a) away at -a, and its echo there comes
// from that direction alone (a flat bed's mirror image would show at +a).
TEST(SeabedTest, SlopingBedStartsAtItsFootFromTheSlopeSide) {
  Scene scene;
  scene.seabed_depth_m = 10.0;
  scene.seabed_slope_deg = 30.0;
  scene.noise_rms = 0.5;
  HeadSetup head;
  head.data_type = kDataType56;
  head.range_index = 4;  // 20 m, 0.02 m per sample
  const auto program = Decode(scene, head);
  const double foot_m = 10.0 * std::cos(std::numbers::pi / 6.0);
  const int foot = int(std::lround(foot_m / MetresPerSample(head)));
  double before = 0.0;
  for (int s = 0; s < foot - 2; ++s) before = std::max(before, ColumnEnergy(*program, s));
  EXPECT_LT(before, 50.0);

  // Just past the foot, within one 8-sample block of constant speckle phase.
  const int first = (foot / 8 + 1) * 8;
  std::complex<double> z[16];
  double energy = 0.0;
  for (int e = 0; e < 16; ++e)
    for (int s = first; s < first + 8; ++s) {
      const double v = double(program->element_samples.row[size_t(e)][size_t(s)]);
      z[e] += v * std::polar(1.0, -std::numbers::pi / 2.0 * double(s));
      energy += v * v;
    }
  EXPECT_GT(energy / 8.0, 1000.0);
  std::complex<double> progression;
  for (int e = 0; e < 15; ++e) progression += z[e + 1] * std::conj(z[e]);
  const double pitch = double(ElementPitch(HeadModelForCode(head.head_model_code), head.head_variant,
                                           kHeadRangeMeters[size_t(head.range_index)]));
  // At that range the two patches of the bed lie at -a +- phi, cos(phi) = Dn / r.
  const double r = (first + 4) * MetresPerSample(head);
  const double phi = std::acos(foot_m / r);
  auto step = [&](double theta) {
    return -2.0 * std::numbers::pi * double(head.frequency_khz) * 1000.0 * pitch * std::sin(theta) /
           head.sound_velocity;
  };
  const double a = std::numbers::pi / 6.0;
  const double lo = std::min(step(-a + phi), step(-a - phi));
  const double hi = std::max(step(-a + phi), step(-a - phi));
  EXPECT_GE(std::arg(progression), lo - 0.05);
  EXPECT_LE(std::arg(progression), hi + 0.05);
}

// Element e + 1 of an echo from theta lags element e by omega d sin(theta) / c, the sign the
// beamformer's steering assumes; a reversed element order or sign flips it.
TEST(ElementPhaseTest, AdjacentElementsFollowTheArrivalAngle) {
  for (const double angle : {30.0, -12.0}) {
    SCOPED_TRACE(angle);
    HeadSetup head;
    head.data_type = kDataType56;
    head.range_index = 4;  // 20 m, 0.02 m per sample
    head.pulse_length_us = 400;  // 15 samples
    Scene scene;
    scene.noise_rms = 1.0;
    scene.targets = {{angle, 11.0, 60.0}};
    const auto program = Decode(scene, head);

    // Quadrature projection on the fs/4 carrier over the pulse, an even number of samples so the
    // image term cancels.
    const int first = int(std::lround(11.0 / MetresPerSample(head)));
    std::complex<double> z[16];
    for (int e = 0; e < 16; ++e)
      for (int s = first; s < first + 14; ++s)
        z[e] += double(program->element_samples.row[size_t(e)][size_t(s)]) *
                std::polar(1.0, -std::numbers::pi / 2.0 * double(s));
    std::complex<double> progression;
    for (int e = 0; e < 15; ++e) progression += z[e + 1] * std::conj(z[e]);

    const double pitch = double(ElementPitch(HeadModelForCode(head.head_model_code), head.head_variant,
                                             kHeadRangeMeters[size_t(head.range_index)]));
    const double step = -2.0 * std::numbers::pi * double(head.frequency_khz) * 1000.0 * pitch *
                        std::sin(angle * std::numbers::pi / 180.0) / head.sound_velocity;
    const double error = std::arg(progression * std::polar(1.0, -step));
    EXPECT_NEAR(error, 0.0, 0.05) << "phase step " << std::arg(progression) << " rad, expected " << step;
  }
}

}  // namespace
}  // namespace orvolt::scene
