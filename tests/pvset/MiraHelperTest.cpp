// The platform hook object: default answers, the simulation answers read from the environment
// only in simMode, and the table-driven hook object (switches, tables, the non-DF out-LIF and its
// inverse, the VXLAN encapsulation copy).

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "PvSetFixture.h"
#include "pkg/evpn/EvpnStatus.h"
#include "state/local/MiraHelper.h"
#include "state/local/MiraKespHelper.h"
#include "zel/Reflect.h"

namespace PvSetTest {
namespace {

using Fanorel::LagOperation;
using Fanorel::MiraHelper;
using Fanorel::MiraKespHelper;
using Fanorel::TunnelPortVlanSet;
using Multicast::Tunnel::TunnelId;

// Each test that calls setenv uses names from this list, and TearDown walks it to clean up. A test
// that sets a further variable must add the name here, or the value stays in the process for the
// tests that run after it.
char const *const simVariables[] = {"useVxlanCoreSideFloodset",         "buildVxlanCoreSideFloodsetInMira",
                                    "addUnderlayGroupsToMcastFloodSet", "floodToAllVteps",
                                    "vtepFloodsetPortOutLifSet",        "encapBasedVtepFloodsetPortOutLifSet"};

class MiraHelperTest : public PvSetFixture {
 protected:
  // The environment belongs to the whole process, so it is cleared here and not at the end of a
  // test body, which a thrown exception or a fatal assertion would skip. Unsetting a name that was
  // never set does no harm.
  void TearDown() override {
    for (char const *v : simVariables) unsetenv(v);
    PvSetFixture::TearDown();
  }
};

// A root that carries VLANs 10 and 20 over VXLAN and has the given EVPN status.
class KespRoot : public Fanorel::MiraHelperRoot {
 public:
  // VLAN 30 is deliberately outside this set: the out-LIF test uses it to show that an mroute on a
  // VLAN without VXLAN keeps its plain value.
  bool isVxlanVlan(Bridging::VlanId vlan) const override { return vlan.value() == 10 || vlan.value() == 20; }
  // Hands out a borrowed pointer that is null while evpn is unset. The root keeps ownership, so a
  // test can swap or drop the status between two calls on the same helper.
  Evpn::EvpnStatus const *evpnStatus() const override { return evpn.get(); }
  Vorn::Ptr<Evpn::EvpnStatus> evpn;
};

// The helper gets a null root, so each answer below has to come from the helper itself and must
// not need the root.
TEST_F(MiraHelperTest, DefaultAnswers) {
  auto const h = Fanorel::miraHelperFactory(nullptr);
  RouteKey const key = sgKey();
  EXPECT_EQ(h->miraRoot(), nullptr);
  EXPECT_FALSE(h->simMode());
  EXPECT_EQ(h->doGetMiraFeatureFlag(L3::VrfName("red"), key, PortVlanSet()), 0u);
  EXPECT_TRUE(h->resolveLagRequired(nullptr));
  EXPECT_EQ(h->doGetOutLifValue(vid(10), intf("Ethernet1"), Kind::mroute), 10u);
  EXPECT_EQ(h->doGetVlanIdFromOutLif(pv("Ethernet1", 10), key), Bridging::VlanIdOrNone(10));
  // 70000 is no VLAN ID, and the result is none instead of an exception or a truncated number.
  EXPECT_TRUE(h->doGetVlanIdFromOutLif(pv("Ethernet1", 70000), key).isNone());
  EXPECT_TRUE(h->doGetOverlayVlanId(vid(10), intf("Ethernet1"), Kind::mroute, {}, {}).isNone());
  EXPECT_FALSE(h->doGetSupUplinkSsoRestoreSupport());
  EXPECT_TRUE(h->doGetEvpnTunnelFloodsetPortOutLifSet(vid(10)).empty());
  EXPECT_TRUE(h->isVxlanHERInCpu());
  EXPECT_FALSE(h->isBudAndMlagCorePortDownDecapReencap());
  EXPECT_TRUE(h->doGetVxlanTunnelEncapInfo(Nivo::IpGenAddr("239.1.1.1"), vid(10), vid(10), Kind::mroute).empty());
  EXPECT_EQ(h->doGetMcastGreTunnelEncapInfo(intf("Tunnel1")), 0u);
  EXPECT_TRUE(h->doGetVxlanHerTunnelEncapInfo(Nivo::IpGenAddr("10.0.0.9"), vid(10), Kind::mroute).empty());
  EXPECT_TRUE(h->doGetMcastVplsPwEncapInfo(intf("Pseudowire1")).empty());
  EXPECT_TRUE(h->doGetMcastTunnelEncapInfo(TunnelId::fromMpls(::Tunnel::TunnelTable::TunnelId(5))).empty());
  EXPECT_EQ(h->doGetLogicalPortInfo(intf("Ethernet1")), 0u);
  EXPECT_TRUE(h->isIntfLag(intf("Port-Channel1")));
  EXPECT_FALSE(h->isIntfLag(intf("Ethernet1")));
  EXPECT_FALSE(h->isIntfHwLag(intf("Port-Channel1")));
  EXPECT_FALSE(h->programGreTunnelL2Floodset());
  EXPECT_TRUE(h->addCpuInVxlanCoreSideFloodset());
  EXPECT_TRUE(h->useBidirFastdropRoute());
  EXPECT_FALSE(h->addCpuForIgmpEnabledVlan());
  // Never both choose and pass; expandLag neither.
  for (LagOperation op : {LagOperation::keepLag, LagOperation::expandLag, LagOperation::hashLag}) {
    // Both answers are taken for the same operation, so the pair can be compared: keepLag gives
    // choose false and pass true, hashLag gives choose true and pass false.
    bool const choose = h->chooseLagMember(op, intf("Port-Channel1"));
    bool const pass = h->passLag(op, PortVlanSet(), PortVlanSet(), L3::VrfName("red"), key);
    EXPECT_EQ(choose, op == LagOperation::hashLag);
    EXPECT_EQ(pass, op == LagOperation::keepLag);
  }
}

TEST_F(MiraHelperTest, GroupFeatureFlagOrsTheShiftedKindIntoTheIndex) {
  auto const h = Fanorel::miraHelperFactory(nullptr);
  auto const request = Vorn::make<Multicast::Group::Request>(Multicast::Group::GroupKey(0x12, 0x00345678));
  // The shift binds tighter than the OR: 0x12 << 16 is 0x120000, and with 0x345678 that gives
  // 0x365678. The index has bits above bit 15 on purpose, so the two parts overlap; adding them
  // would give 0x465678 and fail here.
  EXPECT_EQ(h->doGetMcastGroupFeatureFlag(L3::VrfName("default"), request), 0x00345678u | 0x12u << 16);
  EXPECT_EQ(h->doGetMcastGroupFeatureFlag(L3::VrfName("default"), nullptr), 0u);
}

TEST_F(MiraHelperTest, SimulationAnswersNeedSimModeAndAnyValue) {
  // Every variable is set, but to an empty string, before the helper exists. With simMode off the
  // answers must still be the defaults, and once it is on the mere presence of a variable must
  // count.
  for (char const *v : simVariables) setenv(v, "", 1);
  auto const h = Fanorel::miraHelperFactory(nullptr);
  EXPECT_FALSE(h->useVxlanCoreSideFloodset());
  EXPECT_FALSE(h->buildVxlanCoreSideFloodsetInMira());
  EXPECT_FALSE(h->floodToAllVteps());
  // This switch is true outside simMode whatever the environment holds, unlike its three
  // neighbours. In simMode it follows its variable, so it turns false further down once that is
  // unset.
  EXPECT_TRUE(h->addUnderlayGroupsToMcastFloodSet());
  EXPECT_TRUE(h->doGetVtepFloodsetPortOutLifSet(vid(10), Kind::vlanFloodset).empty());

  Zel::attributeIs(*h, "simMode", true);
  EXPECT_TRUE(h->simMode());
  EXPECT_TRUE(h->useVxlanCoreSideFloodset());  // set, empty value
  EXPECT_TRUE(h->buildVxlanCoreSideFloodsetInMira());
  EXPECT_TRUE(h->floodToAllVteps());
  EXPECT_TRUE(h->addUnderlayGroupsToMcastFloodSet());
  // The same helper must notice the removal, so the environment has to be read on each call and
  // not cached at construction or when simMode is turned on.
  unsetenv("addUnderlayGroupsToMcastFloodSet");
  unsetenv("floodToAllVteps");
  EXPECT_FALSE(h->addUnderlayGroupsToMcastFloodSet());
  EXPECT_FALSE(h->floodToAllVteps());
}

TEST_F(MiraHelperTest, SimulatedVtepFloodSetReadsTenNewlineTerminatedLines) {
  std::string text;
  // Each line holds the out-LIF, a comma and the port; i = 1 gives " 101,Ethernet1". The leading
  // space checks that blanks before the number are accepted.
  for (int i = 1; i <= 11; ++i) text += fmt::format(" {},Ethernet{}\n", 100 + i, i);
  text += "200,Ethernet50";  // no newline: not read
  setenv("vtepFloodsetPortOutLifSet", text.c_str(), 1);
  auto const h = Fanorel::miraHelperFactory(nullptr);
  h->simModeIs(true);
  PortVlanSet const set = h->doGetVtepFloodsetPortOutLifSet(vid(10), Kind::vlanFloodset);
  // Eleven terminated lines were written, but reading stops after ten, so 101 to 110 are in the
  // set and 111 on Ethernet11 is dropped.
  EXPECT_EQ(set.size(), 10u);
  EXPECT_TRUE(set.portVlanHas(pv("Ethernet1", 101)));
  EXPECT_TRUE(set.portVlanHas(pv("Ethernet10", 110)));
  EXPECT_FALSE(set.portVlanHas(pv("Ethernet11", 111)));

  // Malformed numbers are not skipped: the conversion error reaches the caller. Text without
  // digits gives invalid_argument, and 99999999999, which does not fit in 32 bits, gives
  // out_of_range.
  setenv("vtepFloodsetPortOutLifSet", "x,Ethernet1\n", 1);
  EXPECT_THROW(h->doGetVtepFloodsetPortOutLifSet(vid(10), Kind::vlanFloodset), std::invalid_argument);
  setenv("vtepFloodsetPortOutLifSet", "99999999999,Ethernet1\n", 1);
  EXPECT_THROW(h->doGetVtepFloodsetPortOutLifSet(vid(10), Kind::vlanFloodset), std::out_of_range);
}

TEST_F(MiraHelperTest, SimulatedBumEncapTakesTheFirstLineOfTheAddress) {
  // Here a line maps a VTEP address to a port and carries no out-LIF. The address asked for sits
  // on the second and third lines, so the test can tell a search that stops at the first match
  // from one that collects every match or takes the first line regardless.
  setenv("encapBasedVtepFloodsetPortOutLifSet", "10.0.0.8,Ethernet8\n10.0.0.9,Ethernet1\n10.0.0.9,Ethernet2\n", 1);
  auto const h = Fanorel::miraHelperFactory(nullptr);
  h->simModeIs(true);
  TunnelPortVlanSet const answer =
      h->doGetVxlanBumTunnelEncapInfo(Nivo::IpGenAddr("10.0.0.9"), vid(10), Kind::vlanFloodset);
  // Ethernet1 comes from the first matching line, and Ethernet2 is ignored. The out-LIF is 4096,
  // not the VLAN 10 passed in the call. An address without a line yields an empty answer.
  EXPECT_EQ(answer.pvSet, pvSet({pv("Ethernet1", 4096)}));
  EXPECT_EQ(answer.version, 0u);
  EXPECT_FALSE(answer.flag);
  EXPECT_TRUE(h->doGetVxlanBumTunnelEncapInfo(Nivo::IpGenAddr("10.0.0.7"), vid(10), Kind::vlanFloodset).empty());
}

// Checks the table-driven helper before any setter has run, then changes its switches by attribute
// name. It starts with simMode on, and it passes expandLag, which the default helper refuses.
TEST_F(MiraHelperTest, KespFreshAnswersAndSwitches) {
  auto const h = Fanorel::miraKespHelperFactory(nullptr);
  RouteKey const key = sgKey();
  EXPECT_TRUE(h->simMode());
  EXPECT_TRUE(h->passLag(LagOperation::expandLag, PortVlanSet(), PortVlanSet(), L3::VrfName("red"), key));
  EXPECT_TRUE(h->resolveLagRequired(nullptr));
  EXPECT_TRUE(h->doGetSupUplinkSsoRestoreSupport());
  EXPECT_TRUE(h->addCpuForIgmpEnabledVlan());
  EXPECT_FALSE(h->doGetMcastTunnelEncapInfo(TunnelId::fromMpls(::Tunnel::TunnelTable::TunnelId(5))).flag);
  EXPECT_TRUE(h->doGetVxlanTunnelEncapInfo(Nivo::IpGenAddr("239.1.1.1"), vid(10), vid(10), Kind::mroute).empty());

  Zel::attributeIs(*h, "repMode", std::uint64_t{2});
  Zel::attributeIs(*h, "vxlanCoreSideFloodset", true);
  Zel::attributeIs(*h, "resolveLag", false);
  Zel::attributeIs(*h, "overlayVlanId", true);
  // After the changes above, even keepLag is no longer passed, although the default helper passes
  // it.
  EXPECT_FALSE(h->passLag(LagOperation::keepLag, PortVlanSet(), PortVlanSet(), L3::VrfName("red"), key));
  EXPECT_TRUE(h->useVxlanCoreSideFloodset());
  EXPECT_FALSE(h->resolveLagRequired(nullptr));
  // With overlayVlanId on, the VLAN given in the call comes back as the overlay VLAN; the default
  // helper answers none.
  EXPECT_EQ(h->doGetOverlayVlanId(vid(30), intf("Ethernet1"), Kind::mroute, {}, {}), Bridging::VlanIdOrNone(30));
  // This version is one value for the helper and is not keyed by interface, so Tunnel4 reports 9
  // without having been configured.
  h->mcastGreTunnelVersionIs(9);
  EXPECT_EQ(h->doGetMcastGreTunnelEncapInfo(intf("Tunnel4")), 9u);
}

TEST_F(MiraHelperTest, KespTables) {
  auto const h = Fanorel::miraKespHelperFactory(nullptr);
  auto const mpls = TunnelId::fromMpls(::Tunnel::TunnelTable::TunnelId(5));
  // Members and version are stored by separate setters under the same tunnel key. With members
  // alone the answer has version 0 and a false flag; storing version 4 afterwards turns the flag
  // true, so the flag tells whether a version was given.
  h->mvpnPvSetIs(mpls, pvSet({pv("Ethernet1", 70000)}));
  TunnelPortVlanSet answer = h->doGetMcastTunnelEncapInfo(mpls);
  EXPECT_EQ(answer.pvSet, pvSet({pv("Ethernet1", 70000)}));
  EXPECT_EQ(answer.version, 0u);
  EXPECT_FALSE(answer.flag);
  h->mvpnEncapVersionIs(mpls, 4);
  answer = h->doGetMcastTunnelEncapInfo(mpls);
  EXPECT_EQ(answer.version, 4u);
  EXPECT_TRUE(answer.flag);

  h->vplsPwPvSetIs(intf("Pseudowire1"), pvSet({pv("Ethernet2", 70001)}));
  h->vplsPwEncapVersionIs(intf("Pseudowire1"), 3);
  EXPECT_EQ(h->doGetMcastVplsPwEncapInfo(intf("Pseudowire1")), TunnelPortVlanSet(3, pvSet({pv("Ethernet2", 70001)})));
  h->grePvSetIs(intf("Tunnel1"), pvSet({pv("Ethernet3", 70002)}));
  EXPECT_EQ(h->doGetMcastGreEncapInfo(intf("Tunnel1"), nullptr), TunnelPortVlanSet(0, pvSet({pv("Ethernet3", 70002)})));
  // Deleting returns the set that was removed. A second delete finds nothing and returns an empty
  // set, not an error.
  EXPECT_EQ(h->grePvSetDel(intf("Tunnel1")), pvSet({pv("Ethernet3", 70002)}));
  EXPECT_TRUE(h->grePvSetDel(intf("Tunnel1")).empty());
  h->logicalPortIdIs(intf("Ethernet1"), 12);
  EXPECT_EQ(h->doGetLogicalPortInfo(intf("Ethernet1")), 12u);
  EXPECT_EQ(h->doGetLogicalPortInfo(intf("Ethernet2")), 0u);
  h->evpnTunnelFloodsetPortOutLifSetIs(vid(10), pvSet({pv("Ethernet9", 70009)}));
  EXPECT_EQ(h->doGetEvpnTunnelFloodsetPortOutLifSet(vid(10)), pvSet({pv("Ethernet9", 70009)}));
  EXPECT_TRUE(h->doGetEvpnTunnelFloodsetPortOutLifSet(vid(11)).empty());
}

TEST_F(MiraHelperTest, KespVxlanEncapCopiesMembersAndOneBitFlags) {
  auto const h = Fanorel::miraKespHelperFactory(nullptr);
  Nivo::IpGenAddr const group("239.1.1.1");
  // The stored set is given more than the answer may carry: the members and the CPU bit must be
  // copied, while the accepting VLAN and the feature flag must stay behind.
  PortVlanSet stored = pvSet({pv("Ethernet1", 70000, 0, 5), pv("Ethernet2", 70001)});
  stored.toCpuIs(true);
  stored.acceptingVlanIdIs(10);
  stored.featureFlagIs(7);
  h->vxlanMcastTunnelEncapInfoIs(group, stored);
  h->vxlanMcastTunnelVersionIs(Nivo::IpGenAddr("239.2.2.2"), 8);
  TunnelPortVlanSet answer = h->doGetVxlanTunnelEncapInfo(group, vid(10), vid(20), Kind::mroute);
  PortVlanSet expected = pvSet({pv("Ethernet1", 70000, 0, 5), pv("Ethernet2", 70001)});
  expected.toCpuIs(true);
  EXPECT_EQ(answer.pvSet, expected);  // no accepting VLAN, no feature flag
  EXPECT_EQ(answer.version, 0u);

  // From here on the members of an answer must carry the VLAN passed to the query, 20, as their
  // overlay VLAN.
  h->setOverlayVlanIdIs(true);
  answer = h->doGetVxlanHerTunnelEncapInfo(group, vid(20), Kind::mroute);
  for (PortVlan const &m : answer.pvSet) EXPECT_EQ(m.overlayVlan, 20);
  // A version without a set.
  answer = h->doGetVxlanTunnelEncapInfo(Nivo::IpGenAddr("239.2.2.2"), vid(10), vid(20), Kind::mroute);
  // An empty member set does not mean an empty answer: version 8 is still reported, so a caller
  // has to look at both.
  EXPECT_TRUE(answer.pvSet.empty());
  EXPECT_EQ(answer.version, 8u);
}

// The Into variants write to storage owned by the caller, which may still hold an earlier answer.
// Each result is compared with the one returned by value, for the table-driven helper and for the
// default one, both called through the base class pointer.
TEST_F(MiraHelperTest, AnswersIntoStorageEqualTheAnswersAndKeepNothingOfTheLastOne) {
  auto const kesp = Fanorel::miraKespHelperFactory(nullptr);
  Nivo::IpGenAddr const group("239.1.1.1"), bare("239.2.2.2"), unknown("239.3.3.3");
  PortVlanSet stored = pvSet({pv("Ethernet1", 70000), pv("Ethernet2", 70001)});
  stored.toCpuIs(true);
  kesp->vxlanMcastTunnelEncapInfoIs(group, stored);
  kesp->vxlanMcastTunnelVersionIs(group, 4);
  kesp->vxlanMcastTunnelVersionIs(bare, 8);
  auto const tunnel = TunnelId::fromMpls(::Tunnel::TunnelTable::TunnelId(5));
  kesp->mvpnPvSetIs(tunnel, pvSet({pv("Ethernet3", 60000)}));
  kesp->mvpnEncapVersionIs(tunnel, 2);
  auto const base = Vorn::make<Fanorel::MiraHelper>();
  for (Fanorel::MiraHelper const *h :
       {static_cast<Fanorel::MiraHelper const *>(kesp.get()), static_cast<Fanorel::MiraHelper const *>(base.get())}) {
    // Declared outside both inner loops so that it is reused; a fresh object per call would hide
    // leftovers.
    TunnelPortVlanSet into;
    // Each after the fullest answer, so that anything kept of the previous one shows.
    for (Nivo::IpGenAddr const &vtep : {group, bare, group, unknown}) {
      h->vxlanHerTunnelEncapInfoInto(vtep, vid(20), Kind::mroute, into);
      EXPECT_EQ(into, h->doGetVxlanHerTunnelEncapInfo(vtep, vid(20), Kind::mroute));
    }
    // Tunnel 5 has a member and version 2, while tunnel 6 has no entry, so the second call must
    // clear the members, the version and the flag left by the first.
    for (auto const &t : {tunnel, TunnelId::fromMpls(::Tunnel::TunnelTable::TunnelId(6))}) {
      h->mcastTunnelEncapInfoInto(t, into);
      EXPECT_EQ(into, h->doGetMcastTunnelEncapInfo(t));
    }
  }
}

TEST_F(MiraHelperTest, KespNonDfOutLifAndItsInverse) {
  // The helper is given the address of this local root, which is declared first and therefore
  // outlives it.
  KespRoot root;
  root.evpn = Vorn::make<Evpn::EvpnStatus>("evpn");
  // Three filter states are covered on VLAN 10: Ethernet1 is true, Ethernet2 is explicitly false,
  // and Ethernet3 has no entry. The last two must give the same plain VLAN.
  auto flood = root.evpn->vlanFloodStatusIs(vid(10));
  flood->floodFilterIs(intf("Ethernet1"), true);
  flood->floodFilterIs(intf("Ethernet2"), false);
  // The filter is true on VLAN 30 as well, so the mroute result of 30 can be explained only by the
  // VLAN not being a VXLAN one.
  root.evpn->vlanFloodStatusIs(vid(30))->floodFilterIs(intf("Ethernet1"), true);
  auto const h = Fanorel::miraKespHelperFactory(&root);
  struct Case {
    std::uint16_t vlan;
    char const *port;
    Kind kind;
    std::uint32_t expected;
  };
  // A filtered port gets 4096 plus the VLAN, so VLAN 10 becomes 4106. This applies to the four
  // flood and group kinds in the first rows and to mroute on a VXLAN VLAN; mcastGroup and
  // evpnMultihomeFloodset keep 10 on the same filtered port.
  Case const cases[] = {
      {10, "Ethernet1", Kind::vlanFloodset, 4106}, {10, "Ethernet1", Kind::multicastFloodset, 4106},
      {10, "Ethernet1", Kind::ethGroup, 4106},     {10, "Ethernet1", Kind::vxlanCoreSideFloodset, 4106},
      {10, "Ethernet1", Kind::mroute, 4106},  // VLAN 10 is a VXLAN VLAN
      {30, "Ethernet1", Kind::mroute, 30},    // VLAN 30 is not
      {10, "Ethernet1", Kind::mcastGroup, 10},     {10, "Ethernet1", Kind::evpnMultihomeFloodset, 10},
      {10, "Ethernet2", Kind::vlanFloodset, 10},   {10, "Ethernet3", Kind::vlanFloodset, 10},
      {20, "Ethernet1", Kind::vlanFloodset, 20},  // no flood status
  };
  for (auto const &c : cases)
    EXPECT_EQ(h->doGetOutLifValue(vid(c.vlan), intf(c.port), c.kind), c.expected)
        << c.vlan << " " << c.port << " " << Zel::enumText(c.kind);

  RouteKey const key = sgKey();
  // The inverse relies on the member's nonDfFlag, not on the size of the number. With the flag,
  // 4106 - 4096 gives 10, and a value below 4096 such as 10 gives none. Without it, 10 is taken as
  // the VLAN itself.
  EXPECT_EQ(h->doGetVlanIdFromOutLif(pv("Ethernet1", 4106, PortVlan::nonDfFlag), key), Bridging::VlanIdOrNone(10));
  EXPECT_TRUE(h->doGetVlanIdFromOutLif(pv("Ethernet1", 10, PortVlan::nonDfFlag), key).isNone());
  EXPECT_EQ(h->doGetVlanIdFromOutLif(pv("Ethernet1", 10), key), Bridging::VlanIdOrNone(10));
  EXPECT_TRUE(h->doGetVlanIdFromOutLif(pv("Ethernet1", 70000), key).isNone());
  // 9000 - 4096 is 4904, which is beyond the VLAN range. A flagged value like this throws, whereas
  // the unflagged 70000 above gives none.
  EXPECT_THROW(h->doGetVlanIdFromOutLif(pv("Ethernet1", 9000, PortVlan::nonDfFlag), key), Zel::RangeException);

  // The status is dropped after the helper was built, so the helper must ask the root on each call
  // and cope with a null answer. A helper with no root at all falls back to the plain VLAN in the
  // same way.
  root.evpn = nullptr;  // no EVPN status: the VLAN
  EXPECT_EQ(h->doGetOutLifValue(vid(10), intf("Ethernet1"), Kind::vlanFloodset), 10u);
  EXPECT_EQ(Fanorel::miraKespHelperFactory(nullptr)->doGetOutLifValue(vid(10), intf("Ethernet1"), Kind::mroute), 10u);
}

}  // namespace
}  // namespace PvSetTest
