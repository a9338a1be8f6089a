#pragma once
// Fanorel::AgentInputs: the state that the other agents of a switch publish for the multicast
// agent, written into a host's state database and shared memory, for a host that runs without
// them (tests, the demo, benchmarks): VRFs of either family with their MFIB configuration,
// routing information and routed VLAN interfaces, and the interfaces' addresses; VLANs with
// member ports and their forwarding state, ports' egress VLAN translations, LAGs, snooped groups
// and mrouter ports; per VRF and routing application the MFIB routes in the shared-memory
// (Pelgar) form, in the family of their key; and what the PIM agent publishes of bidirectional
// PIM: the VRFs it runs in, and per VRF its group ranges and designated-forwarder profiles.
//
//   Fanorel::AgentInputs in(*host.db(), *host.shm(), *host.intfVlanIds());
//   in.vrfIs("default"); in.routedVlanIs("default", 10);
//   in.vrfIs("default", Nivo::AddressFamily::ipv6);
//   in.vlanIs(10, {"Ethernet1", "Ethernet2"});
//   in.mfibRouteIs("default", MfibAppType::sparsemode, 1, key, 10, {20, 30});
//   in.bidirVrfIs("default", true); in.bidirGroupIs("default", "239.100.0.0/16", true);
//
// Each call publishes at once; nothing is validated beyond what the publishing agent would.

#include <fmt/core.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kordex/Cell.h"
#include "kordex/EntityManager.h"
#include "mira/MiraOifSet.h"
#include "pkg/bridging/BridgingConfig.h"
#include "pkg/bridging/IgmpSnoopingStatus.h"
#include "pkg/bridging/TopologyConfig.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "pkg/ip/AllVrfStatusLocal.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/ip/IpStatus.h"
#include "pkg/ip/L3IntfStatusDir.h"
#include "pkg/routing/BidirStatus.h"
#include "pkg/routing/MfibDirSm.h"
#include "pkg/routing/PelgarMfib.h"
#include "pkg/routing/PimIntfStatus.h"
#include "pkg/routing/RoutingGenInfo.h"
#include "pkg/routing/VrfConfig.h"
#include "pkg/routing/VrfEnabledStatus.h"
#include "vesk/EntityManager.h"

namespace Fanorel {

class AgentInputs {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  using MfibAppType = Routing::Multicast::Fib::MfibAppType;
  using PortState = Bridging::Topology::PortState;

  using Af = Nivo::AddressFamily;

  AgentInputs(Kordex::EntityManager &db, ZelSharedMem::EntityManager &shm, IntfVlanId::Table &intfVlanIds)
      : shm_(shm), intfVlanIds_(intfVlanIds) {
    using namespace Routing::Multicast;
    brConfig_ = db.entityIs<Bridging::Config>("bridging/config");
    topo_ = db.entityIs<Bridging::Topology::Config>("bridging/topology/config");
    vlanStatus_ = db.entityIs<Bridging::VlanStatusDir>("bridging/vlan/status");
    lagStatus_ = db.entityIs<Interface::EthLagIntfStatusDir>("interface/status/eth/lag");
    ipStatus_ = db.entityIs<Ip::Status>("ip/status");
    ip6Status_ = db.entityIs<Ip6::Status>("ip6/status");
    l3Status_ = db.entityIs<L3::Intf::StatusDir>("l3/intf/status");
    local_ = db.entityIs<Ip::AllVrfStatusLocal>(Cell::path("ip/vrf/status/local", 0));
    for (Af af : {Af::ipv4, Af::ipv6}) {
      bool const v4 = af == Af::ipv4;
      Family &f = family(af);
      f.snooping = db.entityIs<Bridging::IgmpSnooping::Status>(Bridging::IgmpSnooping::Status::mountPath(af));
      f.vrfConfig = db.entityIs<Fib::VrfConfig>(Fib::VrfConfig::mountPath(af));
      f.enabled = db.entityIs<Fib::VrfEnabledStatus>(Fib::VrfEnabledStatus::mountPath(af));
      f.routingInfo = db.entityIs<Zel::Dir>(v4 ? "routing/vrf/routingInfo/status" : "routing6/vrf/routingInfo/status");
      f.mfibDir = db.entityIs<Zel::Dir>(v4 ? "routing/multicast/fib" : "routing6/multicast/fib");
      f.bidirVrfs = db.entityIs<Fib::BidirStatus>(bidirVrfPath(af));
    }
  }

