// The two mark machines at the end of the change road: each change becomes a mark in the table's
// dirty information (or a route's dirty flag) and schedules the review task.

#include <gtest/gtest.h>

#include "mira/MiraL2MarkSm.h"
#include "mira/MiraL3MarkSm.h"
#include "state/route/MrouteTableColl.h"
#include "tumo/EventLoop.h"
#include "tumo/TaskScheduler.h"

namespace {

using Fanorel::DirtyChangeSet;
using Fanorel::DirtyInfo;
using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;

Bridging::VlanIdOrNone vlan(unsigned v) { return Bridging::VlanIdOrNone(v); }
Nivo::IntfId intf(char const *n) { return Nivo::IntfId(n); }
Nivo::IpGenAddr addr(char const *a) { return Nivo::IpGenAddr(Nivo::IpAddr(a)); }

class MarkMachineTest : public ::testing::Test {
 protected:
  // The event loop is shared by the whole process, so it is cleared on both sides of a test to
  // keep scheduled tasks from reaching the next one.
  void SetUp() override { Tumo::eventLoop().resetForTest(); }
  void TearDown() override {
    // The machines are let go before the task they schedule, and the loop is reset last, once the
    // fixture has given up all three.
    l3 = nullptr;
    l2 = nullptr;
    task = nullptr;
    Tumo::eventLoop().resetForTest();
  }
  // Counts the task's scheduling calls since the last look.
  std::uint64_t scheduled() {
    // Works on the difference from the last look, so calling it also starts a new count; tests use
    // that to discard earlier scheduling.
    std::uint64_t const n = task->scheduleCount() - seen;
    seen = task->scheduleCount();
    return n;
  }
  DirtyInfo &di(Vorn::Ptr<Fanorel::MrouteTable> const &t) { return *t->dirtyInfoIs(); }

