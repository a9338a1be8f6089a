/*
 * Exercises the two-way table between interfaces and internal VLANs, both through its lookups and
 * through the changes it publishes. The fixture attaches a recorder whose callback queries the
 * table in the middle of each delivery and appends a Seen. The tests then read that list to check
 * order, previous values and silence on calls that change nothing.
 */
#include <gtest/gtest.h>

#include <optional>

#include "pkg/ip/IntfVlanIdTable.h"
#include "tests/pkg/ChangeRecorder.h"

namespace {

using Bridging::VlanId;
using Bridging::VlanIdOrNone;
using TestSupport::ChangeRecorder;

// Records, per change, the interface and the previous VLAN it carried (nullopt: none given).
struct Seen {
  Nivo::IntfId intf;
  std::optional<VlanIdOrNone> previous;
  VlanIdOrNone current;
  Nivo::IntfId reverse;  // vlanIdToIntfId of the current VLAN during the delivery
};

class IntfVlanIdTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = Vorn::make<ChangeRecorder>(table.get(), [this](Zel::AttrId attr, Zel::Change const &c) {
      // A failed check returns from the callback, so the key is not read as an interface for
      // another attribute.
      ASSERT_EQ(attr, IntfVlanId::Table::attrInternalVlanId_);
      Seen s;
      s.intf = c.key<Nivo::IntfId>();
      if (auto const *p = c.previous<VlanIdOrNone>()) s.previous = *p;
      // Read back from the table during the delivery, so this is what a reader finds at that
      // moment rather than after the call returns.
      s.current = table->intfIdToVlanId(s.intf);
      if (!s.current.isNone()) s.reverse = table->vlanIdToIntfId(VlanId(s.current.value()));
      seen.push_back(s);
    });
  }
  Vorn::Ptr<IntfVlanId::Table> table = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
  Vorn::Ptr<ChangeRecorder> rec;
  std::vector<Seen> seen;
  Nivo::IntfId const eth1{"Ethernet1"};
  Nivo::IntfId const eth2{"Ethernet2"};
};

TEST_F(IntfVlanIdTableTest, ChangesCarryThePreviousVlan) {
  table->internalVlanIdIs(eth1, VlanIdOrNone(4093));
  table->internalVlanIdIs(eth1, VlanIdOrNone(4093));  // unchanged: silent
  table->internalVlanIdIs(eth1, VlanIdOrNone(4090));
  table->internalVlanIdDel(eth1);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].previous);
  EXPECT_EQ(seen[0].reverse, eth1);  // both directions are updated before readers hear of it
  EXPECT_EQ(seen[1].previous, VlanIdOrNone(4093));
  EXPECT_EQ(seen[1].reverse, eth1);
  EXPECT_EQ(seen[2].previous, VlanIdOrNone(4090));
  EXPECT_TRUE(seen[2].current.isNone());
  EXPECT_TRUE(table->vlanIdToIntfId(VlanId(4090)).isEmpty());
  EXPECT_TRUE(table->vlanIdToIntfId(VlanId(4093)).isEmpty());
}

TEST_F(IntfVlanIdTableTest, LookupsOfUnknownValuesGiveNone) {
  EXPECT_TRUE(table->vlanIdToIntfId(VlanId(10)).isEmpty());
  EXPECT_TRUE(table->intfIdToVlanId(eth1).isNone());
  EXPECT_TRUE(table->internalVlanIdDel(eth1).isNone());
  table->internalVlanIdIs(eth1, VlanIdOrNone());  // none removes; nothing to remove
  EXPECT_TRUE(seen.empty());
}

TEST_F(IntfVlanIdTableTest, ReverseEntrySurvivesRemovalOfASharingInterface) {
  table->internalVlanIdIs(eth1, VlanIdOrNone(100));
  table->internalVlanIdIs(eth2, VlanIdOrNone(100));
  // With two interfaces on VLAN 100 the reverse lookup names the one set last, and falls back to
  // eth1 once eth2 is gone.
  EXPECT_EQ(table->vlanIdToIntfId(VlanId(100)), eth2);
  table->internalVlanIdDel(eth2);
  EXPECT_EQ(table->vlanIdToIntfId(VlanId(100)), eth1);
  table->internalVlanIdDelAll();
  EXPECT_TRUE(table->vlanIdToIntfId(VlanId(100)).isEmpty());
  EXPECT_EQ(table->internalVlanIdCount(), 0u);
  // Two sets, the delete of eth2, and one delivery from the delete-all for eth1, the only entry
  // left.
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
