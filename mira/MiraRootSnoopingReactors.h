#pragma once
// The root's reactors on the IGMP/MLD snooping status (status, VLAN, Ethernet group) and on the
// static FDB groups of the bridging configuration (FDB, Ethernet group); private to the root's
// sources and their tests.
//
//   root->zelSnoopingStatus()->vlanStatus(vid)->ethGroup(mac);   // the reactor of a snooped group
//   root->brFdbConfigIs(config);                                   // what the bridging dispatch does
//
// A nested reactor holds a plain pointer to its owner and takes its owner's zombie state. A group
// reactor lets its Ethernet-group key go when it becomes a zombie and asks for it again when it is
// revived. Never: keep a nested reactor past its owner's removal and call its handlers (its owner
// pointer is cleared then, and the handlers do nothing).

#include "mira/MiraRoot.h"
#include "zel/NestedColl.h"

namespace Fanorel {

// A reactor on one Ethernet group of its owner (a snooped VLAN, a static FDB): a member change
// runs handleIntf(intf). The derived reactor runs its first reaction in its own constructor.
template <class Owner>
class EthGroupReactor : public Zel::NotifieeConst {
 public:
  Bridging::EthGroup const *group() const noexcept { return static_cast<Bridging::EthGroup const *>(notifier()); }
  Nivo::EthAddr const &addr() const noexcept { return addr_; }
  Owner *owner() const noexcept { return owner_; }
  void ownerDel() noexcept { owner_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr != Bridging::EthGroup::attrIntf_ || !change.keyIs<Nivo::IntfId>() || isZombie()) return;
    handleIntf(change.key<Nivo::IntfId>());
  }
  virtual void handleIntf(Nivo::IntfId intf) = 0;

 protected:
  EthGroupReactor(Owner *owner, Bridging::EthGroup const *group)
      : Zel::NotifieeConst(group), owner_(owner), addr_(group->addr()) {}
  // By now the reactor is a zombie or has lost its owner (its collection drops it only then), so
  // no derived reaction is missed here.
  ~EthGroupReactor() override {
    notificationActiveIs(false);
    zelDoZombieReactors(true);
  }
  MiraRoot *root() const noexcept { return owner_ ? owner_->root() : nullptr; }

 private:
  Owner *owner_;
  Nivo::EthAddr const addr_;
};

// The snooping status of the family: one reactor per VLAN status.
class MiraRoot::ZelSnoopingStatus : public Zel::NotifieeConst {
 public:
  class NestedSm_VlanStatus;
  using VlanStatusColl = Zel::NestedColl<Bridging::VlanId, NestedSm_VlanStatus>;
  using VlanStatuses = VlanStatusColl::Reactors;

  // Creates a VLAN reactor for every VLAN status present.
  ZelSnoopingStatus(MiraRoot *root, Bridging::IgmpSnooping::Status const *status);
  ~ZelSnoopingStatus() override;
  Bridging::IgmpSnooping::Status const *status() const noexcept {
    return static_cast<Bridging::IgmpSnooping::Status const *>(notifier());
  }
  MiraRoot *root() const noexcept { return root_; }
  void rootDel() noexcept { root_ = nullptr; }

  VlanStatuses const &vlanStatus() const noexcept { return vlanStatus_.reactors(); }
  NestedSm_VlanStatus *vlanStatus(Bridging::VlanId vid) const { return vlanStatus_.find(vid); }
  // Creates the VLAN's reactor or re-points it to another status object.
  NestedSm_VlanStatus *vlanStatusIs(Vorn::PtrConst<Bridging::IgmpSnooping::VlanStatus> const &status);
  // Removes the VLAN's reactor (a zombie from now on) and returns the status it followed.
  Vorn::PtrConst<Bridging::IgmpSnooping::VlanStatus> vlanStatusDel(Bridging::VlanId vid);
  void vlanStatusDelAll() { vlanStatus_.delAll(); }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
  void handleVlanStatus(Bridging::VlanId vid);

 protected:
  void cascadeNotificationActive(bool on) override { vlanStatus_.cascadeActive(on); }
  void cascadeZombie(bool z) override { vlanStatus_.cascadeZombie(z); }

 private:
  MiraRoot *root_;
  VlanStatusColl vlanStatus_{
      {.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};
};

// One VLAN's snooping state: its groups, router interfaces and flooding switch.
class MiraRoot::ZelSnoopingStatus::NestedSm_VlanStatus : public Zel::NotifieeConst {
 public:
  class NestedSm_EthGroup;
  using EthGroupColl = Zel::NestedColl<Nivo::EthAddr, NestedSm_EthGroup>;
  using EthGroups = EthGroupColl::Reactors;

