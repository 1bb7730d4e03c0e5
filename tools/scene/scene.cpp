#include "scene.h"

#include <algorithm>
#include <cmath>

#include "beamforming/element_samples.h"
#include "imaging/range_table.h"
#include "model/head_models.h"

namespace orvolt::scene {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kHalfPi = 0.5 * kPi;
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kLn10 = 2.30258509299404568402;
constexpr double kMetresPerMicrosecond = 0.00075;  // half the sound path per microsecond
constexpr double kCos75 = 0.25881904510252076235;  // seabed echoes beyond 75 degrees are dropped
constexpr int kHeaderZeroBytes = 20;

// The bytes must not depend on the C library, so the few transcendental functions the signal
// needs are computed here from exactly rounded operations alone (+ - * /, sqrt, floor, frexp,
// ldexp): the results are the same wherever IEEE doubles are.
struct SinCosValue {
  double sin;
  double cos;
};

SinCosValue SinCos(double x) {
  if (!(std::fabs(x) < 1e9)) return {0.0, 1.0};  // a nonsense setup must not reach int(q) below
  const double r = x - kTwoPi * std::floor(x / kTwoPi + 0.5);  // [-pi, pi]
  const double q = std::floor(r / kHalfPi + 0.5);               // quadrant -2..2
  const double t = r - q * kHalfPi;                             // [-pi/4, pi/4]
  const double t2 = t * t;
  // Taylor series to t^17 / t^16: the truncation error is below 1e-17 on [-pi/4, pi/4].
  double s = 1.0;
  double c = 1.0;
  for (int k = 16; k >= 2; k -= 2) {
    s = 1.0 - s * t2 / double((k + 1) * k);
    c = 1.0 - c * t2 / double(k * (k - 1));
  }
  s *= t;
  switch ((int(q) % 4 + 4) % 4) {
    case 1: return {c, -s};
    case 2: return {-s, -c};
    case 3: return {-c, s};
    default: return {s, c};
  }
}

// Natural logarithm of u in (0, 1]: u = m 2^k with m in [sqrt(1/2), sqrt(2)), log m = 2 atanh z.
double Log(double u) {
  int k = 0;
  double m = std::frexp(u, &k);
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    --k;
  }
  const double z = (m - 1.0) / (m + 1.0);  // |z| < 0.172
  const double z2 = z * z;
  double sum = 0.0;
  for (int n = 23; n >= 1; n -= 2) sum = 1.0 / double(n) + z2 * sum;
  return double(k) * kLn2 + 2.0 * z * sum;
}

double Exp(double y) {
  const double k = std::floor(y / kLn2 + 0.5);
  const double r = y - k * kLn2;  // |r| <= ln2 / 2
  double sum = 1.0;
  for (int n = 22; n >= 1; --n) sum = 1.0 + r * sum / double(n);
  return std::ldexp(sum, int(k));
}

// splitmix64: small, fast and defined to the bit, so the stream is the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // (0, 1]: never 0, so its logarithm is finite.
  double Uniform() { return double((Next() >> 11) + 1) * 0x1.0p-53; }

  double Phase() { return kTwoPi * Uniform(); }

  // Box-Muller; the second value of each pair is kept for the next call.
  double Gaussian() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    const double radius = std::sqrt(-2.0 * Log(Uniform()));
    const SinCosValue a = SinCos(kTwoPi * Uniform());
    spare_ = radius * a.sin;
    has_spare_ = true;
    return radius * a.cos;
  }

 private:
  uint64_t state_;
  double spare_ = 0.0;
  bool has_spare_ = false;
};

uint64_t Mix(uint64_t x) { return Random(x).Next(); }

// Noise and echo phases come from separate streams, so adding a target to a scene changes the
// bytes by that target's echo alone.
uint64_t StreamSeed(uint64_t scene_seed, uint64_t ping, uint64_t stream) {
  return Mix(Mix(scene_seed) ^ Mix(ping + 0x632BE59BD9B4E019ull) ^ (stream * 0xD1B54A32D192ED03ull));
}

uint8_t ByteOf(double x) {
  if (!(x > -256.0)) x = -256.0;  // also NaN
  if (!(x < 256.0)) x = 256.0;
  return uint8_t(std::clamp(127 + int(std::trunc(x)), 0, 255));
}

