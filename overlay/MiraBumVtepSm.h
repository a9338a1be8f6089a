#pragma once
// Fanorel::MiraBumVtepSm: counts, per remote VTEP, the VLAN OISM flood sets that list it. The PV-set
// construction creates a VTEP's VXLAN BUM tunnel configuration when it builds a VLAN's core-side
// flood set and never deletes one; this machine is the other half: when no flood set lists a VTEP
// any more its BUM configuration is deleted, and at its start it deletes every configuration whose
// VTEP no flood set lists. It turns membership changes into dirty marks: a VTEP joining a VLAN's
// flood set marks the VLAN, one leaving marks its underlay tunnel, and every new or changed BUM
// tunnel status marks that tunnel, so the route review recomputes the routes concerned.
//
// The counts are derived, not kept as numbers: per VTEP the set of VLANs whose flood set lists it
// (vtepToVlanList), and refCount is that set's size. So a pair counts once however often it is
// notified, a removal of a pair that was never counted changes nothing, removing a VLAN's flood
// set takes its VLAN out of every VTEP it listed, a replaced flood-set object is diffed against
// the old one, and no count wraps. A read of a VTEP set that meets corruption changes no count;
// the machine reads the set again a second later, and holds back its start's deletions until
// every flood set was read cleanly.
//
//   auto sm = MiraBumVtepSm::MiraBumVtepSmIs(changeSet, bumConfigDir, bumStatusDir, oismFloodSet);
//
// Dropping the last reference retires every reactor (each VLAN flood set marks its VLAN); the BUM
// configurations stay and the counts are lost: the next machine's start reconciles them.

#include <cstdint>
#include <string>
#include <vector>

#include "nivo/IpGenAddr.h"
#include "overlay/VlanIdSet.h"
#include "pkg/iptunnel/OismFloodSet.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "trace/DropCounter.h"
#include "tumo/Clock.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"
#include "zel/Subscription.h"

namespace Fanorel {

// The VLANs whose flood set lists one VTEP.
class VtepToVlanList : public Vorn::Node {
 public:
  explicit VtepToVlanList(Nivo::IpGenAddr const &vtep) : vtep_(vtep) {}
  Nivo::IpGenAddr const &vtep() const noexcept { return vtep_; }
  VlanIdSet const &vlanList() const noexcept { return vlanList_; }
  bool vlanList(Bridging::VlanId vlan) const noexcept { return vlanList_.has(vlan); }
  // True when the membership changed.
  bool vlanListIs(Bridging::VlanId vlan, bool member) noexcept {
    return member ? vlanList_.insert(vlan) : vlanList_.erase(vlan);
  }
  bool vlanListDel(Bridging::VlanId vlan) noexcept { return vlanList_.erase(vlan); }
  void vlanListDelAll() noexcept { vlanList_.clear(); }

