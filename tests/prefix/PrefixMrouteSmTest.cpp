/*
 * Exercises the machine that programs prefix routes directly into the chips of a fabric, using
 * simulated chips whose capacity a test can set. Filing a route asks the chips in turn; when one
 * refuses, the allocations already made for that route are undone and the route joins a waiting
 * list. A change of a chip's boundaryTcamFree flag arms one retry deadline if routes wait, and a
 * later pass from the event loop works through the list. After many of the steps the handles
 * recorded by the machine are compared with what the chips really hold, which exposes leaked or
 * forgotten routes.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "PrefixFixture.h"
#include "prefix/PrefixMrouteSm.h"
#include "zel/Construct.h"

namespace PrefixTest {
namespace {

using Fanorel::PrefixMrouteSm;

class PrefixMrouteSmTest : public Fixture {
 protected:
  // Destroying the machine takes its routes off the chips, so it is done while the fabric, the
  // chips and the running event loop are still there.
  void TearDown() override {
    sm.reset();
    Fixture::TearDown();
  }
  void start() { sm = Fanorel::prefixMrouteSmFactory(pim, clock(), ivt, status, fabric); }
  // Counts requests, granted or refused, so a test can prove that a chip was not asked at all.
  std::size_t allocations(Fanorel::SimSwitchChip &c) const { return c.opLog().count("doAllocateRoute"); }

  // Every chip holds exactly the handles the machine records for it.
  void expectChipsHoldTheRecords() const {
    // Handles are grouped by chip, so equal handle values on two chips cannot be mistaken for one
    // another.
    std::map<Fanorel::SwitchChip const *, std::set<std::uint32_t>> recorded;
    for (auto const &[key, info] : sm->mrouteInfoColl())
      for (auto const &[chip, h] : info.routeHandle) recorded[chip.get()].insert(h.value());
    // The loop runs over sim, not the fabric, so a chip that has left the fabric is still checked.
    // For a chip without records, recorded[] yields an empty set, and the chip must then hold no
    // route.
    for (auto const &[name, chip] : sim->chipColl()) {
      std::set<std::uint32_t> held;
      for (auto const &[h, r] : chip->simRouteColl()) held.insert(h.value());
      EXPECT_EQ(held, recorded[chip.get()]) << name;
    }
  }

  Vorn::Ptr<PrefixMrouteSm> sm;
};

TEST_F(PrefixMrouteSmTest, EachPrefixRouteIsOneActiveTcamRoutePerChipUnderTheInterfacesVlan) {
  auto c0 = addChip("chip0", 0), c1 = addChip("chip1", 1);
  vlan(10);
  route(vlanIntf(10), pfx("10.1.0.0", 24));  // present before the machine: added at start
  start();
  route(vlanIntf(10), pfx("10.2.0.0", 16));
  route(vlanIntf(20), pfx("2001:db8::", 64));  // no VLAN yet: VLAN 0

  for (auto const *c : {c0.get(), c1.get()}) {
    ASSERT_EQ(c->simRouteCount(), 3u);
    std::set<std::string> keys;
    for (auto const &[h, r] : c->simRouteColl()) {
      EXPECT_TRUE(r->activated());
      keys.insert(r->key().sg.pretty() + " " + r->key().vlanId.stringValue());
    }
    EXPECT_TRUE(keys.count(Routing::Multicast::Fib::IpGenRouteKey(pfx("10.1.0.0", 24), pfx("224.0.0.0", 4)).pretty() +
                           " 10"));
    EXPECT_TRUE(keys.count(Routing::Multicast::Fib::IpGenRouteKey(pfx("2001:db8::", 64), pfx("ff00::", 8)).pretty() +
                           " 0"));
  }
  // The log keeps the order of calls, so front() is the allocation made at start for the route
  // that was already present.
  auto const allocs = c0->opLog().of("doAllocateRoute");
  EXPECT_EQ(allocs.front().arg("bridgeAction"), "True");
  EXPECT_EQ(allocs.front().arg("vName"), "default");
  EXPECT_EQ(c0->opLog().of("doSetBridgeAction").front().arg("toCpu"), "False");
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  EXPECT_TRUE(programmed(vlanIntf(20), pfx("2001:db8::", 64)));
  expectChipsHoldTheRecords();

  // A second add of a recorded route asks no chip.
  auto const before = allocations(*c0);
  // Calls the add step directly with the entry that pim still holds. The existing record has to
  // stop it, because another allocation could leave a handle on the chip that no record names.
  sm->doAddMroute(pim->intfStatus(vlanIntf(10))->route().get(pfx("10.1.0.0", 24)));
  EXPECT_EQ(allocations(*c0), before);

  unroute(vlanIntf(20), pfx("2001:db8::", 64));
  EXPECT_FALSE(programmed(vlanIntf(20), pfx("2001:db8::", 64)));
  EXPECT_EQ(c1->simRouteCount(), 2u);
  expectChipsHoldTheRecords();
}

// With no chip to refuse, a route counts as programmed straight away and no resource message is
// logged.
TEST_F(PrefixMrouteSmTest, WithoutChipsEveryRouteSucceedsAtOnce) {
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  EXPECT_EQ(fulls(), 0u);
}

TEST_F(PrefixMrouteSmTest, TheSecondOfThreeChipsFullUndoesTheFirstAndSparesTheThird) {
  // chip1 has room for 0 routes. chip0 grants, chip1 refuses, chip0's route is deleted again and
  // chip2 is not asked; the route ends up waiting, with no record and no status entry.
  auto c0 = addChip("chip0", 0), c1 = addChip("chip1", 1, 0), c2 = addChip("chip2", 2);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  EXPECT_EQ(c0->opLog().count("doDeleteRoute"), 1u);
  EXPECT_EQ(c0->simRouteCount(), 0u);
  EXPECT_EQ(allocations(*c2), 0u);
  EXPECT_EQ(fulls(), 1u);
  EXPECT_FALSE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  EXPECT_EQ(sm->unprogrammedRoute().size(), 1u);
  EXPECT_EQ(sm->mrouteInfoCount(), 0u);
  expectChipsHoldTheRecords();
}

TEST_F(PrefixMrouteSmTest, RoomFreedRetriesAfterATenthOfAMillisecondNeverInsideTheChipsSignal) {
  auto c0 = addChip("chip0", 0, 1);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  route(vlanIntf(10), pfx("10.2.0.0", 24));  // refused: the chip is full
  EXPECT_EQ(sm->unprogrammedRoute().size(), 1u);
  // The refusal left the chip's flag false, so no retry is timed; the route waits for the flag to
  // change.
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);

  double const t0 = now();
  unroute(vlanIntf(10), pfx("10.1.0.0", 24));  // the chip's flag turns true inside this call
  EXPECT_EQ(sm->unprogrammedRoute().size(), 1u);
  EXPECT_DOUBLE_EQ(sm->retryTime(), t0 + PrefixMrouteSm::retryDelay);
  expectChipsHoldTheRecords();

  // Running until idle does not move the virtual clock to the deadline, so the route must still be
  // waiting; advancing by retryDelay is what lets the pass run.
  Tumo::eventLoop().runUntilIdle();
  EXPECT_FALSE(programmed(vlanIntf(10), pfx("10.2.0.0", 24)));
  Tumo::eventLoop().advanceTime(PrefixMrouteSm::retryDelay);
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.2.0.0", 24)));
  EXPECT_TRUE(sm->unprogrammedRoute().empty());
  EXPECT_EQ(normals(), 1u);
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);
  expectChipsHoldTheRecords();
}

TEST_F(PrefixMrouteSmTest, SignalsArmOnlyWhenRoutesWaitAndKeepTheFirstDeadline) {
  auto c0 = addChip("chip0", 0, 0);
  start();
  c0->boundaryTcamFreeIs(false);
  c0->boundaryTcamFreeIs(true);
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);  // nothing waits

  route(vlanIntf(10), pfx("10.1.0.0", 24));
  double const t0 = now();
  c0->boundaryTcamFreeIs(true);  // the refusal cleared it: true again is a change
  EXPECT_DOUBLE_EQ(sm->retryTime(), t0 + PrefixMrouteSm::retryDelay);
  // 0.00005 s is half of the 0.0001 s delay. If the next signal armed the timer afresh, the
  // deadline would slip to t0 + 0.00015; keeping the first one means that frequent signals cannot
  // postpone a retry for ever.
  Tumo::eventLoop().timeIs(t0 + 0.00005);
  c0->boundaryTcamFreeIs(false);  // a change to false is a signal as well; the deadline stays
  EXPECT_DOUBLE_EQ(sm->retryTime(), t0 + PrefixMrouteSm::retryDelay);
}

TEST_F(PrefixMrouteSmTest, APassStopsAtItsFirstFailureAndRaisesNothing) {
  auto c0 = addChip("chip0", 0, 1);
  start();
  route(vlanIntf(10), pfx("10.0.0.0", 24));
  for (char const *p : {"10.1.0.0", "10.2.0.0", "10.3.0.0"}) route(vlanIntf(10), pfx(p, 24));
  ASSERT_EQ(sm->unprogrammedRoute().size(), 3u);
  // The capacity rises from 1 to 2 and the one programmed route then leaves, so two of the three
  // waiting routes fit. The pass adds 10.1 and 10.2 and fails on 10.3; as a route still waits, the
  // normal message must not appear.
  c0->routeTotalIs(2);
  unroute(vlanIntf(10), pfx("10.0.0.0", 24));  // room for two
  Tumo::eventLoop().advanceTime(PrefixMrouteSm::retryDelay);
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.2.0.0", 24)));
  EXPECT_FALSE(programmed(vlanIntf(10), pfx("10.3.0.0", 24)));
  EXPECT_EQ(sm->unprogrammedRoute().size(), 1u);
  EXPECT_EQ(normals(), 0u);
  // The chip refused with its flag false: the pass waits for the next signal.
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);
  expectChipsHoldTheRecords();
}

TEST_F(PrefixMrouteSmTest, AWaitingRouteWhoseEntryWentIsDroppedByThePass) {
  auto c0 = addChip("chip0", 0, 0);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  unroute(vlanIntf(10), pfx("10.1.0.0", 24));
  c0->routeTotalIs(5);
  c0->boundaryTcamFreeIs(true);
  Tumo::eventLoop().advanceTime(PrefixMrouteSm::retryDelay);
  EXPECT_TRUE(sm->unprogrammedRoute().empty());
  // The one allocation counted is the original refusal: the pass looks for the route's entry
  // before asking a chip again. Emptying the list by dropping a route still logs the normal
  // message.
  EXPECT_EQ(allocations(*c0), 1u);
  EXPECT_EQ(normals(), 1u);
  expectChipsHoldTheRecords();
}

TEST_F(PrefixMrouteSmTest, OnePrefixFailingOnTwoInterfacesIsRetriedOnBoth) {
  auto c0 = addChip("chip0", 0, 0);
  vlan(10);
  vlan(20);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  route(vlanIntf(20), pfx("10.1.0.0", 24));
  route(vlanIntf(20), pfx("2001:db8::", 64));
  EXPECT_EQ(sm->unprogrammedRoute().size(), 3u);
  c0->routeTotalIs(5);
  c0->boundaryTcamFreeIs(true);
  Tumo::eventLoop().advanceTime(PrefixMrouteSm::retryDelay);
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  EXPECT_TRUE(programmed(vlanIntf(20), pfx("10.1.0.0", 24)));
  EXPECT_TRUE(programmed(vlanIntf(20), pfx("2001:db8::", 64)));
  ASSERT_NE(sm->intfInfo(vlanIntf(20)), nullptr);
  EXPECT_TRUE(sm->intfInfo(vlanIntf(20))->has(pfx("2001:db8::", 64)));
  EXPECT_EQ(c0->simRouteCount(), 3u);
  expectChipsHoldTheRecords();
}

TEST_F(PrefixMrouteSmTest, AResourceFullMessageAtMostEveryThirtySeconds) {
  addChip("chip0", 0, 0);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  route(vlanIntf(10), pfx("10.2.0.0", 24));
  EXPECT_EQ(fulls(), 1u);
  // The interval runs from the first message: 29 s later a refusal is silent, while at 30.5 s the
  // next one logs again. The refusals in between are still handled, just not logged.
  Tumo::eventLoop().advanceTime(29.0);
  route(vlanIntf(10), pfx("10.3.0.0", 24));
  EXPECT_EQ(fulls(), 1u);
  Tumo::eventLoop().advanceTime(1.5);
  route(vlanIntf(10), pfx("10.4.0.0", 24));
  EXPECT_EQ(fulls(), 2u);
}

// A chip that refuses without clearing its flag, and records when it was asked.
class StubbornChip : public Fanorel::SwitchChip {
 public:
  using Fanorel::SwitchChip::SwitchChip;
  void doAllocateRoute(Routing::Multicast::Fib::IpGenRouteKey const &, Bridging::VlanIdOrNone, bool,
                       Vorn::Ptr<Fanorel::MtableOifSet> const &, bool, bool, Routing::Multicast::Fib::RpaIndex,
                       L3::VrfName const &) override {
    // An empty handle is the refusal. The flag stays as it was, so no change of it will wake the
    // machine, and the next attempt has to come from its own back-off.
    asked.push_back(Tumo::eventLoop().now());
    routeHandleIs(Fanorel::RouteHandle());
  }
  // Does nothing, as this chip never grants a route that could be deleted.
  void doDeleteRoute(Fanorel::RouteHandle) override {}
  std::vector<double> asked;
};

TEST_F(PrefixMrouteSmTest, AChipRefusingWithItsFlagTrueIsRetriedWithDoublingBackOffUpToOneSecond) {
  auto chip = Vorn::make<StubbornChip>("stubborn", 0);
  fabric->chipIs(chip);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  chip->boundaryTcamFreeIs(false);  // two signals: the back-off starts again
  chip->boundaryTcamFreeIs(true);
  double const signal = now();
  // Forgets the request made when the route was filed, so that the first gap is measured from the
  // signal. The loop then jumps from one deadline to the next until 16 attempts are recorded.
  chip->asked.clear();
  while (chip->asked.size() < 16) Tumo::eventLoop().advanceTime(sm->retryTime() - now());
  std::vector<double> gaps;
  double last = signal;
  for (double t : chip->asked) gaps.push_back(t - last), last = t;
  // Gaps double from 0.0001 s: the 14th is 0.0001 * 8192 = 0.8192 s, the 15th would be 1.6384 s
  // and is cut to 1.0, and the 16th stays there. Sixteen attempts are thus enough to see the limit
  // both reached and held.
  std::vector<double> expected{0.0001};
  while (expected.size() < gaps.size()) expected.push_back(std::min(expected.back() * 2, 1.0));
  ASSERT_EQ(gaps.size(), expected.size());
  for (std::size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], expected[i], 1e-9) << i;
  EXPECT_DOUBLE_EQ(gaps.back(), 1.0);
  EXPECT_EQ(normals(), 0u);
}

TEST_F(PrefixMrouteSmTest, AVlanMoveReprogramsUnderTheNewVlanAndAFirstVlanReplacesVlanZero) {
  auto c0 = addChip("chip0", 0);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));  // before the interface has a VLAN
  auto vlanOfRoutes = [&] {
    std::set<std::uint16_t> v;
    for (auto const &[h, r] : c0->simRouteColl()) v.insert(r->key().vlanId.value());
    return v;
  };
  EXPECT_EQ(vlanOfRoutes(), (std::set<std::uint16_t>{0}));
  vlan(10);
  EXPECT_EQ(vlanOfRoutes(), (std::set<std::uint16_t>{10}));
  // The set of VLANs hides duplicates, so the count is needed to show that a single route remains
  // under VLAN 10.
  EXPECT_EQ(c0->simRouteCount(), 1u);
  ivt->internalVlanIdIs(vlanIntf(10), Bridging::VlanIdOrNone(30u));
  EXPECT_EQ(vlanOfRoutes(), (std::set<std::uint16_t>{30}));
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  expectChipsHoldTheRecords();
}

TEST_F(PrefixMrouteSmTest, ChipsJoiningAndLeavingKeepTheRecordsTrue) {
  auto c0 = addChip("chip0", 0);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  auto c1 = addChip("chip1", 1);
  EXPECT_EQ(c1->simRouteCount(), 0u);  // only later routes reach it
  route(vlanIntf(10), pfx("10.2.0.0", 24));
  EXPECT_EQ(c1->simRouteCount(), 1u);
  // The machine stops counting the chip, but the chip object lives on in sim and keeps its routes.
  fabric->chipDel("chip0");
  EXPECT_EQ(sm->chipCount(), 1u);
  unroute(vlanIntf(10), pfx("10.1.0.0", 24));
  EXPECT_EQ(c0->simRouteCount(), 1u);  // 10.2 stays; 10.1 left the chip that left the fabric
  expectChipsHoldTheRecords();
}

TEST_F(PrefixMrouteSmTest, DestructionTakesItsRoutesOffEveryChip) {
  auto c0 = addChip("chip0", 0), c1 = addChip("chip1", 1);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  route(vlanIntf(20), pfx("10.2.0.0", 24));
  // chip1 is out of the fabric but still holds both routes. The destructor has to go through the
  // recorded handles to clear it as well, and it removes the status entries too.
  fabric->chipDel("chip1");
  sm.reset();
  EXPECT_EQ(c0->simRouteCount(), 0u);
  EXPECT_EQ(c1->simRouteCount(), 0u);
  EXPECT_EQ(status->routeCount(), 0u);
}

TEST_F(PrefixMrouteSmTest, RemovingAnInterfaceStatusWithdrawsNothing) {
  auto c0 = addChip("chip0", 0);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  pim->intfStatusDel(vlanIntf(10));
  EXPECT_EQ(sm->intfStatusCount(), 0u);
  EXPECT_EQ(c0->simRouteCount(), 1u);
  // A null clock is refused by the factory itself, before any machine exists.
  EXPECT_THROW(Fanorel::prefixMrouteSmFactory(pim, nullptr, ivt, status, fabric), Zel::NullArgumentException);
}

// A hardware agent may create the machine by type name from the factory's five inputs.
TEST_F(PrefixMrouteSmTest, IsCreatableByTypeNameFromTheFactorysInputs) {
  auto c0 = addChip("chip0", 0);
  vlan(10);
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  sm = Zel::construct<PrefixMrouteSm>("Fanorel::PrefixMrouteSm", {pim, clock(), ivt, status, fabric});
  ASSERT_TRUE(sm);
  // No route was filed after construction, so the one on the chip comes from the start-up pass;
  // the route filed next shows that notifications are handled as well.
  EXPECT_EQ(c0->simRouteCount(), 1u) << "initialised at once";
  route(vlanIntf(10), pfx("10.2.0.0", 16));
  EXPECT_EQ(c0->simRouteCount(), 2u) << "and switched on";
  EXPECT_THROW(Zel::construct("Fanorel::PrefixMrouteSm", {pim, clock(), ivt, status}), Zel::ArgumentException);
  // The number of inputs is right here, but sim is a SimFabric where a Fabric is expected; a wrong
  // type fails with the same exception as a missing input.
  EXPECT_THROW(Zel::construct("Fanorel::PrefixMrouteSm", {pim, clock(), ivt, status, sim}), Zel::ArgumentException)
      << "a fabric of another type";
}

}  // namespace
}  // namespace PrefixTest
