/*
 * Checks how changes are announced and how they are gathered. A change set passes each mark
 * straight on to the attached handlers, while a dirty info collects marks in bit sets and words
 * until it is cleared, and answers whether a given route is affected. The root keeps the change
 * sets by VRF name. Marking comes first in both: handlers hear only what happens while they are
 * attached, and a route matches only through bits already set.
 */
#include "state/dirty/DirtyChangeSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/dirty/DirtyInfo.h"
#include "state/route/Mroute.h"
#include "state/route/MrouteTable.h"
#include "state/route/MrouteTableColl.h"

namespace {

using Fanorel::DirtyChangeHandler;
using Fanorel::DirtyChangeInfo;
using Fanorel::DirtyChangeSet;
using Routing::Multicast::Fib::IpGenRouteKey;

Bridging::VlanIdOrNone vlan(unsigned v) { return Bridging::VlanIdOrNone(v); }
Nivo::IntfId intf(char const *n) { return Nivo::IntfId(n); }

// Records every reaction as "kind:args".
struct Recorder : DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  // In order of arrival, so the tests compare sequence and repetition as well as content.
  std::vector<std::string> seen;
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { seen.push_back("vlan:" + std::to_string(v.value())); }
  void handlePdVlanDirty(Bridging::VlanIdOrNone v) override { seen.push_back("pd:" + std::to_string(v.value())); }
  void handleVlanPortDirty(Bridging::VlanIdOrNone v, Nivo::IntfId i) override {
    seen.push_back("vlanPort:" + std::to_string(v.value()) + "," + i.stringValue());
  }
  void handleLagDirty(Nivo::IntfId i) override { seen.push_back("lag:" + i.stringValue()); }
  void handleAllVlansDirty() override { seen.push_back("allVlans"); }
  void handleIpTunnelDirty(Nivo::IpGenAddr const &a) override { seen.push_back("ipTunnel:" + a.stringValue()); }
  void handleRouteDirty(IpGenRouteKey const &k) override { seen.push_back("route:" + k.pretty()); }
  void handleL1PortDirty(Nivo::IntfId i) override { seen.push_back("l1:" + i.stringValue()); }
};

TEST(DirtyChangeSet, EachChangeReachesEveryAttachedHandlerBeforeItReturnsAndRepeatsAreNotMerged) {
  auto cs = Vorn::make<DirtyChangeSet>();
  auto a = Vorn::make<Recorder>(cs);
  auto b = Vorn::make<Recorder>(cs);
  a->hasNotificationActiveIs(true);
  b->hasNotificationActiveIs(true);

  cs->markVlanDirty(vlan(10));
  // Checked right after the call, with no event loop run in between: the handler has reacted
  // before the mark returns.
  EXPECT_EQ(a->seen, std::vector<std::string>{"vlan:10"});
  cs->markVlanDirty(vlan(10));
  cs->markVlanPortDirty(vlan(11), intf("Ethernet3"));
  cs->dirtyLagIs(intf("Port-Channel5"));
  cs->markAllVlansDirty();
  cs->dirtyL1PortIs(intf("Ethernet4"));
  std::vector<std::string> const expected{"vlan:10",           "vlan:10",  "vlanPort:11,Ethernet3",
                                          "lag:Port-Channel5", "allVlans", "l1:Ethernet4"};
  EXPECT_EQ(a->seen, expected);
  EXPECT_EQ(b->seen, expected);
  // Counts marks and not distinct VLANs: VLAN 10 was marked twice, and the port mark on VLAN 11 is
  // not part of this count.
  EXPECT_EQ(cs->dirtyVlanCount(), 2u);

  // Detached: nothing more; reattached: only later changes.
  a->hasNotificationActiveIs(false);
  cs->markPdVlanDirty(vlan(12));
  a->hasNotificationActiveIs(true);
  cs->markPdVlanDirty(vlan(13));
  // VLAN 12 was marked while the handler was detached and is not delivered later.
  EXPECT_EQ(a->seen.back(), "pd:13");
  // The other handler stayed attached and has both: six earlier entries and two more.
  EXPECT_EQ(b->seen.size(), expected.size() + 2);
}

