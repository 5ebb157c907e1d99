// Scripted prompts: record, check the kind, answer from the queue; the least change for the rest.
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace platformtesting {

// Message boxes get IDNO for Yes/No and IDOK otherwise; other kinds get a default-constructed
// answer.
PromptAnswer LeastChangeAnswer(const PromptRequest& request) {
  PromptAnswer answer;
  if (request.kind == PromptKind::AppMessageBox || request.kind == PromptKind::WindowMessageBox) {
    answer.result = request.buttons == MB_YESNO ? IDNO : IDOK;
  }
  return answer;
}

// Installs itself as the prompt service, keeping the previous one so it can be restored.
ScriptedPrompts::ScriptedPrompts() : m_previous(AfxSetPromptService(this)) {}

ScriptedPrompts::~ScriptedPrompts() {
  AfxSetPromptService(m_previous);
  // Each scripted answer that was never consumed is reported as a failure.
  for (const Expected& left : m_answers) {
    ADD_FAILURE() << "a " << AfxPromptKindName(left.kind) << " was expected but never came";
  }
}

ScriptedPrompts& ScriptedPrompts::answer(PromptKind kind, int result, const std::string& path) {
  Expected expected{kind, PromptAnswer{}};
  expected.answer.result = result;
  expected.answer.path = path;
  m_answers.push_back(expected);
  return *this;
}

PromptAnswer ScriptedPrompts::Ask(const PromptRequest& request) {
  // Every request is recorded, even one that is unexpected.
  m_records.push_back(request);
  if (m_answers.empty()) {
    ADD_FAILURE() << "unexpected " << AfxPromptKindName(request.kind) << " \"" << request.text
                  << "\" titled \"" << request.title << "\"";
    return LeastChangeAnswer(request);
  }
  // Answers are consumed in order; a request of the wrong kind still uses up its expected answer,
  // then fails and gets the least-change answer.
  const Expected expected = m_answers.front();
  m_answers.pop_front();
  if (expected.kind != request.kind) {
    ADD_FAILURE() << "a " << AfxPromptKindName(expected.kind) << " was expected, but a "
                  << AfxPromptKindName(request.kind) << " \"" << request.text << "\" came";
    return LeastChangeAnswer(request);
  }
  return expected.answer;
}

}  // namespace platformtesting
