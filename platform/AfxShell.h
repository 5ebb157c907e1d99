// Start-up services of the class library: the shell manager, the visual manager, the control-bar
// state and the debug trace. On Linux they hold nothing; the calls keep the start-up order.
#pragma once

#include "WinDef.h"

class CShellManager {
 public:
  CShellManager() = default;
  ~CShellManager() = default;
  CShellManager(const CShellManager&) = delete;
  CShellManager& operator=(const CShellManager&) = delete;
};

struct CRuntimeClass {
  const char* m_lpszClassName;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CMFCVisualManager {
 public:
  // Chooses how the class library draws its own controls; Qt draws in the desktop's look.
  static void SetDefaultManager(CRuntimeClass* pRTIVisualManager);
  static CRuntimeClass classCMFCVisualManager;
};

class CMFCVisualManagerWindows : public CMFCVisualManager {
 public:
  static CRuntimeClass classCMFCVisualManagerWindows;
};

// Releases the control-bar state; there is none on Linux.
void ControlBarCleanUp();

struct CTraceCategory {
  const char* name;
};
extern const CTraceCategory traceAppMsg;

// The debug trace: standard error in debug builds, nothing in release builds.
void AfxTrace(const CTraceCategory& category, UINT nLevel, const char* lpszFormat, ...)
    __attribute__((format(printf, 3, 4)));
#define TRACE AfxTrace
