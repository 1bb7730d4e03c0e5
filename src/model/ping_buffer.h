// A whole ping's bytes as the head sends them and a record stores them: the 12-byte header, the
// echo bytes of every sub-packet and the terminator, sized for the largest data type; the data
// types and what each implies, and the check a buffer must pass before anything reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvolt {

inline constexpr size_t kMaxPingBufferSize = 16013;
using PingBuffer = std::array<uint8_t, kMaxPingBufferSize>;

inline constexpr uint8_t kDataType55 = 0x55;
inline constexpr uint8_t kDataType56 = 0x56;
inline constexpr uint8_t kDataType5A = 0x5A;
inline constexpr uint8_t kPingTerminator = 0xFC;

// What a DataType implies for the exchange and the record.
struct DataTypeInfo {
  uint8_t data_type;
  int sub_packets;
  int nsamp;
  size_t ping_buffer_size;
  int record_size_code;
};

// Data type index 0, 1, 2 -> 0x55, 0x56, 0x5A; any other index is treated as 0.
DataTypeInfo DataTypeOfIndex(int index);
// nullptr for a byte that is none of 0x55, 0x56, 0x5A.
const DataTypeInfo* FindDataType(uint8_t data_type);

// Why a ping buffer of the stated size cannot be decoded, or nullptr when it can: it must be of
// a known type, exactly that type's size, of the expected type, and framed by 'I', 'X' and 0xFC.
const char* PingBufferProblem(const uint8_t* buffer, size_t size, uint8_t expected_data_type);

}  // namespace orvolt
