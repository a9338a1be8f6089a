/*
 * Wires the route computation to inputs that a caller sets by hand, then lets it run and exposes
 * the resulting routes. World creates the state objects once and passes the same pointers to the
 * root, the MiraRoot and each VRF's Mira, so one setter call reaches them together. Setters only
 * change state; the computing happens when the event loop runs. The order is: construct World,
 * call tunnelsIs if tunnels are wanted, make VRFs, publish entries, run. TestRoot and TunnelHook
 * replace the parts that would otherwise need a platform, answering from state the caller fills
 * in.
 */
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
//
// Tunnels (tunnelsIs): the family's tunnel inputs (configuration directories, VXLAN, OISM,
// IP-tunnel, IGMP-proxy and MVPN state, the tunnel policy), a platform hook answering every
// tunnel from one table (TunnelHook::encap), the multicast tunnel port builder with its
// sub-builders, the family's four tunnel builders (VXLAN multicast, head-end replication, MPLS,
// GRE) and its two VXLAN route builders on both directors.
//
//   w.tunnelsIs();
//   w.tunnels().hook->encap[TunnelId::fromVxlanIR(vtep)] = {7, members, true};
//   w.mvpnIs(vrf, 5, vlanIntf(90));   // the VRF's MVPN with PMSI VLAN 90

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
#include "pkg/irb/IgmpProxyStatus.h"
#include "pkg/mvpn/MvpnIntfStatus.h"
#include "pvset/GreMcastTunnelBuilder.h"
#include "pvset/LagResolver.h"
#include "pvset/McastTunnelPortBuilder.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/MplsTunnelBuilder.h"
#include "pvset/PortVlanSetFixup.h"
#include "pvset/PvSetRoot.h"
#include "pvset/RouteComputation.h"
#include "pvset/VxlanMcastHerTunnelBuilder.h"
#include "pvset/VxlanMcastRouteBuilders.h"
#include "pvset/VxlanMcastTunnelBuilder.h"
#include "state/local/MiraHelper.h"
#include "state/tunnel/GreEncapDirs.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "tumo/EventLoop.h"
#include "vesk/SafeRead.h"

namespace RouteComputationWorld {

using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
using OifIndex = Vesk::Multicast::Fib::OifIndex;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;

// The spelling is a key: vlanIs registers the interface under it and TestRoot::isVxlanPimVlan
// builds the same text itself, so both must change together. 10 gives "Vlan10".
inline Nivo::IntfId vlanIntf(std::uint16_t v) { return Nivo::IntfId(fmt::format("Vlan{}", v)); }
// Depends on the key's group alone, so routes from different sources to one group share the
// address. It suits the group argument of snoopedMemberIs.
inline Nivo::EthAddr groupMac(RouteKey const &k) { return Fanorel::DirtyInfo::groupEthAddr(k.groupAddr()); }

using TunnelId = Multicast::Tunnel::TunnelId;

// A platform answering every tunnel from one table, whatever the hook asks: the VXLAN multicast
// tunnel of a group, the head-end-replication and BUM tunnels of a VTEP, GRE (the status's version
// when it has one) and MPLS tunnels.
class TunnelHook : public Fanorel::MiraHelper {
 public:
  // A plain map, so changing an entry signals nothing by itself. A tunnel without an entry is
  // answered with a default-constructed set. The id's kind is part of the key: a VTEP entered
  // through fromVxlanIR is looked up separately from one entered through fromVxlanBum.
  std::map<TunnelId, Fanorel::TunnelPortVlanSet> encap;
  // This switch and the three after it are returned as they stand by the overrides at the end of
  // the class, so a new value counts from the next question on.
  bool coreSide = false;
  bool coreSideInLibrary = false;
  bool floodAllVteps = false;
  bool budReencap = false;
  bool recordAsked = true;  // the benchmark asks millions of times
  // Mutable because the lookups are const. Holds the questions in the order asked, with repeats
  // and with those that found no entry, and grows until the caller clears it.
  mutable std::vector<TunnelId> asked;

