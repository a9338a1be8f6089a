// The route reactor's per-chip record: the main route's handle and set, and the side and fastdrop
// routes it holds apart (most routes have none of them).
#include "ProgrammerHarness.h"

namespace ProgrammerTest {
namespace {

using ChipInfo = Fanorel::MrouteSm::ZelMroute::ChipInfo;
using VlanInfo = ChipInfo::VlanInfo;
using Bridging::VlanId;
using Fanorel::RouteHandle;

class ChipRecord : public Harness {
 protected:
  // The member initializer adds the chip during construction, after the Harness base is built and
  // before SetUp runs.
  Vorn::Ptr<Fanorel::SimSwitchChip> chip = addChip("a", 0);
};

// The three single side routes share one shape: a table over their accessors.
struct Single {
  char const *name;
  // Reading returns a plain pointer that keeps nothing alive, while setting and deleting return a
  // counted one. Calls are spelled ((*ci).*s.get)() because the member pointer is applied to the
  // object itself, not to the smart pointer.
  VlanInfo *(ChipInfo::*get)() const noexcept;
  Vorn::Ptr<VlanInfo> (ChipInfo::*is)(VlanId, RouteHandle);
  Vorn::Ptr<VlanInfo> (ChipInfo::*del)();
};
// Fastdrops are left out because they are kept per VLAN and treat a changed handle differently;
// they have their own test below.
Single const singles[] = {
    {"notify", &ChipInfo::notify, &ChipInfo::notifyIs, &ChipInfo::notifyDel},
    {"static fastdrop", &ChipInfo::staticFastdrop, &ChipInfo::staticFastdropIs, &ChipInfo::staticFastdropDel},
    {"frr", &ChipInfo::frr, &ChipInfo::frrIs, &ChipInfo::frrDel},
};

// Deleting from an empty record is harmless and yields null, so a caller can tear down without
// first asking which side routes exist.
TEST_F(ChipRecord, ARecordWithoutSideRoutesReadsNoneAndItsDeletesHandBackNothing) {
  auto ci = Vorn::make<ChipInfo>(chip, RouteHandle(5));
  EXPECT_EQ(ci->rpfRouteHandle(), RouteHandle(5));
  EXPECT_FALSE(ci->hasSides());
  EXPECT_TRUE(ci->fastdrop().empty());
  EXPECT_EQ(ci->fastdrop(VlanId(10)), nullptr);
  EXPECT_EQ(ci->fastdropDel(VlanId(10)), nullptr);
  ci->fastdropDelAll();
  for (auto const &s : singles) {
    EXPECT_EQ(((*ci).*s.get)(), nullptr) << s.name;
    EXPECT_EQ(((*ci).*s.del)(), nullptr) << s.name;
  }
}

TEST_F(ChipRecord, EachSideRouteIsKeptReplacedAndDeletedOnItsOwn) {
  for (auto const &s : singles) {
    auto ci = Vorn::make<ChipInfo>(chip, RouteHandle(1));
    auto first = ((*ci).*s.is)(VlanId(10), RouteHandle(7));
    ASSERT_NE(first, nullptr) << s.name;
    EXPECT_TRUE(ci->hasSides()) << s.name;
    EXPECT_EQ(((*ci).*s.get)(), first.get()) << s.name;
    EXPECT_EQ(((*ci).*s.is)(VlanId(10), RouteHandle(7)), first) << s.name << ": equal values keep the record";
    auto other = ((*ci).*s.is)(VlanId(10), RouteHandle(8));
    // first is still held, so the new record cannot have reused its address and the inequality
    // really shows a second object.
    EXPECT_NE(other, first) << s.name << ": another handle is a new record";
    EXPECT_NE(((*ci).*s.is)(VlanId(11), RouteHandle(8)), other) << s.name << ": so is another VLAN";
    // Setting one kind must leave the other two null; the rows share one array, so their addresses
    // tell them apart.
    for (auto const &o : singles)
      if (&o != &s) {
        EXPECT_EQ(((*ci).*o.get)(), nullptr) << s.name << " made " << o.name;
      }
    EXPECT_TRUE(ci->fastdrop().empty()) << s.name;
    EXPECT_NE(((*ci).*s.del)(), nullptr) << s.name;
    EXPECT_EQ(((*ci).*s.get)(), nullptr) << s.name;
  }
}

TEST_F(ChipRecord, FastdropsByVlanKeepTheirHandleAndHoldTheirSet) {
  auto ci = Vorn::make<ChipInfo>(chip, RouteHandle(1));
  auto v10 = ci->fastdropIs(VlanId(10), RouteHandle(3));
  EXPECT_TRUE(ci->hasSides());
  EXPECT_EQ(ci->fastdropIs(VlanId(10), RouteHandle(3)), v10);
  // A VLAN that already has a fastdrop refuses a different handle, where the single side routes
  // would replace their record. The refused call changes nothing: the delete further down still
  // returns handle 3.
  EXPECT_THROW(ci->fastdropIs(VlanId(10), RouteHandle(4)), Zel::ReinstantiationException);
  ci->fastdropIs(VlanId(20), RouteHandle(4));
  EXPECT_EQ(ci->fastdrop().size(), 2u);
  EXPECT_EQ(ci->notify(), nullptr);

  // A fastdrop's set stays taken on the chip while the record holds it.
  std::uint32_t const free = chip->pvNumFree();
  chip->doAllocateMtableOifSet(oifSet({1, 2}));
  v10->mtableOifSetIs(chip->mtableOifSet());
  chip->releasedIs(true);
  v10.reset();
  // With v10 reset, the record inside ci alone keeps the set alive, and its two outputs still
  // occupy two entries.
  EXPECT_EQ(chip->pvNumFree(), free - 2);
  // The pointer returned by the delete is a temporary and the last holder of the record, so it
  // dies with this statement and the two entries are free by the next check. Storing it in a
  // variable would keep them taken.
  EXPECT_EQ(ci->fastdropDel(VlanId(10))->routeHandle(), RouteHandle(3));
  EXPECT_EQ(chip->pvNumFree(), free) << "the set goes with the last holder of its record";
  // VLAN 20 outlived the single delete of VLAN 10, so there is still a record here for this call
  // to remove.
  ci->fastdropDelAll();
  EXPECT_TRUE(ci->fastdrop().empty());
  EXPECT_EQ(ci->fastdrop(VlanId(20)), nullptr);
}

}  // namespace
}  // namespace ProgrammerTest
