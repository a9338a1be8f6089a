// The candidate filter: what it refuses and why (single-active EVPN, flooding off, VLAN
// membership, VXLAN, peers), the CPU decision, sub-interfaces under their parent, the stored
// form (VLAN cleared for L2 groups, property bits), duplicates, the accumulators, and the missing
// VLAN status and hook object.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "PvSetFixture.h"
#include "pvset/PvFilter.h"
#include "state/dirty/DirtyInfo.h"

namespace PvSetTest {
namespace {

using Fanorel::DirtyInfo;

// A root whose single-active EVPN ports the test names.
class EvpnRoot : public Fanorel::PvSetRoot {
 public:
  bool isSingleActiveEvpnPort(Bridging::VlanId, Nivo::IntfId port) const override { return singleActive.count(port); }
  std::set<Nivo::IntfId> singleActive;
};

class HookWithLogicalPorts : public Fanorel::MiraHelper {
 public:
  std::uint16_t doGetLogicalPortInfo(Nivo::IntfId port) const override {
    return port == intf("Ethernet1") ? 0x1234 : 0;
  }
  bool floodToAllVteps() const override { return floodAll; }
  bool addCpuInVxlanCoreSideFloodset() const override { return cpuInCoreSide; }
  PortVlanSet doGetEvpnTunnelFloodsetPortOutLifSet(Bridging::VlanId) const override { return evpnTunnels; }
  bool floodAll = false;
  bool cpuInCoreSide = true;
  PortVlanSet evpnTunnels;
};

class PvFilterTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    root.brConfigIs(brConfig);
    root.configIs(config);
    vlanStatus->vlanPortStatusIs(intf("Ethernet1"), Bridging::VlanPortStatus(2));
    vlanStatus->vlanPortStatusIs(intf("Ethernet2"), Bridging::VlanPortStatus(1));
    vlanStatus->vlanPortStatusIs(intf("Port-Channel1"), Bridging::VlanPortStatus(2));
    vlanStatus->vlanPortStatusIs(intf("Cpu"), Bridging::VlanPortStatus(2));
  }
  // Offers the candidate for VLAN 10; true when the set grew.
  bool offer(PortVlan const &candidate, Kind kind = Kind::mroute, bool checkPortState = true) {
    std::size_t const before = set.size();
    Fanorel::maybeAddPvToPvSet(vid(10), candidate, Nivo::EthAddr(), kind, root, status, checkPortState, set,
                               portStateSeen, vlanPortFilter, ulTunnelFilter, toCpu);
    return set.size() > before;
  }

  EvpnRoot root;
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("brConfig");
  Vorn::Ptr<Fanorel::MiraConfig> config = Fanorel::miraConfigFactory();
  Vorn::Ptr<Bridging::VlanStatus> vlanStatus = Vorn::make<Bridging::VlanStatus>("10", vid(10));
  Vorn::PtrConst<Bridging::VlanStatus> status = vlanStatus;
  PortVlanSet set;
  bool portStateSeen = false;
  std::uint64_t vlanPortFilter = 0;
  std::uint64_t ulTunnelFilter = 0;
  bool toCpu = false;
};

TEST_F(PvFilterTest, AdmittedMemberRecordsItsBitAndPortState) {
  EXPECT_TRUE(offer(pv("Ethernet1", 10)));
  EXPECT_EQ(set, pvSet({pv("Ethernet1", 10)}));
  EXPECT_EQ(vlanPortFilter, DirtyInfo::vlanPortBit(vid(10), intf("Ethernet1")));
  EXPECT_TRUE(portStateSeen);
  EXPECT_EQ(ulTunnelFilter, 0u);

  portStateSeen = false;
  EXPECT_TRUE(offer(pv("Ethernet2", 10)));
  EXPECT_FALSE(portStateSeen);               // state 1
  EXPECT_FALSE(offer(pv("Ethernet2", 10)));  // once
  EXPECT_EQ(set.size(), 2u);
}

