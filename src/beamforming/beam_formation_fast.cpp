// The fast beamformer. The value g * w(h) * X of each formed beam and sample depends only on the
// demodulated channels and the steering, so all of them are computed first, eight samples per
// vector and beams spread over the worker threads. Then the values are added and the ghosts
// subtracted beam by beam in the reference's order, whole rows at a time: for one cell the
// subtractions arrive from increasing j, i.e. decreasing sample offset, exactly as in the
// reference's sample loop. Every lane performs the reference's scalar operations in the same
// order, so the image is bit-identical.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "beamforming/beam_formation.h"
#include "beamforming/beam_formation_stages.h"
#include "beamforming/demodulation.h"
#include "beamforming/steering.h"
#include "beamforming/worker_pool.h"
#include "program.h"

namespace orvolt {

namespace {

// Vectors never cross a function boundary here (only pointers do), so the vector-cloned
// functions and the baseline ones agree on every call's ABI.
using F8 = float __attribute__((vector_size(32)));
using F4 = float __attribute__((vector_size(16)));
using D4 = double __attribute__((vector_size(32)));
using UnalignedF8 = float __attribute__((vector_size(32), aligned(4), may_alias));

#define ORVOLT_LOAD(p) (*reinterpret_cast<const UnalignedF8*>(p))
#define ORVOLT_STORE(p, v) (*reinterpret_cast<UnalignedF8*>(p) = (v))
#define ORVOLT_SPLAT(x) (F8{} + (x))

// Horner coefficients from the highest power down; the same steps as P5 and P15 of the reference.
constexpr double kP5[6] = {30.9087, -6.0816, 2.9357, -0.1533, 0.0783, 0.5034};
constexpr double kP15[16] = {148.0401, 293.4049, -230.0377, -744.021, -8.88,    712.976,  191.2037, -321.1395,
                             -124.5031, 68.5798, 30.9087,   -6.0816,  -2.9357, 0.1533,   0.0783,   0.5034};

// Weights of sixteen samples h[0..16) into w: four independent Horner chains in double keep the
// multipliers busy.
template <int Terms>
inline __attribute__((always_inline)) void Weights16(const double (&c)[Terms], const float* h, float* w) {
  const F8 h0 = ORVOLT_LOAD(h), h1 = ORVOLT_LOAD(h + 8);
  const D4 x[4] = {__builtin_convertvector(__builtin_shufflevector(h0, h0, 0, 1, 2, 3), D4),
                   __builtin_convertvector(__builtin_shufflevector(h0, h0, 4, 5, 6, 7), D4),
                   __builtin_convertvector(__builtin_shufflevector(h1, h1, 0, 1, 2, 3), D4),
                   __builtin_convertvector(__builtin_shufflevector(h1, h1, 4, 5, 6, 7), D4)};
  D4 p[4];
  for (int l = 0; l < 4; ++l) p[l] = D4{} + c[0];
#pragma GCC unroll 16
  for (int k = 1; k < Terms; ++k)
    for (int l = 0; l < 4; ++l) p[l] = p[l] * x[l] + c[k];
  const F4 w0 = __builtin_convertvector(p[0], F4), w1 = __builtin_convertvector(p[1], F4);
  const F4 w2 = __builtin_convertvector(p[2], F4), w3 = __builtin_convertvector(p[3], F4);
  ORVOLT_STORE(w, (__builtin_shufflevector(w0, w1, 0, 1, 2, 3, 4, 5, 6, 7)));
  ORVOLT_STORE(w + 8, (__builtin_shufflevector(w2, w3, 0, 1, 2, 3, 4, 5, 6, 7)));
}

// Values of one formed beam over the kernel samples [j0, j1]; sums outside [w0, w1) are zero.
// The sums read up to seven samples past j1, which the 1010-sample rows always hold.
__attribute__((target_clones("avx2", "default"))) void FormBeamValues(const LogIQ& iq, const float* cos_phi,
                                                                      const float* sin_phi, int w0, int w1, int j0,
                                                                      int j1, BeamVariant variant, float g,
                                                                      float* out) {
  alignas(32) float xs[kMaxSamples + 32];
  alignas(32) float hs[kMaxSamples + 32];
  alignas(32) float ws[kMaxSamples + 32];
  for (int j = j0; j <= j1; j += 8) {
    F8 a_re = ORVOLT_SPLAT(0.0f), a_im = ORVOLT_SPLAT(0.0f), b_re = ORVOLT_SPLAT(0.0f), b_im = ORVOLT_SPLAT(0.0f);
#pragma GCC unroll 8
    for (int e = 0; e < 8; ++e) {
      const F8 in_i = ORVOLT_LOAD(iq.i[size_t(e)].data() + j), in_q = ORVOLT_LOAD(iq.q[size_t(e)].data() + j);
      const F8 c = ORVOLT_SPLAT(cos_phi[e]), s = ORVOLT_SPLAT(sin_phi[e]);
      a_re = a_re + (in_i * c - in_q * s);
      a_im = a_im + (in_i * s + in_q * c);
    }
#pragma GCC unroll 8
    for (int e = 8; e < 16; ++e) {
      const F8 in_i = ORVOLT_LOAD(iq.i[size_t(e)].data() + j), in_q = ORVOLT_LOAD(iq.q[size_t(e)].data() + j);
      const F8 c = ORVOLT_SPLAT(cos_phi[e]), s = ORVOLT_SPLAT(sin_phi[e]);
      b_re = b_re + (in_i * c - in_q * s);
      b_im = b_im + (in_i * s + in_q * c);
    }
    const F8 x = a_re * b_re + a_im * b_im;
    const F8 y = a_im * b_re - a_re * b_im;
    ORVOLT_STORE(xs + j, x);
    ORVOLT_STORE(hs + j, x * x / (x * x + y * y + ORVOLT_SPLAT(1.0f)));
  }
  // Stale lanes past j1 only feed lanes that are never copied out.
  for (int j = j1 + 1; j < j1 + 17 && j < kMaxSamples + 32; ++j) hs[j] = xs[j] = 0.0f;
  const float* w = hs;
  if (variant == BeamVariant::N) {
    for (int j = j0; j <= j1; j += 16) Weights16(kP5, hs + j, ws + j);
    w = ws;
  } else if (variant != BeamVariant::W) {
    for (int j = j0; j <= j1; j += 16) Weights16(kP15, hs + j, ws + j);
    w = ws;
  }
  const F8 gain = ORVOLT_SPLAT(g);
  int j = j0;
  for (; j + 7 <= j1; j += 8) ORVOLT_STORE(out + j, gain * ORVOLT_LOAD(w + j) * ORVOLT_LOAD(xs + j));
  for (; j <= j1; ++j) out[j] = g * w[j] * xs[j];
  // Kernel samples outside the sums window see zero sums.
  const float zero_value = g * VariantWeight(variant, 0.0f) * 0.0f;
  for (int k = j0; k <= std::min(j1, w0 - 1); ++k) out[k] = zero_value;
  for (int k = std::max(j0, w1); k <= j1; ++k) out[k] = zero_value;
}

// row[j] += v[j], a result <= 0 becoming 0, for j in [j0, j1].
__attribute__((target_clones("avx2", "default"))) void AddValues(float* row, const float* v, int j0, int j1) {
  int j = j0;
  for (; j + 7 <= j1; j += 8) {
    const F8 r = ORVOLT_LOAD(row + j) + ORVOLT_LOAD(v + j);
    ORVOLT_STORE(row + j, r <= ORVOLT_SPLAT(0.0f) ? ORVOLT_SPLAT(0.0f) : r);
  }
  for (; j <= j1; ++j) {
    const float r = row[j] + v[j];
    row[j] = r <= 0.0f ? 0.0f : r;
  }
}

// row[j + o] -= 0.25 * sum[j] for j in [j0, j1] and o from last down to first: each cell takes
// its subtractions in order of increasing j, as in the reference, in one read and one write.
__attribute__((target_clones("avx2", "default"))) void SubtractGhosts(float* row, const float* sum, int j0, int j1,
                                                                      int first, int last) {
  // Cells t = j0 + first .. j1 + last; cell t takes j = t - o for o = last .. first within [j0, j1].
  const int t0 = j0 + first, t1 = j1 + last;
  int t = t0;
  auto scalar = [&](int cell) {
    float acc = row[cell];
    for (int o = last; o >= first; --o) {
      const int j = cell - o;
      if (j >= j0 && j <= j1) acc -= 0.25f * sum[j];
    }
    row[cell] = acc;
  };
  // Interior cells see every offset.
  for (; t < j0 + last && t <= t1; ++t) scalar(t);
  for (; t + 7 <= j1 + first; t += 8) {
    F8 acc = ORVOLT_LOAD(row + t);
    for (int o = last; o >= first; --o) acc = acc - ORVOLT_SPLAT(0.25f) * ORVOLT_LOAD(sum + t - o);
    ORVOLT_STORE(row + t, acc);
  }
  for (; t <= t1; ++t) scalar(t);
}

struct FinishConstants {
  int nsamp;
  bool clamp_upper;
  bool equalize;
  bool averaging_on;
  float scale;  // 1 / N
};

// Closing pass, gain equalization and the averaging step of one row in a single sweep; per cell
// the same operations as the three separate stages of the reference.
__attribute__((target_clones("avx2", "default"))) void FinishRow(float* row, float* sum, float* hist, float c2,
                                                                 const FinishConstants& k) {
  const F8 zero = ORVOLT_SPLAT(0.0f), top = ORVOLT_SPLAT(255.0f);
  int j = 0;
  for (; j + 8 <= k.nsamp; j += 8) {
    F8 v = ORVOLT_LOAD(row + j);
    v = v < zero ? zero : v;
    if (k.clamp_upper) v = v > top ? top : v;
    if (k.equalize) {
      v = v / c2;
      v = v > top ? top : v;
    }
    F8 s = ORVOLT_LOAD(sum + j) - ORVOLT_LOAD(hist + j);
    s = s < zero ? zero : s;
    ORVOLT_STORE(hist + j, v);
    s = s + v;
    ORVOLT_STORE(sum + j, s);
    if (k.averaging_on) {
      v = s * k.scale * 1.3f;
      v = v < zero ? zero : v;
      v = v > top ? top : v;
    }
    ORVOLT_STORE(row + j, v);
  }
  for (; j < k.nsamp; ++j) {
    float v = row[j] < 0.0f ? 0.0f : row[j];
    if (k.clamp_upper && v > 255.0f) v = 255.0f;
    if (k.equalize) {
      v = v / c2;
      v = v > 255.0f ? 255.0f : v;
    }
    float s = sum[j] - hist[j];
    if (s < 0.0f) s = 0.0f;
    hist[j] = v;
    s = s + v;
    sum[j] = s;
    if (k.averaging_on) {
      v = s * k.scale * 1.3f;
      if (v < 0.0f) v = 0.0f;
      if (v > 255.0f) v = 255.0f;
    }
    row[j] = v;
  }
}

int DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return int(std::clamp(cores == 0 ? 1u : cores, 1u, 8u));
}

}  // namespace

