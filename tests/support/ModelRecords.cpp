// Model records appended to g_models.
#include "ModelRecords.h"

#include "ShowData.h"

namespace testsupport {

void installModels(const std::vector<ModelSpec>& models) {
  for (const ModelSpec& spec : models) {
    // Each record is made with new and handed to g_models. Fields the spec lacks keep
    // CModelRecord's defaults.
    auto* record = new CModelRecord;
    record->m_strName = spec.name;
    record->m_nStart = spec.start;
    record->m_nChannels = spec.channels;
    record->m_nIntensity = spec.intensity;
    g_models.push_back(record);
  }
}

}  // namespace testsupport
