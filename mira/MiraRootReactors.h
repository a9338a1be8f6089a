#pragma once
// The root's nested reactors: on its MFIB VRF directory, on the NSF clock, on the bridging
// state (topology map, VLAN statuses, VLAN and switch-interface configurations), on the GRE and
// VPLS tunnel statuses and on the LAG interface statuses; private to the root's sources and their
// tests.

#include <string>

#include "mira/IntfList.h"
#include "mira/MiraRoot.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "pkg/routing/MfibVrfDir.h"
#include "state/tunnel/McastGreTunnelIntfStatus.h"
#include "state/tunnel/McastTunnel.h"
#include "tumo/Clock.h"
#include "zel/NestedColl.h"

namespace Fanorel {

// Follows the mfibVrfAdapter entries of the root's MFIB VRF directory.
class MiraRoot::ZelMfibVrf : public Zel::NotifieeConst {
 public:
  ZelMfibVrf(MiraRoot *root, Routing::Multicast::Fib::MfibVrfDir const *dir) : Zel::NotifieeConst(dir), root_(root) {
    if (dir) handleMfibVrfDir();
  }
  Routing::Multicast::Fib::MfibVrfDir const *dir() const noexcept {
    return static_cast<Routing::Multicast::Fib::MfibVrfDir const *>(notifier());
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr != Routing::Multicast::Fib::MfibVrfDir::attrMfibVrfAdapter_ || !change.keyIs<L3::VrfName>()) return;
    if (root_ && !isZombie()) root_->handleMfibVrfDir(change.key<L3::VrfName>());
  }
  void handleMfibVrfDir() {
    if (root_ && !isZombie()) root_->handleMfibVrfDir();
  }
  void rootDel() noexcept { root_ = nullptr; }

 private:
  MiraRoot *root_;
};

// The NSF deadline: NSF completes when the clock reaches it.
class MiraRoot::ZelNsfTimer : public Zel::Clock::NotifieeConst {
 public:
  ZelNsfTimer(MiraRoot *root, Zel::Clock const *clock) : Zel::Clock::NotifieeConst(clock), root_(root) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Zel::Clock::attrTimeMin_ && root_ && !isZombie()) root_->doNsfComplete();
  }
  void rootDel() noexcept { root_ = nullptr; }

 private:
  MiraRoot *root_;
};

// The topology map: for every VLAN of the bridging topology configuration the topology it is in.
// It keeps one ZelTopo per topology that has at least one VLAN, and one ZelTopoPort per port of
// such a topology; a VLAN is marked when it changes topology, and a port's member VLANs when it
// enters or leaves forwarding.
class MiraRoot::ZelBrTopo : public Zel::NotifieeConst {
 public:
  class ZelTopo;
  using ZelTopoColl = Zel::NestedColl<std::string, ZelTopo>;
  using ZelTopos = ZelTopoColl::Reactors;