  // --- VRFs and routed VLANs ---
  // A VRF of the family with multicast routing enabled: MFIB configuration, routing information,
  // MFIB directory, enabled status and (but for "default") local VRF status.
  void vrfIs(std::string const &vrf, Af af = Af::ipv4) {
    Family &f = family(af);
    f.vrfConfig->configIs(vrf)->mcastRoutingEnabledIs(true);
    auto info = Vorn::make<Routing::RoutingGenInfo>(vrf);
    info->vrfRoutingEnabledIs(true);
    f.routingInfo->entityIs(info);
    f.mfibDir->entityIs(Vorn::make<Zel::Dir>(vrf));
    f.enabled->vrfIs(L3::VrfName(vrf));
    if (vrf != "default") local_->vrfIs(L3::VrfName(vrf));
  }
  // The VRF goes from the family: its local status, routing information and MFIB configuration
  // are withdrawn.
  void vrfDel(std::string const &vrf, Af af = Af::ipv4) {
    Family &f = family(af);
    local_->vrfDel(L3::VrfName(vrf));
    f.routingInfo->deleteEntity(vrf);
    f.vrfConfig->configDel(vrf);
    f.enabled->vrfDel(L3::VrfName(vrf));
  }
  // Interface "Vlan<vlan>" routed in `vrf` (in both families) on internal VLAN `vlan`.
  void routedVlanIs(std::string const &vrf, std::uint16_t vlan) {
    routedIntfIs(vrf, vlanIntf(vlan).stringValue(), vlan);
  }
  static Nivo::IntfId vlanIntf(std::uint16_t vlan) { return Nivo::IntfId(fmt::format("Vlan{}", vlan)); }
  // The interface's internal VLAN changes (0: it has none).
  void internalVlanIs(std::string const &intf, std::uint16_t vlan) {
    if (vlan)
      intfVlanIds_.internalVlanIdIs(Nivo::IntfId(intf), Bridging::VlanIdOrNone(vlan));
    else
      intfVlanIds_.internalVlanIdDel(Nivo::IntfId(intf));
  }
  // The routed interface's active address, with its mask, in the address's family; it replaces
  // the previous active address among the interface's addresses. A secondary address comes
  // (true) or goes (false).
  void activeAddrIs(std::string const &intf, char const *addr) {
    Nivo::IpGenAddrWithMask const a(addr);
    if (auto const s = ipIntf(intf, a.af())) {
      if (s->activeAddr() != a) s->addrDel(s->activeAddr());
      s->addrIs(a);
      s->activeAddrIs(a);
    }
  }
  void secondaryAddrIs(std::string const &intf, char const *addr, bool present) {
    Nivo::IpGenAddrWithMask const a(addr);
    auto const s = ipIntf(intf, a.af());
    if (!s) return;
    if (present)
      s->addrIs(a);
    else
      s->addrDel(a);
  }
  // Another routed interface of `vrf` (a GRE tunnel interface, "Tunnel<n>") on internal VLAN `vlan`.
  void routedIntfIs(std::string const &vrf, std::string const &name, std::uint16_t vlan) {
    Nivo::IntfId const intf(name);
    intfVlanIds_.internalVlanIdIs(intf, Bridging::VlanIdOrNone(vlan));
    ipStatus_->ipIntfStatusIs(intf, L3::VrfName(vrf));
    ip6Status_->ipIntfStatusIs(intf, L3::VrfName(vrf));
    l3Status_->intfStatusIs(intf)->vrfNameIs(L3::VrfName(vrf));
  }

