#pragma once
// Fanorel::PimTunnelGroupSm: which underlay multicast groups a family's VXLAN multicast tunnels
// use, and which EVPN domain uses each, written into the family's EncapGroupStatus.
//
// A domain uses a group while its IP-tunnel status has, in some VLAN, an overlay-to-underlay
// mapping whose underlay route has that group, or a flood group (an underlay route) with it.
// Once ready the output holds exactly the groups in use: domain 1 (local) when the local domain
// uses the group, also when the remote one does as well (a conflict, traced at level 0 on every
// such event), else domain 2 (remote).
//
//   mcastGroupLocalDomainStream  = from( tunnelForwardingLocalDomainStatus.vlanStatus[].overlayToUnderlay[] )
//   mcastGroupRemoteDomainStream = from( tunnelForwardingRemoteDomainStatus.vlanStatus[].overlayToUnderlay[] )
//                                  foreach( [ ( new, true ), ( old when it gives another element, false ) ] )
//   floodGroupLocalDomainStream  = from( tunnelLocalDomainStatus.vlanToFloodGroup[].floodGroup[] )
//   floodGroupRemoteDomainStream = from( tunnelRemoteDomainStatus.vlanToFloodGroup[].floodGroup[] )
//   local/remoteUnderlayRouteStream = merge( mcast..., flood... )           domain 1 / 2
//   underlayGroupStream = merge( local..., remote... )  groupby( underlayRoute.group ) -> L, R elements
//   Line 91/95/97: L and R -> 1 (conflict), L -> 1, R -> 2, neither -> none
//   into( groupStatus.group[ underlayRoute.group ] )                          reconciled at start
//
// An element is (underlay source, tunnel type, VLAN, overlay route, domain); a group counts the
// distinct elements of each domain. A changed mapping whose old and new values give the same
// element changes nothing. Asynchronous by default: the four input scans and the reconciliation
// run in tasks at the control's priority, and the output is exact once the machine is ready.
//
//   auto sm = PimTunnelGroupSm::PimTunnelGroupSmIs(localGroups, localFwd, remoteGroups, remoteFwd, encapGroups, c);

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "pkg/bridging/VlanId.h"
#include "pkg/iptunnel/IpTunnelForwardingStatus.h"
#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"
#include "pkg/irb/Domain.h"
#include "quorx/Children.h"
#include "quorx/CollectionScan.h"
#include "quorx/GroupByOutput.h"
#include "quorx/Pipeline.h"
#include "quorx/Root.h"
#include "state/local/EncapGroupStatus.h"
#include "zel/Optional.h"
#include "zel/ValueFields.h"

namespace Fanorel {

class PimTunnelGroupSm : public Quorx::Root {
 public:
  using UnderlayAddr = Routing::Multicast::UnderlayAddr;
  using UnderlayRoute = Routing::Multicast::UnderlayRoute;
  using OverlayRoute = Routing::Multicast::OverlayRoute;
  using IpTunnelMapping = Routing::Multicast::IpTunnelMapping;
  using Domain = Irb::Multicast::Domain;
  using OptMapping = Zel::Optional<IpTunnelMapping>;

  // One use of an underlay group.
  struct Element {
    UnderlayAddr source;
    Routing::Multicast::TunnelType tunnelType = Routing::Multicast::TunnelType::none;
    Bridging::VlanId vlanId;
    OverlayRoute overlayRoute;
    Domain domain = Domain::none;

    Element() = default;
    Element(UnderlayAddr s, Routing::Multicast::TunnelType t, Bridging::VlanId v, OverlayRoute const &r, Domain d)
        : source(s), tunnelType(t), vlanId(v), overlayRoute(r), domain(d) {}
    ZEL_VALUE_FIELDS(Element, "Fanorel::PimTunnelGroupSm::Element", source, tunnelType, vlanId, overlayRoute, domain);
  };
  struct ElementHash {
    std::size_t operator()(Element const &e) const noexcept;
  };
  struct AddrHash {
    std::size_t operator()(UnderlayAddr const &a) const noexcept;
  };
  // The elements of one group and domain (the group-by's value objects).
  struct GroupByCollection {
    std::unordered_set<Element, ElementHash> coll;
  };
  using GroupByCollectionValueType0 = GroupByCollection;
  using GroupByCollectionValueType1 = GroupByCollection;
  // Both domains' collections of one group under one key (one look-up per event), with the value
  // the group's last event gave; an entry lives while either set is non-empty.
  struct GroupByEntry {
    GroupByCollectionValueType0 local;
    GroupByCollectionValueType1 remote;
    Zel::Optional<Domain> value;
  };
  using GroupByColl = std::unordered_map<UnderlayAddr, GroupByEntry, AddrHash>;

