#pragma once
// Fanorel::MiraBoundarySm: the boundary state machine of one VRF, created by the VRF's Mira at the
// end of its initialisation and asked by the RPF-failure intake whether a group falls in a
// multicast boundary of an interface. So far it holds only its construction arguments and knows
// no boundaries; the boundary prefixes and their fastdrop refresh come with the boundary subsystem.
//
//   auto sm = MiraBoundarySm::MiraBoundarySmIs(vrf, table, mira, status, intfVlanIds, bfd, changeSet);
//   if (sm->isAddrInTrie(group, intf)) return;   // the failure is inside a boundary
//
// Never: keep the machine past its Mira (it holds the Mira by plain pointer).

#include "nivo/IntfId.h"
#include "nivo/IpAddr.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/local/BoundaryFastdropStatus.h"
#include "state/route/MrouteTable.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class Mira;

class MiraBoundarySm : public Vorn::Node {
 public:
  MiraBoundarySm(L3::VrfName const &vrfName, Vorn::Ptr<MrouteTable> mrouteTable, Mira *mira,
                 Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status,
                 Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                 Vorn::Ptr<BoundaryFastdrop::Status> boundaryFastdropStatus, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet)
      : vrfName_(vrfName),
        mrouteTable_(std::move(mrouteTable)),
        mira_(mira),
        status_(std::move(status)),
        intfVlanIdTable_(std::move(intfVlanIdTable)),
        boundaryFastdropStatus_(std::move(boundaryFastdropStatus)),
        dirtyChangeSet_(std::move(dirtyChangeSet)) {}

  template <class... A>
  static Vorn::Ptr<MiraBoundarySm> MiraBoundarySmIs(A &&...args) {
    return Vorn::make<MiraBoundarySm>(std::forward<A>(args)...);
  }

  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  Vorn::Ptr<MrouteTable> const &mrouteTable() const noexcept { return mrouteTable_; }
  Mira *mira() const noexcept { return mira_; }
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &status() const noexcept { return status_; }
  Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable() const noexcept { return intfVlanIdTable_; }
  Vorn::Ptr<BoundaryFastdrop::Status> const &boundaryFastdropStatus() const noexcept { return boundaryFastdropStatus_; }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on) noexcept { active_ = on; }

  // Removes the VLAN from the fastdrop set of the boundary route (S/32, G/32) and that route once no
  // fastdrop VLAN remains; no boundary routes are known yet, so there is none to remove.
  void doDelBoundaryFastdrop(Nivo::IpGenAddr const &, Nivo::IpGenAddr const &, Bridging::VlanId) noexcept {}

  // True when the IPv4 group falls in a boundary (deny) prefix of the interface; none are known yet.
  bool isAddrInTrie(Nivo::IpAddr const &, Nivo::IntfId) const noexcept { return false; }

 private:
  L3::VrfName vrfName_;
  Vorn::Ptr<MrouteTable> mrouteTable_;
  Mira *mira_;
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status_;
  Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable_;
  Vorn::Ptr<BoundaryFastdrop::Status> boundaryFastdropStatus_;
  Vorn::Ptr<DirtyChangeSet> dirtyChangeSet_;
  bool active_ = false;
};

}  // namespace Fanorel