// Everything the signal needs from the head setup.
struct Geometry {
  int nsamp;
  double metres_per_sample;
  double wave_number_pitch;  // omega d / c: phase step between adjacent elements per unit sin(theta)
  double gain;
  int pulse_samples;
  int delay_shift;  // raw sample q carries decoded column q + delay_shift
};

Geometry GeometryOf(const HeadSetup& head, const DataTypeInfo& type) {
  const size_t range_index = size_t(ClampRangeIndex(head.range_index));
  const int head_range_m = kHeadRangeMeters[range_index];
  const float displayed = kDisplayedRangeMeters[range_index];
  const double pitch =
      double(ElementPitch(HeadModelForCode(head.head_model_code), head.head_variant, head_range_m));
  const double omega = kTwoPi * double(head.frequency_khz) * 1000.0;

  Geometry g{};
  g.nsamp = type.nsamp;
  g.metres_per_sample = double(displayed) / double(type.nsamp);
  g.wave_number_pitch = omega * pitch / head.sound_velocity;
  g.gain = Exp(double(head.start_gain - 3) / 20.0 * kLn10);
  const double pulse_m = double(head.pulse_length_us) * kMetresPerMicrosecond;
  g.pulse_samples = std::max(1, int(std::floor(pulse_m / g.metres_per_sample + 0.5)));
  g.delay_shift = type.data_type == kDataType55
                      ? RangeDelayShift(head_range_m, head.head_variant, head.pulse_length_us, type.nsamp, displayed)
                      : 0;
  return g;
}

// Decoded column of a range, kept well inside int for any input.
int ColumnOf(double range_m, double metres_per_sample) {
  const double c = std::floor(range_m / metres_per_sample + 0.5);
  return c > -1e6 && c < 1e6 ? int(c) : -1000000;
}

// Adds one echo of amplitude a from direction sin(theta) = sin_angle at decoded column col.
void AddEcho(std::span<double, kElementCount> x, int col, double a, double phase, double sin_angle,
             double wave_number_pitch) {
  const double carrier = kHalfPi * double((col % 4 + 4) % 4);
  for (int e = 0; e < kElementCount; ++e) {
    const double psi = -wave_number_pitch * (double(e) - 7.5) * sin_angle;
    x[size_t(e)] += a * SinCos(carrier + phase + psi).cos;
  }
}

// Sloping seabed: a plane at perpendicular distance Dn = D cos(a) from the head, its normal
// turned by the slope a. The patch at range r lies at phi = +-acos(Dn / r) from the normal, that
// is at theta = phi - a from broadside; both directions within 75 degrees of straight down echo.
// Its speckle phase holds over blocks of 8 samples (the demodulator's window): a phase that jumps
// every sample spreads the echo over both signs of frequency, which images it at -theta too.
void AddSlopingSeabed(std::span<double, kElementCount> x, int col, double r, const Scene& scene, uint64_t ping,
                      double amplitude, const SinCosValue& slope, double wave_number_pitch) {
  constexpr int kBlock = 8;
  const double normal = scene.seabed_depth_m * slope.cos;
  if (!(normal > 0.0) || r < normal) return;
  const double cos_phi = normal / r;
  const double sin_phi = std::sqrt(1.0 - cos_phi * cos_phi);
  const uint64_t block = uint64_t((col < 0 ? 0 : col) / kBlock);
  for (const double side : {1.0, -1.0}) {
    const double sin_theta = side * sin_phi * slope.cos - cos_phi * slope.sin;
    const double cos_theta = cos_phi * slope.cos + side * sin_phi * slope.sin;
    if (cos_theta < kCos75) continue;
    const double phase = Random(StreamSeed(scene.seed, ping, 0x10000 + 2 * block + (side > 0.0 ? 0 : 1))).Phase();
    AddEcho(x, col, amplitude * cos_theta * cos_theta, phase, sin_theta, wave_number_pitch);
    if (sin_phi == 0.0) break;
  }
}

}  // namespace

