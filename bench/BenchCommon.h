// What the benchmarks share: show-like sources, the plain zstd copy they are measured against,
// timing and peak memory.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

// A frame of a show: props of 3000 channels (1000 RGB pixels) each; some dark, the others
// running chases, colour sweeps or twinkles.
void showFrame(uint8_t* frame, uint32_t channels, uint32_t f);

// A source of the given version: version 2 compressed as the writer makes it, or version 1.
void makeSource(const char* name, uint32_t version, uint32_t channels, uint32_t frames);

// Plain zstd: decompress the source's blocks, compress the same frames into blocks laid out
// by the same plan at the same levels.
void zstdBaseline(const char* source, const char* output);

// The library's copy through the sequential reader and writer, with every byte scaled by the
// tool's own scaling (which leaves the bytes alone at 100 percent).
void copySequence(const char* source, const char* output, uint32_t percent);

// From here on both copies above flush their output to disk before they end, as the tool's
// rewrite does with each output; otherwise they leave it to the system's cache.
void syncCopiesToDisk();

// Makes a new folder from the mkdtemp pattern and works in it (the sources are large, and the
// library logs to the working folder); gives its path, or ends the program when it cannot.
std::string enterBenchFolder(const char* pattern);
// Removes the files the benchmark made.
void removeFiles(std::initializer_list<const char*> names);

// The number in argv[i], or the fallback when there are fewer arguments.
uint32_t argumentOr(int argc, char** argv, int i, uint32_t fallback);

double seconds(const std::function<void()>& run);

// Pairs of runs a bench takes for each ratio: the machine may be shared.
const int kPairs = 11;

// Median of an odd number of runs, alternating with the other command so both see the same
// machine.
std::pair<double, double> pairedMedian(const std::function<void()>& a,
                                       const std::function<void()>& b, int runs = kPairs);

// Peak resident memory, in KiB, that running the command adds to the process: measured in
// a child, so that no run inherits another's peak.
long peakKiB(const std::function<void()>& run);

// One line: the peak memory a command added for a source and for one four times as long, and
// whether the longer stays within 10% of the shorter.
void reportPeakGrowth(const char* what, long shortPeak, long longPeak);
