// The loops that scale bytes, portable and for 32-byte vectors, and the set that the scaling
// uses on this processor.
#pragma once

#include <cstddef>
#include <cstdint>

// Each kernel scales every byte b it is given by the rule of ScaleChannels: 0 stays 0, any
// other becomes b * percent / 100 with the fraction dropped, and 3 where that gives 0.
struct ScalingKernels {
  const char* name;
  // One percent of 0 to 99 for the whole stretch (ScaleChannels leaves a stretch at 100 alone).
  void (*scaleRun)(uint8_t* bytes, size_t count, uint16_t percent);
  // A percent of 0 to 100 for each byte; 100 gives the byte back as it was.
  void (*scaleMap)(uint8_t* bytes, const uint8_t* percents, size_t count);
};

// Plain loops, which the compiler vectorises for the processors every build runs on.
extern const ScalingKernels kPortableKernels;

// The kernels for 32-byte vectors (AVX2), or null where the build or the processor lacks them.
const ScalingKernels* VectorKernels();

// What the scaling uses, chosen once: the vector kernels where the processor has them, else
// the portable ones. The same choice under every compiler.
const ScalingKernels& ChosenKernels();
