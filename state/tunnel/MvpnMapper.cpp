/*
 * Gives a tunnel's tree set; repeated calls return the same object, so trees already entered are
 * kept.
 */
#include "state/tunnel/MvpnMapper.h"

namespace Routing::Multicast {

Vorn::Ptr<TunnelIdToTreeIdColl> MvpnMapper::tunnelIdToTreeIdCollIs(::Tunnel::TunnelTable::TunnelId id) {
  if (auto c = tunnelIdToTreeIdColl_.get(id)) return c;
  auto c = Vorn::make<TunnelIdToTreeIdColl>(id);
  tunnelIdToTreeIdColl_.set(id, c);
  return c;
}

}  // namespace Routing::Multicast
