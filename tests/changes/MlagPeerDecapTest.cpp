// The MLAG peer decapsulation machine: the (peer VTEP, decap group) routes a change marks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "changes/MlagPeerDecapChangeSm.h"
#include "tumo/EventLoop.h"
#include "zel/Assert.h"

namespace {

using Fanorel::DirtyChangeSet;
using Lines = std::vector<std::string>;
using Vxlan::MlagVtepType;
using Vxlan::VtepTypeAddr;

// Records the marked routes as text, in order of arrival.
struct Routes : Fanorel::DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  void handleRouteDirty(Routing::Multicast::Fib::IpGenRouteKey const &k) override { seen.push_back(k.pretty()); }
  // Hands over the record and leaves it empty, so each expectation covers only the marks made
  // since the previous take. A forgotten take would leak marks into the next comparison.
  Lines take() { return std::exchange(seen, {}); }
  Lines seen;
};

Nivo::IpGenAddr addr(char const *a) { return Nivo::IpGenAddr(a); }
// The tests treat type 1 as the default VTEP type the machine follows; a peer of type 2 causes no
// mark.
VtepTypeAddr peer(char const *a, std::uint8_t type = 1) { return VtepTypeAddr(MlagVtepType(type), addr(a)); }

class MlagPeerDecapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion becomes an exception, which is what gives the EXPECT_NO_THROW checks
    // below their meaning.
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    routes->hasNotificationActiveIs(true);
    decap->decapRouteIs(decapRoute("1.1.1.1", "239.0.0.1"));
    decap->decapRouteIs(decapRoute("1.1.1.2", "239.0.0.2"));
  }
  void TearDown() override { Tumo::eventLoop().resetForTest(); }
  static Routing::Multicast::IpTunnelDecapRoute decapRoute(char const *s, char const *g) {
    return Routing::Multicast::IpTunnelDecapRoute(Routing::Multicast::UnderlayRoute(addr(s), addr(g)));
  }
  // Builds the machine on whatever table the decap member holds at the time, so a test may swap
  // the table first. Without a scheduler the machine is ready on return; the asynchronous form
  // becomes ready once the event loop has run.
  Vorn::Ptr<Fanorel::MlagPeerDecapChangeSm> start(Nivo::AddressFamily af = Nivo::AddressFamily::ipv4,
                                                  bool async = false) {
    Quorx::SmControl c;
    c.priority = 3;
    if (async) {
      c.scheduler = scheduler;
      c.synchronous = Quorx::SmControl::asynchronousMode;
    }
    return Fanorel::MlagPeerDecapChangeSm::MlagPeerDecapChangeSmIs(af, decap, mlag, changeSet, c);
  }
  // The marks of both decap groups for a peer, in the table's walk order.
  Lines both(char const *p) const {
    // Reads the groups from the table itself, so the expected order is the walk order and not the
    // order of insertion. It covers every entry present, not just two, and uses /32 prefixes,
    // which fits IPv4 only.
    Lines out;
    for (auto it = decap->decapRouteColl().begin(); !it.atEnd(); ++it)
      out.push_back(Routing::Multicast::Fib::IpGenRouteKey(Nivo::IpGenPrefix(addr(p), 32),
                                                           Nivo::IpGenPrefix(it->key.group, 32))
                        .pretty());
    return out;
  }

  Vorn::Ptr<DirtyChangeSet> changeSet = Vorn::make<DirtyChangeSet>();
  Vorn::Ptr<Routes> routes = Vorn::make<Routes>(changeSet);
  Vorn::Ptr<Routing::Multicast::IpTunnelDecapConfig> decap = Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decap");
  Vorn::Ptr<Vxlan::MlagStatus> mlag = Vorn::make<Vxlan::MlagStatus>("mlag");
  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
};

TEST_F(MlagPeerDecapTest, PeerAddressChangesMarkEveryDecapGroupNewAddressFirst) {
  // The peer is known before the machine starts, so the empty record below shows that the start
  // reads existing state without marking it.
  mlag->vtepTypeAddrIs(peer("10.0.0.1"));
  auto sm = start();
  ASSERT_TRUE(sm->ready());
  EXPECT_EQ(routes->take(), Lines{});  // the start marks nothing
  mlag->vtepTypeAddrIs(peer("10.0.0.2"));
  Lines expected = both("10.0.0.2");
  for (auto const &l : both("10.0.0.1")) expected.push_back(l);
  EXPECT_EQ(routes->take(), expected);
  mlag->vtepTypeAddrNotify(MlagVtepType::mlagVtepTypeDefault());  // unchanged: once
  EXPECT_EQ(routes->take(), both("10.0.0.2"));
  // The deletion marks the routes of the address that has just gone.
  mlag->vtepTypeAddrDel(MlagVtepType::mlagVtepTypeDefault());
  EXPECT_EQ(routes->take(), both("10.0.0.2"));
  mlag->vtepTypeAddrIs(peer("10.0.0.3", 2));  // another VTEP type
  mlag->vtepTypeAddr6Is(peer("2001::1"));     // the other family
  EXPECT_EQ(routes->take(), Lines{});
}

TEST_F(MlagPeerDecapTest, DecapRouteChangesMarkOneRouteWhileThePeerExists) {
  auto sm = start();
  decap->decapRouteIs(decapRoute("1.1.1.3", "239.0.0.3"));
  EXPECT_EQ(routes->take(), Lines{});  // no peer address: filter( optAddr )
  mlag->vtepTypeAddrIs(peer("10.0.0.1"));
  // Setting the peer marked the three groups present by then; they are dropped here so that only
  // the two edits below are compared.
  routes->take();
  decap->decapRouteIs(decapRoute("1.1.1.4", "239.0.0.4"));
  decap->decapRouteDel(Routing::Multicast::UnderlayRoute(addr("1.1.1.1"), addr("239.0.0.1")));
  EXPECT_EQ(routes->take(), (Lines{Routing::Multicast::Fib::IpGenRouteKey(addr("10.0.0.1"), addr("239.0.0.4")).pretty(),
                                   Routing::Multicast::Fib::IpGenRouteKey(addr("10.0.0.1"), addr("239.0.0.1")).pretty()}));
}

