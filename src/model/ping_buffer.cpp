#include "model/ping_buffer.h"

namespace orvolt {

namespace {

constexpr std::array<DataTypeInfo, 3> kDataTypes = {{
    {kDataType55, 8, 500, 8013, 10},
    {kDataType56, 16, 1000, 16013, 11},
    {kDataType5A, 16, 500, 16013, 11},
}};

}  // namespace

DataTypeInfo DataTypeOfIndex(int index) {
  return kDataTypes[size_t(index >= 0 && index < 3 ? index : 0)];
}

const DataTypeInfo* FindDataType(uint8_t data_type) {
  for (const DataTypeInfo& info : kDataTypes)
    if (info.data_type == data_type) return &info;
  return nullptr;
}

const char* PingBufferProblem(const uint8_t* b, size_t size, uint8_t expected_data_type) {
  // A buffer must be of a known type and exactly that type's size, or its terminator test and
  // unpacking would read stale bytes or bytes before the buffer.
  if (size < 2) return "ping buffer too short";
  const DataTypeInfo* type = FindDataType(b[1]);
  if (type == nullptr) return "unknown data type";
  if (size != type->ping_buffer_size) return "ping buffer size does not match its data type";
  if (b[1] != expected_data_type) return "data type other than expected";
  if (b[0] != 0x49 || b[2] != 0x58) return "bad ping header";
  if (b[size - 1] != kPingTerminator) return "bad ping terminator";
  return nullptr;
}

}  // namespace orvolt
