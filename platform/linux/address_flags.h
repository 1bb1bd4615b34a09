// The state of an interface address from its IFA_F_* flags (linux/if_addr.h).
#pragma once

#include <linux/if_addr.h>

#include <cstdint>

namespace quorvex::platform {

// An address is preferred unless duplicate detection is pending (tentative) or failed
// (dadfailed), or its preferred lifetime has run out (deprecated).
constexpr bool IsPreferredAddress(std::uint32_t ifa_flags) noexcept {
  return (ifa_flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED | IFA_F_DEPRECATED)) == 0;
}

}  // namespace quorvex::platform
