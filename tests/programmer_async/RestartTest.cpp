// A programmer killed with testKill leaves its chips as an agent that died would: every route,
// handle and output set stays, whether the programmer goes or its route table does. A programmer
// started again on the same chips deletes the routes left behind once its tables are initialised
// and programs its own; it takes over the sets it asks for again, and the rest go with the routes
// that pointed at them: nothing is left on the chips and no set is freed twice.

#include "AsyncHarness.h"

namespace AsyncTest {
namespace {

using Kind = Routing::Multicast::Fib::RouteKeyType;

Bridging::VlanId const vlan10(10);
Bridging::VlanId const vlan20(20);
Key const sgRed = sg("10.0.0.1", "239.1.1.1");
Key const sgGone = sg("10.0.0.2", "239.1.1.2");  // withdrawn while no programmer runs

// One L2 key of every kind the chips take, beside the two (S,G) routes.
std::vector<Key> l2Keys() { return everyL2Kind(vlan10, vlan20); }

class AsyncRestart : public AsyncHarness {
 protected:
  void SetUp() override {
    AsyncHarness::SetUp();
    enableReview();
    c0 = addChip("chip0", 0, true);
    c1 = addChip("chip1", 1, true);
    table();
    coll->l2FloodsetTableIs("MiraL2");
  }
  void programEverything() {
    // sgRed notifies on VLAN 30: a side route with a set and a handle of its own on each chip.
    auto const r = table()->mrouteIs(sgRed);
    r->notifyingVlanIdValueIs(30);
    r->notifyOifSetIs(oifSet({6}, 30));
    route(sgRed, 10, {1, 2});
    route(sgGone, 20, {3});
    // The keys without ingress share a set of their own; the others one per VLAN.
    for (Key const &k : l2Keys()) {
      if (k.kind() == Kind::vlanFloodset || k.kind() == Kind::mcastGroup)
        l2Route(k, 10, {4});
      else
        l2Route(k, k.kind() == Kind::multicastV6Floodset ? 20 : 10, {1, 2});
    }
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      Tumo::eventLoop().runUntilIdle();
      completeAll();
    }
    Tumo::eventLoop().runUntilIdle();
  }
  void kill() {
    allowLeft = true;
    for (char const *vrf : {"red", ""}) vrfSm(vrf)->testKillIs(true);
  }
  // Per chip: handles in use, sets in use, of them kept for left routes, and left routes.
  std::string books() const {
    std::vector<std::string> parts;
    for (auto const &c : chips)
      parts.push_back(fmt::format("{}: {} handles {} sets {} kept {} left", c->name(), c->inUseRouteHandle().size(),
                                  c->inUseOifSet().size(), c->keptOifSets(), c->leftRoute().size()));
    return fmt::format("{}", fmt::join(parts, "; "));
  }
  std::size_t deletes() const {
    std::size_t n = 0;
    for (auto const &c : chips) n += c->deleted.size();
    return n;
  }
  // Every chip holds exactly what the running programmer's route states hold: their handles, and
  // the sets of their chip states.
  std::vector<std::string> unowned() const {
    std::vector<std::string> out;
    for (auto const &c : chips) {
      std::set<std::uint32_t> handles;
      std::set<MtableOifSet const *> sets;
      for (char const *vrf : {"red", ""})
        for (auto const &[key, zm] : vrfSm(vrf)->zelMrouteColl())
          if (auto const *ci = zm->chipInfo(c->index())) {
            if (!ci->rpfRouteHandle().isNull()) handles.insert(ci->rpfRouteHandle().value());
            if (ci->mtableOifSet()) sets.insert(ci->mtableOifSet().get());
            if (auto const *n = ci->notify()) {
              if (!n->routeHandle().isNull()) handles.insert(n->routeHandle().value());
              if (n->mtableOifSet()) sets.insert(n->mtableOifSet().get());
            }
          }
      for (auto const &[h, srh] : c->inUseRouteHandle())
        if (!handles.count(h.value())) out.push_back(fmt::format("{}: route {} is no route's", c->name(), h.value()));
      for (auto const &[set, ptr] : c->inUseOifSet())
        if (!sets.count(ptr.ptr))
          out.push_back(fmt::format("{}: set {} is no route's", c->name(), ptr.ptr->id().value));
    }
    return out;
  }