  // --- Bridging ---
  // A VLAN with its member ports, each active and forwarding; unknown multicast is not learnt.
  void vlanIs(std::uint16_t vlan, std::vector<std::string> const &ports) {
    brConfig_->vlanConfigIs(Bridging::VlanId(vlan))->macLearningIs(false);
    for (auto const &p : ports) vlanPortIs(vlan, p, PortState::forwarding);
  }
  // A configured member of the VLAN, active in the VLAN status, in the given topology state.
  void vlanPortIs(std::uint16_t vlan, std::string const &port, PortState state) {
    Nivo::IntfId const intf(port);
    brConfig_->vlanConfigIs(Bridging::VlanId(vlan))->intfIs(intf);
    topo_->vidToTopoMapIs(Bridging::VlanId(vlan))->topoPortConfigIs(Bridging::Topology::TopoPortConfig(intf, state));
    vlanStatus_->vlanStatusIs(Bridging::VlanId(vlan))->vlanPortStatusIs(intf, Bridging::VlanPortStatus(2));
  }
  // The port is no member of the VLAN any more: its configuration, topology and status go.
  void vlanPortDel(std::uint16_t vlan, std::string const &port) {
    Nivo::IntfId const intf(port);
    brConfig_->vlanConfigIs(Bridging::VlanId(vlan))->intfDel(intf);
    topo_->vidToTopoMapIs(Bridging::VlanId(vlan))->topoPortConfigDel(intf);
    vlanStatus_->vlanStatusIs(Bridging::VlanId(vlan))->vlanPortStatusDel(intf);
  }
  // The bridging agent's status of the port in the VLAN alone: present (forwarding) or gone; the
  // configuration stays.
  void vlanPortStatusIs(std::uint16_t vlan, std::string const &port, bool present) {
    auto const status = vlanStatus_->vlanStatusIs(Bridging::VlanId(vlan));
    if (present)
      status->vlanPortStatusIs(Nivo::IntfId(port), Bridging::VlanPortStatus(2));
    else
      status->vlanPortStatusDel(Nivo::IntfId(port));
  }
  // The port stops (false) or resumes (true) forwarding in the VLAN; it stays a member.
  void portForwardingIs(std::uint16_t vlan, std::string const &port, bool forwarding) {
    vlanPortIs(vlan, port, forwarding ? PortState::forwarding : PortState::discarding);
  }
  // The port's egress translation of `vlan` (to `to`), published or withdrawn; its configuration
  // is created when absent. True when the translation was absent before.
  bool egressVlanXlateIs(std::string const &port, std::uint16_t vlan, std::uint16_t to, bool present) {
    auto const c = brConfig_->switchIntfConfigIs(Nivo::IntfId(port));
    bool const absent = !c->egressVlanXlate(Bridging::VlanXlateKey(vlan));
    if (present)
      c->egressVlanXlateIs(Bridging::VlanXlateKey(vlan), Bridging::VlanXlateMapping(to));
    else
      c->egressVlanXlateDel(Bridging::VlanXlateKey(vlan));
    return absent;
  }
  // The port's configuration published again as another object with the same settings and
  // translations, as a bridging agent that rewrites it does; none is created for a port without.
  void switchIntfConfigRepublish(std::string const &port) {
    Nivo::IntfId const intf(port);
    auto const old = brConfig_->switchIntfConfig(intf);
    if (!old) return;
    auto fresh = Vorn::make<Bridging::SwitchIntfConfig>(port, intf);
    fresh->sourcePortFilteringIs(old->sourcePortFiltering());
    fresh->floodingEnabledIs(old->floodingEnabled());
    fresh->modeIs(old->mode());
    for (auto const &[key, mapping] : old->egressVlanXlate()) fresh->egressVlanXlateIs(key, mapping);
    brConfig_->switchIntfConfigIs(intf, fresh);
  }
  void switchIntfConfigDel(std::string const &port) { brConfig_->switchIntfConfigDel(Nivo::IntfId(port)); }
  // A port-channel with its members.
  void lagIs(std::string const &lag, std::vector<std::string> const &members) {
    auto status = lagStatus_->intfStatusIs(Nivo::IntfId(lag));
    for (auto const &m : members) status->memberIs(Nivo::IntfId(m));
  }
  void lagMemberIs(std::string const &lag, std::string const &member, bool present) {
    auto status = lagStatus_->intfStatusIs(Nivo::IntfId(lag));
    if (present)
      status->memberIs(Nivo::IntfId(member));
    else
      status->memberDel(Nivo::IntfId(member));
  }
  // Snooping on the VLAN: the group's members and the VLAN's mrouter ports.
  void snoopedMemberIs(std::uint16_t vlan, char const *group, std::string const &port, bool present) {
    auto const g = family(Af::ipv4).snooping->vlanStatusIs(Bridging::VlanId(vlan))->ethGroupIs(groupMac(group));
    if (present)
      g->intfIs(Nivo::IntfId(port));
    else
      g->intfDel(Nivo::IntfId(port));
  }
  void mrouterPortIs(std::uint16_t vlan, std::string const &port, bool present) {
    auto const v = family(Af::ipv4).snooping->vlanStatusIs(Bridging::VlanId(vlan));
    if (present)
      v->routerIntfIs(Nivo::IntfId(port));
    else
      v->routerIntfDel(Nivo::IntfId(port));
  }
  static Nivo::EthAddr groupMac(char const *group) { return ethAddrFromIpAddr(Nivo::IpGenAddr(group)); }

