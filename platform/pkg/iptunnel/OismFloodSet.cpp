#include "pkg/iptunnel/OismFloodSet.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Evpn::OismFloodSet);

namespace Routing::Multicast::Evpn {
std::string OismFloodSet::mountPath() { return "routing/multicast/evpn/oismFloodSet"; }

}  // namespace Routing::Multicast::Evpn
