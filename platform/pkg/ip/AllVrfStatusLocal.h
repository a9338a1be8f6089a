#pragma once
// Ip::AllVrfStatusLocal (the cell path of "ip/vrf/status/local"): the VRFs configured on this
// system, one Ip::VrfStatusLocal per VRF in the collection "vrf", each change publishing the VRF.
// Registered by its type name.

#include <string>

#include "nivo/NamespaceName.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Ip {

// The local status of one VRF; its name is the VRF's name. networkNamespace is the network
// namespace the VRF's kernel state lives in (empty: not set up yet); a change publishes it.
class VrfStatusLocal : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrNetworkNamespace_, "networkNamespace");
  using Zel::Entity::Entity;

  Nivo::NamespaceName const &networkNamespace() const noexcept { return networkNamespace_; }
  void networkNamespaceIs(Nivo::NamespaceName const &ns) {
    Zel::assignAttr(*this, networkNamespace_, ns, attrNetworkNamespace_);
  }

 private:
  Nivo::NamespaceName networkNamespace_;
};

class AllVrfStatusLocal : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrf_, "vrf");
  using Vrfs = Zel::MapAttr<L3::VrfName, Vorn::Ptr<VrfStatusLocal>>;

  using Zel::Entity::Entity;

  Vrfs const &vrf() const noexcept { return vrf_; }
  Vorn::Ptr<VrfStatusLocal> vrf(L3::VrfName const &name) const { return vrf_.get(name); }
  bool vrfHas(L3::VrfName const &name) const { return vrf_.has(name); }
  std::size_t vrfCount() const noexcept { return vrf_.size(); }
  // Returns the VRF's entry, creating it when absent (publishers: tests, demo).
  Vorn::Ptr<VrfStatusLocal> vrfIs(L3::VrfName const &name) {
    if (auto v = vrf_.get(name)) return v;
    auto v = Vorn::make<VrfStatusLocal>(name.value());
    vrf_.set(name, v);
    return v;
  }
  Vorn::Ptr<VrfStatusLocal> vrfDel(L3::VrfName const &name) { return vrf_.del(name); }
  void vrfDelAll() { vrf_.delAll(); }

 private:
  Vrfs vrf_{this, attrVrf_};
};

}  // namespace Ip