// Shows the two steps of passing a change on by hand. The info has to be copied before the count
// goes up, because the increment is what makes handlers read it.
TEST(DirtyChangeSet, ForwardingCopiesTheInfoAndTheCountIncrementDeliversIt) {
  auto in = Vorn::make<DirtyChangeSet>();
  auto out = Vorn::make<DirtyChangeSet>();
  auto r = Vorn::make<Recorder>(out);
  r->hasNotificationActiveIs(true);
  // The mark names a VLAN and a tunnel, but the handler is called for the tunnel alone; the VLAN
  // travels in the info.
  in->markVlanIpTunnelDirty(vlan(20), Nivo::IpGenAddr(Nivo::IpAddr(0x0a000001u)));
  out->infoIs(in->info());
  EXPECT_TRUE(r->seen.empty());  // the info alone is no event
  out->dirtyIpTunnelCountInc(1);
  EXPECT_EQ(r->seen, std::vector<std::string>{"ipTunnel:10.0.0.1"});
  EXPECT_EQ(out->info().vlan, vlan(20));

  // A change carries only its own arguments: no VLAN left over from an earlier one.
  in->markIpTunnelDirty(Nivo::IpGenAddr(Nivo::IpAddr(0x0a000002u)));
  EXPECT_TRUE(in->info().vlan.isNone());
}

TEST(DirtyChangeSet, FloodRouteMarksNameTheVlanAndItsFloodSetKeys) {
  auto cs = Vorn::make<DirtyChangeSet>();
  auto r = Vorn::make<Recorder>(cs);
  r->hasNotificationActiveIs(true);
  cs->markFloodRouteDirty(Bridging::VlanId(30));
  // One call marks three route keys, the VLAN flood set first; each arrives as a route change of
  // its own.
  ASSERT_EQ(r->seen.size(), 3u);
  EXPECT_EQ(r->seen[0], "route:" + IpGenRouteKey::makeRouteKeyVlanFloodset(Bridging::VlanId(30)).pretty());
  EXPECT_EQ(cs->info().vlan, vlan(30));
}

TEST(DirtyChangeSetRoot, KeepsOneChangeSetPerVrfAndRefusesNull) {
  auto root = Vorn::make<Fanorel::DirtyChangeSetRoot>();
  auto a = Vorn::make<DirtyChangeSet>();
  root->l3ChangeSetIs(L3::VrfName("A"), a);
  EXPECT_EQ(root->l3ChangeSet(L3::VrfName("A")), a);
  EXPECT_EQ(root->l3ChangeSet(L3::VrfName("B")), nullptr);
  // The refused call leaves no entry for B, as the count of zero at the end confirms.
  EXPECT_THROW(root->l3ChangeSetIs(L3::VrfName("B"), nullptr), Zel::NullArgumentException);
  EXPECT_EQ(root->l3ChangeSetDel(L3::VrfName("A")), a);
  // Removing an absent VRF gives null, not an error.
  EXPECT_EQ(root->l3ChangeSetDel(L3::VrfName("A")), nullptr);
  EXPECT_EQ(root->l3ChangeSetCount(), 0u);
}

TEST(DirtyInfo, MarksReportChangesAndFillTheBitSets) {
  Fanorel::DirtyInfo di;
  // The result tells whether the mark was new, so a caller can see that a repeat added nothing.
  EXPECT_TRUE(di.markVlanDirty(vlan(100)));
  EXPECT_FALSE(di.markVlanDirty(vlan(100)));
  EXPECT_TRUE(di.dirtyVlanBitSet().vlan(vlan(100)));
  // 100 and 36 both leave 36 when divided by 64, so they share a bit in the single 64-bit word,
  // while the bit set keeps them apart.
  EXPECT_FALSE(di.dirtyVlanBitSet().vlan(vlan(36)));  // shares the 64-bit word bit, not the set bit
  EXPECT_TRUE(di.markVlanDirty(vlan(36)));            // new in the bit set
  EXPECT_TRUE(di.markAllVlanDirty());
  // The last word of the set is checked, so marking all VLANs fills it to the end.
  EXPECT_EQ(di.dirtyVlanBitSet().bmArray(63), Fanorel::DirtyInfo::allBits);
  EXPECT_FALSE(di.markAllVlanDirty());
  EXPECT_TRUE(di.markDfVlanDirty(vlan(7)));
  EXPECT_TRUE(di.dirtyDfVlanBitSet().vlan(vlan(7)));
  // A tunnel with a blank group address marks nothing and reports no change.
  EXPECT_FALSE(di.markMcastTunnelDirty(Multicast::Tunnel::TunnelId::fromVxlanMcast(Nivo::IpGenAddr())));
  EXPECT_TRUE(di.markMcastTunnelDirty(Multicast::Tunnel::TunnelId::fromVpls(intf("Ethernet9"))));
  di.clear();
  EXPECT_FALSE(di.isDirty());
  EXPECT_FALSE(di.dirtyVlanBitSet().any());
}

