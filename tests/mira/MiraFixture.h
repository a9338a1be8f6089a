#pragma once
// The fixture of the route-state tests: a fresh virtual loop, one root with a scheduler whose
// yield policy the test sets, one VRF table and its Mira (routing allowed, an MFIB adapter
// present), and a PV-set computation that records which route was recomputed in which review
// generation.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "log/Toggle.h"
#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"
#include "zel/Assert.h"

namespace MiraTest {

using Fanorel::Mira;
using Fanorel::Mroute;
using Fanorel::MrouteTable;
using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;

// (10.0.<i/256>.<i%256>, 239.<1 + i/65536>.<i/256 % 256>.<i%256>): distinct sources and groups in key order.
inline RouteKey sgKey(unsigned i) {
  return RouteKey(Nivo::IpGenAddr(fmt::format("10.0.{}.{}", (i / 256) % 256, i % 256)),
                  Nivo::IpGenAddr(fmt::format("239.{}.{}.{}", 1 + i / 65536, (i / 256) % 256, i % 256)));
}

struct Recompute {
  RouteKey key;
  std::uint32_t generation;
  bool operator==(Recompute const &) const = default;
};

class MiraFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(true);
    scheduler = Vorn::make<Tumo::TaskScheduler>();
    coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
    status = Vorn::make<Routing::Multicast::Fib::Hardware::Status>("status");
    status->routingAllowedIs(true);
    config = Vorn::make<Fanorel::MiraConfig>();
    reviewInfo = Vorn::make<Fanorel::ReviewInfo>();
    makeRoot();
    mfibConfig = Vorn::make<Routing::Multicast::Fib::Config>("default");
    mfibConfig->mcastRoutingEnabledIs(true);
    routingGenInfo = Vorn::make<Routing::RoutingGenInfo>("red");
    routingGenInfo->vrfRoutingEnabledIs(true);
    changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
    table = coll->vrfMrouteTableIs(L3::VrfName("red"));
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
  }
  void TearDown() override {
    mira = nullptr;
    root = nullptr;
    em = nullptr;
    Zel::globalDir()->deleteEntity("miraTest");
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(false);
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Toggle::reset();
    Tumo::eventLoop().resetForTest();
  }

  // A root over the fixture's table collection, hardware status and review bookkeeping, with the
  // test's scheduler and configuration; its other inputs are absent.
  void makeRoot(bool l2Enabled = false) {
    Fanorel::MiraRoot::Inputs in;
    in.mrouteTableColl = coll;
    in.status = status;
    in.reviewInfo = reviewInfo;
    in.l2Enabled = l2Enabled;
    in.ipGenStatus = Vorn::make<IpGen::Ipv4Status>(nullptr);
    in.info = Fanorel::MiraRootInfo::MiraRootInfoIs();
    in.info->localStatusIs(Fanorel::LocalStatus::LocalStatusIs());
    root = Fanorel::MiraRoot::MiraRootIs(in);
    root->configIs(config);
    root->schedulerRootIs(scheduler);
  }
  // Hands the root a state-database entity manager, which initialises it (no RPF socket).
  void initializeRoot() {
    auto const *info = ::testing::UnitTest::GetInstance()->current_test_info();
    em = Vorn::make<Kordex::EntityManager>("miraTestEm",
                                           std::string("miraTest/") + info->test_suite_name() + "." + info->name());
    root->entityManagerIs(em);
  }

  // Creates the VRF's Mira as the root does: created, registered, allowed to route, fed.
  Vorn::Ptr<Mira> makeMira(Vorn::Ptr<MrouteTable> const &t, bool withAdapter = true) {
    auto m =
        Mira::MiraIs(t->vrfName(), t, nullptr, nullptr, nullptr, nullptr, mfibConfig, status, nullptr, nullptr,
                     intfVlanIdTable, Fanorel::LagOperation::keepLag, nullptr, routingGenInfo, nullptr, nullptr,
                     staticNatInfo, reviewInfo, nullptr, nullptr, nullptr, mbrIntf, nullptr, changeSet, root.get());
    m->pvSetComputationIs([this](Mira &owner, Vorn::Ptr<Mroute> const &r) {
      recomputed.push_back({r->key(), owner.review()});
      return true;
    });
    root->miraIs(m);
    m->nsfMiraEnabledIs(true);
    if (withAdapter) m->mfibVrfAdapterIs(Vorn::make<Routing::Multicast::Fib::MfibVrfAdapter>("adapter"));
    return m;
  }
  void makeMira() { mira = makeMira(table); }

  // n routes in key order, each with the VLAN filter of vlan (none: no filter).
  std::vector<Vorn::Ptr<Mroute>> addRoutes(unsigned n, std::uint16_t vlan = 0) {
    std::vector<Vorn::Ptr<Mroute>> v;
    for (unsigned i = 0; i < n; ++i) v.push_back(addRoute(sgKey(i), vlan));
    return v;
  }
  Vorn::Ptr<Mroute> addRoute(RouteKey const &key, std::uint16_t vlan = 0) {
    auto r = table->mrouteIs(key);
    if (vlan) {
      std::uint64_t const bit = Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(vlan));
      r->vlanFilterIs(r->vlanFilter() | bit);
      table->doUpdateVrfVlanFilter(bit, bit);
    }
    return r;
  }
  void queue(Vorn::Ptr<Mroute> const &r) { mira->markMrouteDirty(r); }

  void traceOn(std::string const &handle = "Mira::MrouteTableReview", int level = 9) {
    Vorn::Platform::traceLevelIs(handle, level);
  }
  void yieldAlways() { scheduler->yieldPolicyIs(Tumo::YieldPolicy::always()); }
  void runOnce() { Tumo::eventLoop().runOnce(); }
  void runUntilIdle() { Tumo::eventLoop().runUntilIdle(); }
  // Runs the review task's slices one loop turn at a time; the number of turns until idle.
  unsigned runsUntilIdle(unsigned cap = 100000) {
    unsigned n = 0;
    while (mira->task()->taskScheduled() && n < cap) {
      runOnce();
      ++n;
    }
    return n;
  }

  std::size_t recomputedCount(RouteKey const &k) const {
    return static_cast<std::size_t>(
        std::count_if(recomputed.begin(), recomputed.end(), [&](Recompute const &r) { return r.key == k; }));
  }
  std::size_t traced(std::string const &part) const {
    return static_cast<std::size_t>(std::count_if(
        traces.begin(), traces.end(), [&](std::string const &t) { return t.find(part) != std::string::npos; }));
  }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler;
  Vorn::Ptr<Fanorel::MrouteTableColl> coll;
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status;
  Vorn::Ptr<Fanorel::MiraConfig> config;
  Vorn::Ptr<Fanorel::ReviewInfo> reviewInfo;
  Vorn::Ptr<Fanorel::MiraRoot> root;
  Vorn::Ptr<Kordex::EntityManager> em;
  Vorn::Ptr<Routing::Multicast::Fib::Config> mfibConfig;
  Vorn::Ptr<Routing::RoutingGenInfo> routingGenInfo;
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet;
  Vorn::Ptr<IntfVlanId::Table> intfVlanIdTable;
  Vorn::Ptr<Fanorel::StaticNatInfo> staticNatInfo;
  Vorn::Ptr<Routing::Multicast::Fib::MbrIntf> mbrIntf;
  Vorn::Ptr<MrouteTable> table;
  Vorn::Ptr<Mira> mira;
  std::vector<Recompute> recomputed;
  std::vector<std::string> traces;
};

}  // namespace MiraTest
