// A route's handles leave a chip before the output sets they point at: a chip frees a set only
// once no ingress waits behind it. Checked on every way a chip state goes (removal, failure
// cleanup, teardown; with testKill the chips keep the route), for every key kind, and on the ways
// a pass lets a set go (the commit of a moved route, a chip replaced under its index, a pass
// issued again). The harness watch turns a broken order into a test failure (see SetReleaseWatch).

#include "AsyncHarness.h"

namespace AsyncTest {
namespace {

using Kind = Routing::Multicast::Fib::RouteKeyType;

class AsyncHandleOrder : public AsyncHarness {
 protected:
  void SetUp() override {
    AsyncHarness::SetUp();
    enableReview();
  }
  // A fresh fixture with two chips that need ingress programming wherever a kind allows it.
  void fresh() {
    reset();
    coll->l2FloodsetTableDel();
    c0 = addChip("chip0", 0, true);
    c1 = addChip("chip1", 1, true);
    table();
    coll->l2FloodsetTableIs("MiraL2");
    start();
  }
  void publish(Key const &k, std::initializer_list<int> ports, std::uint16_t vlan = 10) {
    if (k.kind() == Kind::mroute)
      route(k, vlan, ports);
    else
      l2Route(k, vlan, ports);
  }
  AsyncMrouteSm *smOf(Key const &k) const { return vrfSm(k.kind() == Kind::mroute ? "red" : ""); }
  void removeKey(Key const &k) {
    if (k.kind() == Kind::mroute)
      table()->mrouteDel(k);
    else
      coll->l2FloodsetTable()->mrouteDel(k);
  }
  // What the chips still hold, e.g. "chip0: 1 handles 1 sets; chip1: 0 handles 0 sets".
  std::string books() const {
    std::vector<std::string> parts;
    for (auto const &c : chips)
      parts.push_back(
          fmt::format("{}: {} handles {} sets", c->name(), c->inUseRouteHandle().size(), c->inUseOifSet().size()));
    return fmt::format("{}", fmt::join(parts, "; "));
  }
  std::string takeBreaches() {
    std::string const text = fmt::format("{}", fmt::join(breaches, "; "));
    breaches.clear();
    return text;
  }

  Vorn::Ptr<RecordingChip> c0, c1;
};

Bridging::VlanId const vlan10(10);
Key const mroute = sg("10.0.0.1", "239.1.1.1");

std::vector<Key> everyKind() {
  auto keys = everyL2Kind(vlan10, vlan10);
  keys.push_back(mroute);
  return keys;
}

// The route is programmed, then issued again: its ingress waits behind the new set while the set
// in force is still held. Every way out leaves both chips empty and breaks no chip precondition.
TEST_F(AsyncHandleOrder, EveryWayOutDeletesTheHandlesBeforeTheirSets) {
  enum class Way { removal, failure, teardown };
  char const *const wayName[] = {"removal", "failure", "teardown"};
  for (Key const &k : everyKind())
    for (bool const kill : {false, true})
      for (Way const way : {Way::removal, Way::failure, Way::teardown}) {
        SCOPED_TRACE(
            fmt::format("kind {} testKill {} {}", static_cast<int>(k.kind()), kill, wayName[static_cast<int>(way)]));
        fresh();
        publish(k, {1, 2});
        completeAll();
        publish(k, {1, 3});
        ASSERT_TRUE(smOf(k)->zelMroute(k)->inProgress());
        smOf(k)->testKillIs(kill);
        allowLeft = kill;
        switch (way) {
          case Way::removal: removeKey(k); break;
          case Way::failure:
            for (auto const &c : chips) c->doSetAllOifSetXacts(XactResult::failure);
            break;
          case Way::teardown: programmer.reset(); break;
        }
        EXPECT_EQ(takeBreaches(), "");
        // A killed programmer leaves the route as it was: the set its ingress waits behind stays
        // with it (a key without ingress is its set, which went with the programmer's hold).
        // An L2 key's ingress is programmed on the first chip only.
        bool const left = kill && way != Way::failure && c0->needIngressProgramming(k.kind());
        EXPECT_EQ(books(), !left                      ? "chip0: 0 handles 0 sets; chip1: 0 handles 0 sets"
                           : k.kind() == Kind::mroute ? "chip0: 1 handles 1 sets; chip1: 1 handles 1 sets"
                                                      : "chip0: 1 handles 1 sets; chip1: 0 handles 0 sets");
        // A killed agent leaves its status as it was.
        if (k.kind() == Kind::mroute && way == Way::removal) {
          EXPECT_EQ(status(k) != nullptr, kill);
        }
      }
}

TEST_F(AsyncHandleOrder, MovedRouteLeavesItsOldRouteBeforeItsOldSetAtTheCommit) {
  fresh();
  publish(mroute, {1}, 10);
  completeAll();
  publish(mroute, {2}, 20);  // a new route on VLAN 20 beside the one in force
  completeAll();
  EXPECT_EQ(takeBreaches(), "");
  EXPECT_EQ(books(), "chip0: 1 handles 1 sets; chip1: 1 handles 1 sets");
  EXPECT_EQ(c0->inUseRouteHandle().begin()->second.vlan, 20);
  EXPECT_EQ(zm(mroute)->reason().value(), 0u);
}

TEST_F(AsyncHandleOrder, ChipReplacedUnderItsIndexLosesTheRouteFirst) {
  fresh();
  publish(mroute, {1});
  completeAll();
  Vorn::Ptr<RecordingChip> const old = c0;
  fabric->chipDel("chip0");
  auto const fresh0 = addChip("chipX", 0, true);
  publish(mroute, {2});
  EXPECT_EQ(takeBreaches(), "");
  EXPECT_TRUE(old->inUseRouteHandle().empty());
  EXPECT_TRUE(old->inUseOifSet().empty());
  completeAll();
  EXPECT_EQ(fresh0->inUseRouteHandle().size(), 1u);
  EXPECT_EQ(zm(mroute)->reason().value(), 0u);
}

// A pass issued again while the last one waits (the generic operation access may do so): the
// pending set stays until the ingress request has moved the route off it.
TEST_F(AsyncHandleOrder, PassIssuedAgainWhileTheLastWaitsKeepsThePendingSetUntilTheIngressMoves) {
  for (Key const &k : {mroute, Key::makeRouteKeyEthGroup(vlan10, Nivo::EthAddr("01:00:5e:00:00:02"))}) {
    SCOPED_TRACE(static_cast<int>(k.kind()));
    fresh();
    publish(k, {1});
    completeAll();
    publish(k, {2});
    auto const r = k.kind() == Kind::mroute ? table()->mroute(k) : coll->l2FloodsetTable()->mroute(k);
    r->oifSetIs(oifSet({3}));
    if (k.kind() == Kind::mroute)
      smOf(k)->zelMroute(k)->doUpdateFabricMroute();
    else
      smOf(k)->zelMroute(k)->doUpdateFabricL2Group();
    EXPECT_EQ(takeBreaches(), "");
    completeAll();
    EXPECT_EQ(takeBreaches(), "");
    EXPECT_EQ(c0->doGetOifSet(smOf(k)->zelMroute(k)->chipInfo(0)->mtableOifSet()), oifSet({3}));
    EXPECT_EQ(c0->inUseOifSet().size(), 1u);
  }
}

}  // namespace
}  // namespace AsyncTest
