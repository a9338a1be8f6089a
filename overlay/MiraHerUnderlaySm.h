#pragma once
// Fanorel::MiraHerUnderlaySm: the head-end-replication underlay tracker of one address family. It
// turns changes of the HER tunnel statuses and of the VXLAN VLANs' OISM flood sets into dirty
// marks, so the VRF and L2 reviews recompute the routes that replicate to the VTEP concerned:
//  - a HER tunnel status that is new or whose version moves on marks its VTEP's underlay tunnel
//    in every VRF with route state, and in the L2 flood-set table when the root is L2-enabled;
//  - a VTEP joining or leaving a VXLAN VLAN's flood set marks its underlay tunnel in every VRF;
//    a replaced flood-set object of the same VLAN marks the VTEPs of both objects;
//  - a VXLAN VLAN's flood set going (or retiring with the machine) marks the VLAN in the root's
//    local change set.
// Marking a tunnel already dirty schedules no further review. Status ids of another kind than
// VXLAN ingress replication come from another process's directory: dropped, counted and traced.
//
//   auto sm = MiraHerUnderlaySm::MiraHerUnderlaySmIs(root, herStatusDir, oismFloodSet);   // either may be null

#include <string>
#include <vector>

#include "pkg/iptunnel/OismFloodSet.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "trace/DropCounter.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MiraRoot;

class MiraHerUnderlaySm : public Vorn::Node {
 public:
  using OismFloodSet = Routing::Multicast::Evpn::OismFloodSet;
  using OismVlanFloodSet = Routing::Multicast::Evpn::OismVlanFloodSet;
  using TunnelId = Multicast::Tunnel::TunnelId;

  // One HER tunnel status: its version.
  class NestedSm_TunnelStatus : public Zel::NotifieeConst {
   public:
    NestedSm_TunnelStatus(Multicast::Tunnel::Status const *status, MiraHerUnderlaySm *owner, TunnelId const &id)
        : Zel::NotifieeConst(status), owner_(owner), tunnelId_(id) {}
    TunnelId const &tunnelId() const noexcept { return tunnelId_; }
    MiraHerUnderlaySm *owner() const noexcept { return owner_; }
    void ownerDel() noexcept { owner_ = nullptr; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &c) override;

   private:
    MiraHerUnderlaySm *owner_;
    TunnelId const tunnelId_;
  };

  // One VLAN's flood set: its VTEPs.
  class NestedSm_FloodSet : public Zel::NotifieeConst {
   public:
    NestedSm_FloodSet(OismVlanFloodSet const *floodSet, MiraHerUnderlaySm *owner, Bridging::VlanId vlan)
        : Zel::NotifieeConst(floodSet), owner_(owner), vlanId_(vlan) {}
    Bridging::VlanId vlanId() const noexcept { return vlanId_; }
    OismVlanFloodSet const *floodSet() const noexcept { return static_cast<OismVlanFloodSet const *>(notifier()); }
    MiraHerUnderlaySm *owner() const noexcept { return owner_; }
    void ownerDel() noexcept { owner_ = nullptr; }

    void handleVtep(Nivo::IpGenAddr const &vtep);
    // Every VTEP of the flood set.
    void handleVtep();
    void handleVlanFloodSetDelete();
    void onAttribute(Zel::AttrId attr, Zel::Change const &c) override;

   protected:
    void handleZombieChange(bool z) override;

   private:
    MiraHerUnderlaySm *owner_;
    Bridging::VlanId const vlanId_;
  };

  MiraHerUnderlaySm(MiraRoot *root, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> herStatusDir,
                    Vorn::PtrConst<OismFloodSet> oismFloodSet);
  ~MiraHerUnderlaySm() override;
  static Vorn::Ptr<MiraHerUnderlaySm> MiraHerUnderlaySmIs(
      MiraRoot *root, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> herStatusDir,
      Vorn::PtrConst<OismFloodSet> oismFloodSet);

  MiraRoot *miraRoot() const noexcept { return miraRoot_; }
  Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> const &vxlanMcastHerTunnelStatusDir() const noexcept {
    return herStatusDir_;
  }
  Vorn::PtrConst<OismFloodSet> const &oismFloodSet() const noexcept { return oismFloodSet_; }
  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z);
  std::uint64_t dropCount() const noexcept { return drops_.drops(); }

  void handleVersion(TunnelId const &tunnelId);
  void markL3MrouteUlTunnelDirty(Nivo::IpGenAddr const &tunnelIp);

  NestedSm_TunnelStatus *tunnelStatus(TunnelId const &id) const;
  std::size_t tunnelStatusCount() const noexcept { return tunnelStatus_.size(); }
  void tunnelStatusIs(Vorn::PtrConst<Multicast::Tunnel::Status> const &status);
  void tunnelStatusDel(TunnelId const &id);
  void tunnelStatusDelAll();
  NestedSm_FloodSet *floodSet(Bridging::VlanId vlan) const;
  std::size_t floodSetCount() const noexcept { return floodSet_.size(); }
  void floodSetIs(Vorn::PtrConst<OismVlanFloodSet> const &floodSet);
  void floodSetDel(Bridging::VlanId vlan);
  void floodSetDelAll();

 private:
  void onStatusDir(Zel::AttrId attr, Zel::Change const &c);
  void onFloodSetTable(Zel::AttrId attr, Zel::Change const &c);
  // The VTEPs of one flood set object; false when the set could not be read (dropped and counted).
  bool vtepsOf(OismVlanFloodSet const &fs, std::vector<Nivo::IpGenAddr> &out);

  MiraRoot *const miraRoot_;
  Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> const herStatusDir_;
  Vorn::PtrConst<OismFloodSet> const oismFloodSet_;
  Zel::OrderedMap<TunnelId, Vorn::Ptr<NestedSm_TunnelStatus>> tunnelStatus_;
  Zel::OrderedMap<Bridging::VlanId, Vorn::Ptr<NestedSm_FloodSet>> floodSet_;
  Vorn::Ptr<Zel::Subscription<MiraHerUnderlaySm>> statusSub_;
  Vorn::Ptr<Zel::Subscription<MiraHerUnderlaySm>> floodSetSub_;
  Vorn::DebugHandle const *trace_;
  Zel::DropCounter drops_;
  bool active_ = false;
  bool zombie_ = false;
};

inline Vorn::Ptr<MiraHerUnderlaySm> miraHerUnderlaySmFactory(
    MiraRoot *root, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> herStatusDir,
    Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet) {
  return MiraHerUnderlaySm::MiraHerUnderlaySmIs(root, std::move(herStatusDir), std::move(oismFloodSet));
}

}  // namespace Fanorel