  // The order of these fields matters: members are initialized from top to bottom, and the task
  // needs the scheduler while the table comes out of the collection.
  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
  Vorn::Ptr<Tumo::Task> task = Vorn::make<Tumo::Task>(scheduler, 3, "Mira:Review");
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::MrouteTable> table = coll->vrfMrouteTableIs(L3::VrfName("red"));
  Vorn::Ptr<DirtyChangeSet> cs = Vorn::make<DirtyChangeSet>();
  Vorn::Ptr<Fanorel::MiraL3MarkSm> l3;
  Vorn::Ptr<Fanorel::MiraL2MarkSm> l2;
  std::uint64_t seen = 0;
};

TEST_F(MarkMachineTest, L3EveryChangeMarksItsRecordAndSchedulesAlsoWhenAlreadyMarked) {
  l3 = Fanorel::MiraL3MarkSm::MiraL3MarkSmIs(cs, table, task);
  cs->markVlanDirty(vlan(10));
  // The repeated mark changes no bit but must still schedule, hence two calls.
  cs->markVlanDirty(vlan(10));
  EXPECT_EQ(scheduled(), 2u);
  EXPECT_TRUE(di(table).dirtyVlan() & DirtyInfo::vlanBit(vlan(10)));

  cs->markVlanPortDirty(vlan(11), intf("Ethernet3"));
  // Equality, unlike the bit tests used for VLANs here, also shows that no other bit of the word
  // was set.
  EXPECT_EQ(di(table).dirtyVlanPort(), DirtyInfo::vlanPortBit(vlan(11), intf("Ethernet3")));
  cs->markLagDirty(intf("Port-Channel5"));
  EXPECT_EQ(di(table).dirtyLag(), DirtyInfo::lagBit(intf("Port-Channel5")));
  cs->markVlanDfDirty(vlan(12), intf("Ethernet4"));
  EXPECT_TRUE(di(table).dirtyDfVlan() & DirtyInfo::vlanBit(vlan(12)));
  cs->markVlanGroupDirty(vlan(13), Nivo::EthAddr("01:00:5e:01:01:01"));
  EXPECT_TRUE(di(table).dirtyEthGroupHas(Nivo::EthAddr("01:00:5e:01:01:01")));
  cs->markVlanGroupAddrDirty(vlan(13), addr("239.1.1.1"));
  EXPECT_TRUE(di(table).dirtyGroupSet(addr("239.1.1.1")));
  cs->markIpTunnelDirty(addr("10.1.1.1"));
  EXPECT_EQ(di(table).dirtyUlTunnel(), DirtyInfo::ulTunnelBit(addr("10.1.1.1")));
  // A tunnel change naming another VRF is marked all the same.
  auto const pw = Multicast::Tunnel::TunnelId::fromVpls(intf("Ethernet9"));
  cs->markMcastTunnelDirty(L3::VrfName("blue"), pw);
  EXPECT_EQ(di(table).dirtyVplsTunnel(), DirtyInfo::mcastTunnelBit(pw));
  cs->markAllVlansDirty();
  EXPECT_EQ(di(table).dirtyVlan(), DirtyInfo::allBits);
  // One call for each of the eight marks since the last look: VLAN port, LAG, DF, group MAC, group
  // address, IP tunnel, multicast tunnel and all VLANs.
  EXPECT_EQ(scheduled(), 8u);

  // An L1 port change does nothing at all.
  cs->dirtyL1PortIs(intf("Ethernet1"));
  EXPECT_EQ(scheduled(), 0u);
}

TEST_F(MarkMachineTest, RouteChangeDirtiesAPresentRouteOnlyAndNeverQueuesIt) {
  l3 = Fanorel::MiraL3MarkSm::MiraL3MarkSmIs(cs, table, task);
  RouteKey const present(addr("10.0.0.1"), addr("239.1.1.1"));
  RouteKey const absent(addr("10.0.0.2"), addr("239.1.1.1"));
  auto route = table->mrouteIs(present);

  // With no such route in the table there is nothing to flag, so neither the dirty information nor
  // the task is touched.
  cs->dirtyRouteIs(absent);
  EXPECT_EQ(scheduled(), 0u);
  EXPECT_FALSE(di(table).isDirty());

  for (int i = 0; i < 2; ++i) cs->dirtyRouteIs(present);  // also when already dirty
  EXPECT_TRUE(route->dirty());
  // The change sets the route's own flag and asks for a walk over all routes, which is how the
  // review can find it without a queue entry.
  EXPECT_TRUE(di(table).walkAllMroutes());
  EXPECT_EQ(scheduled(), 2u);
}

TEST_F(MarkMachineTest, SwitchedOffItSeesNothingAndSwitchedOnAgainOnlyLaterChanges) {
  l3 = Fanorel::MiraL3MarkSm::MiraL3MarkSmIs(cs, table, task);
  l3->hasNotificationActiveIs(false);
  cs->markVlanDirty(vlan(10));
  l3->hasNotificationActiveIs(true);
  // Switching on does not replay the mark made for VLAN 10 while the machine was off.
  EXPECT_EQ(scheduled(), 0u);
  cs->markVlanDirty(vlan(20));
  EXPECT_EQ(scheduled(), 1u);
  EXPECT_FALSE(di(table).dirtyVlanBitSet().vlan(vlan(10)));
}

TEST_F(MarkMachineTest, L2WritesTheBitSetsAndMasksDirectly) {
  auto floodsets = coll->l2FloodsetTableIs("MiraL2");
  l2 = Fanorel::MiraL2MarkSm::MiraL2MarkSmIs(cs, floodsets, task);

  cs->markPdVlanDirty(vlan(30));  // a PD VLAN is a plain VLAN
  EXPECT_TRUE(di(floodsets).dirtyVlanBitSet().vlan(vlan(30)));
  EXPECT_EQ(di(floodsets).dirtyVlan(), 0u);  // the L3 word is not the L2 machine's
  EXPECT_EQ(scheduled(), 1u);

  cs->markAllVlansDirty();
  for (unsigned w = 0; w < Fanorel::DirtyVlanBitSet::words; ++w)
    EXPECT_EQ(di(floodsets).dirtyVlanBitSet().bmArray(w), DirtyInfo::allBits);
  // Marking all VLANs fills the plain VLAN set only; the DF set is separate and stays empty until
  // the DF change below.
  EXPECT_FALSE(di(floodsets).dirtyDfVlanBitSet().any());

  cs->markVlanDfDirty(vlan(31), intf("Ethernet2"));
  EXPECT_TRUE(di(floodsets).dirtyDfVlanBitSet().vlan(vlan(31)));
  cs->markLagDirty(intf("Port-Channel37"));
  // The LAG mask has 32 bits, so the bit is the interface's hash modulo 32, and LAGs whose hashes
  // agree modulo 32 share a bit.
  EXPECT_EQ(di(floodsets).dirtyLag(), std::uint32_t{1} << (intf("Port-Channel37").hash() % 32));

  // Multicast tunnel and L1 port changes do nothing at all.
  scheduled();
  cs->markMcastTunnelDirty(L3::VrfName("red"), Multicast::Tunnel::TunnelId::fromVpls(intf("Ethernet9")));
  cs->dirtyL1PortIs(intf("Ethernet1"));
  EXPECT_EQ(scheduled(), 0u);
}

TEST_F(MarkMachineTest, L2GroupChangesDirtyTheGroupsRouteOrRecordTheAddress) {
  auto floodsets = coll->l2FloodsetTableIs("MiraL2");
  l2 = Fanorel::MiraL2MarkSm::MiraL2MarkSmIs(cs, floodsets, task);
  // The MAC is 01:00:5e followed by the low 23 bits of the group address, so several groups can
  // share one MAC.
  Nivo::EthAddr const mac = addr("239.1.1.1").mcastEtherAddress();
  auto route = floodsets->mrouteIs(RouteKey::makeRouteKeyEthGroup(Bridging::VlanId(10), mac));

  // A group address acts as its multicast MAC: 239.1.1.1 is 01:00:5e:01:01:01.
  EXPECT_EQ(mac, Nivo::EthAddr("01:00:5e:01:01:01"));
  cs->markVlanGroupAddrDirty(vlan(10), addr("239.1.1.1"));
  EXPECT_TRUE(route->dirty());
  EXPECT_TRUE(di(floodsets).walkAllMroutes());
  // A route was found and flagged directly, so the address is not recorded as well.
  EXPECT_FALSE(di(floodsets).dirtyEthGroupHas(mac));

  // The same MAC as before but on another VLAN: the lookup uses VLAN and MAC together, so the VLAN
  // 10 route does not match.
  cs->markVlanGroupDirty(vlan(11), mac);  // no route on VLAN 11: the address is recorded
  EXPECT_TRUE(di(floodsets).dirtyEthGroupHas(mac));
  EXPECT_EQ(scheduled(), 2u);
}

}  // namespace
