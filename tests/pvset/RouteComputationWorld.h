#pragma once
// A small switch for whole route computations: bridging (VLANs with forwarding ports, a LAG, the
// MLAG peer link), snooping, the VLAN interfaces Vlan<N> of the VLANs, the family's directors
// (LAG and fix-up resolvers, a secondary clone), a routing root, and VRFs whose Mira reads its
// routes from one MFIB application in either table form through the real intake and review.
//
//   World w;
//   w.vlanIs(10, {"Ethernet1", "Ethernet2"});
//   auto &vrf = w.vrfIs("red", World::Form::vesk, /*optimize*/ true);
//   w.oifIndexIs(1, World::vlanIntf(10));
//   w.entryIs(vrf, key, {{1, IntfFlag::accept}, {2, IntfFlag::forward}});
//   w.runUntilIdle();   // the intake marks the route dirty, the review computes it
//
// The event loop is process-wide: one World at a time. Not for gtest only: the benchmark builds
// its tables on it too.

#include <fmt/format.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "pkg/ip/IpGenStatus.h"
#include "pkg/routing/MfibVrfAdapter.h"
#include "pkg/routing/PimIntfStatus.h"
#include "pkg/routing/SparseModeStatus.h"
#include "pvset/LagResolver.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/PortVlanSetFixup.h"
#include "pvset/PvSetRoot.h"
#include "pvset/RouteComputation.h"
#include "state/local/MiraHelper.h"
#include "tumo/EventLoop.h"

namespace RouteComputationWorld {

using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
using OifIndex = Vesk::Multicast::Fib::OifIndex;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;

inline Nivo::IntfId vlanIntf(std::uint16_t v) { return Nivo::IntfId(fmt::format("Vlan{}", v)); }
inline Nivo::EthAddr groupMac(RouteKey const &k) { return Fanorel::DirtyInfo::groupEthAddr(k.groupAddr()); }

class World {
 public:
  enum class Form : std::uint8_t { pelgar, vesk };
  static constexpr auto app = Routing::Multicast::Fib::MfibAppType::sparsemode;

  struct Vrf {
    Form form;
    Vorn::Ptr<Fanorel::MrouteTable> table;
    Vorn::Ptr<Fanorel::Mira> mira;
    Vorn::Ptr<Routing::Multicast::Fib::MfibVrfAdapter> adapter;
    Vorn::Ptr<Vesk::Multicast::Fib::Status> vesk;
    Vorn::Ptr<Pelgar::Multicast::Fib::Status> pelgar;
    std::map<RouteKey, Vorn::Ptr<Pelgar::Multicast::Fib::Route>> pelgarRoutes;

    Vorn::Ptr<Fanorel::Mroute> route(RouteKey const &k) const { return table->mroute(k); }
  };