size_t SimulatePingBuffer(const Scene& scene, const HeadSetup& head, uint64_t ping,
                          std::span<uint8_t, kMaxPingBufferSize> buffer) {
  const DataTypeInfo* found = FindDataType(head.data_type);
  const DataTypeInfo type = found != nullptr ? *found : *FindDataType(kDataType55);
  const size_t echo_bytes = size_t(type.sub_packets) * kEchoBytesPerSubPacket;
  const size_t size = kPingHeaderSize + echo_bytes + 1;

  uint8_t* b = buffer.data();
  std::fill(b, b + kPingHeaderSize, uint8_t(0));
  b[0] = 0x49;
  b[1] = type.data_type;
  b[2] = 0x58;
  b[5] = uint8_t((type.sub_packets - 1) & 0x0F);
  b[7] = RangeCode(kHeadRangeMeters[size_t(ClampRangeIndex(head.range_index))]);
  b[8] = uint8_t(head.head_model_code);
  b[9] = uint8_t(head.head_variant);
  b[size - 1] = kPingTerminator;

  const Geometry g = GeometryOf(head, type);
  Random noise(StreamSeed(scene.seed, ping, 1));
  Random speckle(StreamSeed(scene.seed, ping, 2));

  const double seabed_amplitude = scene.seabed_strength * g.gain;
  const SinCosValue slope = SinCos(scene.seabed_slope_deg * kPi / 180.0);

  uint8_t* echo = b + kPingHeaderSize;
  std::array<double, kElementCount> x{};
  for (int q = 0; q < g.nsamp; ++q) {
    x.fill(0.0);
    const int col = q + g.delay_shift;

    for (size_t i = 0; i < scene.targets.size(); ++i) {
      const PointTarget& t = scene.targets[i];
      const int first = ColumnOf(t.range_m, g.metres_per_sample);
      if (col < first || col >= first + g.pulse_samples) continue;
      // Each target's phase has a stream of its own, so it is the same in every sample it spans.
      const double phase = Random(StreamSeed(scene.seed, ping, 3 + i)).Phase();
      AddEcho(x, col, t.strength * g.gain, phase, SinCos(t.angle_deg * kPi / 180.0).sin, g.wave_number_pitch);
    }

    // Flat seabed: the patch at range r lies at +-acos(D / r) from broadside; its echo has a
    // fresh phase in every sample, which is what makes it speckle.
    const double r = double(col) * g.metres_per_sample;
    if (scene.seabed_depth_m > 0.0 && scene.seabed_slope_deg != 0.0) {
      AddSlopingSeabed(x, col, r, scene, ping, seabed_amplitude, slope, g.wave_number_pitch);
    } else if (scene.seabed_depth_m > 0.0 && r >= scene.seabed_depth_m) {
      const double cos_theta = scene.seabed_depth_m / r;
      if (cos_theta >= kCos75) {
        const double sin_theta = std::sqrt(1.0 - cos_theta * cos_theta);
        const double a = seabed_amplitude * cos_theta * cos_theta;
        AddEcho(x, col, a, speckle.Phase(), sin_theta, g.wave_number_pitch);
        if (sin_theta > 0.0) AddEcho(x, col, a, speckle.Phase(), -sin_theta, g.wave_number_pitch);
      }
    }

    for (size_t e = 0; e < kElementCount; ++e)
      echo[size_t(q) * kElementCount + e] = ByteOf(x[e] + scene.noise_rms * noise.Gaussian());
  }

  // 0x5A carries 16 pieces but only the first 500 samples are element data; the rest is sent
  // and recorded all the same, so it gets plausible bytes.
  for (size_t i = size_t(g.nsamp) * kElementCount; i < echo_bytes; ++i)
    echo[i] = ByteOf(scene.noise_rms * noise.Gaussian());
  return size;
}

SubPacket SubPacketOf(std::span<const uint8_t> ping_buffer, int k) {
  auto byte_at = [&](size_t i) { return i < ping_buffer.size() ? ping_buffer[i] : uint8_t(0); };
  SubPacket p{};
  for (size_t i = 0; i < kPingHeaderSize; ++i) p[i] = byte_at(i);
  p[5] = uint8_t((p[5] & 0xF0) | (k & 0x0F));
  static_assert(kPingHeaderSize + kHeaderZeroBytes == kSubPacketEchoOffset);
  if (k >= 0) {
    const size_t from = kPingHeaderSize + size_t(k) * kEchoBytesPerSubPacket;
    for (size_t i = 0; i < kEchoBytesPerSubPacket; ++i) p[kSubPacketEchoOffset + i] = byte_at(from + i);
  }
  p[kSubPacketSize - 1] = kPingTerminator;
  return p;
}

}  // namespace orvolt::scene