  struct GroupStatusGroupOutputKeyType {
    UnderlayAddr k0;
    bool k0Valid = false;
    void validate() { k0Valid = true; }
    GroupStatusGroupOutputKeyType() = default;
    ZEL_VALUE_FIELDS(GroupStatusGroupOutputKeyType, "Fanorel::PimTunnelGroupSm::GroupStatusGroupOutputKeyType", k0,
                     k0Valid);
  };
  using Output = Quorx::GroupByOutput<GroupStatusGroupOutputKeyType, Domain>;

  // The input machines (Fanorel::QuorrCode::PimTunnelGroupSm::...). Source 0 and 1 read the
  // local and remote forwarding statuses (mappings), 2 and 3 the local and remote VLAN-group
  // statuses (flood groups); each has a top-level machine over the VLANs and one nested machine
  // per VLAN.
  template <unsigned S>
  class VlanStatusSm;
  template <unsigned S>
  class TunnelForwardingStatusSm;
  template <unsigned S>
  class VlanToFloodGroupSm;
  template <unsigned S>
  class TunnelVlanGroupStatusSm;
  using TunnelForwardingLocalDomainStatusSm0 = TunnelForwardingStatusSm<0>;
  using TunnelForwardingRemoteDomainStatusSm2 = TunnelForwardingStatusSm<1>;
  using TunnelLocalDomainStatusSm4 = TunnelVlanGroupStatusSm<2>;
  using TunnelRemoteDomainStatusSm6 = TunnelVlanGroupStatusSm<3>;

  PimTunnelGroupSm(Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> tunnelLocalDomainStatus,
                   Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> tunnelForwardingLocalDomainStatus,
                   Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> tunnelRemoteDomainStatus,
                   Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> tunnelForwardingRemoteDomainStatus,
                   Vorn::Ptr<EncapGroupStatus> groupStatus, Quorx::SmControl const &quorrControl);
  ~PimTunnelGroupSm() override;
  static Vorn::Ptr<PimTunnelGroupSm> PimTunnelGroupSmIs(
      Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> tunnelLocalDomainStatus,
      Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> tunnelForwardingLocalDomainStatus,
      Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> tunnelRemoteDomainStatus,
      Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> tunnelForwardingRemoteDomainStatus,
      Vorn::Ptr<EncapGroupStatus> groupStatus, Quorx::SmControl const &quorrControl);

  Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const &tunnelLocalDomainStatus() const noexcept {
    return tunnelLocalDomainStatus_;
  }
  Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &tunnelForwardingLocalDomainStatus()
      const noexcept {
    return tunnelForwardingLocalDomainStatus_;
  }
  Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const &tunnelRemoteDomainStatus() const noexcept {
    return tunnelRemoteDomainStatus_;
  }
  Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &tunnelForwardingRemoteDomainStatus()
      const noexcept {
    return tunnelForwardingRemoteDomainStatus_;
  }
  Vorn::Ptr<EncapGroupStatus> const &groupStatus() const noexcept { return groupStatus_; }
  Output *groupStatusGroupOutput() const noexcept { return output_; }

  // The number of elements of a group in the local (0) and the remote (1) collection, and the
  // number of groups each collection holds.
  std::size_t groupByAttr0(UnderlayAddr const &g) const;
  std::size_t groupByAttr1(UnderlayAddr const &g) const;
  std::size_t groupByAttr0Count() const noexcept { return localGroups_; }
  std::size_t groupByAttr1Count() const noexcept { return remoteGroups_; }

