// Random boundary edits, connected-prefix edits, VLAN moves, re-publications, chip refusals and
// frees, with the retry clock running in between, on both chip kinds. After every step each chip
// holds exactly the routes recorded for it, every record is complete (one route per chip), and
// every interface missing a pair it should have waits in unprogrammedIntf. At the end, with room
// everywhere, every pair is programmed and nothing waits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BoundaryFixture.h"

namespace BoundaryTest {
namespace {

// Runs a single randomized test body against two boundary machines, with a small traits struct
// choosing the machine, its chips and how an interface is identified. For each seed the body
// replaces the fixture's inputs, calls build, then alternates step, which edits those inputs, and
// check, which works out the expected state from the same inputs and compares it with the machine.
// The small pools below make edits collide on the same interface, prefix or VLAN. build must run
// before step or check, since both use the chips and the machine it creates.
std::vector<std::string> const intfNames{"Vlan10", "Vlan20", "Ethernet1", "Ethernet2"};
std::vector<Nivo::IpGenPrefix> const groups{pfx("239.1.0.0", 16), pfx("239.2.0.0", 16), pfx("232.0.0.0", 8),
                                            pfx("ff3e::", 32)};
std::vector<Nivo::IpGenPrefix> const subnets{pfx("10.1.0.0", 24), pfx("10.2.0.0", 24), pfx("10.3.0.0", 24)};
std::vector<unsigned> const vlans{0, 10, 20, 30, 1006};

// The pim flag says whether the machine is given the PIM status. id is needed because this kind's
// interface machine is identified by name, while expectedSources looks up by IntfId.
struct Sync {
  using Machine = Fanorel::BoundarySm;
  static constexpr bool pim = true;
  static Nivo::IntfId id(Fanorel::BoundaryIntfSm const &sm) { return Nivo::IntfId(sm.name()); }
};
struct Async {
  using Machine = Fanorel::AsyncBoundarySm;
  static constexpr bool pim = false;
  static Nivo::IntfId id(Fanorel::AsyncBoundaryIntfSm const &sm) { return sm.intfId(); }
};

template <class K>
class BoundaryPropertyTest : public Fixture {
 protected:
  using Machine = typename K::Machine;
  static constexpr int chips = 3;

  // Drops the machine before the base resets the loop; the test body also relies on this to drop
  // it while the old inputs still exist.
  void TearDown() override {
    sm.reset();
    Fixture::TearDown();
  }

  // The chips join the fabric before the machine is created, so every pair is programmed with all
  // three present. A chip added later would get only later pairs, and check's one-route-per-chip
  // rule would fail.
  void build() {
    for (int c = 0; c < chips; ++c) {
      auto const index = static_cast<std::uint32_t>(c);
      if constexpr (K::pim) {
        syncChips.push_back(addChip("chip" + std::to_string(c), index, 40));
        syncChips.back()->opLog().enabledIs(false);
      } else {
        asyncChips.push_back(addAsyncChip("chip" + std::to_string(c), index, 40));
      }
    }
    if constexpr (K::pim)
      sm = Fanorel::boundarySmFactory(mfib, pim, fabric, clock(), ivt);
    else
      sm = Fanorel::asyncBoundarySmFactory(mfib, asyncFabric, clock(), ivt);
  }

  // No more room on the chip than it uses now.
  void fill(int c) {
    // With 12 routes held the limit becomes 12: those stay and the next allocation is refused.
    if constexpr (K::pim)
      syncChips[c]->routeTotalIs(static_cast<std::uint32_t>(syncChips[c]->simRouteCount()));
    else
      asyncChips[c]->maxRouteHandlesIs(static_cast<std::uint16_t>(asyncChips[c]->inUseRouteHandle().size()));
  }
  // Room for n more routes; a synchronous chip that had refused says so by its flag.
  void free(int c, unsigned n) {
    // The limit is counted from present use, so this can also lower it: with 5 routes held and n =
    // 3, a limit of 40 becomes 8. The limit changes before the flag, whose change is what signals
    // a retry.
    if constexpr (K::pim) {
      syncChips[c]->routeTotalIs(static_cast<std::uint32_t>(syncChips[c]->simRouteCount()) + n);
      syncChips[c]->boundaryTcamFreeIs(true);
    } else {
      asyncChips[c]->maxRouteHandlesIs(static_cast<std::uint16_t>(asyncChips[c]->inUseRouteHandle().size() + n));
    }
  }

