// The members of a VPLS pseudowire: the hook's members through the admission check, the
// encapsulation configuration entry, the (tunnel, version) dependency and the tunnel's filter bit;
// a root without the de-duplication table or the configuration directory; the pseudowires the
// collectors meet as forwarding members, router ports and snooped members.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "PvSetFixture.h"
#include "pvset/VlanExpansion.h"
#include "pvset/VplsPwMembers.h"
#include "state/dirty/DirtyInfo.h"
#include "state/pvset/TunnelPortVlanSet.h"
#include "state/tunnel/DedupTV.h"
#include "state/tunnel/VplsPwEncapDirs.h"

namespace PvSetTest {
namespace {

using Fanorel::VlanMemberOutputs;
using Multicast::Tunnel::TunnelId;
using PortState = Bridging::Topology::PortState;

// The collector test uses this one address twice, as the snooped group it sets up and as the group
// it expands, so a member placed in snooping state is found by the lookup.
Nivo::EthAddr const groupMac("01:00:5e:01:01:01");

// Stands in for the platform: answers come from a map keyed by pseudowire, and each call is
// counted, so a test can tell "asked and got nothing" from "not asked at all".
class PwHook : public Fanorel::MiraHelper {
 public:
  Fanorel::TunnelPortVlanSet doGetMcastVplsPwEncapInfo(Nivo::IntfId pw) const override {
    ++asked;
    auto const it = answers.find(pw);
    // A pseudowire missing from the map gets a default-constructed answer, which the empty-answer
    // test expects to read as version 0 with no members.
    return it == answers.end() ? Fanorel::TunnelPortVlanSet() : it->second;
  }
  std::map<Nivo::IntfId, Fanorel::TunnelPortVlanSet> answers;
  // Mutable because the overridden method is const and still has to count its calls.
  mutable int asked = 0;
};

// VLAN 10 with Ethernet1 and Pseudowire1 forwarding and active; Pseudowire1's hook answer is
// version 5 with two output-LIF members.
class VplsPwMembersTest : public PvSetFixture {
 protected:
  // The base fixture is set up first, then the root gets its statuses, and only then is VLAN 10
  // filled. The root shares these objects with the fixture, so entries a test adds later are seen
  // by the code under test.
  void SetUp() override {
    PvSetFixture::SetUp();
    root.configIs(Fanorel::miraConfigFactory());
    root.brConfigIs(Vorn::make<Bridging::Config>("brConfig"));
    root.vlanStatusDirIs(vlanStatusDir);
    root.snoopingStatusIs(snooping);
    root.brTopoIs(brTopo);
    root.mlagStatusIs(Vorn::make<Mlag::Status>("mlag"));
    root.mrouteTableCollIs(coll);
    root.miraHelperIs(hook);
    root.mcastTunnelDedupTableIs(Vorn::make<Fanorel::DedupTVListTable>(nullptr));
    root.vplsPwEncapConfigDirIs(configDir);
    coll->supportedRouteKeyTypesIs(Kind::mroute);
    auto topo = brTopo->vidToTopoMapIs(vid(10));
    auto status = vlanStatusDir->vlanStatusIs(vid(10));
    for (char const *p : {"Ethernet1", "Pseudowire1"}) {
      topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(intf(p), PortState::forwarding));
      status->vlanPortStatusIs(intf(p), Bridging::VlanPortStatus(2));
    }
    // The members sit on Ethernet7 and Ethernet8, which are not ports of VLAN 10, so finding them
    // in a result shows that they came from this answer and not from the VLAN's own ports.
    hook->answers[intf("Pseudowire1")] =
        Fanorel::TunnelPortVlanSet(5, pvSet({pv("Ethernet7", 70001), pv("Ethernet8", 70002)}));
  }

  // Expands one pseudowire straight into the fixture's set, filters and list. Nothing is cleared
  // between calls, so two calls in one test behave like two expansions within one build.
  void addPw(char const *pw) {
    VlanMemberOutputs out{set, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu, nullptr, vplsList};
    Fanorel::addVplsPwToPvSet(vid(10), intf(pw), Kind::mroute, root, vlanStatusDir->vlanStatus(vid(10)), out);
  }