TEST_F(MlagPeerDecapTest, TheIpv6MachineMarksHostRoutesOfItsOwnCollectionOnly) {
  Vorn::Ptr<Routing::Multicast::IpTunnelDecapConfig> v6decap =
      Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decap6");
  v6decap->decapRouteIs(Routing::Multicast::IpTunnelDecapRoute(
      Routing::Multicast::UnderlayRoute(addr("2001::9"), addr("ff0e::1"))));
  // Swapped before start(), which passes this member on to the machine.
  decap = v6decap;
  auto sm = start(Nivo::AddressFamily::ipv6);
  mlag->vtepTypeAddrIs(peer("10.0.0.1"));
  EXPECT_EQ(routes->take(), Lines{});
  mlag->vtepTypeAddr6Is(peer("2001::1"));
  // An IPv6 machine marks with /128 prefixes on both sides, and an IPv4 peer address did not move
  // it.
  EXPECT_EQ(routes->take(), Lines{Routing::Multicast::Fib::IpGenRouteKey(Nivo::IpGenPrefix(addr("2001::1"), 128),
                                                                         Nivo::IpGenPrefix(addr("ff0e::1"), 128))
                                       .pretty()});
}

TEST_F(MlagPeerDecapTest, DeleteAllMarksThroughBothPathsAndMissedNotificationsAreCounted) {
  mlag->vtepTypeAddrIs(peer("10.0.0.1"));
  auto sm = start();
  sm->doDeleteAll();
  // The decap path marks each route once, the VTEP path every route once more.
  EXPECT_EQ(routes->take().size(), 4u);
  sm->hasNotificationActiveIs(false);
  // Changed while the machine is off, so it still holds the old address when it is switched on
  // again; this one missed change is the drop counted below.
  mlag->vtepTypeAddrIs(peer("10.0.0.5"));
  sm->hasNotificationActiveIs(true);
  EXPECT_NO_THROW(sm->doDeleteAll());
  EXPECT_EQ(sm->dropCount(), 1u);
}

// Started asynchronously under a scheduler that yields at every chance, the machine marks nothing
// of the start and the same edits afterwards as the synchronous one.
TEST_F(MlagPeerDecapTest, UnderAnAlwaysYieldingSchedulerTheMarksAreThoseOfASynchronousRun) {
  // Adds groups 3 to 11, nine of them, to the two from SetUp, which makes the eleven used in the
  // count below.
  for (int i = 3; i < 12; ++i)
    decap->decapRouteIs(decapRoute("1.1.1.1", fmt::format("239.0.0.{}", i).c_str()));
  mlag->vtepTypeAddrIs(peer("10.0.0.1"));
  auto const run = [&](bool async) {
    // Puts back the address that an earlier run left at 10.0.0.2. That run's machine was local to
    // the lambda and is gone, so the reset marks nothing.
    mlag->vtepTypeAddrIs(peer("10.0.0.1"));
    if (async) scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
    auto sm = start(Nivo::AddressFamily::ipv4, async);
    EXPECT_EQ(sm->ready(), !async);
    Tumo::eventLoop().runUntilIdle();
    EXPECT_TRUE(sm->ready());
    EXPECT_EQ(routes->take(), Lines{});
    mlag->vtepTypeAddrIs(peer("10.0.0.2"));
    decap->decapRouteIs(decapRoute("1.1.1.1", "239.0.0.99"));
    // Removing the extra group also returns the table to eleven entries, so the second run starts
    // from the same state as the first.
    decap->decapRouteDel(Routing::Multicast::UnderlayRoute(addr("1.1.1.1"), addr("239.0.0.99")));
    Tumo::eventLoop().runUntilIdle();
    scheduler->yieldPolicyIs(Tumo::YieldPolicy::never());
    return routes->take();
  };
  auto const synchronous = run(false);
  // A change of peer gives 2 * 11 = 22 marks, and adding and removing group 99 gives 2 more, 24 in
  // all.
  EXPECT_EQ(synchronous.size(), 2 * 11u + 2u);  // both addresses for every group, then the new group twice
  EXPECT_EQ(run(true), synchronous);
}

// A decap table that reports corruption while a peer change walks it: the walk ends there with the
// table told, and the machine keeps marking later changes.
TEST_F(MlagPeerDecapTest, ACorruptDecapTableEndsThePeerWalkAndTheMachineKeepsRunning) {
  auto sm = start();
  ZelSharedMem::CorruptionInjection inj;
  // The first advance of the walk fails, so one of the two entries has been marked by then.
  inj.onAdvanceAfter = 0;
  // The injection has to be spent after one hit, because both() walks the same table again to
  // build the expectation.
  inj.once = true;
  decap->decapRouteColl().corruptionInjectIs(inj);
  EXPECT_NO_THROW(mlag->vtepTypeAddrIs(peer("10.0.0.1")));
  EXPECT_EQ(routes->take(), Lines{both("10.0.0.1").front()});  // the first entry, then the failed advance
  EXPECT_EQ(decap->decapRouteColl().corruptionCount(), 1u);
  decap->decapRouteIs(decapRoute("1.1.1.3", "239.0.0.3"));
  EXPECT_EQ(routes->take(), (Lines{Routing::Multicast::Fib::IpGenRouteKey(addr("10.0.0.1"), addr("239.0.0.3")).pretty()}));
}

}  // namespace