  // The source prefixes each boundary prefix of the interface should be paired with now.
  std::vector<Nivo::IpGenPrefix> expectedSources(Nivo::IntfId id) const {
    std::vector<Nivo::IpGenPrefix> out;
    if constexpr (K::pim) {
      if (auto const s = pim->intfStatus(id))
        for (auto const &[p, r] : s->route()) out.push_back(p);
    }
    if (out.empty()) out.push_back(anySource());
    return out;
  }

  void check() {
    expectChipsHoldTheRecords(*sm);
    std::size_t machines = 0;
    for (auto const &name : intfNames) {
      auto const status = mfib->intfBoundaryStatus(name);
      auto const vlan = ivt->intfIdToVlanId(Nivo::IntfId(name));
      auto const *intf = sm->intfSm(typename Machine::IntfKey(name));
      // A machine needs both a boundary status and a VLAN. Lacking either, the interface must not
      // linger on the waiting list, or the final count could not reach zero.
      if (!status || vlan.isNone()) {
        EXPECT_EQ(intf, nullptr) << name;
        EXPECT_FALSE(sm->unprogrammedIntfColl().has(typename Machine::IntfKey(name))) << name;
        continue;
      }
      ++machines;
      ASSERT_NE(intf, nullptr) << name;
      EXPECT_EQ(intf->vlanId().value(), vlan.value()) << name;
      EXPECT_EQ(intf->intf(), status) << name;
      for (auto const &[b, info] : intf->prefixInfoColl()) {
        EXPECT_TRUE(status->boundary(b)) << name << " keeps a record of " << b;
        for (auto const &[s, pair] : info.sPrefixInfo) EXPECT_EQ(pair.routeHandle.size(), std::size_t{chips});
      }
      // Checked one way only: a missing pair requires waiting, but an interface may wait with
      // nothing missing, for instance after the refused prefix was removed and before the next
      // retry.
      bool missing = false;
      for (auto const &[b, deny] : status->boundary()) {
        if (!deny) continue;
        for (auto const &s : expectedSources(K::id(*intf))) missing = missing || !intf->routeHandle(b, s);
      }
      if (missing) {
        EXPECT_TRUE(sm->unprogrammedIntf(typename Machine::IntfKey(name))) << name << " is open";
      }
    }
    // Catches machines left under a key outside intfNames, which the loop above would not visit.
    EXPECT_EQ(sm->intfSmCount(), machines);
  }

