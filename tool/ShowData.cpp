// The show data's lists, and the name order of the model list.
#include "ShowData.h"

std::vector<CControllerRecord*> g_controllers;
std::vector<CModelRecord*> g_models;
std::vector<uint32_t> g_nameOrder;
std::vector<CModelIntensity*> g_savedIntensities;

// An insertion in front of the first name that compares greater: stable, so names that are equal
// apart from case stay in start order.
void RebuildNameOrder() {
  g_nameOrder.clear();
  for (size_t i = 0; i < g_models.size(); ++i) {
    const CString& name = g_models[i]->m_strName;
    auto at = g_nameOrder.begin();
    while (at != g_nameOrder.end() && name.CompareNoCase(g_models[*at]->m_strName) >= 0) ++at;
    g_nameOrder.insert(at, static_cast<uint32_t>(i));
  }
}
