// The list of registered resource modules and the look-ups by id.
#include "Resources.h"

#include <vector>

namespace {
// The list is a function-local static, so it exists on first use, even when a static registrar in
// another source runs first.
std::vector<const ResourceModule*>& modules() {
  static std::vector<const ResourceModule*> registered;
  return registered;
}
}  // namespace

void AfxRegisterResources(const ResourceModule* module) {
  // Each module goes in at the front, so a later module's entry hides an earlier one with the same
  // id. A null module is ignored.
  if (module != nullptr) modules().insert(modules().begin(), module);
}

const DialogResource* AfxFindDialogResource(UINT id) {
  for (const ResourceModule* module : modules()) {
    for (size_t i = 0; i < module->dialogCount; ++i) {
      if (module->dialogs[i].id == id) return &module->dialogs[i];
    }
  }
  return nullptr;
}

const IconResource* AfxFindIconResource(UINT id) {
  for (const ResourceModule* module : modules()) {
    for (size_t i = 0; i < module->iconCount; ++i) {
      if (module->icons[i].id == id) return &module->icons[i];
    }
  }
  return nullptr;
}

const VersionResource* AfxFindVersionResource() {
  for (const ResourceModule* module : modules()) {
    // The most recently registered module that has a version block wins.
    if (module->version != nullptr) return module->version;
  }
  return nullptr;
}
