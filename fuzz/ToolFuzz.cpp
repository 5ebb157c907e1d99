// The tool harnesses' dialog, reset and checks; in the fuzz build also the user-interface system
// that libFuzzer's program lacks.
#include "ToolFuzz.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Norvex_DimmingDlg.h"
#include "ProgramState.h"
#include "ShowData.h"
#include "testing/ControlDriver.h"
#include "testing/GuiSession.h"
#include "testing/ScriptedPrompts.h"

namespace toolfuzz {

namespace {

struct Host {
  CNorvexDimmingDlg dlg;
  platformtesting::ControlDriver driver{dlg};
};
Host* s_host = nullptr;

}  // namespace

CNorvexDimmingDlg& dialog() {
  if (s_host == nullptr) {
    platformtesting::AnswerEverything prompts;  // a Config.txt left in the folder could prompt
    s_host = new Host;
  }
  return s_host->dlg;
}

void closeDialog() {
  delete s_host;
  s_host = nullptr;
}

void resetTool(CNorvexDimmingDlg& dlg) {
  testsupport::resetProgramState(&dlg);
  for (const char* file : {"Config.txt", "Models.csv", "FSEQ_LOG.txt"}) std::remove(file);
}

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const char* path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) fail("support", std::string("cannot write ") + path);
  if (size > 0 && std::fwrite(data, 1, size, f) != size) fail("support", "short write");
  std::fclose(f);
}

bool fileExists(const char* path) {
  struct stat status;
  return stat(path, &status) == 0;
}

void fail(const char* harness, const std::string& what) {
  std::fprintf(stderr, "\n%s harness: %s\n", harness, what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace toolfuzz

#ifndef NORVEX_FUZZ_REPLAY
namespace {

platformtesting::GuiSession* s_session = nullptr;

// At the end of the run, as a test program's main ends: the dialog, then the application, so
// that the leak check sees what they hold freed.
void endSession() {
  toolfuzz::closeDialog();
  delete s_session;
  s_session = nullptr;
}

}  // namespace

// libFuzzer's program has no QApplication: one on the offscreen platform, given an argument
// list of its own so that Qt takes none of libFuzzer's flags, and the dialog made before the
// first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static int qtArgc = 1;
  static char* qtArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz")), nullptr};
  s_session = new platformtesting::GuiSession(qtArgc, qtArgv);
  toolfuzz::dialog();
  std::atexit(endSession);
  return 0;
}
#endif