// Every refusal leaves the set and the accumulators as they were.
TEST_F(PvFilterTest, RefusalsTouchNothing) {
  root.singleActive.insert(intf("Ethernet1"));
  brConfig->switchIntfConfigIs(intf("Ethernet2"))->floodingEnabledIs(false);
  struct Case {
    char const *what;
    PortVlan candidate;
    Kind kind;
  };
  Case const cases[] = {
      {"non-DF port of a single-active segment", pv("Ethernet1", 10, PortVlan::nonDfFlag), Kind::mroute},
      {"flooding off, flood set", pv("Ethernet2", 10), Kind::vlanFloodset},
      {"flooding off, unknown multicast", pv("Ethernet2", 10), Kind::multicastFloodset},
      {"not in the VLAN", pv("Ethernet7", 10), Kind::mroute},
      {"port-channel without configured members", pv("Port-Channel2", 10), Kind::mroute},
      {"VXLAN interface in an L2 kind", pv("Vxlan1", 10), Kind::vlanFloodset},
      {"VXLAN interface without floodToAllVteps", pv("Vxlan1", 10), Kind::mroute},
      {"peer Ethernet", pv("PeerEthernet1", 5000), Kind::mroute},
      {"peer port-channel", pv("PeerPort-Channel1", 5000), Kind::mroute},
      {"sub-interface without out-LIF", pv("Ethernet3.100", 0), Kind::mroute},
      {"out-LIF sub-interface not in the VLAN", pv("Ethernet3.100", 5000), Kind::mroute},
  };
  for (auto const &c : cases) {
    EXPECT_FALSE(offer(c.candidate, c.kind)) << c.what;
    EXPECT_TRUE(set.empty()) << c.what;
    EXPECT_EQ(vlanPortFilter, 0u) << c.what;
    EXPECT_FALSE(portStateSeen) << c.what;
    EXPECT_FALSE(toCpu) << c.what;
  }
}

TEST_F(PvFilterTest, AdmissionsByKindAndKindOfPort) {
  root.singleActive.insert(intf("Ethernet1"));
  brConfig->switchIntfConfigIs(intf("Ethernet2"))->floodingEnabledIs(false);
  // Bit 2 alone does not drop; the single-active question is asked only with it.
  EXPECT_TRUE(offer(pv("Ethernet1", 10), Kind::vlanFloodset));
  // Flooding off keeps a port in routes and Ethernet groups.
  EXPECT_TRUE(offer(pv("Ethernet2", 10), Kind::mroute));
  set = PortVlanSet();
  EXPECT_TRUE(offer(pv("Ethernet2", 10), Kind::ethGroup));
  // Mode 6 keeps a port even with flooding off.
  brConfig->switchIntfConfigIs(intf("Ethernet2"))->modeIs(6);
  EXPECT_TRUE(offer(pv("Ethernet2", 10, PortVlan::fromCandidateFlag), Kind::vlanFloodset));
  // An out-LIF needs no membership.
  EXPECT_TRUE(offer(pv("Ethernet7", 70000)));
  // Configured LAG members: a port-channel outside the VLAN status is exempt.
  config->configuredLagMembersInOifSetIs(true);
  EXPECT_TRUE(offer(pv("Port-Channel2", 10)));
}

TEST_F(PvFilterTest, VxlanInterfaceOnlyForRoutesFloodingToAllVteps) {
  auto hook = Vorn::make<HookWithLogicalPorts>();
  root.miraHelperIs(hook);
  EXPECT_FALSE(offer(pv("Vxlan1", 10)));
  hook->floodAll = true;
  EXPECT_FALSE(offer(pv("Vxlan1", 10), Kind::vlanFloodset));
  EXPECT_TRUE(offer(pv("Vxlan1", 10)));
}

TEST_F(PvFilterTest, CpuCandidateDecidesToCpuAndIsNeverAMember) {
  struct Case {
    Kind kind;
    bool hook;
    bool cpuInCoreSide;
    bool before;
    bool expected;
  };
  Case const cases[] = {
      {Kind::mroute, false, true, false, true},
      {Kind::vlanFloodset, false, true, false, true},
      {Kind::multicastFloodset, false, true, true, false},  // cleared even when set before
      {Kind::multicastV6Floodset, true, true, true, false},
      {Kind::vxlanCoreSideFloodset, true, true, false, true},
      {Kind::vxlanCoreSideFloodset, true, false, true, false},
      {Kind::vxlanCoreSideFloodset, false, true, true, false},  // no hook object
  };
  for (auto const &c : cases) {
    auto hook = Vorn::make<HookWithLogicalPorts>();
    hook->cpuInCoreSide = c.cpuInCoreSide;
    root.miraHelperIs(c.hook ? hook : nullptr);
    toCpu = c.before;
    EXPECT_FALSE(offer(pv("Cpu", 10), c.kind));
    EXPECT_EQ(toCpu, c.expected) << Zel::enumText(c.kind);
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(vlanPortFilter, 0u);
  }
}

TEST_F(PvFilterTest, SubInterfaceIsStoredUnderItsParent) {
  vlanStatus->vlanPortStatusIs(intf("Ethernet3.100"), Bridging::VlanPortStatus(2));
  EXPECT_TRUE(offer(pv("Ethernet3.100", 5000)));
  EXPECT_EQ(set, pvSet({pv("Ethernet3", 5000)}));
  EXPECT_EQ(vlanPortFilter, DirtyInfo::vlanPortBit(vid(10), intf("Ethernet3")));
}

