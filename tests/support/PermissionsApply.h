// Permission checks that apply to the test even when it runs as root.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace testsupport {

// Root passes every permission check on files; without the two capabilities that let it pass
// them (to write and to read) the test meets what a user meets (CAP_KILL likewise for signals to
// other users' processes). Capabilities belong to the thread, and the dialog's handlers run on
// this one.
class PermissionsApply {
 public:
  explicit PermissionsApply(std::initializer_list<unsigned> capabilities = {CAP_DAC_OVERRIDE,
                                                                            CAP_DAC_READ_SEARCH}) {
    m_header.version = _LINUX_CAPABILITY_VERSION_3;
    m_header.pid = 0;
    m_applied = syscall(SYS_capget, &m_header, m_saved) == 0;
    __user_cap_data_struct lowered[2];
    std::memcpy(lowered, m_saved, sizeof lowered);
    for (const unsigned capability : capabilities) lowered[0].effective &= ~(1u << capability);
    m_applied = m_applied && syscall(SYS_capset, &m_header, lowered) == 0;
  }
  ~PermissionsApply() {
    if (m_applied) syscall(SYS_capset, &m_header, m_saved);
  }
  PermissionsApply(const PermissionsApply&) = delete;
  PermissionsApply& operator=(const PermissionsApply&) = delete;
  bool applied() const { return m_applied; }

 private:
  __user_cap_header_struct m_header{};
  __user_cap_data_struct m_saved[2]{};
  bool m_applied = false;
};

}  // namespace testsupport
