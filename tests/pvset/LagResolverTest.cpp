// The LAG resolver with member selection: port-channel entries kept, expanded or replaced by one
// member chosen by hash; the member source (LAG status or configured members); the property bits
// and overlay VLANs of member entries; the filter; and the selection hash, its inputs and the
// supervisor-uplink rule.

#include <gtest/gtest.h>

#include <functional>

#include "PvSetFixture.h"
#include "nivo/IntfIdKinds.h"
#include "pvset/LagResolver.h"
#include "pvset/MiraRouteDirector.h"
#include "state/dirty/DirtyInfo.h"

namespace PvSetTest {
namespace {

using Fanorel::LagOperation;
using Fanorel::LagResolver;
using Redundancy::RedundancyProtocol;

// Counts the overlay questions and answers VLAN + 1000; other hooks as configured.
class LagHook : public Fanorel::MiraHelper {
 public:
  Bridging::VlanIdOrNone doGetOverlayVlanId(Bridging::VlanId vlan, Nivo::IntfId, RouteKeyType, Bridging::VlanIdOrNone,
                                            Nivo::IntfId) const override {
    // Counted before the answer is worked out, so a question that ends in "no overlay VLAN" counts
    // as well.
    ++overlayQuestions;
    // VLAN 10 gives 1010 and 3094 gives 4094; from 3095 on the sum is past the last VLAN ID and
    // the answer is 0, no VLAN.
    return Bridging::VlanIdOrNone(vlan.value() + 1000u > 4094 ? 0u : vlan.value() + 1000u);
  }
  // Two different answers, so that a test can see the number was asked for each member and not
  // once for the LAG. In the flags they sit from bit 4 up: 7 becomes 0x70 and 9 becomes 0x90.
  std::uint16_t doGetLogicalPortInfo(Nivo::IntfId port) const override { return port == intf("Ethernet1") ? 7 : 9; }
  bool chooseLagMember(LagOperation op, Nivo::IntfId port) override {
    // With choose off the base class decides, so the configured operation keeps its usual meaning.
    return choose ? true : Fanorel::MiraHelper::chooseLagMember(op, port);
  }
  bool passLag(LagOperation op, PortVlanSet const &pvs, PortVlanSet const &lags, L3::VrfName const &vrf,
               RouteKey const &rk) override {
    // Runs in the middle of a resolution, before the base class answers. The check is needed
    // because calling an empty std::function throws.
    if (onPassLag) onPassLag();
    return Fanorel::MiraHelper::passLag(op, pvs, lags, vrf, rk);
  }
  bool doGetSupUplinkSsoRestoreSupport() const override { return sso; }
  // Mutable because the overlay question is a const method.
  mutable unsigned overlayQuestions = 0;
  bool choose = false;
  bool sso = false;
  std::function<void()> onPassLag;
};

// FNV-1a over the little-endian bytes of two 32-bit words, after Thomas Wang's mix: the selection
// hash written out independently of the code under test.
std::uint32_t wang(std::uint32_t x) {
  // Unsigned arithmetic wraps at 32 bits, which the mix relies on. Zero does not stay zero: this
  // step makes it 0xffffffff and the whole function returns 0xCAA3CAA3.
  x = (x << 15) - x - 1;
  x ^= x >> 12;
  x *= 5;
  x ^= x >> 4;
  x *= 2057;
  x ^= x >> 16;
  return x;
}
std::uint32_t fnv(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = 0x811c9dc5u;
  for (std::uint32_t w : {a, b})
    for (int i = 0; i < 4; ++i) {
      // Shifting takes the low byte first whatever the byte order of the host. The XOR comes
      // before the multiplication; the other order would be plain FNV-1 and give different values.
      h ^= (w >> (8 * i)) & 0xFF;
      h *= 16777619u;
    }
  return h;
}
std::uint32_t ip4(char const *text) {
  auto const b = Nivo::IpGenAddr(text).bytes();
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

class LagResolverTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    // Registered for IPv4, the family the resolver below is made for; under another family its
    // answers would not be found.
    config->miraHelperIs(Nivo::AddressFamily::ipv4, hook);
    auto po1 = lagStatus->intfStatusIs(intf("Port-Channel1"));
    po1->memberIs(intf("Ethernet1"));
    po1->memberIs(intf("Ethernet2"));
    // A member on the peer, listed in the status like the others. No expected set contains it.
    po1->memberIs(intf("PeerEthernet3"));
    director->pvDirectorIs(Fanorel::miraPvDirectorFactory());
    director->portVlanSetResolverIs(resolver);
  }
  // Builds the set under a context of the key and accepting VLAN; the built PV set.
  PortVlanSet build(PortVlanSet const &legacy, RouteKey const &key = sgKey(), std::uint16_t acceptingVlan = 0,
                    bool tunnel = false) {
    // The context comes first because the resolver reads the route key and accepting VLAN from it
    // during the build. The result is returned by value, so a later build on the same director
    // leaves it as it was.
    director->routeCtxIs(context(key, acceptingVlan));
    director->addLegacyPvSet(legacy, tunnel);
    director->build();
    return director->pvDirector()->scratchpad().portVlanSet();
  }
  // Refers to the director's scratchpad, so it describes the latest build and has to be read
  // before the next one.
  Fanorel::MrouteFilter const &filter() { return director->pvDirector()->scratchpad().filter(); }

