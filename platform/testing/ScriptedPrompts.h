// Prompts for tests: every prompt is recorded and answered from a queue of expected answers.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "../Prompts.h"

namespace platformtesting {

// Installs itself for its lifetime. A prompt of another kind than the next queued answer, or
// with no answer left, fails the test at once; answers still queued at the end fail it then.
class ScriptedPrompts : public PromptService {
 public:
  ScriptedPrompts();
  ~ScriptedPrompts() override;
  ScriptedPrompts(const ScriptedPrompts&) = delete;
  ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

  // Queues the answer to the next prompt, which must be of this kind; a beep answers nothing
  // but must be expected all the same.
  ScriptedPrompts& answer(PromptKind kind, int result = IDOK, const std::string& path = "");
  ScriptedPrompts& expectBeep() { return answer(PromptKind::Beep); }

  // Every prompt so far, in order, expected or not.
  const std::vector<PromptRequest>& records() const { return m_records; }
  size_t pending() const { return m_answers.size(); }

  PromptAnswer Ask(const PromptRequest& request) override;

 private:
  struct Expected {
    PromptKind kind;
    PromptAnswer answer;
  };
  std::deque<Expected> m_answers;
  std::vector<PromptRequest> m_records;
  PromptService* m_previous;
};

// Puts the prompts that show real windows in force for its lifetime, for tests of those windows.
class RealPrompts {
 public:
  RealPrompts() : m_previous(AfxSetPromptService(nullptr)) {}
  ~RealPrompts() { AfxSetPromptService(m_previous); }
  RealPrompts(const RealPrompts&) = delete;
  RealPrompts& operator=(const RealPrompts&) = delete;

 private:
  PromptService* m_previous;
};

}  // namespace platformtesting