// A tunnel address is kept exactly in its set; routes meet it through their underlay-tunnel word.
TEST(DirtyInfo, DirtyTunnelAddressesAreKeptAndMeetRoutesThroughTheirTunnelBit) {
  Nivo::IpGenAddr const vtep(std::string_view("10.1.1.1")), other(std::string_view("10.1.1.2"));
  // A precondition of this test: if both addresses fell on the same bit, the route would also
  // match the other tunnel and the check for that would mean nothing.
  ASSERT_NE(Fanorel::DirtyInfo::ulTunnelBit(vtep), Fanorel::DirtyInfo::ulTunnelBit(other));
  auto const coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  auto const route = coll->vrfMrouteTableIs("default")->mrouteIs(
      IpGenRouteKey(Nivo::IpGenAddr(std::string_view("10.0.0.1")), Nivo::IpGenAddr(std::string_view("239.1.1.1"))));
  // The route carries only the bit of the first tunnel, so marking the other one must leave it
  // alone.
  route->ulTunnelFilterIs(Fanorel::DirtyInfo::ulTunnelBit(vtep));

  Fanorel::DirtyInfo di;
  EXPECT_TRUE(di.dirtyTunnelIpSetIs(other));
  EXPECT_FALSE(di.dirtyTunnelIpSetIs(other)) << "already a member";
  EXPECT_TRUE(di.isDirty());
  // A dirty tunnel address is more than a LAG change, so work limited to LAGs would not be enough.
  EXPECT_FALSE(di.lagOnlyDirty());
  EXPECT_FALSE(di.mrouteDirty(*route)) << "another tunnel's bit";
  EXPECT_TRUE(di.dirtyTunnelIpSetIs(vtep));
  // The same route now matches, because the set holds an address whose bit is in the route's word.
  EXPECT_TRUE(di.mrouteDirty(*route));
  EXPECT_TRUE(di.mrouteL2Dirty(*route));
  EXPECT_EQ(di.dirtyUlTunnel(), 0u) << "the underlay-tunnel mask is a record of its own";

  Fanorel::DirtyInfo merged;
  // The merge has to bring along the addresses and also what matches routes, hence the route check
  // on the merged object.
  merged.mergeWith(di);
  EXPECT_TRUE(merged.dirtyTunnelIpSetHas(vtep));
  EXPECT_TRUE(merged.dirtyTunnelIpSetHas(other));
  EXPECT_TRUE(merged.mrouteDirty(*route));
  merged.clear();
  EXPECT_FALSE(merged.isDirty());
  EXPECT_FALSE(merged.mrouteDirty(*route));
  // The clear empties the set as well, so the address counts as new; a leftover member would give
  // false here.
  EXPECT_TRUE(merged.dirtyTunnelIpSetIs(vtep)) << "a member again after the clear";
}

TEST(DirtyInfo, LagBitIsTheInterfaceHashModuloThirtyTwo) {
  Nivo::IntfId const lag = intf("Port-Channel37");
  // The word has 32 bits, so two LAGs whose hashes differ by a multiple of 32 share a bit. A match
  // means that the route may use the LAG, not that it does.
  EXPECT_EQ(Fanorel::DirtyInfo::lagBit(lag), std::uint32_t{1} << (lag.hash() % 32));
}

}  // namespace