  Vorn::Ptr<RecordingChip> c0, c1;
};

// Of the nine keys, the two (S,G) routes take a handle and a set on each chip, and so does sgRed's
// notify route; the Ethernet group and the four flood sets that need ingress a handle on the first
// chip, beside two shared sets (VLANs 10 and 20); the VLAN flood set and the multicast group are
// their one set, on each chip.
constexpr char const *programmed = "chip0: 8 handles 6 sets 0 kept 0 left; chip1: 3 handles 4 sets 0 kept 0 left";

TEST_F(AsyncRestart, AKilledProgrammerLeavesItsRoutesAndARestartedOneReconcilesThem) {
  enum class Way { programmerGoes, tablesGo };
  for (Way const way : {Way::programmerGoes, Way::tablesGo}) {
    SCOPED_TRACE(way == Way::programmerGoes ? "the programmer goes" : "its route tables go");
    if (way != Way::programmerGoes) {
      coll->l2FloodsetTableDel();
      reset();
    }
    start();
    programEverything();
    ASSERT_EQ(books(), programmed);
    ASSERT_EQ(unowned(), std::vector<std::string>{});

    kill();
    auto const red = coll->vrfMrouteTable(L3::VrfName("red"));
    auto const l2 = coll->l2FloodsetTable();
    if (way == Way::tablesGo) {
      coll->vrfMrouteTableDel(L3::VrfName("red"));
      coll->l2FloodsetTableDel();
      Tumo::eventLoop().runUntilIdle();
    }
    programmer.reset();
    // Only the sets of the two keys without ingress went: they are their routes.
    EXPECT_EQ(deletes(), 0u) << "a killed programmer deletes nothing";
    EXPECT_EQ(books(), "chip0: 8 handles 5 sets 5 kept 8 left; chip1: 3 handles 3 sets 3 kept 3 left");
    // The multicast group's id is its set's id on each chip: the chips number alike from here.
    for (auto const &c : chips) c->oifSetIdIs(100);

    // Restart over the same chips; one route was withdrawn meanwhile.
    if (way == Way::tablesGo) {
      coll->vrfMrouteTableIs(red);
      coll->l2FloodsetTableIs(l2);
    }
    table()->mrouteDel(sgGone);
    table()->mroutesInitializedIs(false);
    start();
    settle();
    // The left routes go on forwarding beside the new ones until the tables are initialised.
    EXPECT_EQ(deletes(), 0u);
    EXPECT_EQ(c0->leftRoute().size(), 8u);
    table()->mroutesInitializedIs(true);
    settle();
    EXPECT_EQ(books(), "chip0: 7 handles 5 sets 0 kept 0 left; chip1: 2 handles 3 sets 0 kept 0 left");
    EXPECT_EQ(unowned(), std::vector<std::string>{});
    EXPECT_EQ(deletes(), 11u) << "every left route deleted once";
    EXPECT_FALSE(status(sgGone)) << "reconciled";
    EXPECT_EQ(zm(sgRed)->reason().value(), 0u);

    // The restarted programmer owns what the chips hold: removing every route empties them.
    table()->mrouteDel(sgRed);
    for (Key const &k : l2Keys()) coll->l2FloodsetTable()->mrouteDel(k);
    Tumo::eventLoop().runUntilIdle();
    EXPECT_EQ(books(), "chip0: 0 handles 0 sets 0 kept 0 left; chip1: 0 handles 0 sets 0 kept 0 left");
  }
}

}  // namespace
}  // namespace AsyncTest
