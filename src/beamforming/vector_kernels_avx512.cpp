// Built with -mavx512f -mavx512vl -mavx512dq -mavx512bw (and nothing that would fuse multiply and
// add); used only where the processor reports them and the operating system keeps the ZMM state.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "beamforming/demodulation.h"
#include "beamforming/exact_math.h"
#include "beamforming/vector_kernels.h"

namespace orvolt::kernels_avx512 {
#include "beamforming/vector_kernels.inc"
}  // namespace orvolt::kernels_avx512
