// The 16 element channels of one ping as floats (unsigned byte - 127), sized once for the
// largest case. Row order follows the transducer orientation as the ping decode sets it.
#pragma once

#include <array>

#include "model/array_limits.h"

namespace orvolt {

struct ElementSamples {
  std::array<std::array<float, kMaxSamples>, kElementCount> row{};
};

}  // namespace orvolt