  Vorn::Ptr<Fanorel::MiraConfig> config = Fanorel::miraConfigFactory();
  Vorn::Ptr<Interface::EthLagIntfStatusDir> lagStatus = Vorn::make<Interface::EthLagIntfStatusDir>("lag");
  Vorn::Ptr<Fanorel::LagExpansion> lagExpansion = Fanorel::lagExpansionFactory();
  Vorn::Ptr<Mlag::Status> mlag = Vorn::make<Mlag::Status>("mlag");
  Vorn::Ptr<Redundancy::RedundancyStatus> redundancy = Vorn::make<Redundancy::RedundancyStatus>("status");
  Vorn::Ptr<Redundancy::RedundancyConfig> redundancyConfig = Vorn::make<Redundancy::RedundancyConfig>("config");
  Vorn::Ptr<LagHook> hook = Vorn::make<LagHook>();
  // Members are initialised in the order of their declaration, so everything passed here has to
  // stay declared above the resolver.
  Vorn::Ptr<LagResolver> resolver = Fanorel::lagResolverFactory(
      config, lagStatus, lagExpansion, mlag, Nivo::AddressFamily::ipv4, redundancy, redundancyConfig);
  Vorn::Ptr<Fanorel::MiraRouteDirector> director = Fanorel::miraRouteDirectorFactory();
};

TEST_F(LagResolverTest, ASetWithoutPortChannelsIsLeftAlone) {
  config->lagOperationIs(LagOperation::expandLag);
  PortVlanSet const legacy = pvSet({pv("Ethernet5", 10), pv("Vlan20", 20)});
  EXPECT_EQ(build(legacy), legacy);
  // No port channel was met, so nothing was recorded that would tie the set to a LAG.
  EXPECT_FALSE(filter());
}

TEST_F(LagResolverTest, ExpandLagGivesTheNonPeerMembersAndFiltersTheLagAndThem) {
  config->lagOperationIs(LagOperation::expandLag);
  PortVlanSet const built = build(pvSet({pv("Port-Channel1", 10), pv("Ethernet5", 10)}));
  // The members take VLAN 10 from the LAG entry and overlay VLAN 1010 from the hook (10 + 1000).
  // Ethernet5 was no LAG entry and passes through without an overlay.
  EXPECT_EQ(built, pvSet({pv("Ethernet1", 10, 0, 1010), pv("Ethernet2", 10, 0, 1010), pv("Ethernet5", 10)}));
  using Fanorel::DirtyInfo;
  EXPECT_EQ(filter().lagFilter, DirtyInfo::lagBit(intf("Port-Channel1")));
  // Exact equality: the peer member and Ethernet5 must not add bits of their own.
  EXPECT_EQ(filter().portFilter, DirtyInfo::lagBit(intf("Ethernet1")) | DirtyInfo::lagBit(intf("Ethernet2")));
}

TEST_F(LagResolverTest, ConfiguredMembersComeFromTheLagExpansion) {
  config->lagOperationIs(LagOperation::expandLag);
  // Switches the member source. Port-Channel1 has Ethernet1 and Ethernet2 in its LAG status but
  // Ethernet9 configured, so the result tells which source was read.
  config->configuredLagMembersInOifSetIs(true);
  lagExpansion->lagIs(intf("Port-Channel2"))->memberIs(intf("Ethernet8"));
  lagExpansion->lagIs(intf("Port-Channel1"))->memberIs(intf("Ethernet9"));
  // Port-Channel3 has a LAG status but no configured members: dropped.
  lagStatus->intfStatusIs(intf("Port-Channel3"))->memberIs(intf("Ethernet4"));
  PortVlanSet const built = build(pvSet({pv("Port-Channel1", 10), pv("Port-Channel2", 20), pv("Port-Channel3", 30)}));
  // Port-Channel2 has no LAG status at all and still expands, so the status is not consulted once
  // configured members are in use.
  EXPECT_EQ(built, pvSet({pv("Ethernet9", 10, 0, 1010), pv("Ethernet8", 20, 0, 1020)}));
  // An entry without members is a known LAG that expands to nothing.
  lagExpansion->lagIs(intf("Port-Channel2"))->memberDelAll();
  EXPECT_EQ(build(pvSet({pv("Port-Channel2", 20)})), PortVlanSet());
  // The LAG is recorded even though it contributed no port; otherwise nothing would link the set
  // to a member configured later.
  EXPECT_NE(filter().lagFilter, 0u);
}

TEST_F(LagResolverTest, KeepLagKeepsTheEntryWithoutItsVlanForL2RoutesWhenConfigured) {
  config->lagOperationIs(LagOperation::keepLag);
  EXPECT_EQ(build(pvSet({pv("Port-Channel1", 10)})), pvSet({pv("Port-Channel1", 10)}));
  config->ignoreVlanForL2GroupsIs(true);
  EXPECT_EQ(build(pvSet({pv("Port-Channel1", 10)})), pvSet({pv("Port-Channel1", 10)}));  // a route
  RouteKey const floodset = RouteKey::makeRouteKeyVlanFloodset(vid(10));
  // The same entry under an L2 key loses its VLAN: 10 becomes 0.
  EXPECT_EQ(build(pvSet({pv("Port-Channel1", 10)}), floodset, 10), pvSet({pv("Port-Channel1", 0)}));
  // 70000 is beyond the VLAN range and so an out-LIF, which is kept even for an L2 route.
  EXPECT_EQ(build(pvSet({pv("Port-Channel1", 70000)}), floodset, 10), pvSet({pv("Port-Channel1", 70000)}));
}

TEST_F(LagResolverTest, MemberPropertiesFollowTheMask) {
  config->lagOperationIs(LagOperation::expandLag);
  // In place for both halves of the test. In the first half the mask doesn't ask for the property,
  // so the members get no MLAG bit in spite of this status.
  mlag->intfStatusIs(intf("Port-Channel1"), Mlag::IntfStatus(3, 0, 0, 0));
  // Parent bits other than the MLAG and logical-port ones are kept.
  std::uint32_t const parentFlags = PortVlan::nonDfFlag | 0xABCu << 4 | PortVlan::mlagPortFlag;
  EXPECT_EQ(build(pvSet({pv("Port-Channel1", 10, parentFlags)})),
            pvSet({pv("Ethernet1", 10, PortVlan::nonDfFlag, 1010), pv("Ethernet2", 10, PortVlan::nonDfFlag, 1010)}));

  // With these mask bits on, the MLAG bit comes from the status of the parent LAG, and the logical
  // port number from the hook for each member: 7 for Ethernet1, 9 for Ethernet2.
  config->portPropertyMaskIs(Fanorel::PortPropertyMask(0x01 | 0x10));
  std::uint32_t const mlagBit = PortVlan::mlagPortFlag;
  EXPECT_EQ(build(pvSet({pv("Port-Channel1", 10)})),
            pvSet({pv("Ethernet1", 10, mlagBit | 7u << 4, 1010), pv("Ethernet2", 10, mlagBit | 9u << 4, 1010)}));
}

TEST_F(LagResolverTest, AnOutLifParentKeepsItsOverlayAndMlagBitWithoutAskingTheHook) {
  config->lagOperationIs(LagOperation::expandLag);
  config->portPropertyMaskIs(Fanorel::PortPropertyMask(0x01));
  // No MLAG status exists in this test although the mask is on, so the bit in the result can only
  // have come from the parent entry. The same goes for overlay 77, which is not what the hook
  // would answer.
  PortVlanSet const built = build(pvSet({pv("Port-Channel1", 70000, PortVlan::mlagPortFlag, 77)}));
  EXPECT_EQ(built, pvSet({pv("Ethernet1", 70000, PortVlan::mlagPortFlag, 77),
                          pv("Ethernet2", 70000, PortVlan::mlagPortFlag, 77)}));
  EXPECT_EQ(hook->overlayQuestions, 0u);
}

TEST_F(LagResolverTest, ChooseLagMemberForcesSelection) {
  config->lagOperationIs(LagOperation::expandLag);
  hook->choose = true;
  // The configured operation would give two entries; the hook's answer reduces them to one. Which
  // member wins depends on the hash, so the test accepts either.
  PortVlanSet const built = build(pvSet({pv("Port-Channel1", 10)}));
  ASSERT_EQ(built.size(), 1u);
  auto const member = built.begin()->port;
  EXPECT_TRUE(member == intf("Ethernet1") || member == intf("Ethernet2"));
}

TEST_F(LagResolverTest, ATunnelEntryLeavesTheTunnelSetAndMembersJoinThePvSetOnly) {
  config->lagOperationIs(LagOperation::expandLag);
  // The last argument puts the entry in the tunnel set as well. Resolving must take the port
  // channel out of both sets, but its members go into one only.
  build(pvSet({pv("Port-Channel1", 10)}), sgKey(), 0, true);
  EXPECT_TRUE(director->pvDirector()->scratchpad().tunnelPortVlanSet().empty());
  EXPECT_EQ(director->pvDirector()->scratchpad().portVlanSet().size(), 2u);
}

TEST_F(LagResolverTest, MembersAppendedWhileResolvingAreNotResolvedAgain) {
  config->lagOperationIs(LagOperation::expandLag);
  // A port channel as a member of another one: the result stops at Port-Channel9 and doesn't go on
  // to Ethernet9, so expansion is one level deep.
  lagStatus->intfStatusIs(intf("Port-Channel2"))->memberIs(intf("Port-Channel9"));
  lagStatus->intfStatusIs(intf("Port-Channel9"))->memberIs(intf("Ethernet9"));
  EXPECT_EQ(build(pvSet({pv("Port-Channel2", 10)})), pvSet({pv("Port-Channel9", 10, 0, 1010)}));
}

TEST_F(LagResolverTest, ALagWithoutStatusIsDroppedAndFiltered) {
  traceOn("Mira:Res:Lag", 2);
  config->lagOperationIs(LagOperation::expandLag);
  EXPECT_EQ(build(pvSet({pv("Port-Channel7", 10), pv("Ethernet5", 10)})), pvSet({pv("Ethernet5", 10)}));
  // The filter remembers a LAG that could not be resolved, so a status that turns up later can
  // still be matched to the set.
  EXPECT_EQ(filter().lagFilter, Fanorel::DirtyInfo::lagBit(intf("Port-Channel7")));
  EXPECT_TRUE(traced("LagStatus does not exist for port Port-Channel7 from vid 10"));
}

// With ignoreVlanForL2Groups the filter stores L2 members with VLAN 0; expanding such a LAG entry
// asks the overlay question for the build's accepting VLAN instead of failing on VLAN 0.
TEST_F(LagResolverTest, AnL2EntryWithoutVlanExpandsOnTheAcceptingVlan) {
  config->ignoreVlanForL2GroupsIs(true);
  RouteKey const floodset = RouteKey::makeRouteKeyVlanFloodset(vid(10));
  for (LagOperation op : {LagOperation::expandLag, LagOperation::hashLag}) {
    config->lagOperationIs(op);
    PortVlanSet const built = build(pvSet({pv("Port-Channel1", 0)}), floodset, 10);
    ASSERT_FALSE(built.empty()) << Zel::enumText(op);
    for (PortVlan const &m : built) {
      EXPECT_EQ(m.outLif, 0u);
      // 1010 is the accepting VLAN 10 plus 1000; asked with the entry's own VLAN 0, the hook would
      // have answered 1000.
      EXPECT_EQ(m.overlayVlan, 1010);
    }
  }
  // No VLAN anywhere: no question, no overlay VLAN.
  config->lagOperationIs(LagOperation::expandLag);
  // The builds in the loop have already asked, so the count is compared with this snapshot and not
  // with 0.
  unsigned const asked = hook->overlayQuestions;
  PortVlanSet const built = build(pvSet({pv("Port-Channel1", 0)}), floodset, 0);
  EXPECT_EQ(built, pvSet({pv("Ethernet1", 0), pv("Ethernet2", 0)}));
  EXPECT_EQ(hook->overlayQuestions, asked);
}

TEST_F(LagResolverTest, AMissingHookObjectUsesTheDefaultAnswers) {
  config->miraHelperDel(Nivo::AddressFamily::ipv4);
  config->lagOperationIs(LagOperation::expandLag);
  // The default answers give no overlay VLAN, unlike the 1010 of the test's hook.
  EXPECT_EQ(build(pvSet({pv("Port-Channel1", 10)})), pvSet({pv("Ethernet1", 10), pv("Ethernet2", 10)}));
  // Compares addresses: callers get a reference to the shared default object, so they need no null
  // check.
  EXPECT_EQ(&resolver->miraHelper(), &Fanorel::defaultMiraHelper());
}

// A hook that runs another build on a director sharing the resolver, in the middle of a
// resolution: both builds come out right.
TEST_F(LagResolverTest, ANestedResolveDoesNotDisturbTheOuterOne) {
  config->lagOperationIs(LagOperation::expandLag);
  lagStatus->intfStatusIs(intf("Port-Channel2"))->memberIs(intf("Ethernet8"));
  auto const side = director->clone();
  PortVlanSet sideResult;
  bool nested = false;
  hook->onPassLag = [&] {
    // The side build reaches the same callback. Without this guard, set before that build starts,
    // the two would call each other without end.
    if (nested) return;
    nested = true;
    side->routeCtxIs(context());
    // VLAN 20 here against VLAN 10 in the outer build, with Port-Channel2 in both: state leaking
    // from one to the other would show as a wrong VLAN or as overlay 1020 in place of 1010.
    side->addLegacyPvSet(pvSet({pv("Port-Channel2", 20)}), false);
    side->build();
    sideResult = side->pvDirector()->scratchpad().portVlanSet();
  };
  PortVlanSet const built = build(pvSet({pv("Port-Channel1", 10), pv("Port-Channel2", 10)}));
  EXPECT_EQ(sideResult, pvSet({pv("Ethernet8", 20, 0, 1020)}));
  EXPECT_EQ(built, pvSet({pv("Ethernet1", 10, 0, 1010), pv("Ethernet2", 10, 0, 1010), pv("Ethernet8", 10, 0, 1010)}));
}

TEST_F(LagResolverTest, SelectionHashOfTheKeyAndValue) {
  RouteKey const key = sgKey("10.0.0.1", "239.1.1.1");
  std::uint32_t const r = wang(ip4("239.1.1.1") ^ 32) ^ wang(ip4("10.0.0.1") ^ 32);
  EXPECT_EQ(LagResolver::selectLagHash(key, 10), fnv(r, 10));
  EXPECT_NE(LagResolver::selectLagHash(key, 10), LagResolver::selectLagHash(key, 11));
  // (*,G): the source prefix has length 0 and still counts.
  RouteKey const starG(Nivo::IpGenAddr(), Nivo::IpGenAddr("239.1.1.1"));
  // An empty source contributes wang(0), which is 0xCAA3CAA3 and not 0, so leaving the term out
  // would give another hash.
  EXPECT_EQ(LagResolver::selectLagHash(starG, 10), fnv(wang(ip4("239.1.1.1") ^ 32) ^ wang(0), 10));
  // Neither prefix is IPv4 or IPv6: the route part is 0.
  EXPECT_EQ(LagResolver::selectLagHash(RouteKey::makeRouteKeyVlanFloodset(vid(10)), 10), fnv(0, 10));
}

TEST_F(LagResolverTest, HashLagPicksTheSortedCandidateAtTheHashIndex) {
  config->lagOperationIs(LagOperation::hashLag);
  // Members in the status in any order; peers never count.
  auto po = lagStatus->intfStatusIs(intf("Port-Channel4"));
  for (char const *m : {"Ethernet9", "Ethernet3", "PeerEthernet1", "Ethernet6"}) po->memberIs(intf(m));
  // The index applies to the sorted list without the peer. The members were added in another
  // order, so picking by insertion order would fail here.
  Nivo::IntfId const sorted[] = {intf("Ethernet3"), intf("Ethernet6"), intf("Ethernet9")};
  for (std::uint32_t vlan : {10u, 11u, 12u, 13u}) {
    PortVlanSet const built = build(pvSet({pv("Port-Channel4", vlan)}));
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built.begin()->port, sorted[LagResolver::selectLagHash(sgKey(), vlan) % 3]) << vlan;
  }
  // An L2 route hashes the build's accepting VLAN, not the entry's value.
  RouteKey const group = RouteKey::makeRouteKeyEthGroup(vid(10), Nivo::EthAddr("01:00:5e:01:01:01"));
  PortVlanSet const l2 = build(pvSet({pv("Port-Channel4", 70000)}), group, 12);
  // Entry value 70000 and accepting VLAN 12 differ on purpose; the expected index uses 12.
  EXPECT_EQ(l2.begin()->port, sorted[LagResolver::selectLagHash(group, 12) % 3]);
  // One non-peer member is always chosen; all peers (or no status) give no entry.
  lagStatus->intfStatusIs(intf("Port-Channel5"))->memberIs(intf("Ethernet7"));
  lagStatus->intfStatusIs(intf("Port-Channel5"))->memberIs(intf("PeerEthernet7"));
  // With one candidate the index is the hash modulo 1, always 0.
  EXPECT_EQ(build(pvSet({pv("Port-Channel5", 10)})), pvSet({pv("Ethernet7", 10, 0, 1010)}));
  lagStatus->intfStatusIs(intf("Port-Channel6"))->memberIs(intf("PeerEthernet6"));
  // With no candidate there is nothing to take the hash modulo of, so the entry has to be dropped
  // before an index is computed.
  EXPECT_EQ(build(pvSet({pv("Port-Channel6", 10)})), PortVlanSet());
}

