#pragma once
// Test harness of the asynchronous programmer: a route-table collection, the status tables, an
// asynchronous fabric of simulated chips that also record every request they are given (in one
// log shared by all chips, so a chain across chips can be checked), and helpers to publish routes
// the way the route computation does (values first, then the version).

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "chip/SimAsyncSwitchChip.h"
#include "log/Recorder.h"
#include "programmer/async/AsyncMrouteLog.h"
#include "programmer/async/AsyncMrouteProgrammer.h"
#include "programmer/async/AsyncZelMroute.h"
#include "programmer/async/FailureCounters.h"
#include "programmer/common/MrouteLog.h"
#include "state/route/MrouteTableColl.h"
#include "tumo/Clock.h"
#include "tumo/EventLoop.h"

namespace AsyncTest {

using namespace Fanorel;
using Key = Routing::Multicast::Fib::IpGenRouteKey;
using HwStatus = AsyncMrouteRootSm::HwStatus;
using ZelMroute = AsyncMrouteSm::ZelMroute;
using XactResult = Tumo::XactResult;

inline Key sg(char const *s, char const *g) { return Key(Nivo::IpGenAddr(s), Nivo::IpGenAddr(g)); }

// One L2 key of every kind the chips take, on `vlan`; the IPv6 unknown-multicast set on `v6Vlan`.
inline std::vector<Key> everyL2Kind(Bridging::VlanId vlan, Bridging::VlanId v6Vlan) {
  return {Key::makeRouteKeyVlanFloodset(vlan),
          Key::makeRouteKeyMulticastFloodset(vlan),
          Key::makeRouteKeyEthGroup(vlan, Nivo::EthAddr("01:00:5e:00:00:01")),
          Key::makeRouteKeyMcastGroup(Multicast::Group::GroupKey{}),
          Key::makeRouteKeyVxlanCoreSideFloodset(vlan),
          Key::makeRouteKeyEvpnMultihomeFloodset(vlan, Nivo::IpGenAddr("2.2.2.2")),
          Key::makeRouteKeyMulticastV6Floodset(v6Vlan)};
}

// One request a chip was given: the transaction it returned, the one it was blocked on and the
// VLAN it was for (the route's VLAN of an output set, the handle's VLAN of an ingress).
struct Request {
  std::string chip;
  char op;  // 'o' output-set allocation, 'i' ingress
  Tumo::Xact const *xact;
  Tumo::Xact const *blocking;
  std::uint16_t vlan = 0;
  std::uint32_t id = 0;  // the transaction's id (0 when refused): the chip may free it later
};

// A route allocation a chip was asked for.
struct RouteAlloc {
  std::uint16_t vlan;
  std::uint16_t rpa;
  bool fastdrop;
};

class RecordingChip : public SimAsyncSwitchChip {
 public:
  RecordingChip(std::string name, std::uint32_t index, bool needsIngress, std::vector<Request> *log)
      : SimAsyncSwitchChip(std::move(name), index, needsIngress), log_(log) {}

  XactPtr doAllocateMtableOifSet(RouteKeyInfo const &info, Vorn::PtrConst<OifSet> const &set, XactPtr const &blocking,
                                 std::uint32_t preset, bool frr) override {
    presets.push_back(preset);
    if (frr) frrSets.push_back(info.vlanId.value());
    if (secondsPerRequest > 0) Tumo::eventLoop().timeIs(Tumo::eventLoop().now() + secondsPerRequest);
    if (refuseSetOnVlan != 0 && refuseSetOnVlan == info.vlanId.value()) {
      mrouteFailureReasonIs(immediateOifSetFailureReason());
      log_->push_back({name(), 'o', nullptr, blocking.get(), info.vlanId.value()});
      return nullptr;
    }
    auto x = SimAsyncSwitchChip::doAllocateMtableOifSet(info, set, blocking, preset, frr);
    // Returned already failed.
    if (x && failSetOnVlan != 0 && failSetOnVlan == info.vlanId.value())
      doSetOifSetXactResult(x->id(), XactResult::failure);
    log_->push_back({name(), 'o', x.get(), blocking.get(), info.vlanId.value(), x ? x->id() : 0});
    return x;
  }
  void doAllocateRoute(Key const &sg, Bridging::VlanIdOrNone vlan, bool bridgeAction,
                       Routing::Multicast::Fib::RpaIndex rpa, L3::VrfName const &vrf, bool fastdrop) override {
    ++routeAllocs;
    allocVlans.push_back(vlan.value());
    allocs.push_back({vlan.value(), rpa.value(), fastdrop});
    SimAsyncSwitchChip::doAllocateRoute(sg, vlan, bridgeAction, rpa, vrf, fastdrop);
  }
  XactPtr doSetMtableOifSet(RouteHandle rh, Vorn::Ptr<MtableOifSet> const &set, XactPtr const &blocking) override {
    std::uint16_t const vlan = inUseRouteHandle(rh).vlan;
    auto y = SimAsyncSwitchChip::doSetMtableOifSet(rh, set, blocking);
    log_->push_back({name(), 'i', y.get(), blocking.get(), vlan, y ? y->id() : 0});
    return y;
  }
  void doDeleteRoute(RouteHandle rh) override {
    deleted.push_back(rh);
    SimAsyncSwitchChip::doDeleteRoute(rh);
  }
  // The driver this chip stands for also programs VXLAN core-side and EVPN multihoming flood sets,
  // which the simulated chip refuses; they follow the unknown-multicast answer.
  bool needIngressProgramming(RouteKeyType routeType) const override {
    if (routeType == RouteKeyType::vxlanCoreSideFloodset || routeType == RouteKeyType::evpnMultihomeFloodset)
      return multicastFloodsetNeedsIngress();
    return SimAsyncSwitchChip::needIngressProgramming(routeType);
  }
  std::uint32_t doGetMulticastId(Vorn::PtrConst<MtableOifSet> const &s) override {
    return multicastId ? *multicastId : SimAsyncSwitchChip::doGetMulticastId(s);
  }

