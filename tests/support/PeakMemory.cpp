// Reads VmRSS and VmHWM from /proc/self/status (writing 5 to clear_refs resets VmHWM), and
// counts the heap's live bytes through the sanitizer's allocation hooks.
#include "PeakMemory.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __SANITIZE_ADDRESS__
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace testsupport {

namespace {

long statusKiB(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long value = -1;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, n) == 0) value = std::strtol(line + n, nullptr, 10);
  }
  std::fclose(f);
  return value;
}

unsigned long long g_live = 0;
unsigned long long g_peak = 0;

#ifdef __SANITIZE_ADDRESS__
void onMalloc(const volatile void*, size_t size) {
  g_live += size;
  if (g_live > g_peak) g_peak = g_live;
}

void onFree(const volatile void* p) { g_live -= __sanitizer_get_allocated_size(p); }

// Installed before the first measurement; blocks freed later that were allocated before it
// are not counted off, so the live count starts at a margin that keeps it from wrapping.
const bool g_hooked = [] {
  g_live = g_peak = 1ull << 40;
  return __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
}();
#else
const bool g_hooked = false;
#endif

}  // namespace

PeakMemory::PeakMemory() {
  FILE* reset = std::fopen("/proc/self/clear_refs", "w");
  if (reset != nullptr) {
    std::fputs("5", reset);
    std::fclose(reset);
  }
  m_startResidentKiB = statusKiB("VmRSS:");
  g_peak = g_live;
  m_startHeap = g_live;
}

// The kernel folds its per-thread counts into the high-water mark late, so it may lie a
// little below the resident memory read at construction.
long PeakMemory::residentGrownKiB() const {
  const long grown = statusKiB("VmHWM:") - m_startResidentKiB;
  return grown < 0 ? 0 : grown;
}

long PeakMemory::heapGrownKiB() const {
  if (!g_hooked) return -1;
  return static_cast<long>((g_peak - m_startHeap) / 1024);
}

bool PeakMemory::heapMeasured() { return g_hooked; }

}  // namespace testsupport
