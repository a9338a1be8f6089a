/*
 * Reads the highest version from the end of the ordered set, and gets or creates a tunnel's list.
 */
#include "state/tunnel/TunnelVersionList.h"

namespace Fanorel {

std::optional<std::uint64_t> TunnelVersionList::maxVersion() const {
  if (version_.empty()) return std::nullopt;
  // std::prev needs the non-empty set checked above.
  return *std::prev(version_.end());
}

Vorn::Ptr<TunnelVersionList> TunnelVersionListColl::tunnelIs(Multicast::Tunnel::TunnelId const &id) {
  if (auto t = tunnel_.get(id)) return t;
  auto t = Vorn::make<TunnelVersionList>(id);
  tunnel_.set(id, t);
  return t;
}

}  // namespace Fanorel