  // Requests of one VLAN, in order.
  std::vector<Request> requestsOn(std::uint16_t vlan) const {
    std::vector<Request> out;
    for (auto const &r : *log_)
      if (r.chip == name() && r.vlan == vlan) out.push_back(r);
    return out;
  }
  // Completes the chip's last request of the VLAN and step; whether the chip took the result.
  bool complete(std::uint16_t vlan, char op, XactResult result = XactResult::success) {
    auto const rs = requestsOn(vlan);
    for (auto it = rs.rbegin(); it != rs.rend(); ++it)
      if (it->op == op && it->id != 0)
        return op == 'o' ? doSetOifSetXactResult(it->id, result) : doSetIngressXactResult(it->id, result);
    return false;
  }

  std::uint32_t routeAllocs = 0;
  std::vector<std::uint16_t> allocVlans;
  std::vector<RouteAlloc> allocs;
  std::vector<std::uint16_t> frrSets;  // VLANs of the output sets allocated with the FRR flag
  // Knobs of the harness: refuse the output set of a VLAN, or return it already failed.
  std::uint16_t refuseSetOnVlan = 0;
  std::uint16_t failSetOnVlan = 0;
  // Virtual time each output-set request takes: a time-budgeted walk sees its work take time,
  // and nothing else that reads the clock (a trace line) moves it.
  double secondsPerRequest = 0;
  std::vector<RouteHandle> deleted;
  std::vector<std::uint32_t> presets;
  std::optional<std::uint32_t> multicastId;

 private:
  std::vector<Request> *log_;
};

// Watches a chip's book for a route its programmer let go of: a programmer that lives drops a
// route's output set only after the route has left the chip, so a route becoming left (the chip
// keeps it and its set, leftRoute) is a broken order, unless the test killed the programmer
// (allowLeft). The watch records the breach so that the test reports it.
class SetReleaseWatch : public Zel::NotifieeConst {
 public:
  SetReleaseWatch(SimAsyncSwitchChip *chip, std::vector<std::string> *breaches, bool const *allowLeft)
      : Zel::NotifieeConst(chip), chip_(chip), breaches_(breaches), allowLeft_(allowLeft) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr != SimAsyncSwitchChip::attrLeftRoute_ || !change.hasKey() || *allowLeft_) return;
    auto const h = change.key<RouteHandle>();
    if (!chip_->leftRouteHas(h)) return;  // deleted or re-pointed
    breaches_->push_back(
        fmt::format("{}: the output set of route {} went while the route pointed at it", chip_->name(), h.value()));
  }

 private:
  SimAsyncSwitchChip *const chip_;
  std::vector<std::string> *const breaches_;
  bool const *const allowLeft_;
};

class AsyncHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    Tumo::eventLoop().resetForTest();
    Log::stderrIs(false);
    Log::recorder().clear();
    MrouteLog::resetForTest();
    AsyncMrouteLog::resetForTest();
  }
  void TearDown() override {
    // The programmer's teardown frees every set it holds: each after the routes that point at it.
    programmer.reset();
    EXPECT_TRUE(breaches.empty()) << fmt::format("{}", fmt::join(breaches, "\n"));
    for (auto const &w : watches) w->notificationActiveIs(false);
    watches.clear();
    breaches.clear();
    allowLeft = false;
    Tumo::eventLoop().resetForTest();
  }

  Vorn::Ptr<RecordingChip> addChip(std::string const &name, std::uint32_t index, bool needsIngress = false) {
    auto chip = Vorn::make<RecordingChip>(name, index, needsIngress, &requests);
    fabric->chipIs(chip);
    chips.push_back(chip);
    watches.push_back(Vorn::make<SetReleaseWatch>(chip.get(), &breaches, &allowLeft));
    return chip;
  }
  void enableReview() { review->reviewFreqIs(MrouteReviewFreq::mrouteReviewEnabled); }
  // A fresh fixture (the derived SetUp runs again) for the next row of a table of cases.
  void reset() {
    TearDown();
    chips.clear();
    requests.clear();
    fabric->chipDelAll();
    coll->vrfMrouteTableDel(L3::VrfName("red"));
    mfib->vrfStatusDel(L3::VrfName("red"));
    SetUp();
  }

  AsyncMrouteRootSm *start() {
    programmer = asyncMrouteProgrammerFactory("programmer");
    return programmer->rootSmIs(clock, fabric, coll, mfib, ivt, review, pim, groups).get();
  }
  AsyncMrouteRootSm *root() const { return programmer->rootSm(); }
  AsyncMrouteSm *vrfSm(char const *vrf = "red") const { return root()->asyncMrouteSm(L3::VrfName(vrf)); }
  ZelMroute *zm(Key const &k, char const *vrf = "red") const { return vrfSm(vrf)->zelMroute(k); }
  FailureCounters *counters(char const *vrf = "red") const { return vrfSm(vrf)->failureCounters(); }

  Vorn::PtrConst<OifSet> oifSet(std::initializer_list<int> ports, std::uint16_t vlan = 100) {
    PortVlanSet pvs;
    for (int p : ports) pvs.portVlanIs(PortVlan(Nivo::IntfId("Ethernet" + std::to_string(p)), vlan));
    return coll->getOifSet(pvs);
  }
  MrouteTable *table(char const *vrf = "red") { return coll->vrfMrouteTableIs(L3::VrfName(vrf)).get(); }
  // Publishes an (S,G) route: values, then a new version.
  Vorn::Ptr<Mroute> route(Key const &k, std::uint16_t accepting, std::initializer_list<int> ports,
                          char const *vrf = "red", std::uint16_t rpa = 0) {
    auto r = table(vrf)->mrouteIs(k);
    r->acceptingVlanIdValueIs(accepting);
    r->rpaIdIs(Routing::Multicast::Fib::RpaIndex(rpa));
    r->oifSetIs(oifSet(ports));
    r->versionInc();
    return r;
  }
  // Publishes an L2 key of the flood-set table.
  Vorn::Ptr<Mroute> l2Route(Key const &k, std::uint16_t vlan, std::initializer_list<int> ports) {
    auto t = coll->l2FloodsetTable() ? coll->l2FloodsetTable() : coll->l2FloodsetTableIs("MiraL2");
    auto r = t->mrouteIs(k);
    r->acceptingVlanIdValueIs(vlan);
    r->oifSetIs(oifSet(ports, vlan));
    r->versionInc();
    return r;
  }

  Vorn::Ptr<Routing::Multicast::Fib::Hardware::RouteStatus> status(Key const &k, char const *vrf = "red") const {
    auto vs = mfib->vrfStatus(L3::VrfName(vrf));
    return vs ? vs->route(k) : nullptr;
  }
  // Completes every pending transaction of every chip: allocations, then ingress.
  void completeAll(XactResult r = XactResult::success) {
    for (auto const &c : chips) c->doSetAllOifSetXacts(r);
    for (auto const &c : chips) c->doSetAllIngressXacts(r, true);
  }
  static std::uint64_t logCount(char const *name) { return Log::recorder().count(name); }

  Vorn::PtrConst<Zel::Clock> clock = Zel::ActivityFacility::clock();
  Vorn::Ptr<AsyncFabric> fabric = AsyncFabric::AsyncFabricIs("fabric");
  Vorn::Ptr<MrouteTableColl> coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<HwStatus> mfib = Vorn::make<HwStatus>("status");
  Vorn::Ptr<IntfVlanId::Table> ivt = Vorn::make<IntfVlanId::Table>("intfVlanId");
  Vorn::Ptr<MrouteReviewConfig> review = Vorn::make<MrouteReviewConfig>();
  Vorn::Ptr<AsyncMrouteRootSm::PimIntfStatus> pim = Vorn::make<AsyncMrouteRootSm::PimIntfStatus>("pim");
  Vorn::Ptr<Multicast::Group::Status> groups = Vorn::make<Multicast::Group::Status>("groups");
  std::vector<Vorn::Ptr<RecordingChip>> chips;
  std::vector<Request> requests;
  // Routes whose output set went while they pointed at it (see SetReleaseWatch); allowed once a
  // test has killed its programmer (testKill).
  std::vector<std::string> breaches;
  bool allowLeft = false;
  std::vector<Vorn::Ptr<SetReleaseWatch>> watches;
  Vorn::Ptr<AsyncMrouteProgrammer> programmer;
};

}  // namespace AsyncTest
