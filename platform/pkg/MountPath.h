#pragma once
// Mount paths of per-address-family state: one path for IPv4, one for IPv6. Any other family is
// a caller's error and fails the assertion "Unsupported address family".

#include <string>

#include "nivo/AddressFamily.h"
#include "zel/Assert.h"

namespace Pkg {

inline std::string familyPath(Nivo::AddressFamily af, char const *ipv4Path, char const *ipv6Path) {
  ZEL_ASSERT_TEXT(af == Nivo::AddressFamily::ipv4 || af == Nivo::AddressFamily::ipv6, "Unsupported address family");
  return af == Nivo::AddressFamily::ipv4 ? ipv4Path : ipv6Path;
}

// "<family path>/<leaf><n>", for the statuses kept once per client or per kind.
inline std::string familyPath(Nivo::AddressFamily af, char const *ipv4Path, char const *ipv6Path, char const *leaf,
                              unsigned n) {
  return familyPath(af, ipv4Path, ipv6Path) + "/" + leaf + std::to_string(n);
}

}  // namespace Pkg