  ZelBrTopo(MiraRoot *root, Bridging::Topology::Config const *config) : Zel::NotifieeConst(config), root_(root) {}
  Bridging::Topology::Config const *config() const noexcept {
    return static_cast<Bridging::Topology::Config const *>(notifier());
  }
  MiraRoot *root() const noexcept { return root_; }
  void rootDel() noexcept { root_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
  void handleVidToTopoMap(Bridging::VlanId vid);

  // The topology each VLAN was last attached to here.
  Zel::OrderedMap<Bridging::VlanId, std::string> const &oldVidToTopoMap() const noexcept { return oldVidToTopoMap_; }
  void oldVidToTopoMapIs(Bridging::VlanId vid, std::string const &name) { oldVidToTopoMap_.put(vid, name); }
  void oldVidToTopoMapDel(Bridging::VlanId vid) { oldVidToTopoMap_.erase(vid); }
  void oldVidToTopoMapDelAll() { oldVidToTopoMap_.clear(); }

  ZelTopos const &zelTopo() const noexcept { return zelTopo_.reactors(); }
  ZelTopo *zelTopo(std::string const &name) const { return zelTopo_.find(name); }
  // Creates the topology's reactor or re-points the one of that name.
  ZelTopo *topoIs(Vorn::PtrConst<Bridging::Topology::TopoConfig> const &config);
  // Removes the reactor; its deletion handling runs, then that of its ports.
  void topoDel(std::string const &name) { zelTopo_.del(name); }
  void topoDelAll() { zelTopo_.delAll(); }

 protected:
  void cascadeNotificationActive(bool on) override { zelTopo_.cascadeActive(on); }
  void cascadeZombie(bool z) override { zelTopo_.cascadeZombie(z); }

 private:
  MiraRoot *root_;
  Zel::OrderedMap<Bridging::VlanId, std::string> oldVidToTopoMap_;
  ZelTopoColl zelTopo_{{.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};
};

// One topology with its VLANs and a reactor per port.
class MiraRoot::ZelBrTopo::ZelTopo : public Zel::NotifieeConst {
 public:
  class ZelTopoPort;
  using ZelTopoPortColl = Zel::NestedColl<Nivo::IntfId, ZelTopoPort>;
  using ZelTopoPorts = ZelTopoPortColl::Reactors;

  ZelTopo(Bridging::Topology::TopoConfig const *config, ZelBrTopo *brTopo)
      : Zel::NotifieeConst(config), brTopo_(brTopo), name_(config->name()) {}
  // Creates the port reactors; each runs its state reaction once.
  void init();
  Bridging::Topology::TopoConfig const *topo() const noexcept {
    return static_cast<Bridging::Topology::TopoConfig const *>(notifier());
  }
  std::string const &name() const noexcept { return name_; }
  ZelBrTopo *brTopo() const noexcept { return brTopo_; }
  void ownerDel() noexcept { brTopo_ = nullptr; }

  // The ports of the topology in the forwarding state.
  std::uint32_t forwardingPorts() const;

  Zel::OrderedSet<Bridging::VlanId> const &vidList() const noexcept { return vidList_; }
  bool vidListHas(Bridging::VlanId vid) const { return vidList_.has(vid); }
  void vidListIs(Bridging::VlanId vid) { vidList_.insert(vid); }
  void vidListDel(Bridging::VlanId vid) { vidList_.erase(vid); }
  void vidListDelAll() { vidList_.clear(); }

  ZelTopoPorts const &zelTopoPort() const noexcept { return zelTopoPort_.reactors(); }
  ZelTopoPort *zelTopoPort(Nivo::IntfId intf) const { return zelTopoPort_.find(intf); }
  // A new port runs its state reaction once; a present one takes the value.
  void topoPortIs(Bridging::Topology::TopoPortConfig const &config);
  // The port's deletion handling runs as it goes.
  void topoPortDel(Nivo::IntfId intf) { zelTopoPort_.del(intf); }
  void topoPortDelAll() { zelTopoPort_.delAll(); }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
  void handleTopoPort(Nivo::IntfId port, PortChange change);
  void handleDel();

 protected:
  void postRepoint() override;
  void cascadeNotificationActive(bool on) override { zelTopoPort_.cascadeActive(on); }
  // Entering, the ports follow the topology's own deletion handling (handleDel), not the cascade.
  void cascadeZombie(bool z) override;
  void handleZombieChange(bool z) override;

 private:
  MiraRoot *root() const noexcept { return brTopo_ ? brTopo_->root() : nullptr; }

  ZelBrTopo *brTopo_;
  std::string const name_;
  Zel::OrderedSet<Bridging::VlanId> vidList_;
  ZelTopoPortColl zelTopoPort_{
      {.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};
  // Set while the topology is being torn down: its ports no longer publish the count.
  bool deleting_ = false;
};

// One port of a topology. The port configuration is a value of the topology's collection, so
// the topology hands each new value to its port reactor.
class MiraRoot::ZelBrTopo::ZelTopo::ZelTopoPort : public Zel::NotifieeConst {
 public:
  ZelTopoPort(ZelTopo *zelTopo, Bridging::Topology::TopoPortConfig const &config)
      : zelTopo_(zelTopo), topoPort_(config), intfId_(config.intfId) {}
  Bridging::Topology::TopoPortConfig const &topoPort() const noexcept { return topoPort_; }
  // A different configuration runs the state reaction again.
  void topoPortIs(Bridging::Topology::TopoPortConfig const &config);
  Nivo::IntfId intfId() const noexcept { return intfId_; }
  Bridging::Topology::PortState oldState() const noexcept { return oldState_; }
  void ownerDel() noexcept { zelTopo_ = nullptr; }

  void handleState();
  void handleDel();

 protected:
  void handleZombieChange(bool z) override {
    if (z) handleDel();
  }

 private:
  ZelTopo *zelTopo_;
  Bridging::Topology::TopoPortConfig topoPort_;
  Nivo::IntfId const intfId_;
  Bridging::Topology::PortState oldState_ = Bridging::Topology::PortState::disabled;
};

// The VLAN statuses: a VLAN that comes or goes is marked, and its L2 flood sets follow it.
class MiraRoot::ZelVlanStatusDir : public Zel::NotifieeConst {
 public:
  class NestedSm_VlanStatus;
  using VlanStatusColl = Zel::NestedColl<Bridging::VlanId, NestedSm_VlanStatus>;
  using VlanStatuses = VlanStatusColl::Reactors;

  ZelVlanStatusDir(MiraRoot *root, Bridging::VlanStatusDir const *dir) : Zel::NotifieeConst(dir), root_(root) {}
  // A reactor for every VLAN status present.
  void init();
  Bridging::VlanStatusDir const *dir() const noexcept {
    return static_cast<Bridging::VlanStatusDir const *>(notifier());
  }
  MiraRoot *root() const noexcept { return root_; }
  void rootDel() noexcept { root_ = nullptr; }

  VlanStatuses const &vlanStatus() const noexcept { return vlanStatus_.reactors(); }
  NestedSm_VlanStatus *vlanStatus(Bridging::VlanId vid) const { return vlanStatus_.find(vid); }
  // Creates or re-points the VLAN's reactor; runs handleVlanStatus unless it already followed it.
  // The directory's entries are filed under their key: a status that names another VLAN is
  // still the status of the key's VLAN, so the entry's removal finds its reactor.
  void vlanStatusIs(Bridging::VlanId vid, Vorn::PtrConst<Bridging::VlanStatus> const &status);
  // A status handed over on its own is filed under the VLAN it names.
  void vlanStatusIs(Vorn::PtrConst<Bridging::VlanStatus> const &status);
  // Removes the VLAN's reactor, then runs handleVlanStatus; nothing when there was none.
  void vlanStatusDel(Bridging::VlanId vid);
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

// One VLAN status: a member-port change marks the VLAN it is filed under.
class MiraRoot::ZelVlanStatusDir::NestedSm_VlanStatus : public Zel::NotifieeConst {
 public:
  NestedSm_VlanStatus(ZelVlanStatusDir *dir, Bridging::VlanStatus const *status, Bridging::VlanId vid)
      : Zel::NotifieeConst(status), dir_(dir), vlanId_(vid) {}
  Bridging::VlanStatus const *status() const noexcept { return static_cast<Bridging::VlanStatus const *>(notifier()); }
  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  void ownerDel() noexcept { dir_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
  void handleVlanPortStatus(Nivo::IntfId intf);

 private:
  ZelVlanStatusDir *dir_;
  Bridging::VlanId const vlanId_;
};

// One VLAN configuration: a MAC-learning change marks the VLAN.
class MiraRoot::ZelVlanConfig : public Zel::NotifieeConst {
 public:
  ZelVlanConfig(MiraRoot *root, Bridging::VlanConfig const *config)
      : Zel::NotifieeConst(config), miraRoot_(root), vlanId_(config->vlanId()) {}
  Bridging::VlanConfig const *vlanConfig() const noexcept {
    return static_cast<Bridging::VlanConfig const *>(notifier());
  }
  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  void ownerDel() noexcept { miraRoot_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Bridging::VlanConfig::attrMacLearning_ && !isZombie()) handleVlanMacLearning();
  }
  void handleVlanMacLearning();

 protected:
  void postRepoint() override {
    if (vlanConfig() && !isZombie()) handleVlanMacLearning();
  }

 private:
  MiraRoot *miraRoot_;
  Bridging::VlanId const vlanId_;
};

// One switch-interface configuration: a flooding change re-examines every VLAN of the
// interface's VRF. Source-port filtering decides whether a route's accepting port is pruned, so
// its change re-examines them too; the egress translations do not concern this reactor.
class MiraRoot::NestedSm_BrSwitchIntfConfig : public Zel::NotifieeConst {
 public:
  NestedSm_BrSwitchIntfConfig(MiraRoot *root, Bridging::SwitchIntfConfig const *config)
      : Zel::NotifieeConst(config), root_(root), intfId_(config->intfId()) {}
  Bridging::SwitchIntfConfig const *config() const noexcept {
    return static_cast<Bridging::SwitchIntfConfig const *>(notifier());
  }
  Nivo::IntfId intfId() const noexcept { return intfId_; }
  void ownerDel() noexcept { root_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    using C = Bridging::SwitchIntfConfig;
    if (isZombie()) return;
    if (attr == C::attrFloodingEnabled_ || attr == C::attrMode_ || attr == C::attrSourcePortFiltering_)
      handleFloodingEnabled();
  }
  void handleFloodingEnabled();

 protected:
  // Another configuration object under the interface counts as a flooding change.
  void postRepoint() override {
    if (config() && !isZombie()) handleFloodingEnabled();
  }

 private:
  MiraRoot *root_;
  Nivo::IntfId const intfId_;
};

// One GRE tunnel interface status: created, re-pointed to another status object, or moved to a
// new version, it runs the root's update for its interface; removed, nothing.
class MiraRoot::NestedSm_GreTunnelStatus : public Zel::NotifieeConst {
 public:
  NestedSm_GreTunnelStatus(MiraRoot *root, Nivo::IntfId intf, McastGreTunnelIntfStatus const *status)
      : Zel::NotifieeConst(status), root_(root), intfId_(intf) {}
  McastGreTunnelIntfStatus const *status() const noexcept {
    return static_cast<McastGreTunnelIntfStatus const *>(notifier());
  }
  Nivo::IntfId intfId() const noexcept { return intfId_; }
  void ownerDel() noexcept { root_ = nullptr; }
  // The update a new reactor runs once.
  void handleInit() {
    if (root_ && status() && !isZombie()) root_->handleGreTunnelUpdate(intfId_);
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == McastGreTunnelIntfStatus::attrVersion_) handleInit();
  }

 protected:
  void postRepoint() override { handleInit(); }

 private:
  MiraRoot *root_;
  Nivo::IntfId const intfId_;
};

// One VPLS pseudowire encapsulation status, keyed by the pseudowire's tunnel id; as the GRE one.
class MiraRoot::NestedSm_VplsPwEncapStatus : public Zel::NotifieeConst {
 public:
  NestedSm_VplsPwEncapStatus(MiraRoot *root, Multicast::Tunnel::TunnelId const &id,
                             Multicast::Tunnel::Status const *status)
      : Zel::NotifieeConst(status), root_(root), tunnelId_(id) {}
  Multicast::Tunnel::Status const *status() const noexcept {
    return static_cast<Multicast::Tunnel::Status const *>(notifier());
  }
  Multicast::Tunnel::TunnelId const &tunnelId() const noexcept { return tunnelId_; }
  void ownerDel() noexcept { root_ = nullptr; }
  void handleInit() {
    if (root_ && status() && !isZombie()) root_->handleVplsPwEncapUpdate(tunnelId_);
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Multicast::Tunnel::Status::attrVersion_) handleInit();
  }

 protected:
  void postRepoint() override { handleInit(); }

 private:
  MiraRoot *root_;
  Multicast::Tunnel::TunnelId const tunnelId_;
};

// The LAG interface statuses: one reactor per port-channel status. Creating or re-pointing a
// port-channel's reactor marks nothing; a member change marks the LAG, and so does detaching or
// re-attaching a reactor whose status still lists members (its entry left the directory, or the
// whole reactor is detached, replaced or dropped).
class MiraRoot::ZelLagStatusReactor : public Zel::NotifieeConst {
 public:
  class NestedSm_LagIntfStatus;
  using LagIntfStatusColl = Zel::NestedColl<Nivo::IntfId, NestedSm_LagIntfStatus>;

  ZelLagStatusReactor(MiraRoot *root, Interface::EthLagIntfStatusDir const *dir)
      : Zel::NotifieeConst(dir), root_(root) {}
  // A reactor for every port-channel status present.
  void init();
  Interface::EthLagIntfStatusDir const *dir() const noexcept {
    return static_cast<Interface::EthLagIntfStatusDir const *>(notifier());
  }
  MiraRoot *root() const noexcept { return root_; }
  void rootDel() noexcept { root_ = nullptr; }

  LagIntfStatusColl::Reactors const &lagIntfStatus() const noexcept { return lagIntfStatus_.reactors(); }
  NestedSm_LagIntfStatus *lagIntfStatus(Nivo::IntfId lag) const { return lagIntfStatus_.find(lag); }
  void lagIntfStatusIs(Nivo::IntfId lag, Vorn::PtrConst<Interface::EthLagIntfStatus> const &status);
  // The reactor is detached first, so its handleDel runs.
  void lagIntfStatusDel(Nivo::IntfId lag) { lagIntfStatus_.del(lag); }
  void lagIntfStatusDelAll() { lagIntfStatus_.delAll(); }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 protected:
  void cascadeNotificationActive(bool on) override { lagIntfStatus_.cascadeActive(on); }
  void cascadeZombie(bool z) override { lagIntfStatus_.cascadeZombie(z); }

 private:
  MiraRoot *root_;
  LagIntfStatusColl lagIntfStatus_{
      {.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};
};

class MiraRoot::ZelLagStatusReactor::NestedSm_LagIntfStatus : public Zel::NotifieeConst {
 public:
  NestedSm_LagIntfStatus(ZelLagStatusReactor *owner, Nivo::IntfId lag, Interface::EthLagIntfStatus const *status)
      : Zel::NotifieeConst(status), owner_(owner), lag_(lag) {}
  Interface::EthLagIntfStatus const *status() const noexcept {
    return static_cast<Interface::EthLagIntfStatus const *>(notifier());
  }
  Nivo::IntfId lag() const noexcept { return lag_; }
  void ownerDel() noexcept { owner_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
  void handleMember(Nivo::IntfId member);
  void handleDel();

 protected:
  // Detached or re-attached.
  void handleZombieChange(bool) override { handleDel(); }

 private:
  MiraRoot *root() const noexcept { return owner_ ? owner_->root() : nullptr; }

  ZelLagStatusReactor *owner_;
  Nivo::IntfId const lag_;
};

}  // namespace Fanorel