TEST_F(PvFilterTest, IgnoreVlanForL2GroupsClearsTheVlanOfL2KindsOnly) {
  root.ignoreVlanForL2GroupsIs(true);
  vlanStatus->vlanPortStatusIs(intf("Ethernet1"), Bridging::VlanPortStatus(2));
  for (Kind kind : {Kind::vlanFloodset, Kind::multicastFloodset, Kind::ethGroup, Kind::multicastV6Floodset}) {
    PortVlanSet l2;
    std::swap(set, l2);
    offer(pv("Ethernet1", 10), kind);
    offer(pv("Ethernet1", 20), kind);  // another VLAN on the same port collapses
    EXPECT_EQ(set, pvSet({pv("Ethernet1", 0)})) << Zel::enumText(kind);
  }
  set = PortVlanSet();
  offer(pv("Ethernet1", 10));
  offer(pv("Ethernet1", 20));
  EXPECT_EQ(set.size(), 2u);
  set = PortVlanSet();
  offer(pv("Ethernet1", 70000), Kind::vlanFloodset);  // an out-LIF keeps its value
  EXPECT_EQ(set, pvSet({pv("Ethernet1", 70000)}));
}

TEST_F(PvFilterTest, PropertyBitsFromTheMaskAndTheCandidate) {
  auto hook = Vorn::make<HookWithLogicalPorts>();
  root.miraHelperIs(hook);
  auto macSec = Fanorel::macSecEnabledIntfFactory("macsec");
  macSec->intfIdIs(intf("Ethernet1"));
  root.macSecEnabledIntfIs(macSec);
  // Candidate bits other than 2 and 20 are dropped; nothing else without a mask.
  offer(pv("Ethernet1", 10, PortVlan::nonDfFlag | PortVlan::fromCandidateFlag | PortVlan::mlagPortFlag | 0x80));
  EXPECT_EQ(set, pvSet({pv("Ethernet1", 10, PortVlan::nonDfFlag | PortVlan::fromCandidateFlag)}));

  set = PortVlanSet();
  root.portPropertyMaskIs(Fanorel::PortPropertyMask(0x02 | 0x08 | 0x10));
  offer(pv("Ethernet1", 10));
  offer(pv("Ethernet2", 10));
  std::uint32_t const ethernet1 = PortVlan::vlanPortState2Flag | PortVlan::macSecPortFlag | 0x1234u << 4;
  EXPECT_EQ(set, pvSet({pv("Ethernet1", 10, ethernet1), pv("Ethernet2", 10)}));

  // Without a hook object the default hook answers logical port 0.
  set = PortVlanSet();
  root.miraHelperIs(nullptr);
  offer(pv("Ethernet1", 10));
  EXPECT_EQ(set, pvSet({pv("Ethernet1", 10, PortVlan::vlanPortState2Flag | PortVlan::macSecPortFlag)}));
}

// A caller walking the VLAN's ports hands the filter the port's status entry; every answer is the
// one the filter's own look-up gives, the sub-interface's parent (looked up anew) and the
// property bits read from the entry included.
TEST_F(PvFilterTest, AnEntryInHandAnswersAsTheLookUp) {
  vlanStatus->vlanPortStatusIs(intf("Ethernet3.100"), Bridging::VlanPortStatus(2));
  vlanStatus->vlanPortStatusIs(intf("Ethernet4"), Bridging::VlanPortStatus(2));
  vlanStatus->vlanPortStatusIs(intf("Ethernet4.200"), Bridging::VlanPortStatus(1));
  root.portPropertyMaskIs(Fanorel::PortPropertyMask(0x02));
  PortVlan const candidates[] = {
      pv("Ethernet1", 10),       pv("Ethernet2", 10),        pv("Ethernet7", 10),    pv("Ethernet7", 70000),
      pv("Ethernet3.100", 5000), pv("Ethernet4.200", 5000), pv("Ethernet3.100", 0), pv("Cpu", 10),
      pv("Port-Channel1", 10),   pv("Vxlan1", 10),
  };
  struct Outputs {
    PortVlanSet set;
    std::uint64_t bits = 0;
    bool portState = false;
    bool toCpu = false;
    bool operator==(Outputs const &) const = default;
  };
  for (Bridging::VlanStatus const *st : {static_cast<Bridging::VlanStatus const *>(vlanStatus.get()),
                                         static_cast<Bridging::VlanStatus const *>(nullptr)}) {
    for (Kind kind : {Kind::mroute, Kind::vlanFloodset}) {
      Fanorel::VlanPvFilter const filter(vid(10), kind, root, st);
      for (PortVlan const &c : candidates) {
        Outputs looked, inHand;
        filter.add(c, true, looked.set, looked.portState, looked.bits, looked.toCpu);
        Bridging::VlanPortStatus const *const entry = vlanStatus->vlanPortStatus(c.port);
        filter.add(c, true, inHand.set, inHand.portState, inHand.bits, inHand.toCpu, &entry);
        EXPECT_EQ(inHand, looked) << c.port << " " << Zel::enumText(kind) << (st ? "" : " without status");
      }
    }
  }
}

