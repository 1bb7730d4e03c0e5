// The vector kernels of the fast signal chain, built for the baseline processor, for AVX2 and
// for AVX-512; VectorKernels() hands out the best table this processor and its operating system
// run, or the one ORVOLT_KERNELS names. All give the same bits: the kernels never contract or
// reorder an operation.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "beamforming/beam_formation.h"
#include "beamforming/signal_chain.h"

namespace orvolt {

struct Program;

struct DemodulatorTwiddles {
  float r_n;    // r^8
  float re[4];  // W_k, k = 1..3
  float im[4];
};

struct FinishConstants {
  int nsamp;
  bool clamp_upper;
  bool equalize;
  bool averaging_on;
  float scale;  // 1 / N
};

// Asks for the cache lines of [p, p + bytes) in a writable state ahead of use: a row that other
// cores read during the previous ping is otherwise taken from them line by line as the stores
// reach it.
inline void PrefetchForWriting(const void* p, size_t bytes) {
  const char* c = static_cast<const char*>(p);
  for (size_t o = 0; o < bytes; o += 64) {
#if defined(__x86_64__)
    __asm__ volatile("prefetchw %0" : : "m"(c[o]));
#else
    __builtin_prefetch(c + o, 1);
#endif
  }
}

inline constexpr int kWarmRows = 3;  // the averaging sum, history and image rows of the beam

// A beam to form: its steering phases (16 each) and where its values go; the rows in warm (or
// null) are fetched into the cache, writable, while the beam is summed, for the caller to use next.
struct FormedBeam {
  const float* cos_phi;
  const float* sin_phi;
  float* out;
  const float* warm[kWarmRows];
};

inline constexpr int kMaxFormedBeams = 4;

struct VectorKernelTable {
  // g * w(h) * X of up to kMaxFormedBeams formed beams (count) of a pass over the kernel samples [j0, j1],
  // sums window [w0, w1).
  void (*form_beam_values)(const LogIQ& iq, const FormedBeam* beams, int count, int w0, int w1, int j0,
                           int j1, BeamVariant variant, float g);
  // row[j] += v[j] for j in [j0, j1], a result <= 0 becoming 0.
  void (*add_values)(float* row, const float* v, int j0, int j1);
  // row[j + o] -= 0.25 * sum[j] for j in [j0, j1], o in [first, last], each cell in increasing j.
  void (*subtract_ghosts)(float* row, const float* sum, int j0, int j1, int first, int last);
  // Closing pass, gain equalization (divisor c2) and the averaging step of one row.
  void (*finish_row)(float* row, float* sum, float* hist, float c2, const FinishConstants& constants);
  // The demodulator pass on eight rows at once, one per lane.
  void (*demodulate_rows8)(const DemodulatorTwiddles& twiddles, const float* const* x, int nsamp,
                           float* const* out_i, float* const* out_q);
  // out[j] = LogCompress((in_i[j] + in_q[j]) * 0.125) for j < n.
  void (*compress_row)(const float* in_i, const float* in_q, int n, float* out);
};

namespace kernels_baseline {
extern const VectorKernelTable kTable;
}
namespace kernels_avx2 {
extern const VectorKernelTable kTable;
}
namespace kernels_avx512 {
extern const VectorKernelTable kTable;
}

// One build of the kernels: its name (as ORVOLT_KERNELS takes it), its table and its bit in a
// mask of builds.
struct KernelBuild {
  const char* name;
  const VectorKernelTable* table;
  unsigned bit;
};

// Every build of this program, from the baseline up.
std::span<const KernelBuild> KernelBuilds();

// The builds this processor and its operating system run (the baseline always): AVX2 where the
// processor has it and the operating system saves the YMM state; AVX-512 (F, VL, DQ, BW) where
// it also saves the opmask and ZMM state.
unsigned SupportedKernelBuilds();

struct KernelChoice {
  const KernelBuild* build;  // null when refused
  std::string refusal;       // why, for the user
};

// The build named by override (the text of ORVOLT_KERNELS; null or empty: none named) if it is
// among supported, else the best of supported; a name that is unknown or not supported is refused.
KernelChoice ChooseKernelBuild(const char* override, unsigned supported);

// The table of ChooseKernelBuild for ORVOLT_KERNELS and this machine, chosen once. A refused
// ORVOLT_KERNELS ends the process with the reason on stderr (exit status 2): running another
// table than the one asked for would make every comparison of them wrong.
const VectorKernelTable& VectorKernels();
// The name of the build VectorKernels() hands out.
const char* VectorKernelsName();
// The table the fast path of this program uses.
const VectorKernelTable& ProgramVectorKernels(const Program& program);

}  // namespace orvolt