TEST_F(LagResolverTest, SelectedEntryCarriesMemberMacSecAndLagMlagAndKeepsLogicalBits) {
  config->lagOperationIs(LagOperation::hashLag);
  config->portPropertyMaskIs(Fanorel::PortPropertyMask(0x01 | 0x08 | 0x10));
  auto macSec = Fanorel::macSecEnabledIntfFactory("macsec");
  config->macSecEnabledIntfIs(macSec);
  mlag->intfStatusIs(intf("Port-Channel5"), Mlag::IntfStatus(3, 0, 0, 0));
  lagStatus->intfStatusIs(intf("Port-Channel5"))->memberIs(intf("Ethernet7"));
  macSec->intfIdIs(intf("Ethernet7"));
  std::uint32_t const logical = 0x55u << 4;
  // The logical bits stay the parent's 0x55, although the mask would allow the hook's 9 for
  // Ethernet7. An expanded member differs here: it gets its own number. MACsec comes from the
  // chosen port, MLAG from the LAG.
  EXPECT_EQ(build(pvSet({pv("Port-Channel5", 10, logical)})),
            pvSet({pv("Ethernet7", 10, logical | PortVlan::macSecPortFlag | PortVlan::mlagPortFlag, 1010)}));
}

TEST_F(LagResolverTest, SupervisorUplinkRuleChoosesTheOtherModule) {
  config->lagOperationIs(LagOperation::hashLag);
  auto po = lagStatus->intfStatusIs(intf("Port-Channel8"));
  po->memberIs(intf("Ethernet1/1"));
  po->memberIs(intf("Ethernet1/2"));
  // Two candidates on module 1 and one on module 2, so both modules can satisfy the rule.
  po->memberIs(intf("Ethernet2/1"));
  hook->sso = true;
  redundancy->modeIs(RedundancyProtocol::sso);
  redundancyConfig->switchoverHotswapBumIs(true);
  // Runs a full build for each call, so it follows the redundancy state set just before.
  auto chosenModule = [&](std::uint32_t vlan) {
    PortVlanSet const built = build(pvSet({pv("Port-Channel8", vlan)}));
    return Nivo::EthIntfId::module(built.begin()->port);
  };
  redundancy->slotIs(2);
  // Ten VLANs give ten hashes; a choice from the full list would be expected to land on module 2
  // for some of them.
  for (std::uint32_t vlan = 10; vlan < 20; ++vlan) EXPECT_EQ(chosenModule(vlan), 1u);
  redundancy->slotIs(1);
  for (std::uint32_t vlan = 10; vlan < 20; ++vlan) EXPECT_EQ(chosenModule(vlan), 2u);

  // All the conditions hold here; each of the next three lines takes one away, and that is enough
  // to turn the rule off.
  EXPECT_TRUE(LagResolver::needMemberSubLists(Kind::mroute, RedundancyProtocol::sso, true, true));
  EXPECT_FALSE(LagResolver::needMemberSubLists(Kind::mroute, RedundancyProtocol::unknown, true, true));
  EXPECT_FALSE(LagResolver::needMemberSubLists(Kind::mroute, RedundancyProtocol::sso, false, true));
  EXPECT_FALSE(LagResolver::needMemberSubLists(Kind::mroute, RedundancyProtocol::sso, true, false));
  Toggle::overrideIs("GorvaneLagSso", false);
  EXPECT_FALSE(LagResolver::needMemberSubLists(Kind::mroute, RedundancyProtocol::sso, true, true));
  // Rule off: the full list, which reaches module 2 for some VLAN and module 1 for another.
  std::set<std::uint32_t> modules;
  // Slot 1 is still set, so with the rule on this would give module 2 alone.
  for (std::uint32_t vlan = 10; vlan < 40; ++vlan) modules.insert(chosenModule(vlan));
  EXPECT_EQ(modules, (std::set<std::uint32_t>{1, 2}));
}

TEST_F(LagResolverTest, SupervisorUplinkRuleNeedsMembersOnBothModules) {
  config->lagOperationIs(LagOperation::hashLag);
  auto po = lagStatus->intfStatusIs(intf("Port-Channel8"));
  po->memberIs(intf("Ethernet1/1"));
  po->memberIs(intf("Ethernet1/2"));
  hook->sso = true;
  redundancy->modeIs(RedundancyProtocol::sso);
  redundancyConfig->switchoverHotswapBumIs(true);
  redundancy->slotIs(1);  // would choose module 2, which has no member: the full list stays
  PortVlanSet const built = build(pvSet({pv("Port-Channel8", 10)}));
  ASSERT_EQ(built.size(), 1u);
  // A module 1 port is chosen although the rule prefers module 2: an empty preferred list must not
  // cost the LAG its entry.
  EXPECT_EQ(Nivo::EthIntfId::module(built.begin()->port), 1u);
}

}  // namespace
}  // namespace PvSetTest
