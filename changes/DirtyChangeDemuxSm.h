#pragma once
// Fanorel::DirtyChangeDemuxSm: copies every change of one input change set into the change sets of
// a change-set root that must see it: the root's L2 change set, the change set of the VRF that
// owns the change's VLAN (VLAN -> routed interface -> its L3 status's VRF), and those of the VRFs
// that the multicast VRF leak configuration lists for that VRF. LAG, L1-port, all-VLANs and
// VLAN-less changes go to every change set of the root; multicast tunnel changes to the VRF they
// name. It keeps nothing between changes: each one recomputes its output list.
//
//   auto demux = DirtyChangeDemuxSm::DirtyChangeDemuxSmIs(input, intfVlanIdTable, l3IntfStatusDir,
//                                                          vrfLeakConfig, afStatus->dirtyChangeSetRoot());

#include <vector>

#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/ip/L3IntfStatusDir.h"
#include "pkg/routing/McastVrfLeakConfig.h"
#include "state/dirty/DirtyChangeSet.h"

namespace Fanorel {

class DirtyChangeDemuxSm : public DirtyChangeHandler {
 public:
  using ChangeSets = std::vector<Vorn::Ptr<DirtyChangeSet>>;
  // The creator's arguments, compared by identity.
  struct Inputs {
    Vorn::PtrConst<DirtyChangeSet> input;
    Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable;
    Vorn::PtrConst<L3::Intf::StatusDir> l3IntfStatusDir;
    Vorn::PtrConst<Routing::Multicast::VrfLeak::McastVrfLeakConfig> vrfLeakCtx;
    Vorn::Ptr<DirtyChangeSetRoot> outputChangeRoot;
    bool operator==(Inputs const &) const = default;
  };

  DirtyChangeDemuxSm(Vorn::PtrConst<DirtyChangeSet> const &input, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                     Vorn::PtrConst<L3::Intf::StatusDir> l3IntfStatusDir,
                     Vorn::PtrConst<Routing::Multicast::VrfLeak::McastVrfLeakConfig> vrfLeakCtx,
                     Vorn::Ptr<DirtyChangeSetRoot> outputChangeRoot);
  static Vorn::Ptr<DirtyChangeDemuxSm> DirtyChangeDemuxSmIs(
      Vorn::PtrConst<DirtyChangeSet> const &input, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
      Vorn::PtrConst<L3::Intf::StatusDir> l3IntfStatusDir,
      Vorn::PtrConst<Routing::Multicast::VrfLeak::McastVrfLeakConfig> vrfLeakCtx,
      Vorn::Ptr<DirtyChangeSetRoot> outputChangeRoot);

  Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable() const noexcept { return intfVlanIdTable_; }
  Vorn::PtrConst<L3::Intf::StatusDir> const &l3IntfStatusDir() const noexcept { return l3IntfStatusDir_; }
  Vorn::PtrConst<Routing::Multicast::VrfLeak::McastVrfLeakConfig> const &vrfLeakCtx() const noexcept {
    return vrfLeakCtx_;
  }
  Vorn::Ptr<DirtyChangeSetRoot> const &outputChangeRoot() const noexcept { return outputChangeRoot_; }
  Inputs inputs() const {
    return {changeSet(), intfVlanIdTable_, l3IntfStatusDir_, vrfLeakCtx_, outputChangeRoot_};
  }

  // The VRF of the current change's VLAN; empty for VLAN 0, a VLAN without routed interface or
  // an interface without L3 status.
  L3::VrfName vrfFromVlan() const;
  // The L2 change set, the VLAN's VRF's, then its leaking VRFs' in name order; empty for VLAN 0.
  ChangeSets outputSet() const;
  // The L2 change set, then every VRF's.
  ChangeSets broadcastSet() const;

  void handleVlanDirty(Bridging::VlanIdOrNone vlan) override;
  void handlePdVlanDirty(Bridging::VlanIdOrNone vlan) override;
  void handleVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) override;
  void handleVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &group) override;
  void handleLagDirty(Nivo::IntfId lag) override;
  void handleAllVlansDirty() override;
  void handleVlanDfDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) override;
  void handleIpTunnelDirty(Nivo::IpGenAddr const &addr) override;
  void handleMcastTunnelDirty(L3::VrfName const &vrf, Multicast::Tunnel::TunnelId const &tunnel) override;
  void handleVlanGroupAddrDirty(Bridging::VlanIdOrNone vlan, Nivo::IpGenAddr const &group) override;
  void handleRouteDirty(Routing::Multicast::Fib::IpGenRouteKey const &key) override;
  void handleL1PortDirty(Nivo::IntfId port) override;

 private:
  using CountInc = std::uint32_t (DirtyChangeSet::*)(std::uint32_t);
  // infoIs with a fresh copy of the input's info, then the count increment, per output set.
  void forward(ChangeSets const &outputs, CountInc inc) const;
  bool infoHasVlan() const { return changeSet() && !changeSet()->info().vlan.isNone(); }

  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  Vorn::PtrConst<L3::Intf::StatusDir> const l3IntfStatusDir_;
  Vorn::PtrConst<Routing::Multicast::VrfLeak::McastVrfLeakConfig> const vrfLeakCtx_;
  Vorn::Ptr<DirtyChangeSetRoot> const outputChangeRoot_;
};

inline Vorn::Ptr<DirtyChangeDemuxSm> dirtyChangeDemuxSmFactory(
    Vorn::PtrConst<DirtyChangeSet> const &input, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
    Vorn::PtrConst<L3::Intf::StatusDir> l3IntfStatusDir,
    Vorn::PtrConst<Routing::Multicast::VrfLeak::McastVrfLeakConfig> vrfLeakCtx,
    Vorn::Ptr<DirtyChangeSetRoot> outputChangeRoot) {
  return DirtyChangeDemuxSm::DirtyChangeDemuxSmIs(input, std::move(intfVlanIdTable), std::move(l3IntfStatusDir),
                                                  std::move(vrfLeakCtx), std::move(outputChangeRoot));
}

}  // namespace Fanorel
