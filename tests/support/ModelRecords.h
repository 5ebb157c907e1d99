// Model records put into g_models by tests, benchmarks and fuzz harnesses, as the models
// reader leaves them.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// What a record is given; every other field stays as a new record has it.
struct ModelSpec {
  uint32_t start;
  int32_t channels = 0;
  uint32_t intensity = 100;
  const char* name = "";
};

// Appends one record a spec to g_models, in the order given (the reader keeps ascending
// starts; a test may give others on purpose). g_models owns them: ClearAllData deletes them.
void installModels(const std::vector<ModelSpec>& models);

}  // namespace testsupport