  // Runs handleEthGroup() and handleUseVlanFloodset(), then creates a reactor per group.
  NestedSm_VlanStatus(ZelSnoopingStatus *owner, Bridging::IgmpSnooping::VlanStatus const *status);
  ~NestedSm_VlanStatus() override;
  Bridging::IgmpSnooping::VlanStatus const *status() const noexcept {
    return static_cast<Bridging::IgmpSnooping::VlanStatus const *>(notifier());
  }
  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  ZelSnoopingStatus *owner() const noexcept { return owner_; }
  void ownerDel() noexcept { owner_ = nullptr; }
  MiraRoot *root() const noexcept { return owner_ ? owner_->root() : nullptr; }

  EthGroups const &ethGroup() const noexcept { return ethGroup_.reactors(); }
  NestedSm_EthGroup *ethGroup(Nivo::EthAddr const &e) const { return ethGroup_.find(e); }
  NestedSm_EthGroup *ethGroupIs(Vorn::PtrConst<Bridging::EthGroup> const &group);
  Vorn::PtrConst<Bridging::EthGroup> ethGroupDel(Nivo::EthAddr const &e);
  void ethGroupDelAll() { ethGroup_.delAll(); }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
  void handleEthGroup(Nivo::EthAddr const &e);
  void handleEthGroup();
  void handleUseVlanFloodset();
  void handleRouterIntf(Nivo::IntfId intf);

 protected:
  // Another status object of the VLAN: its groups are followed, and the VLAN is re-decided.
  void postRepoint() override;
  void cascadeNotificationActive(bool on) override { ethGroup_.cascadeActive(on); }
  void cascadeZombie(bool z) override { ethGroup_.cascadeZombie(z); }

 private:
  ZelSnoopingStatus *owner_;
  Bridging::VlanId const vlanId_;
  EthGroupColl ethGroup_{{.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};
};

// One snooped group: a member change marks the group.
class MiraRoot::ZelSnoopingStatus::NestedSm_VlanStatus::NestedSm_EthGroup
    : public EthGroupReactor<NestedSm_VlanStatus> {
 public:
  // Runs handleIntf().
  NestedSm_EthGroup(NestedSm_VlanStatus *owner, Bridging::EthGroup const *group);

  void handleIntf(Nivo::IntfId intf) override;
  void handleIntf();
  void handleDel();

 protected:
  // Entering: the key goes (handleDel). Revived: the group is decided again.
  void handleZombieChange(bool z) override;
};

// The static groups of one FDB id, which the family's root gives Ethernet-group L2 routes.
class MiraRoot::NestedSm_BrFdbConfig : public Zel::NotifieeConst {
 public:
  class NestedSm_EthGroup;
  using EthGroupColl = Zel::NestedColl<Nivo::EthAddr, NestedSm_EthGroup>;
  using EthGroups = EthGroupColl::Reactors;

  // Runs handleBrEthGroup(), then creates a reactor per group; vid is the FDB id as a VLAN.
  NestedSm_BrFdbConfig(MiraRoot *root, Bridging::FdbConfig const *config, Bridging::VlanId vid);
  ~NestedSm_BrFdbConfig() override;
  Bridging::FdbConfig const *config() const noexcept { return static_cast<Bridging::FdbConfig const *>(notifier()); }
  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  Bridging::Fid fid() const noexcept { return Bridging::Fid(vlanId_); }
  MiraRoot *root() const noexcept { return root_; }
  void ownerDel() noexcept { root_ = nullptr; }

  EthGroups const &ethGroup() const noexcept { return ethGroup_.reactors(); }
  NestedSm_EthGroup *ethGroup(Nivo::EthAddr const &e) const { return ethGroup_.find(e); }
  NestedSm_EthGroup *ethGroupIs(Vorn::PtrConst<Bridging::EthGroup> const &group);
  Vorn::PtrConst<Bridging::EthGroup> ethGroupDel(Nivo::EthAddr const &e);
  void ethGroupDelAll() { ethGroup_.delAll(); }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
  void handleBrEthGroup(Nivo::EthAddr const &e);
  void handleBrEthGroup();
  void handleDel();

 protected:
  // Another configuration object: its groups are decided and followed as a new reactor's are.
  void postRepoint() override;
  void cascadeNotificationActive(bool on) override { ethGroup_.cascadeActive(on); }
  void cascadeZombie(bool z) override { ethGroup_.cascadeZombie(z); }
  // Entering: the keys of the groups go (handleDel). Revived: the groups are decided again.
  void handleZombieChange(bool z) override;

 private:
  MiraRoot *root_;
  Bridging::VlanId const vlanId_;
  EthGroupColl ethGroup_{{.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};
};

// One static group: a member change marks its L2 route dirty.
class MiraRoot::NestedSm_BrFdbConfig::NestedSm_EthGroup : public EthGroupReactor<NestedSm_BrFdbConfig> {
 public:
  // Runs handleIntf().
  NestedSm_EthGroup(NestedSm_BrFdbConfig *owner, Bridging::EthGroup const *group);

  void handleIntf(Nivo::IntfId intf) override;
  void handleIntf();

 protected:
  // Another group object: runs handleIntf(), as a new reactor does.
  void postRepoint() override;
};

}  // namespace Fanorel
