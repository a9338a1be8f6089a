#pragma once
// Routing::Multicast::MulticastIntfsAppRootSmColl: the routing package's machines of the
// multicast-interface applications, one Routing::Multicast::MulticastIntfsAppRootSm per VRF
// ("vrfSm", each change publishing the VRF). A machine is built on the family's application
// directory ("multicastIntfs/application") and keeps the VRF's multicast interfaces in
// "multicastIntf". In this stand-in the host (tests, demo) states those interfaces.
//
//   coll->vrfSmIs(vrf, af, appDir)->multicastIntfIs(Nivo::IntfId("Vlan10"));

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Exception.h"

namespace Routing::Multicast {

class MulticastIntfsAppRootSm : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMulticastIntf_, "multicastIntf");
  using MulticastIntfs = Zel::MapAttr<Nivo::IntfId, bool>;

  MulticastIntfsAppRootSm(L3::VrfName const &vrf, Nivo::AddressFamily af, Vorn::PtrConst<Zel::Dir> appDir)
      : Zel::Entity(vrf.value()), vrf_(vrf), af_(af), appDir_(std::move(appDir)) {}

  L3::VrfName const &vrf() const noexcept { return vrf_; }
  Nivo::AddressFamily af() const noexcept { return af_; }
  Vorn::PtrConst<Zel::Dir> const &appDir() const noexcept { return appDir_; }

  MulticastIntfs const &multicastIntf() const noexcept { return multicastIntf_; }
  bool multicastIntfHas(Nivo::IntfId intf) const { return multicastIntf_.has(intf); }
  void multicastIntfIs(Nivo::IntfId intf) { multicastIntf_.set(intf, true); }
  void multicastIntfDel(Nivo::IntfId intf) { multicastIntf_.del(intf); }

 private:
  L3::VrfName const vrf_;
  Nivo::AddressFamily const af_;
  Vorn::PtrConst<Zel::Dir> const appDir_;
  MulticastIntfs multicastIntf_{this, attrMulticastIntf_};
};

class MulticastIntfsAppRootSmColl : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrVrfSm_, "vrfSm");
  using VrfSms = Zel::MapAttr<L3::VrfName, Vorn::Ptr<MulticastIntfsAppRootSm>>;

  MulticastIntfsAppRootSmColl() = default;

  VrfSms const &vrfSm() const noexcept { return vrfSm_; }
  Vorn::Ptr<MulticastIntfsAppRootSm> vrfSm(L3::VrfName const &vrf) const { return vrfSm_.get(vrf); }
  bool vrfSmHas(L3::VrfName const &vrf) const { return vrfSm_.has(vrf); }
  // Creates the VRF's machine; an existing one built with another family or directory is refused.
  Vorn::Ptr<MulticastIntfsAppRootSm> vrfSmIs(L3::VrfName const &vrf, Nivo::AddressFamily af,
                                             Vorn::PtrConst<Zel::Dir> const &appDir) {
    return Zel::instantiateIn(
        vrfSm_, vrf, "Routing::Multicast::MulticastIntfsAppRootSmColl", "vrfSm",
        [&](MulticastIntfsAppRootSm const &m) -> char const * {
          if (m.af() != af) return "af";
          return m.appDir() != appDir ? "appDir" : nullptr;
        },
        [&] { return Vorn::make<MulticastIntfsAppRootSm>(vrf, af, appDir); });
  }
  Vorn::Ptr<MulticastIntfsAppRootSm> vrfSmDel(L3::VrfName const &vrf) { return vrfSm_.del(vrf); }
  void vrfSmDelAll() { vrfSm_.delAll(); }

 private:
  VrfSms vrfSm_{this, attrVrfSm_};
};

}  // namespace Routing::Multicast
