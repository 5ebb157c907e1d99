// The system time as one 64-bit count, for the unique id of new version-2 files.
#pragma once

#include <cstdint>

// 100-nanosecond intervals since 1601-01-01 00:00 UTC.
uint64_t GetSystemTime64();

// Replaces the clock behind GetSystemTime64 (null restores the system clock), so that tests
// can write files that compare byte for byte.
void setSystemTime64Source(uint64_t (*source)());
