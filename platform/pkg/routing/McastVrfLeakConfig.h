#pragma once
// Routing::Multicast::VrfLeak::McastVrfLeakConfig: the multicast VRF leak configuration of one
// address family: per VRF (collection "vrfConfig") the VRFs that receive its routes' changes.
// Registered by its type name.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Entity.h"

namespace Routing::Multicast::VrfLeak {

class VrfConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrf_, "vrf");
  using Zel::Entity::Entity;
  // Ascending by name.
  Zel::OrderedSet<L3::VrfName> const &vrf() const noexcept { return vrf_; }
  void vrfIs(L3::VrfName const &v) {
    if (vrf_.insert(v)) notifyKey(attrVrf_, v);
  }
  void vrfDel(L3::VrfName const &v) {
    if (vrf_.erase(v)) notifyKey(attrVrf_, v);
  }

 private:
  Zel::OrderedSet<L3::VrfName> vrf_;
};

class McastVrfLeakConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrfConfig_, "vrfConfig");
  using VrfConfigs = Zel::MapAttr<L3::VrfName, Vorn::Ptr<VrfConfig>>;

  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  VrfConfigs const &vrfConfig() const noexcept { return vrfConfig_; }
  Vorn::Ptr<VrfConfig> vrfConfig(L3::VrfName const &vrf) const { return vrfConfig_.get(vrf); }
  // Returns the VRF's entry, creating it when absent (publishers: tests, demo).
  Vorn::Ptr<VrfConfig> vrfConfigIs(L3::VrfName const &vrf) {
    if (auto c = vrfConfig_.get(vrf)) return c;
    auto c = Vorn::make<VrfConfig>(vrf.value());
    vrfConfig_.set(vrf, c);
    return c;
  }
  Vorn::Ptr<VrfConfig> vrfConfigDel(L3::VrfName const &vrf) { return vrfConfig_.del(vrf); }

 private:
  VrfConfigs vrfConfig_{this, attrVrfConfig_};
};

}  // namespace Routing::Multicast::VrfLeak
