#pragma once
// The inputs of the boundary machines: the MFIB status with each interface's boundary, the PIM
// interface status with connected prefixes, the internal-VLAN table, and fabrics of simulated
// synchronous and asynchronous chips; each test starts on a fresh virtual loop with the log
// recorder cleared. The check helpers compare what each chip holds with what a machine records.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "boundary/AsyncBoundarySm.h"
#include "boundary/BoundarySm.h"
#include "chip/AsyncFabric.h"
#include "chip/Fabric.h"
#include "chip/SimAsyncFabric.h"
#include "chip/SimFabric.h"
#include "log/Recorder.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/routing/MfibStatus.h"
#include "pkg/routing/PimIntfStatus.h"
#include "programmer/common/PrefixMrouteLog.h"
#include "tumo/EventLoop.h"

namespace BoundaryTest {

using Routing::Multicast::Fib::IpGenRouteKey;

inline Nivo::IpGenPrefix pfx(char const *addr, unsigned len) { return Nivo::IpGenPrefix(Nivo::IpGenAddr(addr), len); }
inline Nivo::IpGenPrefix anySource() { return pfx("0.0.0.0", 0); }
inline Bridging::VlanIdOrNone vid(unsigned v) { return Bridging::VlanIdOrNone(v); }

// One route as a chip holds it: (source, group, accepting VLAN).
using ChipRoute = std::tuple<Nivo::IpGenPrefix, Nivo::IpGenPrefix, unsigned>;
using ChipRoutes = std::multiset<ChipRoute>;

// The key of a boundary pair, in the layout form that also takes mixed families.
inline IpGenRouteKey boundaryKey(Nivo::IpGenPrefix const &s, Nivo::IpGenPrefix const &b) {
  using Routing::Multicast::Fib::RouteKeyPrefix;
  return IpGenRouteKey(RouteKeyPrefix(s), RouteKeyPrefix(b));
}
inline ChipRoute chipRoute(IpGenRouteKey const &k, unsigned vlan) {
  return {k.sourcePrefix().ipPrefix(), k.groupPrefix().ipPrefix(), vlan};
}

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Tumo::eventLoop().resetForTest();
    Log::stderrIs(false);
    Log::recorder().clear();
    Fanorel::PrefixMrouteLog::resetForTest();
  }
  void TearDown() override { Tumo::eventLoop().resetForTest(); }

  Vorn::PtrConst<Zel::Clock> clock() const { return Zel::ActivityFacility::clock(); }
  double now() const { return Tumo::eventLoop().now(); }
  static std::uint64_t fulls() { return Log::recorder().count("PREFIX_MROUTE_HW_RESOURCE_FULL"); }
  static std::uint64_t normals() { return Log::recorder().count("PREFIX_MROUTE_HW_RESOURCE_NORMAL"); }

  Vorn::Ptr<Fanorel::SimSwitchChip> addChip(std::string const &name, std::uint32_t index, std::uint32_t routes = 100) {
    auto chip = sim->chipIs(name, index);
    chip->routeTotalIs(routes);
    fabric->chipIs(chip);
    return chip;
  }
  Vorn::Ptr<Fanorel::SimAsyncSwitchChip> addAsyncChip(std::string const &name, std::uint32_t index,
                                                      std::uint16_t handles = 100) {
    auto chip = simAsync->chipIs(name, index, false);
    chip->maxRouteHandlesIs(handles);
    asyncFabric->chipIs(chip);
    return chip;
  }

  // The interface's boundary prefix p (true: a boundary).
  void boundary(std::string const &intf, Nivo::IpGenPrefix const &p, bool deny = true) {
    mfib->intfBoundaryStatusIs(intf)->boundaryIs(p, deny);
  }
  void unboundary(std::string const &intf, Nivo::IpGenPrefix const &p) {
    if (auto b = mfib->intfBoundaryStatus(intf)) b->boundaryDel(p);
  }
  // Replaces the interface's boundary by an equal copy: a re-publication.
  void republish(std::string const &intf) {
    auto const old = mfib->intfBoundaryStatus(intf);
    auto fresh = Vorn::make<Nivo::IntfBoundaryStatus>(intf);
    for (auto const &[p, deny] : old->boundary()) fresh->boundaryIs(p, deny);
    mfib->intfBoundaryStatusIs(intf, fresh);
  }
  void vlan(std::string const &intf, unsigned v) { ivt->internalVlanIdIs(Nivo::IntfId(intf), vid(v)); }
  // A connected prefix of the interface, as the prefix publisher files it.
  void route(std::string const &intf, Nivo::IpGenPrefix const &p) { pim->intfStatusIs(Nivo::IntfId(intf))->routeIs(p); }
  void unroute(std::string const &intf, Nivo::IpGenPrefix const &p) {
    if (auto s = pim->intfStatus(Nivo::IntfId(intf))) s->routeDel(p);
  }

  static ChipRoutes held(Fanorel::SimSwitchChip const &chip) {
    ChipRoutes r;
    for (auto const &[h, route] : chip.simRouteColl()) r.insert(chipRoute(route->key().sg, route->key().vlanId.value()));
    return r;
  }
  static ChipRoutes held(Fanorel::SimAsyncSwitchChip const &chip) {
    ChipRoutes r;
    for (auto const &[h, srh] : chip.inUseRouteHandle()) r.insert(chipRoute(srh.routeKey, srh.vlan));
    return r;
  }

  // Every chip of the kind holds exactly the routes the machine records for it, each activated
  // and not to the CPU (the synchronous sim logs the bridge action, the asynchronous one keeps it).
  void expectChipsHoldTheRecords(Fanorel::BoundarySm const &sm) const {
    std::map<Fanorel::SwitchChip const *, std::set<std::uint32_t>> recorded;
    for (auto const &[name, intf] : sm.intfSmColl())
      for (auto const &[b, info] : intf->prefixInfoColl())
        for (auto const &[s, pair] : info.sPrefixInfo)
          for (auto const &[chip, h] : pair.routeHandle) {
            EXPECT_FALSE(h.isNull());
            EXPECT_TRUE(recorded[chip.get()].insert(h.value()).second) << "one handle, two records";
            auto const *simChip = dynamic_cast<Fanorel::SimSwitchChip const *>(chip.get());
            ASSERT_NE(simChip, nullptr);
            auto const r = simChip->simRoute(h);
            ASSERT_NE(r, nullptr) << name << " " << b << " " << s;
            EXPECT_TRUE(r->activated());
            EXPECT_EQ(r->key().sg, boundaryKey(s, b));
            EXPECT_EQ(r->key().vlanId.value(), intf->vlanId().value());
          }
    for (auto const &[name, chip] : sim->chipColl()) {
      std::set<std::uint32_t> heldHandles;
      for (auto const &[h, r] : chip->simRouteColl()) heldHandles.insert(h.value());
      EXPECT_EQ(heldHandles, recorded[chip.get()]) << name;
    }
  }
  void expectChipsHoldTheRecords(Fanorel::AsyncBoundarySm const &sm) const {
    std::map<Fanorel::AsyncSwitchChip const *, std::set<std::uint32_t>> recorded;
    for (auto const &[id, intf] : sm.intfSmColl())
      for (auto const &[b, info] : intf->prefixInfoColl())
        for (auto const &[s, pair] : info.sPrefixInfo)
          for (auto const &[chip, h] : pair.routeHandle) {
            EXPECT_FALSE(h.isNull());
            EXPECT_TRUE(recorded[chip.get()].insert(h.value()).second) << "one handle, two records";
            auto const *simChip = dynamic_cast<Fanorel::SimAsyncSwitchChip const *>(chip.get());
            ASSERT_NE(simChip, nullptr);
            auto const srh = simChip->inUseRouteHandle(h);
            EXPECT_EQ(srh.routeKey, boundaryKey(s, b)) << id << " " << b;
            EXPECT_EQ(srh.vlan, intf->vlanId().value());
            EXPECT_TRUE(simChip->activatedRoute(h));
            EXPECT_TRUE(simChip->bridgeActionHas(h));
            EXPECT_FALSE(simChip->bridgeAction(h));
          }
    for (auto const &[name, chip] : simAsync->chipColl()) {
      std::set<std::uint32_t> heldHandles;
      for (auto const &[h, srh] : chip->inUseRouteHandle()) heldHandles.insert(h.value());
      EXPECT_EQ(heldHandles, recorded[chip.get()]) << name;
    }
  }

  Vorn::Ptr<Routing::Multicast::Fib::Status> mfib = Vorn::make<Routing::Multicast::Fib::Status>("mfibStatus");
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pim =
      Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pimIntfStatus");
  Vorn::Ptr<IntfVlanId::Table> ivt = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
  Vorn::Ptr<Fanorel::SimFabric> sim = Fanorel::simFabricFactory("sim");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("fabric");
  Vorn::Ptr<Fanorel::SimAsyncFabric> simAsync = Fanorel::simAsyncFabricFactory("simAsync");
  Vorn::Ptr<Fanorel::AsyncFabric> asyncFabric = Fanorel::asyncFabricFactory("asyncFabric");
};

}  // namespace BoundaryTest