  // The stream entries, called by the input machines.
  void eventToMcastGroupLocalDomainStream(Bridging::VlanId vlanId, OverlayRoute const &overlayRoute,
                                          OptMapping const &oldMapping, OptMapping const &mapping);
  void eventToMcastGroupRemoteDomainStream(Bridging::VlanId vlanId, OverlayRoute const &overlayRoute,
                                           OptMapping const &oldMapping, OptMapping const &mapping);
  void eventToFloodGroupLocalDomainStream(Bridging::VlanId vlanId, UnderlayRoute const &underlayRoute, bool present);
  void eventToFloodGroupRemoteDomainStream(Bridging::VlanId vlanId, UnderlayRoute const &underlayRoute, bool present);
  // The inner steps.
  void eventToLocalUnderlayRouteStream(Bridging::VlanId vlanId, OverlayRoute const &overlayRoute,
                                       UnderlayRoute const &underlayRoute, bool present);
  void eventToRemoteUnderlayRouteStream(Bridging::VlanId vlanId, OverlayRoute const &overlayRoute,
                                        UnderlayRoute const &underlayRoute, bool present);
  void eventToUnderlayGroupStream(UnderlayRoute const &underlayRoute, Bridging::VlanId vlanId,
                                  OverlayRoute const &overlayRoute, Domain domain, bool present);
  void eventToQuorx_pipeline0(UnderlayRoute const &underlayRoute);
  void eventToQuorx_pipeline1(UnderlayRoute const &underlayRoute);
  void eventToQuorx_pipeline2(UnderlayRoute const &underlayRoute);
  void eventToQuorx_pipeline3(UnderlayRoute const &underlayRoute);
  void eventToQuorx_pipeline4(Zel::Optional<Domain> const &domainVal, UnderlayRoute const &underlayRoute);

  // Stream dispatch by source number (the input machines' templates).
  void eventToMcastGroupStream(unsigned source, Bridging::VlanId vlanId, OverlayRoute const &overlayRoute,
                               OptMapping const &oldMapping, OptMapping const &mapping);
  void eventToFloodGroupStream(unsigned source, Bridging::VlanId vlanId, UnderlayRoute const &underlayRoute,
                               bool present);

 protected:
  void checkArgs() override;

 private:
  // Adds (insert) or removes e in one domain's set of a group; `groups` counts the groups whose
  // set of that domain is non-empty. Returns the set's size afterwards.
  std::size_t groupByUpdate(GroupByCollection &c, UnderlayAddr const &g, Element const &e, bool insert,
                            std::size_t &groups);
  void writeGroup(UnderlayAddr const &g, Domain d);
  void deleteGroup(UnderlayAddr const &g);

  Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const tunnelLocalDomainStatus_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const tunnelForwardingLocalDomainStatus_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const tunnelRemoteDomainStatus_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const tunnelForwardingRemoteDomainStatus_;
  Vorn::Ptr<EncapGroupStatus> const groupStatus_;
  Output *output_ = nullptr;
  GroupByColl groupBy_;
  std::size_t localGroups_ = 0;
  std::size_t remoteGroups_ = 0;
  // The value the current event's group had before it (the into step writes only a change).
  Zel::Optional<Domain> previousValue_;
};

inline Vorn::Ptr<PimTunnelGroupSm> pimTunnelGroupSmFactory(
    Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> tunnelLocalDomainStatus,
    Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> tunnelForwardingLocalDomainStatus,
    Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> tunnelRemoteDomainStatus,
    Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> tunnelForwardingRemoteDomainStatus,
    Vorn::Ptr<EncapGroupStatus> groupStatus, Quorx::SmControl const &quorrControl) {
  return PimTunnelGroupSm::PimTunnelGroupSmIs(std::move(tunnelLocalDomainStatus),
                                              std::move(tunnelForwardingLocalDomainStatus),
                                              std::move(tunnelRemoteDomainStatus),
                                              std::move(tunnelForwardingRemoteDomainStatus), std::move(groupStatus),
                                              quorrControl);
}

}  // namespace Fanorel
