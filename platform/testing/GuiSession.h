// The user-interface system of a test program: one per program, made in main before the tests.
#pragma once

#include <memory>

namespace platformtesting {

class ScriptedPrompts;

// A QApplication on the offscreen platform unless QT_QPA_PLATFORM names another, the
// application named after the test program, and prompts that fail any test that does not
// expect them.
class GuiSession {
 public:
  GuiSession(int& argc, char** argv);
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platformtesting