  // --- MFIB routes (shared memory, one status per VRF, family and application) ---
  // The application's route of `key`, in the key's family: accepting on Vlan<iif>, forwarding to Vlan<oif> for each
  // of `oifs` and to each interface of `oifIntfs` (tunnel interfaces). A route published again
  // replaces the previous one.
  void mfibRouteIs(std::string const &vrf, MfibAppType app, std::uint8_t priority, RouteKey const &key,
                   std::uint16_t iif, std::vector<std::uint16_t> const &oifs,
                   std::vector<std::string> const &oifIntfs = {}) {
    using namespace Routing::Multicast::Fib;
    auto r = Pelgar::Multicast::Fib::Route::RouteIs(key, priority);
    r->iifIs(vlanIntf(iif));
    r->intfIs(vlanIntf(iif), IntfFlag::accept);
    for (auto oif : oifs) r->intfIs(vlanIntf(oif), IntfFlag::forward);
    for (auto const &oif : oifIntfs) r->intfIs(Nivo::IntfId(oif), IntfFlag::forward);
    mfibStatusIs(vrf, app, key.af())->routeIs(key, r);
  }
  void mfibRouteDel(std::string const &vrf, MfibAppType app, RouteKey const &key) {
    mfibStatusIs(vrf, app, key.af())->routeDel(key);
  }
  // The application withdraws its whole status of the VRF in the family.
  void mfibAppDel(std::string const &vrf, MfibAppType app, Af af = Af::ipv4) {
    if (auto t = mfibTable(vrf, af)) t->statusDel(app);
    statuses_.erase({{vrf, af}, app});
  }
  Vorn::Ptr<Pelgar::Multicast::Fib::Status> mfibStatusIs(std::string const &vrf, MfibAppType app, Af af = Af::ipv4) {
    auto t = mfibTable(vrf, af);
    auto &s = statuses_[{{vrf, af}, app}];
    if (!s || t->status(app) != s) {
      s = Vorn::make<Pelgar::Multicast::Fib::Status>(appName(app));
      s->appTypeIs(app);
      t->statusIs(app, s);
    }
    return s;
  }
  static char const *appName(MfibAppType app) {
    switch (app) {
      case MfibAppType::sparsemode: return "sparsemode";
      case MfibAppType::staticMroute: return "static";
      case MfibAppType::bidir: return "bidir";
      case MfibAppType::none: break;
    }
    return "none";
  }