  // Makes one edit, weighted by case labels out of 20: six for boundary prefixes, four (the
  // default) for letting time pass. The same seed replays the same draws.
  void step(std::mt19937 &rng) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::string const &name = intfNames[pick(intfNames.size())];
    switch (pick(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5: {
        auto const &g = groups[pick(groups.size())];
        // One draw in four removes the prefix. Of the rest a quarter store false, so 9/16 set a
        // real boundary, 3/16 store a non-boundary and 4/16 remove.
        if (pick(4) == 0)
          unboundary(name, g);
        else
          boundary(name, g, pick(4) != 0);
        break;
      }
      // The asynchronous machine is never given the PIM status, so for it these edits must change
      // nothing.
      case 6:
      case 7:
        if (pick(2))
          route(name, subnets[pick(subnets.size())]);
        else
          unroute(name, subnets[pick(subnets.size())]);
        break;
      case 8:
      case 9: vlan(name, vlans[pick(vlans.size())]); break;
      case 10:
      case 11:
        // republish dereferences the current status, so one must exist. Two draws in three
        // republish, the third deletes; the cast gives both arms type void.
        if (mfib->intfBoundaryStatus(name)) pick(3) ? republish(name) : (void)mfib->intfBoundaryStatusDel(name);
        break;
      case 12: fill(static_cast<int>(pick(chips))); break;
      case 13:
      case 14: free(static_cast<int>(pick(chips)), static_cast<unsigned>(1 + pick(10))); break;
      case 15:
        if constexpr (K::pim) {
          if (pick(3) == 0) pim->intfStatusDel(Nivo::IntfId(name));
        }
        break;
      // 0.0001 s is the synchronous machine's first retry delay. With delays doubling from there,
      // 0.5 s has room for twelve retries (0.4095 s in total).
      default: Tumo::eventLoop().advanceTime(pick(2) ? 0.0001 : 0.5); break;
    }
  }

  Vorn::Ptr<Machine> sm;
  // Only the vector of the kind under test is filled.
  std::vector<Vorn::Ptr<Fanorel::SimSwitchChip>> syncChips;
  std::vector<Vorn::Ptr<Fanorel::SimAsyncSwitchChip>> asyncChips;
};

using Kinds = ::testing::Types<Sync, Async>;
class KindNames {
 public:
  template <class T>
  static std::string GetName(int) {
    // Every type but Sync is named "Async", so a third kind needs its own branch here.
    return std::is_same_v<T, Sync> ? "Sync" : "Async";
  }
};
TYPED_TEST_SUITE(BoundaryPropertyTest, Kinds, KindNames);

TYPED_TEST(BoundaryPropertyTest, ChipsHoldTheRecordsAndRefusedInterfacesWait) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // All seeds share one gtest case, so the reset between them is done by hand. TearDown comes
    // first, while the previous machine's inputs are alive; SetUp clears the log, making the
    // message counts below per seed.
    this->TearDown();
    this->SetUp();
    // build appends, so without clearing, index c would still reach the previous seed's chips.
    this->syncChips.clear();
    this->asyncChips.clear();
    this->mfib = Vorn::make<Routing::Multicast::Fib::Status>("mfibStatus");
    this->pim = Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pimIntfStatus");
    this->ivt = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
    this->sim = Fanorel::simFabricFactory("sim");
    this->fabric = Fanorel::fabricFactory("fabric");
    this->simAsync = Fanorel::simAsyncFabricFactory("simAsync");
    this->asyncFabric = Fanorel::asyncFabricFactory("asyncFabric");
    this->build();
    std::mt19937 rng(seed);
    for (int i = 0; i < 400; ++i) {
      this->step(rng);
      this->check();
      // An ASSERT in check leaves only check, so the loop stops here rather than pile up follow-on
      // failures.
      if (::testing::Test::HasFailure()) return;
    }
    // Room everywhere: every pair gets programmed and nothing waits.
    for (int c = 0; c < TestFixture::chips; ++c) this->free(c, 1000);
    // The synchronous back-off is capped at one second, so a pending retry falls within these two.
    Tumo::eventLoop().advanceTime(2.0);
    this->check();
    EXPECT_EQ(this->sm->unprogrammedIntfCount(), 0u);
    for (auto const &[key, intf] : this->sm->intfSmColl()) {
      for (auto const &[b, deny] : intf->intf()->boundary()) {
        if (!deny) continue;
        for (auto const &s : this->expectedSources(TypeParam::id(*intf))) EXPECT_NE(intf->routeHandle(b, s), nullptr);
      }
    }
    // A seed without any refusal logs neither message. After a refusal, the list emptying must
    // have raised NORMAL at least once.
    if (this->fulls() > 0) {
      EXPECT_GT(this->normals(), 0u);
    }
  }
}

}  // namespace
}  // namespace BoundaryTest
