// Built with -mavx2 (and nothing that would fuse multiply and add); used only where the
// processor reports AVX2.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "beamforming/demodulation.h"
#include "beamforming/exact_math.h"
#include "beamforming/vector_kernels.h"

namespace orvolt::kernels_avx2 {
#include "beamforming/vector_kernels.inc"
}  // namespace orvolt::kernels_avx2
