#include "state/tunnel/VplsPwEncapDirs.h"

namespace Fanorel {

Vorn::Ptr<VplsPwEncapConfig> VplsPwEncapConfigDir::vplsPwEncapConfigIs(Multicast::Tunnel::TunnelId const &id) {
  if (auto existing = vplsPwEncapConfig_.get(id)) return existing;
  auto config = Vorn::make<VplsPwEncapConfig>(id);
  vplsPwEncapConfig_.set(id, config);
  return config;
}

}  // namespace Fanorel

ZEL_REGISTER_TYPE(Fanorel::VplsPwEncapConfigDir);
ZEL_REGISTER_TYPE(Fanorel::VplsPwEncapStatusDir);
