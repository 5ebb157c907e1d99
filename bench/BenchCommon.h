// What the benchmarks share: show-like sources, the limit they are measured against (the bare
// zstd pipeline from the source to the frames a copy wrote), paired timing with its spread, and
// peak memory.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A frame of a show: props of 3000 channels (1000 RGB pixels) each; some dark, the others
// running chases, colour sweeps or twinkles.
void showFrame(uint8_t* frame, uint32_t channels, uint32_t f);

// The sources the benches copy, each of the given width (the channels a frame addresses) and
// length: version 2 compressed as the writer makes it; version 1; version 2 compressed with
// two sparse ranges that leave a tenth of the width unstored; the 20-byte 'E' variant, its
// frames stored plain.
enum class SourceKind { Version2, Version1, Sparse, ESequence };
void makeSource(const char* name, SourceKind kind, uint32_t channels, uint32_t frames);

// The frames a copy of the source wrote, decoded once into a plain file of frames one after the
// other, with what the limit needs to lay out a file like that copy's.
struct FrameImage {
  std::string path;
  uint32_t width = 0;  // bytes a frame
  uint32_t frames = 0;
  uint32_t chanDataOffset = 0;
  bool compressed = false;    // zstd blocks
  bool sourceFrames = false;  // each frame the source's as it decodes, byte for byte
};
FrameImage makeFrameImage(const char* source, const char* sequence, const char* imagePath);

// The limit of a copy: a bare single-threaded pipeline that decodes the source (each zstd block
// whole, or its plain frames one by one) and encodes exactly the frames the copy wrote, as zstd
// blocks laid out by the writer's plan at its levels or as plain frames. No scaling, no library:
// frames that differ from the source's come from the image, read a megabyte at a time, which
// costs one copy of them from the system's cache; the source's own frames are encoded as they
// decode, the bare copy of the file. Gives the seconds it spent reading the image, which its
// figures leave out.
double limitCopy(const char* source, const FrameImage& image, const char* output);

// The library's copy through the sequential reader and writer, with every byte scaled by the
// tool's own scaling (which leaves the bytes alone at 100 percent).
void copySequence(const char* source, const char* output, uint32_t percent);

// From here on the two copies above flush their output to disk before they end, as the tool's
// rewrite does with each output; otherwise they leave it to the system's cache.
void syncCopiesToDisk();

// Makes a new folder from the pattern (a mkdtemp pattern under $TMPDIR, or /tmp) and works in
// it (the sources are large, and the library logs to the working folder); gives its path, or
// ends the program when it cannot.
std::string enterBenchFolder(const char* pattern);
// Removes the files the benchmark made.
void removeFiles(std::initializer_list<const char*> names);
void writeText(const std::string& name, const std::string& text);

// The number in argv[i], or the fallback when there are fewer arguments.
uint32_t argumentOr(int argc, char** argv, int i, uint32_t fallback);

double seconds(const std::function<void()>& run);

// Pairs of runs a bench takes for each figure by default: the machine may be shared.
const int kPairs = 11;

// The figures of the runs of a pair of commands, one value of each per pair.
struct Paired {
  std::vector<double> a, b;
};
// A command timed by pairRuns; it gives the seconds of its run that its figure leaves out.
using Timed = std::function<double()>;
// The wall times of a then b, pair after pair (after one untimed pair), each run from a heap
// given back to the system.
Paired pairRuns(const Timed& a, const Timed& b, int pairs = kPairs);

// min / median / max of values, and as text with the given decimals.
struct Spread {
  double min, median, max;
};
Spread spreadOf(std::vector<double> values);
Spread ratioSpread(const std::vector<double>& a, const std::vector<double>& b);
std::string formatSpread(const Spread& s, int decimals = 3);
// "ok" or "MISS": the median ratio against its target.
const char* verdict(const Spread& ratio, double target);

// Peak resident memory, in KiB, that running the command adds to the process: measured in
// a child, so that no run inherits another's peak.
long peakKiB(const std::function<void()>& run);

// One line: the peak memory a command added for a source and for one four times as long, and
// whether the longer stays within 10% of the shorter.
void reportPeakGrowth(const char* what, long shortPeak, long longPeak);