  // --- Bidirectional PIM (the PIM agent's publication) ---
  // Where the family's set of bidirectional-PIM VRFs is published in the state database.
  static std::string bidirVrfPath(Af af) {
    return af == Af::ipv4 ? "routing/multicast/bidir/vrf" : "routing6/multicast/bidir/vrf";
  }
  // Bidirectional PIM runs (true) or stops (false) in the VRF of the family.
  void bidirVrfIs(std::string const &vrf, bool enabled, Af af = Af::ipv4) {
    family(af).bidirVrfs->bidirEnabledVrfIs(L3::VrfName(vrf), enabled);
  }
  void bidirVrfDel(std::string const &vrf, Af af = Af::ipv4) {
    family(af).bidirVrfs->bidirEnabledVrfDel(L3::VrfName(vrf));
  }
  Vorn::Ptr<Routing::Multicast::Fib::BidirStatus> const &bidirVrfs(Af af = Af::ipv4) { return family(af).bidirVrfs; }
  // The VRF's bidirectional-PIM status table in shared memory (family of the VRF set).
  Vorn::Ptr<Vesk::Multicast::Fib::BidirStatus> bidirStatus(std::string const &vrf, Af af = Af::ipv4) {
    std::string const path =
        (af == Af::ipv4 ? "routing/multicast/bidirstatus/" : "routing6/multicast/bidirstatus/") + vrf;
    if (auto t = shm_.getEntity<Vesk::Multicast::Fib::BidirStatus>(path)) return t;
    return Vorn::ptrCast<Vesk::Multicast::Fib::BidirStatus>(
        shm_.entityIs(path, Vesk::Multicast::Fib::BidirStatus::typeName));
  }
  // A group range of the VRF comes or goes, in the family of the range.
  void bidirGroupIs(std::string const &vrf, char const *range, bool present) {
    Nivo::IpGenPrefix const p(range);
    auto const t = bidirStatus(vrf, p.af());
    if (present)
      t->bidirGroupIs(Vesk::Multicast::Fib::BidirGroup(p));
    else
      t->bidirGroupDel(p);
  }
  // The interface's designated-forwarder profile: the RPA bitmap it forwards for (0: none).
  void dfProfileIs(std::string const &vrf, std::string const &intf, std::uint64_t bitmap, Af af = Af::ipv4) {
    auto const t = bidirStatus(vrf, af);
    if (bitmap)
      t->dfProfileIs(Vesk::Multicast::Fib::DfProfile(Nivo::IntfId(intf), bitmap));
    else
      t->dfProfileDel(Nivo::IntfId(intf));
  }

  Vorn::Ptr<Bridging::Topology::Config> const &topology() const noexcept { return topo_; }
  Vorn::Ptr<Bridging::IgmpSnooping::Status> const &snooping() const noexcept { return families_[0].snooping; }
  Vorn::Ptr<Interface::EthLagIntfStatusDir> const &lagStatus() const noexcept { return lagStatus_; }

 private:
  // What is published per family.
  struct Family {
    Vorn::Ptr<Bridging::IgmpSnooping::Status> snooping;
    Vorn::Ptr<Routing::Multicast::Fib::VrfConfig> vrfConfig;
    Vorn::Ptr<Routing::Multicast::Fib::VrfEnabledStatus> enabled;
    Vorn::Ptr<Zel::Dir> routingInfo;
    Vorn::Ptr<Zel::Dir> mfibDir;
    Vorn::Ptr<Routing::Multicast::Fib::BidirStatus> bidirVrfs;
  };
  Family &family(Af af) { return families_[af == Af::ipv4 ? 0 : 1]; }

  // The interface's IP status in the family, or null when it is not routed.
  Vorn::Ptr<Ip::IpIntfStatus> ipIntf(std::string const &intf, Af af) const {
    auto const &dir = af == Af::ipv4 ? static_cast<Ip::IntfStatusDir &>(*ipStatus_) : *ip6Status_;
    return dir.ipIntfStatus(Nivo::IntfId(intf));
  }

  Vorn::Ptr<Pelgar::Multicast::Fib::StatusByVrf> mfibTable(std::string const &vrf, Af af) {
    auto const path = Pelgar::Multicast::Fib::StatusByVrf::mountPath(af, vrf);
    if (auto t = shm_.getEntity<Pelgar::Multicast::Fib::StatusByVrf>(path)) return t;
    return Vorn::ptrCast<Pelgar::Multicast::Fib::StatusByVrf>(
        shm_.entityIs(path, "Pelgar::Multicast::Fib::StatusByVrf"));
  }

  ZelSharedMem::EntityManager &shm_;
  IntfVlanId::Table &intfVlanIds_;
  Vorn::Ptr<Bridging::Config> brConfig_;
  Vorn::Ptr<Bridging::Topology::Config> topo_;
  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatus_;
  Vorn::Ptr<Interface::EthLagIntfStatusDir> lagStatus_;
  Vorn::Ptr<Ip::Status> ipStatus_;
  Vorn::Ptr<Ip6::Status> ip6Status_;
  Vorn::Ptr<L3::Intf::StatusDir> l3Status_;
  Vorn::Ptr<Ip::AllVrfStatusLocal> local_;
  Family families_[2];
  // The statuses this publisher made, to change them in place (the table holds them const).
  std::map<std::pair<std::pair<std::string, Af>, MfibAppType>, Vorn::Ptr<Pelgar::Multicast::Fib::Status>> statuses_;
};

}  // namespace Fanorel
