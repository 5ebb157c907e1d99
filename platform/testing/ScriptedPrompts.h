// Prompts for tests: scripted ones, answered from a queue, and ones that answer everything.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "../Prompts.h"

namespace platformtesting {

// The answer that changes the least: OK, or No to a yes/no question; a cancel to pickers.
PromptAnswer LeastChangeAnswer(const PromptRequest& request);

// Installs itself for its lifetime and answers every prompt with the least change, recording
// nothing, for harnesses and benches whose runs show any number of prompts.
class AnswerEverything : public PromptService {
 public:
  AnswerEverything() : m_previous(AfxSetPromptService(this)) {}
  ~AnswerEverything() override { AfxSetPromptService(m_previous); }
  AnswerEverything(const AnswerEverything&) = delete;
  AnswerEverything& operator=(const AnswerEverything&) = delete;

  PromptAnswer Ask(const PromptRequest& request) override { return LeastChangeAnswer(request); }

 private:
  PromptService* m_previous;
};

// Installs itself for its lifetime. A prompt of another kind than the next queued answer, or
// with no answer left, fails the test at once (and gets the least change); answers still queued
// at the end fail it then.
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
