// Byte-by-byte little-endian reads and writes: no alignment needed, no struct casts.
#include "FSEQBytes.h"

uint32_t readUInt16LE(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }

uint32_t readUInt24LE(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}

uint32_t readUInt32LE(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint64_t readUInt64LE(const uint8_t* p) {
  return uint64_t{readUInt32LE(p)} | (uint64_t{readUInt32LE(p + 4)} << 32);
}

void writeUInt16LE(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void writeUInt24LE(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  p[2] = static_cast<uint8_t>((value >> 16) & 0xFF);
}

void writeUInt32LE(uint8_t* p, uint32_t value) {
  writeUInt24LE(p, value);
  p[3] = static_cast<uint8_t>((value >> 24) & 0xFF);
}

void writeUInt64LE(uint8_t* p, uint64_t value) {
  writeUInt32LE(p, static_cast<uint32_t>(value & 0xFFFFFFFFu));
  writeUInt32LE(p + 4, static_cast<uint32_t>(value >> 32));
}

int32_t roundTo4(int32_t value) {
  // Computed in 64 bits so that values near the top cannot overflow. The three values above
  // the largest multiple of 4 have no rounded form in 32 bits and come back unchanged.
  const int64_t v = value;
  const int64_t r = v % 4 == 0 ? v : v + 4 - v % 4;
  return r > INT32_MAX ? value : static_cast<int32_t>(r);
}

uint64_t roundTo4(uint64_t value) {
  return value % 4 == 0 ? value : (value > UINT64_MAX - 3 ? value : value + 4 - value % 4);
}
