// Little-endian field helpers of the sequence file format, and roundTo4.
#pragma once

#include <cstdint>

uint32_t readUInt16LE(const uint8_t* p);
uint32_t readUInt24LE(const uint8_t* p);
uint32_t readUInt32LE(const uint8_t* p);
uint64_t readUInt64LE(const uint8_t* p);

// Each writer stores exactly its 2, 3 or 4 bytes; higher bits of value are dropped.
void writeUInt16LE(uint8_t* p, uint32_t value);
void writeUInt24LE(uint8_t* p, uint32_t value);
void writeUInt32LE(uint8_t* p, uint32_t value);
void writeUInt64LE(uint8_t* p, uint64_t value);

// The smallest multiple of 4 not below value (callers pass 0 or more).
int32_t roundTo4(int32_t value);
// The same for 64-bit sizes, used where a header size may exceed its 16-bit field.
uint64_t roundTo4(uint64_t value);
