#pragma once
// The PIM status of one address family: per VRF whether PIM sparse mode ("pimEnabledSparseModeVrf") and bidirectional
// PIM ("pimEnabledBidirVrf") run, each counting when its entry exists and is true. Registered by its type name.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Pim {

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrPimEnabledSparseModeVrf_, "pimEnabledSparseModeVrf");
  ZEL_ATTR_ID(attrPimEnabledBidirVrf_, "pimEnabledBidirVrf");
  using Vrfs = Zel::MapAttr<L3::VrfName, bool>;

  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  Vrfs const &pimEnabledSparseModeVrf() const noexcept { return sparseMode_; }
  bool pimEnabledSparseModeVrf(L3::VrfName const &vrf) const { return sparseMode_.get(vrf); }
  void pimEnabledSparseModeVrfIs(L3::VrfName const &vrf, bool v) { sparseMode_.set(vrf, v); }
  void pimEnabledSparseModeVrfDel(L3::VrfName const &vrf) { sparseMode_.del(vrf); }

  Vrfs const &pimEnabledBidirVrf() const noexcept { return bidir_; }
  bool pimEnabledBidirVrf(L3::VrfName const &vrf) const { return bidir_.get(vrf); }
  void pimEnabledBidirVrfIs(L3::VrfName const &vrf, bool v) { bidir_.set(vrf, v); }
  void pimEnabledBidirVrfDel(L3::VrfName const &vrf) { bidir_.del(vrf); }

 private:
  Vrfs sparseMode_{this, attrPimEnabledSparseModeVrf_};
  Vrfs bidir_{this, attrPimEnabledBidirVrf_};
};

}  // namespace Routing::Multicast::Pim