  Fanorel::PvSetRoot root;
  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatusDir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Bridging::IgmpSnooping::Status> snooping = Vorn::make<Bridging::IgmpSnooping::Status>("snooping");
  Vorn::Ptr<Bridging::Topology::Config> brTopo = Vorn::make<Bridging::Topology::Config>("topo");
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<PwHook> hook = Vorn::make<PwHook>();
  Vorn::Ptr<Fanorel::VplsPwEncapConfigDir> configDir = Vorn::make<Fanorel::VplsPwEncapConfigDir>("vplsConfig");
  Vorn::Ptr<Fanorel::TVList> vplsList = Vorn::make<Fanorel::TVList>();
  PortVlanSet set;
  std::uint64_t vlanPortFilter = 0;
  std::uint64_t ulTunnelFilter = 0;
  std::uint64_t mcastTunnelFilter = 0;
  bool toCpu = false;
};

// One expansion has four results to check: the members, the configuration entry, the pair of
// tunnel and version 5, and the tunnel's filter bit. The exact comparison of the filter word also
// shows that no other tunnel bit was set.
TEST_F(VplsPwMembersTest, HookMembersAreAdmittedWithTheTunnelDependency) {
  TunnelId const tunnel = TunnelId::fromVpls(intf("Pseudowire1"));
  addPw("Pseudowire1");
  EXPECT_EQ(set, pvSet({pv("Ethernet7", 70001), pv("Ethernet8", 70002)}));
  ASSERT_NE(configDir->vplsPwEncapConfig(tunnel), nullptr);
  EXPECT_EQ(configDir->vplsPwEncapConfig(tunnel)->tunnelId(), tunnel);
  EXPECT_EQ(vplsList->entries().count({tunnel, 5}), 1u);
  EXPECT_EQ(vplsList->size(), 1u);
  EXPECT_EQ(mcastTunnelFilter, Fanorel::DirtyInfo::mcastTunnelBit(tunnel));
  EXPECT_NE(vlanPortFilter, 0u);  // the members' VLAN-port bits

  // A second expansion in the same build (router port and forwarding member): the members and the
  // configuration entry stay single.
  auto const config = configDir->vplsPwEncapConfig(tunnel);
  addPw("Pseudowire1");
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(configDir->vplsPwEncapConfigCount(), 1u);
  // The same pointer as before means the entry was reused, not deleted and created again.
  EXPECT_EQ(configDir->vplsPwEncapConfig(tunnel), config);
  // The hook is asked on each expansion; what stays single is the result, not the question.
  EXPECT_EQ(hook->asked, 2);
}

// Pseudowire2 has no entry in the hook's map. The dependency is still recorded, as the pair of
// tunnel and version 0, although no member and no VLAN-port bit is added.
TEST_F(VplsPwMembersTest, EmptyHookAnswerStillRecordsTheTunnelAtVersionZero) {
  TunnelId const tunnel = TunnelId::fromVpls(intf("Pseudowire2"));
  addPw("Pseudowire2");
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(vlanPortFilter, 0u);
  EXPECT_NE(configDir->vplsPwEncapConfig(tunnel), nullptr);
  EXPECT_EQ(vplsList->entries().count({tunnel, 0}), 1u);
  EXPECT_EQ(mcastTunnelFilter, Fanorel::DirtyInfo::mcastTunnelBit(tunnel));
}

TEST_F(VplsPwMembersTest, RootWithoutDedupTableOrConfigDirAddsAndRecordsNothing) {
  traceOn("Mira", 7);
  // The configuration directory is still in place here, so the zero entry count below shows that a
  // missing table stops the expansion before an entry is created and before the hook is asked.
  root.mcastTunnelDedupTableIs(nullptr);
  addPw("Pseudowire1");
  EXPECT_EQ(hook->asked, 0);
  EXPECT_EQ(configDir->vplsPwEncapConfigCount(), 0u);

  root.mcastTunnelDedupTableIs(Vorn::make<Fanorel::DedupTVListTable>(nullptr));
  // The table is put back first, so that the directory alone is missing in this half. Nothing is
  // reset between the two calls, which lets the checks at the end cover both.
  root.vplsPwEncapConfigDirIs(nullptr);
  addPw("Pseudowire1");
  EXPECT_TRUE(traced("addVplsPwToPvSet vplsPwEncapConfigDir is null"));
  EXPECT_EQ(hook->asked, 0);
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(vplsList->empty());
  EXPECT_EQ(mcastTunnelFilter, 0u);
}

// The root's own pseudowire source is this function: every way the collectors meet a pseudowire
// ends in its members.
TEST_F(VplsPwMembersTest, CollectorsAddPseudowireMembers) {
  struct Case {
    char const *name;
    bool snoopedPw;     // Pseudowire1 is a snooped member of the group
    bool routerPw;      // Pseudowire1 is a multicast router port
    bool forwardingPw;  // Pseudowire1 forwards in the VLAN's topology
    bool pwSnoopingToggle;
    bool expectMembers;
  };
  // The snooped-member rows differ in the toggle alone: with it off the pseudowire's members are
  // added, with it on a pseudowire that is not forwarding contributes none.
  Case const cases[] = {
      {"flooded, no snooping state", false, false, true, true, true},
      {"snooped route, forwarding pseudowire", false, false, true, true, true},
      {"router port", false, true, false, true, true},
      {"snooped member, toggle off", true, false, false, false, true},
      {"snooped member, toggle on, not forwarding", true, false, false, true, false},
  };
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    Toggle::overrideIs("VplsPwSnooping", c.pwSnoopingToggle);
    snooping->vlanStatusDel(vid(10));
    // Only the first case runs without snooping state for the VLAN. The others create the group,
    // with Ethernet1 as its member when the pseudowire is not the snooped one, so the group exists
    // in either case.
    if (std::string(c.name) != "flooded, no snooping state") {
      auto sv = snooping->vlanStatusIs(vid(10));
      sv->ethGroupIs(groupMac)->intfIs(intf(c.snoopedPw ? "Pseudowire1" : "Ethernet1"));
      if (c.routerPw) sv->routerIntfIs(intf("Pseudowire1"));
    }
    brTopo->vidToTopoMap(vid(10))->topoPortConfigIs(Bridging::Topology::TopoPortConfig(
        intf("Pseudowire1"), c.forwardingPw ? PortState::forwarding : PortState::discarding));
    // The set and the list start empty in each case, because the last case checks for absence. The
    // filter words are left to accumulate, as this test does not read them.
    set = PortVlanSet();
    vplsList = Vorn::make<Fanorel::TVList>();
    VlanMemberOutputs out{set, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu, nullptr, vplsList};
    Fanorel::addVlanToPortVlanSet(10, groupMac, *context(), root, false, out);
    // Membership of one pair is checked rather than the whole set, since the VLAN's other ports
    // may be collected as well.
    EXPECT_EQ(set.portVlanHas(pv("Ethernet7", 70001)), c.expectMembers);
    EXPECT_EQ(vplsList->entries().count({TunnelId::fromVpls(intf("Pseudowire1")), 5}), c.expectMembers ? 1u : 0u);
  }
}

}  // namespace
}  // namespace PvSetTest