struct BeamformerWorkspace {
  // Values of every pass, row = beam index; calloc keeps untouched pages free.
  struct Values {
    std::array<BeamImage, 3> pass;
  };
  std::unique_ptr<Values, void (*)(Values*)> values{nullptr, [](Values* v) { std::free(v); }};
  std::unique_ptr<WorkerPool> pool;
  int threads = 0;  // 0: not chosen yet
};

void BeamformerWorkspaceDeleter::operator()(BeamformerWorkspace* workspace) const { delete workspace; }

std::unique_ptr<BeamformerWorkspace, BeamformerWorkspaceDeleter> MakeBeamformerWorkspace() {
  std::unique_ptr<BeamformerWorkspace, BeamformerWorkspaceDeleter> w(new BeamformerWorkspace);
  void* memory = std::calloc(1, sizeof(BeamformerWorkspace::Values));
  if (memory == nullptr) throw std::bad_alloc();
  w->values.reset(static_cast<BeamformerWorkspace::Values*>(memory));
  return w;
}

void SetBeamformerThreads(Program& program, int threads) {
  BeamformerWorkspace& w = *program.signal.workspace;
  const int wanted = threads > 0 ? threads : DefaultThreads();
  if (w.pool && w.pool->Threads() == wanted) return;
  w.pool = std::make_unique<WorkerPool>(wanted);
  w.threads = wanted;
}