  explicit World(Fanorel::LagOperation lagOperation = Fanorel::LagOperation::keepLag) {
    Tumo::eventLoop().resetForTest();
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(true);
    hwStatus->routingAllowedIs(true);
    mfibConfig->mcastRoutingEnabledIs(true);
    routingGenInfo->vrfRoutingEnabledIs(true);
    config->lagOperationIs(lagOperation);
    config->miraHelperIs(Nivo::AddressFamily::ipv4, Fanorel::miraHelperFactory(nullptr));
    coll->supportedRouteKeyTypesIs(Routing::Multicast::Fib::RouteKeyType::mroute);

    root->configIs(config);
    root->brConfigIs(brConfig);
    root->vlanStatusDirIs(vlanStatusDir);
    root->snoopingStatusIs(snooping);
    root->brTopoIs(brTopo);
    root->mlagStatusIs(mlag);
    root->intfVlanIdTableIs(intfVlanIdTable);
    root->pimEnabledIs(pimEnabled);
    root->mrouteTableCollIs(coll);
    root->miraHelperIs(config->miraHelper(Nivo::AddressFamily::ipv4));
    root->mcastTunnelDedupTableIs(Vorn::make<Fanorel::DedupTVListTable>(nullptr));
    auto const director = Fanorel::miraRouteDirectorFactory();
    director->pvDirectorIs(Fanorel::miraPvDirectorFactory());
    director->portVlanSetResolverIs(
        Fanorel::lagResolverFactory(config, lagStatus, nullptr, mlag, Nivo::AddressFamily::ipv4, nullptr, nullptr));
    director->portVlanSetResolverIs(Fanorel::portVlanSetFixupFactory(Nivo::AddressFamily::ipv4, config, hwStatus));
    root->routeDirectorIs(director);
    root->pvDirectorIs(director->pvDirector());
    root->secondaryRouteDirectorIs(director->clone());

    Fanorel::MiraRoot::Inputs in;
    in.mrouteTableColl = coll;
    in.status = hwStatus;
    in.reviewInfo = reviewInfo;
    in.ipGenStatus = ipGenStatus;
    in.intfVlanIdTable = intfVlanIdTable;
    in.info = Fanorel::MiraRootInfo::MiraRootInfoIs();
    in.info->localStatusIs(Fanorel::LocalStatus::LocalStatusIs());
    miraRoot = Fanorel::MiraRoot::MiraRootIs(in);
    miraRoot->configIs(config);
    miraRoot->schedulerRootIs(scheduler);
  }
  ~World() {
    vrfs_.clear();
    miraRoot = nullptr;
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(false);
    Tumo::eventLoop().resetForTest();
  }
  World(World const &) = delete;
  World &operator=(World const &) = delete;

  // --- Bridging ---

  // The VLAN (with its interface Vlan<v>) and these ports forwarding and active in it.
  void vlanIs(std::uint16_t v, std::initializer_list<char const *> ports = {}) {
    brTopo->vidToTopoMapIs(Bridging::VlanId(v));
    vlanStatusDir->vlanStatusIs(Bridging::VlanId(v));
    intfVlanIdTable->internalVlanIdIs(vlanIntf(v), Bridging::VlanIdOrNone(v));
    for (char const *p : ports) portIs(v, Nivo::IntfId(p), true);
  }
  void portIs(std::uint16_t v, Nivo::IntfId port, bool member) {
    auto const topo = brTopo->vidToTopoMapIs(Bridging::VlanId(v));
    auto const status = vlanStatusDir->vlanStatusIs(Bridging::VlanId(v));
    if (member) {
      topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(port, Bridging::Topology::PortState::forwarding));
      status->vlanPortStatusIs(port, Bridging::VlanPortStatus(2));
    } else {
      topo->topoPortConfigDel(port);
      status->vlanPortStatusDel(port);
    }
  }
  // Snooping of the VLAN: on (members of the group Ethernet address and router ports decide) or
  // off (the VLAN floods).
  void snoopingIs(std::uint16_t v, bool on) {
    if (on)
      snooping->vlanStatusIs(Bridging::VlanId(v));
    else
      snooping->vlanStatusDel(Bridging::VlanId(v));
  }
  void snoopedMemberIs(std::uint16_t v, Nivo::EthAddr const &group, Nivo::IntfId port, bool member) {
    auto const s = snooping->vlanStatusIs(Bridging::VlanId(v));
    if (member)
      s->ethGroupIs(group)->intfIs(port);
    else if (auto const g = s->ethGroup(group))
      g->intfDel(port);
  }
  void routerPortIs(std::uint16_t v, Nivo::IntfId port, bool on) {
    auto const s = snooping->vlanStatusIs(Bridging::VlanId(v));
    if (on)
      s->routerIntfIs(port);
    else
      s->routerIntfDel(port);
  }
  void lagIs(Nivo::IntfId lag, std::initializer_list<char const *> members) {
    auto const po = lagStatus->intfStatusIs(lag);
    for (char const *m : members) po->memberIs(Nivo::IntfId(m));
  }

  // --- MFIB ---

