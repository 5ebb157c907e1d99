// Start-up services that have no Linux counterpart, and the debug trace.
#include "AfxShell.h"

#include <cstdarg>
#include <cstdio>

// Each record holds only the class name; RUNTIME_CLASS passes its address to SetDefaultManager,
// which ignores it.
CRuntimeClass CMFCVisualManager::classCMFCVisualManager = {"CMFCVisualManager"};
CRuntimeClass CMFCVisualManagerWindows::classCMFCVisualManagerWindows = {
    "CMFCVisualManagerWindows"};

const CTraceCategory traceAppMsg = {"traceAppMsg"};

void CMFCVisualManager::SetDefaultManager(CRuntimeClass*) {}

void ControlBarCleanUp() {}

void AfxTrace(const CTraceCategory& category, UINT nLevel, const char* lpszFormat, ...) {
#ifdef NDEBUG
  (void)category;
  (void)nLevel;
  (void)lpszFormat;
#else
  // Debug builds put the category and level in front of the message, such as "traceAppMsg(0): ";
  // no newline is added, so the format must carry its own.
  std::fprintf(stderr, "%s(%u): ", category.name, nLevel);
  va_list args;
  va_start(args, lpszFormat);
  std::vfprintf(stderr, lpszFormat, args);
  va_end(args);
#endif
}