 private:
  Nivo::IpGenAddr const vtep_;
  VlanIdSet vlanList_;
};

class MiraBumVtepSm : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrRefCount_, "refCount");

  // One VLAN's flood set: its VTEP set. The VTEPs it counts are those whose VLAN list holds it.
  class NestedSm_FloodSet : public Zel::NotifieeConst {
   public:
    NestedSm_FloodSet(Vorn::PtrConst<Routing::Multicast::Evpn::OismVlanFloodSet> const &floodSet, MiraBumVtepSm *owner,
                      Bridging::VlanId vlanId);
    Bridging::VlanId vlanId() const noexcept { return vlanId_; }
    Routing::Multicast::Evpn::OismVlanFloodSet const *floodSet() const noexcept {
      return static_cast<Routing::Multicast::Evpn::OismVlanFloodSet const *>(notifier());
    }
    // The number of VTEPs whose count holds this VLAN.
    std::size_t counted() const noexcept { return counted_; }
    // The last read of the VTEP set met corruption: its counts wait for a clean read.
    bool stale() const noexcept { return stale_; }

    // One VTEP's change.
    void handleVtep(Nivo::IpGenAddr const &vtep);
    // Every VTEP: the counts made equal to the set as it is now (false when the set could not be
    // read; nothing is then changed).
    bool handleVtep();
    void handleVlanFloodSetDelete();
    // Takes the VLAN out of every VTEP it counts.
    void uncountAll();
    void ownerDel() noexcept { owner_ = nullptr; }

    void onAttribute(Zel::AttrId attr, Zel::Change const &c) override;

   protected:
    void handleZombieChange(bool z) override;

   private:
    MiraBumVtepSm *owner_;
    Bridging::VlanId const vlanId_;
    std::size_t counted_ = 0;
    bool stale_ = false;
  };

  // One BUM tunnel's status: its version.
  class NestedSm_TunnelStatus : public Zel::NotifieeConst {
   public:
    NestedSm_TunnelStatus(Vorn::PtrConst<Multicast::Tunnel::Status> const &status, MiraBumVtepSm *owner,
                          Multicast::Tunnel::TunnelId const &tunnelId);
    Multicast::Tunnel::TunnelId const &tunnelId() const noexcept { return tunnelId_; }
    void ownerDel() noexcept { owner_ = nullptr; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &c) override;

   private:
    MiraBumVtepSm *owner_;
    Multicast::Tunnel::TunnelId const tunnelId_;
  };

  MiraBumVtepSm(Vorn::Ptr<DirtyChangeSet> dirtyChangeSet,
                Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> vxlanBumTunnelConfigDir,
                Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> vxlanBumTunnelStatusDir,
                Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet);
  ~MiraBumVtepSm() override;
  static Vorn::Ptr<MiraBumVtepSm> MiraBumVtepSmIs(
      Vorn::Ptr<DirtyChangeSet> dirtyChangeSet,
      Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> vxlanBumTunnelConfigDir,
      Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> vxlanBumTunnelStatusDir,
      Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet);

  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> const &vxlanBumTunnelConfigDir() const noexcept {
    return configDir_;
  }
  Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> const &vxlanBumTunnelStatusDir() const noexcept {
    return statusDir_;
  }
  Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const &oismFloodSet() const noexcept { return oismFloodSet_; }
  bool initialized() const noexcept { return initialized_; }
  // The start's deletions wait for a clean read of every flood set.
  bool reconcilePending() const noexcept { return reconcilePending_; }

  // refCount: per VTEP the number of VLAN flood sets that list it; no entry at 0.
  std::uint32_t refCount(Nivo::IpGenAddr const &vtep) const;
  std::size_t refCountCount() const noexcept { return refCount_.size(); }
  Zel::HashMap<Nivo::IpGenAddr, std::uint32_t> const &refCountColl() const noexcept { return refCount_; }
  // Stores the count: unchanged does nothing; otherwise handleRefCount runs, then the change is
  // published.
  void refCountIs(Nivo::IpGenAddr const &vtep, std::uint32_t count);
  void refCountDel(Nivo::IpGenAddr const &vtep);
  void refCountDelAll();
  void handleRefCount(Nivo::IpGenAddr const &vtep);

  VtepToVlanList const *vtepToVlanList(Nivo::IpGenAddr const &vtep) const;
  Zel::HashMap<Nivo::IpGenAddr, Vorn::Ptr<VtepToVlanList>> const &vtepToVlanListColl() const noexcept {
    return vtepToVlanList_;
  }

  NestedSm_FloodSet *floodSet(Bridging::VlanId vlan) const;
  std::size_t floodSetCount() const noexcept { return floodSet_.size(); }
  void floodSetIs(Vorn::PtrConst<Routing::Multicast::Evpn::OismVlanFloodSet> const &floodSet);
  void floodSetDel(Bridging::VlanId vlan);
  void floodSetDelAll();
  NestedSm_TunnelStatus *tunnelStatus(Multicast::Tunnel::TunnelId const &id) const;
  void tunnelStatusIs(Vorn::PtrConst<Multicast::Tunnel::Status> const &status);
  void tunnelStatusDel(Multicast::Tunnel::TunnelId const &id);
  void tunnelStatusDelAll();

  void handleVersion(Multicast::Tunnel::TunnelId const &tunnelId);
  void markVlanDirty(Bridging::VlanId vlan);
  void markUlTunnelDirty(Nivo::IpGenAddr const &tunnelIp);
  void handleInitialized();

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z);

  // Bad outside input: status ids of another kind, VTEPs without an address, unreadable sets.
  std::uint64_t dropCount() const noexcept { return drops_.drops(); }
  Vorn::DebugHandle const *traceHandle() const noexcept { return trace_; }

  std::string describe() const override { return "Fanorel::MiraBumVtepSm"; }

 private:
  friend class NestedSm_FloodSet;
  class RetryTimer;

  // The pair (VLAN, VTEP) counted or not; true when that changed.
  bool countIn(Nivo::IpGenAddr const &vtep, Bridging::VlanId vlan);
  bool countOut(Nivo::IpGenAddr const &vtep, Bridging::VlanId vlan);
  // The VTEPs whose count holds the VLAN.
  std::vector<Nivo::IpGenAddr> countedIn(Bridging::VlanId vlan) const;
  void onFloodSetTable(Zel::AttrId attr, Zel::Change const &c);
  // A flood set filed under its own VLAN; another one is dropped and counted.
  bool filedRight(Bridging::VlanId key, Routing::Multicast::Evpn::OismVlanFloodSet const &fs);
  void onStatusDir(Zel::AttrId attr, Zel::Change const &c);
  // Every flood set of the table: reactors made or re-pointed; false when a read met corruption.
  bool scanFloodSets();
  // Deletes the BUM configurations whose VTEP no flood set lists.
  void deleteUnusedConfigs();
  // A read met corruption: read again a second later.
  void retryIs();
  void retry();

  Vorn::Ptr<DirtyChangeSet> dirtyChangeSet_;
  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> configDir_;
  Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> statusDir_;
  Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet_;
  Zel::HashMap<Nivo::IpGenAddr, Vorn::Ptr<VtepToVlanList>> vtepToVlanList_;
  Zel::OrderedMap<Multicast::Tunnel::TunnelId, Vorn::Ptr<NestedSm_TunnelStatus>> tunnelStatus_;
  Zel::OrderedMap<Bridging::VlanId, Vorn::Ptr<NestedSm_FloodSet>> floodSet_;
  Zel::HashMap<Nivo::IpGenAddr, std::uint32_t> refCount_;
  Vorn::Ptr<Zel::Subscription<MiraBumVtepSm>> floodSetSub_;
  Vorn::Ptr<Zel::Subscription<MiraBumVtepSm>> statusSub_;
  Vorn::Ptr<RetryTimer> retry_;
  Vorn::DebugHandle const *trace_;
  Zel::DropCounter drops_;
  bool initialized_ = false;
  bool reconcilePending_ = false;
  bool active_ = false;
  bool zombie_ = false;
};

inline Vorn::Ptr<MiraBumVtepSm> miraBumVtepSmFactory(
    Vorn::Ptr<DirtyChangeSet> dirtyChangeSet, Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> vxlanBumTunnelConfigDir,
    Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> vxlanBumTunnelStatusDir,
    Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet) {
  return MiraBumVtepSm::MiraBumVtepSmIs(std::move(dirtyChangeSet), std::move(vxlanBumTunnelConfigDir),
                                        std::move(vxlanBumTunnelStatusDir), std::move(oismFloodSet));
}

}  // namespace Fanorel
