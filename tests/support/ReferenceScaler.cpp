// The scaling rule, one byte and one model at a time, in wide arithmetic.
#include "ReferenceScaler.h"

#include <algorithm>

#include "ShowData.h"

namespace testsupport {

uint8_t referenceScaled(uint8_t b, int percent) {
  if (b == 0) return 0;
  const int v = b * percent / 100;
  return static_cast<uint8_t>(v == 0 ? 3 : v);
}

void referenceScaleFrame(uint8_t* frame, size_t width) {
  for (const CModelRecord* model : g_models) {
    const int64_t percent = std::clamp<int64_t>(static_cast<int32_t>(model->m_nIntensity), 0, 100);
    if (percent == 100) continue;
    const int64_t end = std::min<int64_t>(int64_t{model->m_nStart} + model->m_nChannels,
                                          static_cast<int64_t>(width));
    for (int64_t c = model->m_nStart; c < end; ++c) {
      frame[c] = referenceScaled(frame[c], static_cast<int>(percent));
    }
  }
}

}  // namespace testsupport
