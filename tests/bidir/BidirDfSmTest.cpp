// DF profiles on synchronous chips: one profile per internal VLAN on every chip, moved with the
// VLAN, refusals judged per call so working profiles stay.
#include "BidirFixture.h"
#include "bidir/BidirDfSm.h"

namespace BidirTest {
namespace {

class DfSm : public Fixture {
 protected:
  Vorn::Ptr<Fanorel::BidirDfSm> make() { return Fanorel::bidirDfSmFactory(vrf, em, status, fabric, clock, vlans); }
};

TEST_F(DfSm, AFullTableKeepsWorkingProfilesAndTheirBitmapUpdates) {
  auto a = dfChip("a", 8), b = dfChip("b", 1);
  vlans->internalVlanIdIs(intf(1), vlan(10));
  vlans->internalVlanIdIs(intf(2), vlan(20));
  auto sm = make();
  profileIs(1, 0x1);
  profileIs(2, 0x2);  // b is full: refused, taken back from a only
  EXPECT_TRUE(sm->unprogrammedDf(intf(2)));
  EXPECT_FALSE(b->dfProfileTblFree());
  EXPECT_EQ(a->held, (std::map<Vlan, std::uint64_t>{{vlan(10), 0x1}}));
  EXPECT_EQ(b->held, (std::map<Vlan, std::uint64_t>{{vlan(10), 0x1}}));
  // The programmed VLAN's bitmap changes while b's flag reads false: not a refusal.
  profileIs(1, 0x5);
  EXPECT_FALSE(sm->unprogrammedDf(intf(1)));
  EXPECT_EQ(a->held.at(vlan(10)), 0x5u);
  EXPECT_EQ(b->held.at(vlan(10)), 0x5u);
  // Room returns: the waiting interface is programmed by the retry.
  b->dfTblSizeIs(4);
  b->dfProfileTblFreeIs(true);
  loop().advanceTime(0.001);
  EXPECT_EQ(b->held, (std::map<Vlan, std::uint64_t>{{vlan(10), 0x5}, {vlan(20), 0x2}}));
  EXPECT_EQ(sm->unprogrammedDfCount(), 0u);
}

TEST_F(DfSm, AVlanMoveAddsAtTheNewVlanBeforeDeletingTheOldAndWaitsWithoutOne) {
  auto a = dfChip("a", 8);
  vlans->internalVlanIdIs(intf(1), vlan(100));
  profileIs(1, 0x3);
  auto sm = make();
  a->opLog().clear();
  vlans->internalVlanIdIs(intf(1), vlan(200));
  std::vector<std::string> ops;
  for (auto const &op : a->opLog().ops()) ops.push_back(op.op + " " + op.arg("vlanId"));
  EXPECT_EQ(ops, (std::vector<std::string>{"doAddDfProfile 200", "doDelDfProfile 100"}));
  vlans->internalVlanIdDel(intf(1));
  EXPECT_TRUE(a->held.empty());
  EXPECT_FALSE(sm->unprogrammedDf(intf(1)));
  profileIs(1, 0x7);  // no VLAN: waits
  EXPECT_TRUE(sm->unprogrammedDf(intf(1)));
  vlans->internalVlanIdIs(intf(1), vlan(300));
  EXPECT_EQ(a->held, (std::map<Vlan, std::uint64_t>{{vlan(300), 0x7}}));
  EXPECT_FALSE(sm->unprogrammedDf(intf(1)));
}

TEST_F(DfSm, AZeroBitmapOrRemovalDeletesAndDestroyingTheMachineClearsTheChips) {
  auto a = dfChip("a", 8);
  vlans->internalVlanIdIs(intf(1), vlan(10));
  vlans->internalVlanIdIs(intf(2), vlan(20));
  profileIs(1, 0x1);
  profileIs(2, 0x2);
  auto sm = make();
  profileIs(1, 0);
  EXPECT_EQ(a->held, (std::map<Vlan, std::uint64_t>{{vlan(20), 0x2}}));
  sm = nullptr;
  EXPECT_TRUE(a->held.empty());
}

// Random status edits, VLAN moves, capacity changes; once space is ample and the retries have
// run, every chip holds exactly (VLAN, bitmap) of every interface with a bitmap and a VLAN.
TEST_F(DfSm, SettledChipsHoldExactlyTheWantedProfiles) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    fabric->bidirDfChipDelAll();
    status->dfProfileDelAll();
    vlans->internalVlanIdDelAll();
    std::vector<Vorn::Ptr<DfChip>> chips{dfChip("d0", 3), dfChip("d1", 5)};
    auto sm = make();
    for (int step = 0; step < 200; ++step) {
      int const i = pick(8);
      switch (pick(6)) {
        case 0: profileIs(i, rng() % 4); break;
        case 1: profileDel(i); break;
        case 2: {
          // VLANs stay unique per interface: 10*i + 0..2, or none.
          int const v = pick(4);
          if (v == 0)
            vlans->internalVlanIdDel(intf(i));
          else
            vlans->internalVlanIdIs(intf(i), vlan(10 * (i + 1) + v));
          break;
        }
        case 3: {
          auto &c = chips[static_cast<std::size_t>(pick(2))];
          c->dfTblSizeIs(static_cast<std::uint32_t>(pick(6)));
          c->dfProfileTblFreeIs(pick(2) == 0);
          break;
        }
        default: loop().advanceTime(0.001 * pick(3)); break;
      }
    }
    for (auto &c : chips) {
      c->dfTblSizeIs(64);
      c->dfProfileTblFreeIs(false);
      c->dfProfileTblFreeIs(true);
    }
    loop().advanceTime(5.0);
    std::map<Vlan, std::uint64_t> want;
    for (auto const &e : status->dfProfileColl())
      if (e.value.bitmap != 0 && vlans->intfIdToVlanId(e.key)) want[vlans->intfIdToVlanId(e.key)] = e.value.bitmap;
    for (auto &c : chips) EXPECT_EQ(c->held, want) << c->name();
    sm = nullptr;
    for (auto &c : chips) EXPECT_TRUE(c->held.empty());
  }
}

}  // namespace
}  // namespace BidirTest
