// What the tool's fuzz harnesses share: the offscreen dialog, a clean slate between inputs, and
// the check that ends a run on a wrong result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CNorvexDimmingDlg;

namespace toolfuzz {

// The dialog of the harnesses, shown offscreen and made on first use, so that g_pDlg, the
// lists and the fields exist as when the program runs. Made once per process: the harnesses
// reset what an input left instead of making a new window each time.
CNorvexDimmingDlg& dialog();
// Closes and forgets the dialog (the replay test does it before its session ends).
void closeDialog();

// The program state reset with the dialog, and the files the tool writes removed from the
// working folder: each input starts as if the dialog had just opened without a Config.txt.
void resetTool(CNorvexDimmingDlg& dlg);

// The bytes of a file, or an empty string when it cannot be read.
std::string readFile(const char* path);
void writeFile(const char* path, const uint8_t* data, size_t size);
bool fileExists(const char* path);

// A wrong result: prints what was expected and aborts, which both libFuzzer and the replay
// report as a failure of this input.
[[noreturn]] void fail(const char* harness, const std::string& what);

}  // namespace toolfuzz

// The harnesses, each given one input; they return 0 or abort.
int RewriteFuzzOne(const uint8_t* data, size_t size);
int ShowXmlFuzzOne(const uint8_t* data, size_t size);
int ConfigFuzzOne(const uint8_t* data, size_t size);

#define TOOLFUZZ_CHECK(harness, condition, what)       \
  do {                                                 \
    if (!(condition)) ::toolfuzz::fail(harness, what); \
  } while (0)

// Each harness is a named function; the fuzz build makes it the libFuzzer entry of its own
// program, the replay links all of them into one test.
#ifdef NORVEX_FUZZ_REPLAY
#define TOOLFUZZ_ENTRY(function)
#else
#define TOOLFUZZ_ENTRY(function)                                            \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    return function(data, size);                                            \
  }
#endif
