// A whole ping's bytes as the head sends them and a record stores them: the 12-byte header, the
// echo bytes of every sub-packet and the terminator, sized for the largest data type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvolt {

inline constexpr size_t kMaxPingBufferSize = 16013;
using PingBuffer = std::array<uint8_t, kMaxPingBufferSize>;

}  // namespace orvolt