void ProcessPing(Program& program) {
  using namespace stages;
  SignalChain& chain = program.signal;
  BeamformerWorkspace& w = *chain.workspace;
  if (!w.pool) SetBeamformerThreads(program, 0);
  WorkerPool& pool = *w.pool;
  BeamImage& image = chain.beam_image;

  const PingSetup setup = BeginPing(program);
  auto demodulate = [&](int group) { DemodulateElementGroup(program, group); };
  pool.Run(kElementCount / 8, demodulate);
  BuildSteering(program);

  const int nbeams = setup.nbeams;
  const SteeringTable& table = chain.steering.table;
  for (int p = 0; p < setup.plan.pass_count; ++p) {
    const BeamPass& pass = setup.plan.passes[size_t(p)];
    BeamImage& values = w.values->pass[size_t(p)];
    const int formed = pass.last_beam >= pass.first_beam ? (pass.last_beam - pass.first_beam) / pass.step + 1 : 0;
    const int beams_per_task = 4;
    auto form = [&](int t) {
      const int end = std::min((t + 1) * beams_per_task, formed);
      for (int n = t * beams_per_task; n < end; ++n) {
        const int i = pass.first_beam + n * pass.step;
        const int steer = i + pass.steer_offset;
        FormBeamValues(chain.log_iq, table.cos_phi[size_t(steer)].data(), table.sin_phi[size_t(steer)].data(),
                       pass.window_begin, pass.window_end, pass.kernel_first, pass.kernel_last, setup.plan.variant,
                       setup.g, values.row[size_t(i)].data());
      }
    };
    pool.Run((formed + beams_per_task - 1) / beams_per_task, form);
  }

  // Every operation on a row is done by the task that owns the row, in the reference's order:
  // zero, add the values and subtract the ghosts beam by beam. The ghosts read the averaging sum
  // of other rows, so the averaging step waits until every row is formed.
  PrepareAveraging(program);
  ShotAverage& avg = chain.shot_average;
  const FinishConstants k{setup.nsamp, setup.plan.clamp_upper, program.settings.gain_equalization,
                          program.settings.averaging_on, 1.0f / float(avg.n)};
  const float sector = program.geometry.sector_angle_deg;
  const float tilt = EqualizationTilt(program);
  BeamImage& slot = avg.history->slot[size_t(avg.k)];
  const int row_chunk = 8;
  auto rows = [&](int t) {
    const int r0 = t * row_chunk, r1 = std::min(r0 + row_chunk, nbeams);
    ZeroRows(image, r0, r1, setup.nsamp);
    // Only beams that form these rows (i .. i + 3) or subtract ghosts from them
    // (nbeams - 1 - i + 0 .. 2) touch them: two runs of beam indices, taken in increasing order.
    int lo_a = r0 - 3, hi_a = r1 - 1, lo_b = nbeams - r1, hi_b = nbeams + 1 - r0;
    if (lo_b < lo_a) {
      std::swap(lo_a, lo_b);
      std::swap(hi_a, hi_b);
    }
    for (int p = 0; p < setup.plan.pass_count; ++p) {
      const BeamPass& pass = setup.plan.passes[size_t(p)];
      const BeamImage& values = w.values->pass[size_t(p)];
      auto apply = [&](int i) {
        if (i < pass.first_beam || i > pass.last_beam || (i - pass.first_beam) % pass.step != 0) return;
        for (int c = 0; c < pass.copies; ++c) {
          const int row = i + c;
          if (row >= r0 && row < r1)
            AddValues(image.row[size_t(row)].data(), values.row[size_t(i)].data(), pass.kernel_first, pass.kernel_last);
        }
        if (Excluded(setup, i)) return;
        for (int g = 0; g < pass.ghost_count; ++g) {
          const GhostRows& ghost = pass.ghosts[size_t(g)];
          const int row = nbeams - 1 - i + ghost.mirror_offset;
          if (row >= r0 && row < r1)
            SubtractGhosts(image.row[size_t(row)].data(), avg.sum.row[size_t(i)].data(), pass.kernel_first,
                           pass.kernel_last, ghost.first_sample, ghost.last_sample);
        }
      };
      for (int i = lo_a; i <= hi_a; ++i) apply(i);
      for (int i = std::max(lo_b, hi_a + 1); i <= hi_b; ++i) apply(i);
    }
  };
  pool.Run((nbeams + row_chunk - 1) / row_chunk, rows);
  auto finish = [&](int t) {
    for (int i = t * row_chunk, end = std::min(i + row_chunk, nbeams); i < end; ++i)
      FinishRow(image.row[size_t(i)].data(), avg.sum.row[size_t(i)].data(), slot.row[size_t(i)].data(),
                EqualizationDivisor(i, nbeams, sector, tilt), k);
  };
  pool.Run((nbeams + row_chunk - 1) / row_chunk, finish);
  FinishAveraging(program);
  DetectProfilePoints(program);
}

}  // namespace orvolt
