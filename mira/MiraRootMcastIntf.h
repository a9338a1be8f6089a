#pragma once
// The root's reactors on the multicast-interface applications (one per VRF machine) and on the
// entries of the IP tunnel VLAN group status; private to the root's sources and their tests.
// Each reacts only while attached, not a zombie and with its root back pointer set.

#include "mira/MiraRoot.h"
#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"
#include "pkg/routing/MulticastIntfsApp.h"

namespace Fanorel {

// One VRF's multicast-interface application machine: an interface entering or leaving its set
// marks the interface's VLAN.
class MiraRoot::NestedSm_AppRootSm : public Zel::NotifieeConst {
 public:
  NestedSm_AppRootSm(MiraRoot *root, Routing::Multicast::MulticastIntfsAppRootSm const *sm)
      : Zel::NotifieeConst(sm), root_(root) {}
  Routing::Multicast::MulticastIntfsAppRootSm const *appRootSm() const noexcept {
    return static_cast<Routing::Multicast::MulticastIntfsAppRootSm const *>(notifier());
  }
  void ownerDel() noexcept { root_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr != Routing::Multicast::MulticastIntfsAppRootSm::attrMulticastIntf_ || !change.keyIs<Nivo::IntfId>())
      return;
    if (!root_ || isZombie() || !appRootSm()) return;
    root_->handleMcastIntf(appRootSm()->vrf(), change.key<Nivo::IntfId>(), appRootSm()->af());
  }

 private:
  MiraRoot *root_;
};

// One VLAN's flood groups: any change of the entry marks the VLAN.
class MiraRoot::NestedSm_VlanToFloodGroup : public Zel::NotifieeConst {
 public:
  NestedSm_VlanToFloodGroup(MiraRoot *root, Routing::Multicast::VlanToFloodGroup const *entry)
      : Zel::NotifieeConst(entry), root_(root) {}
  Routing::Multicast::VlanToFloodGroup const *entry() const noexcept {
    return static_cast<Routing::Multicast::VlanToFloodGroup const *>(notifier());
  }
  void ownerDel() noexcept { root_ = nullptr; }

  void onAttribute(Zel::AttrId, Zel::Change const &) override {
    if (root_ && !isZombie() && entry()) root_->handleVlanToFloodGrp(entry()->vlanId());
  }

 private:
  MiraRoot *root_;
};

// One overlay (VLAN, group) pair's multicast group: any change of the entry marks the VLAN.
class MiraRoot::NestedSm_VlanToMulticastGroup : public Zel::NotifieeConst {
 public:
  NestedSm_VlanToMulticastGroup(MiraRoot *root, Routing::Multicast::VlanToMulticastGroup const *entry)
      : Zel::NotifieeConst(entry), root_(root) {}
  Routing::Multicast::VlanToMulticastGroup const *entry() const noexcept {
    return static_cast<Routing::Multicast::VlanToMulticastGroup const *>(notifier());
  }
  void ownerDel() noexcept { root_ = nullptr; }

  void onAttribute(Zel::AttrId, Zel::Change const &) override {
    if (root_ && !isZombie() && entry()) root_->handleVlanToMulticastGrp(entry()->overlayVlanGroup());
  }

 private:
  MiraRoot *root_;
};

}  // namespace Fanorel
