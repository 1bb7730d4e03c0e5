// Beam formation: the split-aperture correlator that turns the 16 demodulated element channels
// into the fan of beams (BeamImage), with ghost suppression, gain equalization and shot averaging,
// and ProcessPing, the per-ping driver of the whole signal chain.
//
// Each variant is a list of passes (BeamPass below). A pass forms beams i = first, first + step,
// ... in increasing order; beam i is steered as beam i + steer_offset, its sub-aperture sums cover
// the sums window and its kernel runs over [kernel_first, kernel_last] (a sum outside the window
// is zero). The value g * w(h) * X is added to rows i .. i + copies - 1 (a result <= 0 becomes 0)
// and, unless i lies in the centre exclusion window, 0.25 * ShotSum[i][j] is subtracted from the
// mirror rows at the listed sample offsets.
//
// Precision: single, except the P5 and P15 weights, which are evaluated in double by Horner's
// rule in h and rounded to single. Sums run over the elements in increasing order. Gain
// equalization's cosine is the exact single value of exact_math.h, its angle turned into radians
// by RadiansFromDegrees.
//
// ProcessPingReference does all this literally, sample by sample; ProcessPing (the one the program
// uses) computes the beam values in vector lanes and on worker threads and then applies them and
// the ghost subtractions in the reference's order, so its BeamImage is bit-identical.
#pragma once

#include <array>
#include <memory>

#include "beamforming/signal_chain.h"

namespace orvolt {

struct Program;

enum class BeamVariant { W, N, R, M2, M4 };

struct GhostRows {
  int mirror_offset;  // row = nbeams - 1 - i + mirror_offset
  int first_sample;   // samples j + first .. j + last
  int last_sample;
};

struct BeamPass {
  int first_beam;
  int step;
  int last_beam;     // inclusive
  int steer_offset;  // the beam steered is i + steer_offset
  int window_begin;  // sums window [begin, end)
  int window_end;
  int kernel_first;  // kernel samples, inclusive
  int kernel_last;
  int copies;
  int ghost_count;
  std::array<GhostRows, 3> ghosts;
};

struct BeamPlan {
  BeamVariant variant;
  float gain;                // G
  bool exclusion_inclusive;  // lo <= i <= hi, else lo < i < hi
  bool clamp_upper;          // closing pass limits to 0..255, else only negatives become 0
  int exclusion_half_width;  // w
  int pass_count;
  std::array<BeamPass, 3> passes;
};

// The variant for the Beamwidth and Beams settings (Narrow Mixed picks by beam count setting).
BeamVariant VariantFor(int processing_mode, int step_size);
BeamPlan MakeBeamPlan(BeamVariant variant, int nbeams, int nsamp, int processing_mode, int step_size);

// Coherence weight of each variant.
float VariantWeight(BeamVariant variant, float h);

// Sets the whole averaging history and its sum to zero.
void ClearShotAverage(Program& program);

// The per-ping signal chain on the decoded element samples: demodulation, steering, beam
// formation, gain equalization, shot averaging, profile point detection.
void ProcessPing(Program& program);
void ProcessPingReference(Program& program);

// Threads the fast path may use (including the caller), at most kMaxBeamformerThreads; 0 picks
// DefaultBeamformerThreads.
constexpr int kMaxBeamformerThreads = 32;
// The threads a ping is formed on unless told otherwise. Each stage of a ping waits for its last
// task, so every further thread is one more that another process on the machine can hold up;
// beyond four they shorten a ping by a tenth of a millisecond at best (each one's share of a
// stage shrinks towards the cost of waking it, and the CPU time per ping grows), and on a
// loaded machine they made live pings slower.
constexpr int kDefaultBeamformerThreads = 4;
void SetBeamformerThreads(Program& program, int threads);
// ORVOLT_THREADS where it is set to 1..kMaxBeamformerThreads, else one per CPU the process may
// keep busy (UsableCpus), at most kDefaultBeamformerThreads; either shared by `sharers` processes
// of pings running side by side (at least one thread each).
int DefaultBeamformerThreads(int sharers = 1);

// Runs task(context, 0..count-1) on the fast path's worker threads when it has them, else in
// turn on the calling thread. Tasks must be independent of each other.
void RunSignalTasks(Program& program, int count, void (*task)(void*, int), void* context);
template <typename Fn>
void RunSignalTasks(Program& program, int count, Fn& fn) {
  RunSignalTasks(
      program, count, [](void* context, int t) { (*static_cast<Fn*>(context))(t); }, &fn);
}

struct VectorKernelTable;
// Runs the fast path on the given build of the vector kernels (vector_kernels.h) in place of the
// one VectorKernels() chose, for tests and benchmarks: every build must give the same bits.
void UseVectorKernels(Program& program, const VectorKernelTable& kernels);

}  // namespace orvolt