  // OIF index -> interface, in every Vesk VRF's status (the Pelgar form names interfaces).
  void oifIndexIs(OifIndex index, Nivo::IntfId intf) {
    oifIndex_[index] = intf;
    for (auto &[name, vrf] : vrfs_)
      if (vrf.vesk) vrf.vesk->oifIndexIntfIs({index, intf});
  }
  Nivo::IntfId oifIntf(OifIndex index) const {
    auto const it = oifIndex_.find(index);
    return it == oifIndex_.end() ? Nivo::IntfId() : it->second;
  }

  Vrf &vrfIs(std::string const &name, Form form, bool optimize) {
    Vrf vrf;
    vrf.form = form;
    vrf.table = coll->vrfMrouteTableIs(L3::VrfName(name));
    vrf.adapter = Vorn::make<Routing::Multicast::Fib::MfibVrfAdapter>(name);
    if (form == Form::vesk) {
      vrf.vesk = Vorn::make<Vesk::Multicast::Fib::Status>("sparsemode");
      for (auto const &[index, intf] : oifIndex_) vrf.vesk->oifIndexIntfIs({index, intf});
      vrf.adapter->veskPtrIs(app, vrf.vesk);
    } else {
      vrf.pelgar = Vorn::make<Pelgar::Multicast::Fib::Status>("pelgar" + name);
      vrf.pelgar->appTypeIs(app);
      vrf.adapter->pelgarPtrIs(app, vrf.pelgar);
    }
    auto const &clock = Zel::ActivityFacility::clock();
    vrf.mira = Fanorel::Mira::MiraIs(vrf.table->vrfName(), vrf.table, brTopo, vlanStatusDir, nullptr, snooping,
                                     mfibConfig, hwStatus, clock, clock, intfVlanIdTable, config->lagOperation(),
                                     pimEnabled, routingGenInfo, mlag, brConfig, nullptr, reviewInfo, ipGenStatus,
                                     pimIntfStatus, nullptr, nullptr, sparseModeStatus, changeSet, miraRoot.get());
    vrf.mira->optimizeComputePortVlanSetIs(optimize);
    vrf.mira->pvSetComputationsIs(Fanorel::routeComputations(root));
    miraRoot->miraIs(vrf.mira);
    vrf.mira->nsfMiraEnabledIs(true);
    vrf.mira->mfibVrfAdapterIs(vrf.adapter);
    return vrfs_.insert_or_assign(name, std::move(vrf)).first->second;
  }
  Vrf &vrf(std::string const &name) { return vrfs_.at(name); }

  // The route's MFIB entry: OIF index -> flags (0 removes the interface). As an application
  // publishes it, the incoming, FRR, notify and static-fastdrop interfaces are the first ones
  // with the accept, frr, notify and persistent-fastdrop flag. An empty list withdraws the route.
  void entryIs(Vrf &vrf, RouteKey const &key, std::map<OifIndex, std::uint8_t> const &intfs) const {
    auto first = [&](std::uint8_t f) {
      for (auto const &[index, flags] : intfs)
        if (flags & f) return oifIntf(index);
      return Nivo::IntfId();
    };
    publish(vrf, key, intfs,
            EntryFields{first(IntfFlag::accept), first(IntfFlag::frr), first(IntfFlag::notify),
                        first(IntfFlag::persistentFastdrop), true});
  }
  // The same with the given incoming interface and no FRR, notify or static-fastdrop interface.
  static void entryIs(Vrf &vrf, World const &w, RouteKey const &key, std::map<OifIndex, std::uint8_t> const &intfs,
                      Nivo::IntfId iif) {
    w.publish(vrf, key, intfs, EntryFields{iif, {}, {}, {}, false});
  }

  void runUntilIdle() { Tumo::eventLoop().runUntilIdle(); }