  // Records before it looks up, so a miss is logged too. The result is a copy, which lets the GRE
  // answer change its version without touching the table.
  Fanorel::TunnelPortVlanSet answer(TunnelId const &t) const {
    if (recordAsked) asked.push_back(t);
    auto const it = encap.find(t);
    return it == encap.end() ? Fanorel::TunnelPortVlanSet() : it->second;
  }
  // The VLANs and the key type are ignored: a group has one answer whatever VLAN it is asked for.
  Fanorel::TunnelPortVlanSet doGetVxlanTunnelEncapInfo(Nivo::IpGenAddr const &group, Bridging::VlanId,
                                                       Bridging::VlanId, RouteKeyType) const override {
    return answer(TunnelId::fromVxlanMcast(group));
  }
  Fanorel::TunnelPortVlanSet doGetVxlanHerTunnelEncapInfo(Nivo::IpGenAddr const &vtep, Bridging::VlanId,
                                                          RouteKeyType) const override {
    return answer(TunnelId::fromVxlanIR(vtep));
  }
  Fanorel::TunnelPortVlanSet doGetVxlanBumTunnelEncapInfo(Nivo::IpGenAddr const &vtep, Bridging::VlanId,
                                                          RouteKeyType) const override {
    return answer(TunnelId::fromVxlanBum(vtep));
  }
  Fanorel::TunnelPortVlanSet doGetMcastTunnelEncapInfo(TunnelId const &t) const override { return answer(t); }
  // The same answers copied into the caller's storage, as a platform keeping its tables would.
  void answerInto(TunnelId const &t, Fanorel::TunnelPortVlanSet &out) const {
    if (recordAsked) asked.push_back(t);
    auto const it = encap.find(t);
    if (it != encap.end()) {
      out = it->second;
      return;
    }
    // The caller's storage may still hold an earlier answer, so a miss has to blank it field by
    // field; otherwise the previous tunnel's members would pass for this one's. A field added to
    // the type needs resetting here too.
    out.version = 0;
    out.pvSet.reset();
    out.flag = false;
  }
  void vxlanHerTunnelEncapInfoInto(Nivo::IpGenAddr const &vtep, Bridging::VlanId, RouteKeyType,
                                   Fanorel::TunnelPortVlanSet &out) const override {
    answerInto(TunnelId::fromVxlanIR(vtep), out);
  }
  void mcastTunnelEncapInfoInto(TunnelId const &t, Fanorel::TunnelPortVlanSet &out) const override { answerInto(t, out); }
  Fanorel::TunnelPortVlanSet doGetMcastGreEncapInfo(Nivo::IntfId gre,
                                                    Vorn::PtrConst<Fanorel::GreEncapStatus> const &status) const override {
    Fanorel::TunnelPortVlanSet a = answer(TunnelId::fromGreIntf(gre));
    // The status's version wins over the table's, but a miss stays empty instead of gaining a
    // version. With a table version of 7 and a status version of 9 the answer carries 9; with a
    // null status it carries 7.
    if (status && !a.empty()) a.version = status->version();
    return a;
  }
  bool useVxlanCoreSideFloodset() const override { return coreSide; }
  bool buildVxlanCoreSideFloodsetInMira() const override { return coreSideInLibrary; }
  bool floodToAllVteps() const override { return floodAllVteps; }
  bool isBudAndMlagCorePortDownDecapReencap() const override { return budReencap; }
};

// A root whose VXLAN and IGMP-proxy answers come from the tunnel inputs: VXLAN VLANs are those the
// enabled status maps to a VNI, proxy VLANs those of the proxy status, VXLAN-PIM VLANs the VXLAN
// VLANs whose VLAN interface runs PIM over VXLAN.
class TestRoot : public Fanorel::PvSetRoot {
 public:
  // Null until tunnelsIs assigns it, and igmpProxyDisabled then answers true for every VLAN.
  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> proxy;

