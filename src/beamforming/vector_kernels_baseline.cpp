/*
 * Builds the shared kernel source for the baseline processor and chooses between the resulting
 * table and the AVX2 one. The unnamed namespace keeps these copies separate from the AVX2 build's.
 */
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "beamforming/demodulation.h"
#include "beamforming/exact_math.h"
#include "beamforming/vector_kernels.h"

namespace orvolt::kernels_baseline {
namespace {
#include "beamforming/vector_kernels.inc"
}  // namespace

const VectorKernelTable kTable = {FormBeamValues, AddValues,       SubtractGhosts,
                                  FinishRow,      DemodulateRows8, CompressRow};

}  // namespace orvolt::kernels_baseline

namespace orvolt {

const VectorKernelTable& VectorKernels() {
#if defined(__x86_64__)
  // The processor is queried once, on the first call.
  static const VectorKernelTable& table =
      __builtin_cpu_supports("avx2") ? kernels_avx2::kTable : kernels_baseline::kTable;
  return table;
#else
  return kernels_baseline::kTable;
#endif
}

}  // namespace orvolt