 private:
  struct EntryFields {
    Nivo::IntfId iif, iifFrr, notify, staticFastdrop;
    bool notifyProgrammable;
  };
  void publish(Vrf &vrf, RouteKey const &key, std::map<OifIndex, std::uint8_t> const &intfs,
               EntryFields const &f) const {
    if (vrf.form == Form::vesk) {
      if (intfs.empty()) {
        vrf.vesk->routeDel(key);
        return;
      }
      Vesk::Multicast::Fib::Route r(key);
      r.iif = f.iif;
      r.iifFrr = f.iifFrr;
      r.notify = f.notify;
      r.staticFastdrop = f.staticFastdrop;
      r.notifyProgrammable = f.notifyProgrammable;
      for (auto const &[index, flags] : intfs) r.intfFlagsIs(index, flags);
      vrf.vesk->routeIs(r);
      return;
    }
    auto &route = vrf.pelgarRoutes[key];
    if (intfs.empty()) {
      vrf.pelgar->routeDel(key);
      vrf.pelgarRoutes.erase(key);
      return;
    }
    bool const fresh = !route;
    if (fresh) route = Pelgar::Multicast::Fib::Route::RouteIs(key);
    route->iifIs(f.iif);
    route->iifFrrIs(f.iifFrr);
    route->notifyIs(f.notify);
    route->fastdropIs(f.staticFastdrop);
    std::vector<Nivo::IntfId> present;
    for (auto const &e : route->intfColl()) present.push_back(e.key);
    std::map<Nivo::IntfId, std::uint8_t> wanted;
    for (auto const &[index, flags] : intfs)
      if (flags) wanted[oifIntf(index)] = flags;
    for (Nivo::IntfId const intf : present)
      if (!wanted.count(intf)) route->intfDel(intf);
    for (auto const &[intf, flags] : wanted)
      if (route->getIntfFlags(intf) != flags) route->intfIs(intf, flags);
    if (fresh) vrf.pelgar->routeIs(key, route);
  }

 public:
  // The family's state.
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> hwStatus =
      Vorn::make<Routing::Multicast::Fib::Hardware::Status>("status");
  Vorn::Ptr<Fanorel::MiraConfig> config = Fanorel::miraConfigFactory();
  Vorn::Ptr<Fanorel::ReviewInfo> reviewInfo = Vorn::make<Fanorel::ReviewInfo>();
  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
  Vorn::Ptr<Routing::Multicast::Fib::Config> mfibConfig = Vorn::make<Routing::Multicast::Fib::Config>("default");
  Vorn::Ptr<Routing::RoutingGenInfo> routingGenInfo = Vorn::make<Routing::RoutingGenInfo>("gen");
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
  Vorn::Ptr<Ip::Status> ipStatus = Vorn::make<Ip::Status>("ip");
  Vorn::Ptr<IpGen::Status> ipGenStatus = Vorn::make<IpGen::Ipv4Status>(ipStatus);
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus =
      Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pim");
  Vorn::Ptr<Routing::Multicast::Fib::SparseModeStatus> sparseModeStatus =
      Vorn::make<Routing::Multicast::Fib::SparseModeStatus>("sm");
  Vorn::Ptr<Fanorel::PimEnabled> pimEnabled = Vorn::make<Fanorel::PimEnabled>();
  Vorn::Ptr<IntfVlanId::Table> intfVlanIdTable = Vorn::make<IntfVlanId::Table>("intfVlan");
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("brConfig");
  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatusDir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Bridging::IgmpSnooping::Status> snooping = Vorn::make<Bridging::IgmpSnooping::Status>("snooping");
  Vorn::Ptr<Bridging::Topology::Config> brTopo = Vorn::make<Bridging::Topology::Config>("topo");
  Vorn::Ptr<Mlag::Status> mlag = Vorn::make<Mlag::Status>("mlag");
  Vorn::Ptr<Interface::EthLagIntfStatusDir> lagStatus = Vorn::make<Interface::EthLagIntfStatusDir>("lag");
  std::shared_ptr<Fanorel::PvSetRoot> root = std::make_shared<Fanorel::PvSetRoot>();
  Vorn::Ptr<Fanorel::MiraRoot> miraRoot;

 private:
  std::map<OifIndex, Nivo::IntfId> oifIndex_;
  std::map<std::string, Vrf> vrfs_;
};

}  // namespace RouteComputationWorld