  bool isVxlanVlan(Bridging::VlanId v) const override { return enabledStatus() && enabledStatus()->vlanToVniMapped(v); }
  // The status returns a pointer to a flag: null (no entry for the interface) and false both mean
  // no PIM over VXLAN. The VLAN must also be mapped to a VNI, so the flag alone is not enough.
  bool isVxlanPimVlan(Bridging::VlanId v) const override {
    auto const *pim = pimVxlanStatus();
    bool const *on = pim ? pim->vxlanIntf(Nivo::IntfId(fmt::format("Vlan{}", v.value()))) : nullptr;
    return isVxlanVlan(v) && on && *on;
  }
  // Note the negative sense: a VLAN counts as enabled only when a proxy status exists and lists
  // it.
  bool igmpProxyDisabled(Bridging::VlanId v) const override {
    return !proxy || !ZelSharedMem::contains(proxy->igmpProxyVlanColl(), v);
  }
};

// Owns the inputs and the VRFs for one scenario. The public state objects may be changed directly
// between runs, as long as they are changed in place: replacing a pointer here leaves the root and
// the existing Miras on the old object.
class World {
 public:
  // Selects which status a VRF publishes through, and so which branch of publish is taken.
  enum class Form : std::uint8_t { pelgar, vesk };
  static constexpr auto app = Routing::Multicast::Fib::MfibAppType::sparsemode;

  // One VRF's handles. Exactly one of vesk and pelgar is set, matching form; publish relies on
  // this and dereferences the one that form names without a check.
  struct Vrf {
    Form form;
    Vorn::Ptr<Fanorel::MrouteTable> table;
    Vorn::Ptr<Fanorel::Mira> mira;
    Vorn::Ptr<Routing::Multicast::Fib::MfibVrfAdapter> adapter;
    Vorn::Ptr<Vesk::Multicast::Fib::Status> vesk;
    Vorn::Ptr<Pelgar::Multicast::Fib::Status> pelgar;
    // The live route objects of the Pelgar form, kept so that publish can edit a route in place.
    // Stays empty in the Vesk form.
    std::map<RouteKey, Vorn::Ptr<Pelgar::Multicast::Fib::Route>> pelgarRoutes;

    Vorn::Ptr<Fanorel::Mroute> route(RouteKey const &k) const { return table->mroute(k); }
  };

