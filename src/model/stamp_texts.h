// The date and time texts every record carries, each with its terminator: "dd-MMM-yyyy" and
// "hh:mm:ss".
#pragma once

#include <cstddef>

namespace orvolt {

inline constexpr size_t kDateTextSize = 12;
inline constexpr size_t kTimeTextSize = 9;

}  // namespace orvolt
