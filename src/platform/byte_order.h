// Byte-order helpers for the data file and output records: integers are big-endian,
// floats little-endian IEEE single precision, whatever the host is.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace orvolt {

inline uint16_t LoadBE16(const uint8_t* p) {
  return uint16_t((p[0] << 8) | p[1]);
}

inline void StoreBE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

inline void StoreBE24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}

inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  StoreBE24(p + 1, v);
}

inline uint32_t LoadBE24(const uint8_t* p) {
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

inline uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | LoadBE24(p + 1);
}

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline float LoadLEFloat(const uint8_t* p) {
  return std::bit_cast<float>(LoadLE32(p));
}
inline void StoreLEFloat(uint8_t* p, float v) {
  StoreLE32(p, std::bit_cast<uint32_t>(v));
}

// A 15-bit value with a presence flag in bit 7 of its first byte.
inline void StoreFlaggedBE16(uint8_t* p, int v) {
  p[0] = uint8_t(0x80 | ((v >> 8) & 0x7F));
  p[1] = uint8_t(v & 0xFF);
}
inline bool FlaggedPresent(const uint8_t* p) {
  return (p[0] & 0x80) != 0;
}
inline int LoadFlaggedBE16(const uint8_t* p) {
  return ((p[0] & 0x7F) << 8) | p[1];
}

}  // namespace orvolt
