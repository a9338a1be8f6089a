/*
 * Registers the interface table's type and gives its one fixed mount path.
 */
#include "pkg/mvpn/MvpnIntfStatus.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::MvpnIntfStatus);

namespace Routing::Multicast {
std::string MvpnIntfStatus::mountPath() { return "routing/multicast/mvpn/intfStatus"; }

}  // namespace Routing::Multicast