TEST_F(PvFilterTest, AMemberStoredWithItsMlagBitIsNotAddedAgain) {
  set.portVlanIs(pv("Ethernet1", 10, PortVlan::mlagPortFlag));
  EXPECT_FALSE(offer(pv("Ethernet1", 10)));
  EXPECT_EQ(set.size(), 1u);
  // The bit is still recorded and the port state seen.
  EXPECT_NE(vlanPortFilter, 0u);
  EXPECT_TRUE(portStateSeen);
  // Other property bits make another member.
  EXPECT_TRUE(offer(pv("Ethernet1", 10, PortVlan::nonDfFlag)));
}

// The twin is found wherever it stands in the set: last, among other members of the port, before a
// later port; a set whose members all order below the candidate takes it.
TEST_F(PvFilterTest, TheMlagTwinIsFoundWhereverItStands) {
  constexpr std::uint32_t mlag = PortVlan::mlagPortFlag;
  constexpr std::uint32_t nonDf = PortVlan::nonDfFlag;
  struct Case {
    std::vector<PortVlan> present;
    PortVlan offered;
    bool added;
  };
  Case const cases[] = {
      {{pv("Ethernet1", 10, mlag), pv("Ethernet2", 10)}, pv("Ethernet1", 10), false},
      {{pv("Ethernet1", 5), pv("Ethernet1", 10, mlag), pv("Ethernet1", 20)}, pv("Ethernet1", 10), false},
      {{pv("Ethernet1", 10, nonDf | mlag)}, pv("Ethernet1", 10, nonDf), false},
      {{pv("Ethernet1", 10, nonDf)}, pv("Ethernet1", 10), true},
      {{pv("Ethernet1", 10, 0, 7)}, pv("Ethernet1", 10), true},
      {{pv("Ethernet1", 10)}, pv("Ethernet2", 10), true},
      {{pv("Ethernet1", 10), pv("Ethernet2", 10, mlag)}, pv("Ethernet2", 10), false},
  };
  for (auto const &c : cases) {
    set = PortVlanSet();
    for (auto const &m : c.present) set.portVlanIs(m);
    EXPECT_EQ(offer(c.offered), c.added) << c.offered;
    EXPECT_EQ(set.size(), c.present.size() + (c.added ? 1 : 0)) << c.offered;
    EXPECT_EQ(set.portVlanHas(c.offered), c.added || std::count(c.present.begin(), c.present.end(), c.offered) > 0)
        << c.offered;
  }
}

// Without the VLAN's status a candidate that needs a membership test is not a member; the others
// pass as before.
TEST_F(PvFilterTest, WithoutTheVlanStatusMembershipFails) {
  traceOn("Mira::MiraRoot", 1);
  status = nullptr;
  EXPECT_FALSE(offer(pv("Ethernet1", 10)));
  EXPECT_TRUE(traced("has no Bridging::VlanStatus"));
  EXPECT_FALSE(offer(pv("Ethernet3.100", 5000)));
  EXPECT_TRUE(offer(pv("Ethernet7", 70000)));
  config->configuredLagMembersInOifSetIs(true);
  EXPECT_TRUE(offer(pv("Port-Channel1", 10)));
  EXPECT_FALSE(portStateSeen);
}

TEST_F(PvFilterTest, EvpnTunnelsGoThroughTheFilterForL2GroupKinds) {
  auto hook = Vorn::make<HookWithLogicalPorts>();
  hook->evpnTunnels = pvSet({pv("Ethernet5", 70001), pv("Cpu", 10), pv("PeerEthernet1", 70002)});
  auto run = [&](Kind kind) {
    Fanorel::maybeAddEvpnTunnelsToPvSet(vid(10), Nivo::EthAddr(), kind, root, status, false, set, portStateSeen,
                                        vlanPortFilter, ulTunnelFilter, toCpu);
  };
  run(Kind::vlanFloodset);  // no hook object: nothing
  EXPECT_TRUE(set.empty());
  root.miraHelperIs(hook);
  run(Kind::mroute);
  run(Kind::vxlanCoreSideFloodset);
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(toCpu);
  run(Kind::ethGroup);
  EXPECT_EQ(set, pvSet({pv("Ethernet5", 70001)}));
  EXPECT_TRUE(toCpu);
}

}  // namespace
}  // namespace PvSetTest