  // The LAG operation goes into config first; vrfIs reads it back from there when it builds a
  // Mira, so both work with the same choice.
  explicit World(Fanorel::LagOperation lagOperation = Fanorel::LagOperation::keepLag) {
    // The loop outlives a World, so it is reset before anything is wired to it. The fastdrop
    // switch on the next line is static as well, which is why the destructor sets it back to
    // false.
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
    // Reads back the helper stored in config above, so that call has to come first. tunnelsIs
    // later replaces the helper in both places.
    root->miraHelperIs(config->miraHelper(Nivo::AddressFamily::ipv4));
    root->mcastTunnelDedupTableIs(Vorn::make<Fanorel::DedupTVListTable>(nullptr));
    auto const director = Fanorel::miraRouteDirectorFactory();
    director->pvDirectorIs(Fanorel::miraPvDirectorFactory());
    director->portVlanSetResolverIs(
        Fanorel::lagResolverFactory(config, lagStatus, nullptr, mlag, Nivo::AddressFamily::ipv4, nullptr, nullptr));
    director->portVlanSetResolverIs(Fanorel::portVlanSetFixupFactory(Nivo::AddressFamily::ipv4, config, hwStatus));
    root->routeDirectorIs(director);
    root->pvDirectorIs(director->pvDirector());
    // Cloned last, once the pv director and both resolvers are in place. Builders added after this
    // point are put on both directors explicitly, as tunnelsIs does.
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
  // Order matters: the Miras were built with miraRoot.get(), so World's references to them go
  // before its reference to the root. The loop is reset last, after those releases.
  ~World() {
    vrfs_.clear();
    tunnels_.reset();
    miraRoot = nullptr;
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(false);
    Tumo::eventLoop().resetForTest();
  }
  // A copy would share the same state objects, and the first destructor to run would reset the
  // loop and the static switch under the other.
  World(World const &) = delete;
  World &operator=(World const &) = delete;

  // --- Bridging ---

  // The VLAN (with its interface Vlan<v>) and these ports forwarding and active in it.
  void vlanIs(std::uint16_t v, std::initializer_list<char const *> ports = {}) {
    brTopo->vidToTopoMapIs(Bridging::VlanId(v));
    vlanStatusDir->vlanStatusIs(Bridging::VlanId(v));
    // Links the routed interface to its VLAN: MFIB entries name Vlan10, while the bridging state
    // knows only 10. portIs does not make this link, so a VLAN used in an entry should come from
    // vlanIs.
    intfVlanIdTable->internalVlanIdIs(vlanIntf(v), Bridging::VlanIdOrNone(v));
    for (char const *p : ports) portIs(v, Nivo::IntfId(p), true);
  }
  // Keeps the topology and the VLAN status in step: a port is added to both or removed from both.
  // The VLAN's records are created even when the call only removes a port.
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
  // Switches snooping on for the VLAN as a side effect, even when removing a member, because it
  // asks for the status with vlanStatusIs. Removing from an unknown group does nothing, and
  // removing a member leaves its group in place.
  void snoopedMemberIs(std::uint16_t v, Nivo::EthAddr const &group, Nivo::IntfId port, bool member) {
    auto const s = snooping->vlanStatusIs(Bridging::VlanId(v));
    if (member)
      s->ethGroupIs(group)->intfIs(port);
    else if (auto const g = s->ethGroup(group))
      g->intfDel(port);
  }
  // Like snoopedMemberIs, this turns the VLAN's snooping on whichever way the flag goes.
  void routerPortIs(std::uint16_t v, Nivo::IntfId port, bool on) {
    auto const s = snooping->vlanStatusIs(Bridging::VlanId(v));
    if (on)
      s->routerIntfIs(port);
    else
      s->routerIntfDel(port);
  }
  // Only adds members, so a later call with a shorter list removes none. The LAG joins a VLAN like
  // any port, by its name through vlanIs or portIs.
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
  // An unknown index gives an empty interface id, not an error, so indices should be set before an
  // entry uses them.
  Nivo::IntfId oifIntf(OifIndex index) const {
    auto const it = oifIndex_.find(index);
    return it == oifIndex_.end() ? Nivo::IntfId() : it->second;
  }

  // Builds a complete VRF and stores it under its name; an existing name gets its contents
  // replaced. The returned reference stays valid while other VRFs are added, because std::map does
  // not move its nodes.
  Vrf &vrfIs(std::string const &name, Form form, bool optimize) {
    Vrf vrf;
    vrf.form = form;
    vrf.table = coll->vrfMrouteTableIs(L3::VrfName(name));
    vrf.adapter = Vorn::make<Routing::Multicast::Fib::MfibVrfAdapter>(name);
    if (form == Form::vesk) {
      vrf.vesk = Vorn::make<Vesk::Multicast::Fib::Status>("sparsemode");
      // Replays the indices set before this VRF existed; later ones arrive through oifIndexIs.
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
    // The adapter is the source of routes, so it is attached last, when the optimize flag, the
    // computations and the MiraRoot registration are already in place.
    vrf.mira->mfibVrfAdapterIs(vrf.adapter);
    return vrfs_.insert_or_assign(name, std::move(vrf)).first->second;
  }
  // Throws std::out_of_range for a name that vrfIs was not given.
  Vrf &vrf(std::string const &name) { return vrfs_.at(name); }

  // The route's MFIB entry: OIF index -> flags (0 removes the interface). As an application
  // publishes it, the incoming, FRR, notify and static-fastdrop interfaces are the first ones
  // with the accept, frr, notify and persistent-fastdrop flag. An empty list withdraws the route.
  void entryIs(Vrf &vrf, RouteKey const &key, std::map<OifIndex, std::uint8_t> const &intfs) const {
    // Takes the lowest matching index, since the map is sorted, whatever order the caller wrote.
    // With {3: accept, 1: accept | forward} the result is the interface of index 1: the test is on
    // a single bit, so combined flags match. No match gives an empty id.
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

  // Needed after a publication or another state change before reading a route; until then the
  // earlier result is still in the table.
  void runUntilIdle() { Tumo::eventLoop().runUntilIdle(); }

 private:
  // Both callers fill this by position, and the first four fields share one type, so reordering
  // them would compile and silently swap interfaces. notifyProgrammable is read in the Vesk branch
  // only.
  struct EntryFields {
    Nivo::IntfId iif, iifFrr, notify, staticFastdrop;
    bool notifyProgrammable;
  };
  // Publishes the same entry in either form. Vesk gets a whole new route value each time, so
  // anything absent from the list is gone. Pelgar has its live route object edited until it
  // matches the list.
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
    // Creates a null slot for a new key. A withdrawal erases the slot again, after which this
    // reference is dead, hence the immediate return.
    auto &route = vrf.pelgarRoutes[key];
    if (intfs.empty()) {
      vrf.pelgar->routeDel(key);
      vrf.pelgarRoutes.erase(key);
      return;
    }
    // Noted before the assignment below, which would make the test false. A new route reaches the
    // status only once it is filled, at the end; an existing one is changed in place and is not
    // added again.
    bool const fresh = !route;
    if (fresh) route = Pelgar::Multicast::Fib::Route::RouteIs(key);
    route->iifIs(f.iif);
    route->iifFrrIs(f.iifFrr);
    route->notifyIs(f.notify);
    route->fastdropIs(f.staticFastdrop);
    // The names are copied first because intfDel below changes the collection being walked.
    std::vector<Nivo::IntfId> present;
    for (auto const &e : route->intfColl()) present.push_back(e.key);
    // Interfaces with flags 0 are left out, so the next loop deletes them. If the route has Vlan10
    // and Vlan20 and the list gives Vlan10 accept, Vlan20 0 and Vlan30 forward, then Vlan20 is
    // deleted and Vlan30 added. Two indices on one interface do not combine: the higher index's
    // flags win.
    std::map<Nivo::IntfId, std::uint8_t> wanted;
    for (auto const &[index, flags] : intfs)
      if (flags) wanted[oifIntf(index)] = flags;
    for (Nivo::IntfId const intf : present)
      if (!wanted.count(intf)) route->intfDel(intf);
    // Interfaces whose flags already match are skipped, so publishing an unchanged list writes no
    // interface.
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
  // Built from ipStatus, so it must stay declared after it: members are initialised in declaration
  // order, not in the order they are used.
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
  // The LAG resolver holds this from construction on; the root itself receives it only in
  // tunnelsIs.
  Vorn::Ptr<Interface::EthLagIntfStatusDir> lagStatus = Vorn::make<Interface::EthLagIntfStatusDir>("lag");
  std::shared_ptr<TestRoot> root = std::make_shared<TestRoot>();
  // Null until the end of the constructor and given to each Mira in vrfIs.
  Vorn::Ptr<Fanorel::MiraRoot> miraRoot;

  // --- Tunnels ---

  struct Tunnels {
    Vorn::Ptr<TunnelHook> hook = Vorn::make<TunnelHook>();
    Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> vxlanMcast =
        Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("vxlanMcast");
    Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> her =
        Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her");
    Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> bum = Vorn::make<Multicast::Vxlan::VxlanBumTunnelConfigDir>("bum");
    Vorn::Ptr<Fanorel::GreEncapActiveConfigInfo> greConfig = Vorn::make<Fanorel::GreEncapActiveConfigInfo>("greConfig");
    Vorn::Ptr<Fanorel::GreEncapStatusInfo> greStatus = Vorn::make<Fanorel::GreEncapStatusInfo>("greStatus");
    Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupStatus> vlanGroups =
        Vorn::make<Routing::Multicast::IpTunnelVlanGroupStatus>("vlanGroups");
    Vorn::Ptr<Routing::Multicast::IpTunnelForwardingStatus> forwarding =
        Vorn::make<Routing::Multicast::IpTunnelForwardingStatus>("forwarding");
    // Unlike forwarding, this one is not set on the root; only the PIM-VXLAN sub-builder receives
    // it.
    Vorn::Ptr<Routing::Multicast::IpTunnelForwardingStatus> forwardingRemote =
        Vorn::make<Routing::Multicast::IpTunnelForwardingStatus>("forwardingRemote");
    Vorn::Ptr<Routing::Multicast::Evpn::OismFloodSet> oism = Vorn::make<Routing::Multicast::Evpn::OismFloodSet>("oism");
    Vorn::Ptr<Routing::Multicast::IpTunnelDecapConfig> decap = Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decap");
    Vorn::Ptr<Vxlan::EnabledStatus> enabled = Vorn::make<Vxlan::EnabledStatus>("enabled");
    Vorn::Ptr<Vxlan::MlagStatus> vxlanMlag = Vorn::make<Vxlan::MlagStatus>("vxlanMlag");
    Vorn::Ptr<Routing::Multicast::Vxlan::Status> pimVxlan = Vorn::make<Routing::Multicast::Vxlan::Status>("pimVxlan");
    Vorn::Ptr<Irb::Multicast::IgmpProxyStatus> proxy = Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy");
    Vorn::Ptr<Irb::Multicast::McastTunnelPolicy> policy = Vorn::make<Irb::Multicast::McastTunnelPolicy>();
    Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> mvpnEncap =
        Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("mvpnEncap");
    Vorn::Ptr<Routing::Multicast::MvpnIntfStatus> mvpnIntf = Vorn::make<Routing::Multicast::MvpnIntfStatus>("mvpnIntf");
    Vorn::Ptr<Tunnel::TunnelTable::MulticastTunnelRib> rib = Vorn::make<Tunnel::TunnelTable::MulticastTunnelRib>("rib");
    // The leading :: is required: inside World the plain name Vrf means the nested struct and
    // hides the namespace.
    Vorn::Ptr<::Vrf::VrfIdMap::NameToIdMap> nameToId = Vorn::make<::Vrf::VrfIdMap::NameToIdMap>("nameToId");
    Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mpls =
        Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("mpls");
    Vorn::Ptr<Irb::Multicast::McastIrbStatus> irb = Vorn::make<Irb::Multicast::McastIrbStatus>("irb");
    // Null until tunnelsIs makes it, because its sub-builders take the other members as inputs.
    Vorn::Ptr<Fanorel::McastTunnelPortBuilder> portBuilder;
  };
  // Valid only after tunnelsIs; before that it dereferences a null pointer.
  Tunnels &tunnels() { return *tunnels_; }

  // Every tunnel input on the root, the tunnel hook as the family's, the builders on both
  // port/tunnel directors, GRE support on. Call before the VRFs are made.
  void tunnelsIs() {
    using Multicast::Tunnel::McastTunnelType;
    namespace Sub = Fanorel::McastTunnelIntfBuilder;
    // A second call would destroy the first set, leaving references obtained from tunnels()
    // dangling, so call this once per World.
    tunnels_ = std::make_unique<Tunnels>();
    Tunnels &t = *tunnels_;
    config->greMcastSupportedIs(true);
    config->miraHelperIs(Nivo::AddressFamily::ipv4, t.hook);
    root->miraHelperIs(t.hook);
    root->vxlanMcastTunnelConfigDirIs(t.vxlanMcast);
    root->vxlanMcastHerTunnelConfigDirIs(t.her);
    root->vxlanBumTunnelConfigDirIs(t.bum);
    root->tunnelVlanGrpStatusIs(t.vlanGroups);
    root->tunnelForwardingStatusIs(t.forwarding);
    root->oismFloodSetIs(t.oism);
    root->ipTunnelDecapConfigIs(t.decap);
    root->enabledStatusIs(t.enabled);
    root->vxlanMlagStatusIs(t.vxlanMlag);
    root->pimVxlanStatusIs(t.pimVxlan);
    root->lagStatusDirIs(lagStatus);
    root->mcastTunnelRibIs(t.rib);
    root->proxy = t.proxy;
    coll->mvpnDedupTableIs(Vorn::make<Fanorel::DedupTVPairTable>(coll->mvpnVersionListCollIs()));
    t.portBuilder = Fanorel::mcastTunnelPortBuilderFactory(t.policy);
    t.portBuilder->portBuilderIs(McastTunnelType::pimVxlan,
                                 Sub::pimVxlanSubBuilderFactory(t.vlanGroups, t.forwarding, t.forwardingRemote, t.proxy));
    t.portBuilder->portBuilderIs(McastTunnelType::mpls, Sub::mplsTunnelPortBuilderFactory(t.proxy, t.mvpnEncap, t.rib));
    t.portBuilder->portBuilderIs(McastTunnelType::vxlanIR, Sub::vxlanHerTunnelSubBuilderFactory(t.proxy, t.enabled));
    // Side sets such as notify are built on the secondary director, so it needs the same builders
    // as the main one. The port builder is one shared instance, while the tunnel builders are made
    // afresh for each director.
    for (Fanorel::MiraPvDirector *pv : {root->pvDirector(), root->secondaryPvDirector()}) {
      pv->portBuilderIs(t.portBuilder);
      pv->tunnelBuilderIs(Fanorel::vxlanMcastTunnelBuilderFactory(t.hook, t.vxlanMcast));
      pv->tunnelBuilderIs(Fanorel::vxlanMcastHerTunnelBuilderFactory(t.hook, t.her, t.oism));
      pv->tunnelBuilderIs(
          Fanorel::mplsTunnelBuilderFactory(t.proxy, t.enabled, t.mvpnIntf, t.mvpnEncap, t.mpls, t.hook));
      pv->tunnelBuilderIs(Fanorel::greMcastTunnelBuilderFactory(t.hook, t.greConfig, t.greStatus));
    }
    for (Fanorel::MiraRouteDirector *d : {root->routeDirector(), root->secondaryRouteDirector()}) {
      d->routeBuilderIs(Fanorel::vxlanMcastFloodRouteBuilderFactory(t.enabled, t.proxy, t.vlanGroups));
      d->routeBuilderIs(Fanorel::vxlanMcastIRBRouteBuilderFactory(snooping, t.irb));
    }
    miraRoot->mvpnTunnelEncapStatusIs(t.mvpnEncap);
    miraRoot->nameToIdMapIs(t.nameToId);
    miraRoot->mvpnIntfStatusIs(t.mvpnIntf);
    miraRoot->mcastTunnelRibIs(t.rib);
  }

  // The VRF's MVPN: its id, its PMSI (MVPN) interface, its encapsulation status.
  void mvpnIs(Vrf &vrf, std::uint32_t id, Nivo::IntfId pmsiIntf) {
    Tunnels &t = tunnels();
    L3::VrfId const vrfId(id);
    t.nameToId->vrfNameToIdIs(vrf.table->vrfName(), vrfId);
    root->vrfIdIs(vrf.table->vrfName(), vrfId);
    t.mvpnIntf->vrfIntfIdIs(Routing::Multicast::MvpnVrfIntfId(vrfId, pmsiIntf));
    vrf.mira->mvpnVrfTunnelEncapStatusIs(t.mvpnEncap->vrfStatusIs(vrfId));
    // Comes last, so that the Mira finds the id, the interface and the encapsulation status
    // already set.
    vrf.mira->handleMvpn();
  }

 private:
  // One index space for the whole World: an index means the same interface in each VRF.
  std::map<OifIndex, Nivo::IntfId> oifIndex_;
  std::map<std::string, Vrf> vrfs_;
  std::unique_ptr<Tunnels> tunnels_;
};

}  // namespace RouteComputationWorld
