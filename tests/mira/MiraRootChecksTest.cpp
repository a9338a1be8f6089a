// The routing root's per-port questions: validPort (topology state, the EVPN DF check for IP
// routes sourced outside, the configured-LAG exemption), checkEvpnDfPorts, igmpProxyDisabled and
// isSingleActiveEvpnPort, each as a table of the inputs that decide it; and the counted-context
// form of validPort reading the context's route key and accepting VLAN.

#include <string>

#include "MiraRootFixture.h"
#include "pkg/evpn/EvpnStatus.h"
#include "pkg/irb/IgmpProxyStatus.h"
#include "pkg/vxlan/VtiStatusDir.h"

namespace MiraRootTest {
namespace {

using Bridging::Topology::PortState;
using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RouteKeyType;

Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }

// Tests fill the status objects below before or after buildChecks(): the root is handed the
// objects themselves, so a later write, such as a deleted proxy entry, shows in its next answer.
class MiraRootChecksTest : public MiraRootFixture {
 protected:
  // A root over the fixture's EVPN, IGMP proxy and topology state (any of them may be left out).
  void buildChecks(bool withEvpn = true, bool withProxy = true, bool withTopo = true) {
    auto in = inputs();
    if (withTopo) in.brTopo = brTopo;
    // A null pointer here is how a test takes a status away: the object may already hold entries,
    // but the root is not given it. Both pointers are set before the root is made.
    info->evpnStatusIs(withEvpn ? evpn : nullptr);
    info->igmpProxyStatusIs(withProxy ? proxy : nullptr);
    info->vtiStatusDirIs(vtiDir);
    root = MiraRoot::MiraRootIs(in);
    // The VTI statuses are followed from the initialisation; the checks read them either way.
    root->vtiStatusDirIs(vtiDir);
  }
  void portState(std::uint16_t vlan, char const *port, PortState s) {
    // Listing a port as blocking and not listing it at all are different inputs to validPort():
    // the LAG exemption covers an unlisted port, but not a listed one that does not forward.
    brTopo->vidToTopoMapIs(vid(vlan))->topoPortConfigIs({intf(port), s});
  }
  void filter(std::uint16_t vlan, char const *port, bool filtered) {
    evpn->vlanFloodStatusIs(vid(vlan))->floodFilterIs(intf(port), filtered);
  }
  void proxyOn(std::uint16_t vlan) { proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(vlan))); }
  // VLAN 100 is a VXLAN VLAN: "Vxlan1" is up and maps it.
  void vxlanVlan100() {
    // validPort() skips the DF check for an IP route accepted on this VLAN. VLAN 200 is never
    // mapped, so as accepting VLAN it plays the ordinary one.
    auto const vti = vtiDir->vtiStatusIs(intf("Vxlan1"));
    vti->vlanToVniMapIs(vid(100), Vxlan::VniSourcePair(10100));
    vti->operStatusIs(Vxlan::VtiOperStatus::up);
  }
  Fanorel::MiraConfig &config() { return *localStatus->config(); }

  Vorn::Ptr<Evpn::EvpnStatus> evpn = Vorn::make<Evpn::EvpnStatus>("evpn");
  Vorn::Ptr<Irb::Multicast::IgmpProxyStatus> proxy = Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy");
  Vorn::Ptr<Bridging::Topology::Config> brTopo = Vorn::make<Bridging::Topology::Config>("topology");
  Vorn::Ptr<Vxlan::VtiStatusDir> vtiDir = Vorn::make<Vxlan::VtiStatusDir>("vxlan");
};

// --- isSingleActiveEvpnPort ---

TEST_F(MiraRootChecksTest, SingleActiveEvpnPortIsTheSegmentsIndicationWhateverTheVlan) {
  evpn->segmentStatusIs(intf("Ethernet1"))->singleActiveIs(true);
  evpn->segmentStatusIs(intf("Ethernet2"))->singleActiveIs(false);
  buildChecks();
  for (std::uint16_t const vlan : {1, 10, 4094}) {
    SCOPED_TRACE(vlan);
    EXPECT_TRUE(root->isSingleActiveEvpnPort(vid(vlan), intf("Ethernet1")));
    EXPECT_FALSE(root->isSingleActiveEvpnPort(vid(vlan), intf("Ethernet2")));  // all-active segment
    EXPECT_FALSE(root->isSingleActiveEvpnPort(vid(vlan), intf("Ethernet3")));  // no segment
  }
  // The indication is read afresh on every call.
  evpn->segmentStatusIs(intf("Ethernet2"))->singleActiveIs(true);
  EXPECT_TRUE(root->isSingleActiveEvpnPort(vid(10), intf("Ethernet2")));
}

TEST_F(MiraRootChecksTest, NoPortIsSingleActiveWithoutEvpnStatus) {
  // The segment says yes, so the refusal below can come from nothing but the absent EVPN status.
  evpn->segmentStatusIs(intf("Ethernet1"))->singleActiveIs(true);
  buildChecks(/*withEvpn=*/false);
  EXPECT_FALSE(root->isSingleActiveEvpnPort(vid(10), intf("Ethernet1")));
}

// --- igmpProxyDisabled ---

TEST_F(MiraRootChecksTest, IgmpProxyIsDisabledOnAVlanWithoutEntryAndTracesTheAnswer) {
  proxyOn(10);
  buildChecks();
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 9);
  EXPECT_FALSE(root->igmpProxyDisabled(vid(10)));
  EXPECT_TRUE(root->igmpProxyDisabled(vid(20)));
  EXPECT_EQ(traced("igmpProxyDisabled(10) => False"), 1u);
  EXPECT_EQ(traced("igmpProxyDisabled(20) => True"), 1u);
  // The VLAN that answered False above now answers True: the entry is looked up on each call and
  // not remembered from the build.
  proxy->igmpProxyVlanDel(vid(10));
  EXPECT_TRUE(root->igmpProxyDisabled(vid(10)));
}

TEST_F(MiraRootChecksTest, ACorruptProxyReadCountsAsNoProxyAndIsHandedToTheTable) {
  proxyOn(10);
  buildChecks();
  ZelSharedMem::CorruptionInjection inj;
  // VLAN 10 does run the proxy, so the first answer of True comes from the injected lookup
  // failure. With once set, that lookup uses the injection up: the count stands at 1 and the
  // second call finds the intact entry again.
  inj.onLookup = true;
  inj.once = true;
  proxy->igmpProxyVlanColl().corruptionInjectIs(inj);
  EXPECT_TRUE(root->igmpProxyDisabled(vid(10)));
  EXPECT_EQ(proxy->igmpProxyVlanColl().corruptionCount(), 1u);
  EXPECT_FALSE(root->igmpProxyDisabled(vid(10)));
}

TEST_F(MiraRootChecksTest, IgmpProxyIsDisabledEverywhereWithoutProxyStatus) {
  proxyOn(10);
  buildChecks(true, /*withProxy=*/false);
  EXPECT_TRUE(root->igmpProxyDisabled(vid(10)));
  EXPECT_TRUE(root->igmpProxyDisabled(vid(4094)));
}

// --- checkEvpnDfPorts ---

struct DfCase {
  // Used as the suffix of the generated test name, so GoogleTest needs it to be unique in the
  // table and free of spaces and punctuation.
  char const *name;
  bool evpn;         // the EVPN status is present
  bool floodStatus;  // VLAN 10 has an EVPN flood status
  bool ignoreProxy;  // ignoreIgmpProxyStatusForDFness
  bool proxyOnVlan;  // VLAN 10 runs IGMP proxy
  int filterEntry;   // Ethernet1's floodFilter entry: -1 none, 0 false, 1 true
  bool expected;
};

class MiraRootDfTest : public MiraRootChecksTest, public ::testing::WithParamInterface<DfCase> {};

// The rules in order: no EVPN status allows, no flood status for the VLAN allows, proxy off and
// not ignored allows, and after these the port's filter entry decides, true meaning refused.
// ProxyOffButIgnoredStillFilters gets past the first three and meets entry 1, so it expects false.
TEST_P(MiraRootDfTest, FirstRuleThatAppliesDecides) {
  DfCase const &c = GetParam();
  // filter() also goes through vlanFloodStatusIs(), so a row with a filter entry of 0 or 1 touches
  // the flood status whatever floodStatus says. A row that wants none must use -1, as
  // NoFloodStatusForTheVlan does.
  if (c.floodStatus) evpn->vlanFloodStatusIs(vid(10));
  if (c.filterEntry >= 0) filter(10, "Ethernet1", c.filterEntry == 1);
  if (c.proxyOnVlan) proxyOn(10);
  config().ignoreIgmpProxyStatusForDFnessIs(c.ignoreProxy);
  buildChecks(c.evpn);
  EXPECT_EQ(root->checkEvpnDfPorts(vid(10), intf("Ethernet1")), c.expected);
  // Another port of the VLAN has no filter entry and always floods.
  EXPECT_TRUE(root->checkEvpnDfPorts(vid(10), intf("Ethernet9")));
}

// NoEvpnStatus and ProxyOffAndNotIgnoredLetsEveryPortThrough carry filter entry 1, which would
// refuse the port if it were consulted; their expected true shows that an earlier rule answered.
INSTANTIATE_TEST_SUITE_P(Cases, MiraRootDfTest,
                         ::testing::Values(DfCase{"NoEvpnStatus", false, true, true, true, 1, true},
                                           DfCase{"NoFloodStatusForTheVlan", true, false, true, true, -1, true},
                                           DfCase{"ProxyOffAndNotIgnoredLetsEveryPortThrough", true, true, false, false,
                                                  1, true},
                                           DfCase{"ProxyOffButIgnoredStillFilters", true, true, true, false, 1, false},
                                           DfCase{"ProxyOnFilters", true, true, false, true, 1, false},
                                           DfCase{"NoFilterEntry", true, true, false, true, -1, true},
                                           DfCase{"FilterEntryFalseAllows", true, true, true, true, 0, true}),
                         [](auto const &info) { return std::string(info.param.name); });

// --- validPort ---

struct PortCase {
  char const *name;
  char const *port;
  int state;        // -1: the VLAN's topology does not list the port, else the PortState value
  bool lagMembers;  // configuredLagMembersInOifSet
  RouteKeyType kind;
  std::uint16_t acceptingVlan;  // 0 none; 100 is a VXLAN VLAN, 200 is not
  bool dfFiltered;              // the EVPN DF state filters the port on VLAN 10
  bool expected;
};

class MiraRootValidPortTest : public MiraRootChecksTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(MiraRootValidPortTest, TopologyThenExternalSourceThenLagMembers) {
  PortCase const &c = GetParam();
  if (c.state >= 0) portState(10, c.port, static_cast<PortState>(c.state));
  // Ethernet9 gives VLAN 10 a topology entry in every row, so a state of -1 tests a VLAN that does
  // not list the port, and not a VLAN without topology.
  brTopo->vidToTopoMapIs(vid(10))->topoPortConfigIs({intf("Ethernet9"), PortState::forwarding});
  filter(10, c.port, c.dfFiltered);
  // With the proxy off and not ignored, the DF check lets every port through, so without this line
  // the dfFiltered column would have no effect.
  proxyOn(10);
  vxlanVlan100();
  config().lagOperationIs(Fanorel::LagOperation::expandLag);
  config().configuredLagMembersInOifSetIs(c.lagMembers);
  buildChecks();
  auto const accepting = Bridging::VlanIdOrNone(c.acceptingVlan);
  EXPECT_EQ(root->validPort(c.kind, accepting, vid(10), intf(c.port)), c.expected);
}

constexpr auto mroute = RouteKeyType::mroute;
constexpr auto floodset = RouteKeyType::vlanFloodset;
// Plain integers because the state column also holds -1; the test casts them to PortState.
constexpr int fwd = 3;
constexpr int blocking = 1;

// Some rows are best read together. Port-Channel5 with lagMembers set passes while unlisted, is
// refused when listed as blocking, and is refused for an mroute that the DF state filters. A
// filtered mroute on Ethernet1 is refused with accepting VLAN 0 or 200 and passes with 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, MiraRootValidPortTest,
    ::testing::Values(
        PortCase{"ForwardingPort", "Ethernet1", fwd, false, floodset, 0, false, true},
        PortCase{"NonForwardingPort", "Ethernet1", blocking, false, floodset, 0, false, false},
        PortCase{"PortNotInTopology", "Ethernet1", -1, false, floodset, 0, false, false},
        PortCase{"LagMemberWithoutTopologyEntry", "Port-Channel5", -1, true, floodset, 0, false, true},
        PortCase{"LagWithoutTheSwitch", "Port-Channel5", -1, false, floodset, 0, false, false},
        PortCase{"NonForwardingLagMemberRefusedAtOnce", "Port-Channel5", blocking, true, floodset, 0, false, false},
        PortCase{"OtherKindsSkipTheDfCheck", "Ethernet1", fwd, false, floodset, 0, true, true},
        PortCase{"IpRouteNotAcceptedOnVxlanIsDfChecked", "Ethernet1", fwd, false, mroute, 0, true, false},
        PortCase{"IpRouteAcceptedOnOrdinaryVlanIsDfChecked", "Ethernet1", fwd, false, mroute, 200, true, false},
        PortCase{"IpRouteAcceptedOnVxlanVlanSkipsDfCheck", "Ethernet1", fwd, false, mroute, 100, true, true},
        PortCase{"IpRoutePassingTheDfCheck", "Ethernet1", fwd, false, mroute, 0, false, true},
        PortCase{"DfRefusalBeforeTheLagExemption", "Port-Channel5", -1, true, mroute, 0, true, false}),
    [](auto const &info) { return std::string(info.param.name); });

TEST_F(MiraRootChecksTest, NoPortIsValidWithoutTopologyUnlessItIsAConfiguredLagMember) {
  config().lagOperationIs(Fanorel::LagOperation::expandLag);
  config().configuredLagMembersInOifSetIs(true);
  buildChecks(true, true, /*withTopo=*/false);
  // Both ports are asked under the same two LAG settings, so the differing answers come from the
  // port: the exemption does not cover Ethernet1, which needs a forwarding entry in the topology.
  EXPECT_FALSE(root->validPort(floodset, {}, vid(10), intf("Ethernet1")));
  EXPECT_TRUE(root->validPort(floodset, {}, vid(10), intf("Port-Channel5")));
}

TEST_F(MiraRootChecksTest, ValidPortTracesItsDecisionsAtTheDetailLevelOnly) {
  portState(10, "Ethernet1", PortState::discarding);
  buildChecks();
  EXPECT_FALSE(root->validPort(floodset, {}, vid(10), intf("Ethernet1")));
  EXPECT_EQ(traced("validPort"), 0u);
  Vorn::Platform::traceLevelIs("Mira", 9);
  EXPECT_FALSE(root->validPort(floodset, {}, vid(10), intf("Ethernet1")));
  EXPECT_EQ(traced("validPort(10, Ethernet1)"), 1u);
  EXPECT_EQ(traced("Port disallowed by Topology"), 1u);
}

// The counted-context form reads the route key's kind and the accepting VLAN of the context.
struct FakeContext : Vorn::Node {
  IpGenRouteKey key;
  Bridging::VlanIdOrNone accepting;
  // validPort<FakeContext>() takes the context's type as a template argument, so the fake needs no
  // more than these two accessors and no real routing context behind them.
  IpGenRouteKey const &routeKey() const noexcept { return key; }
  Bridging::VlanIdOrNone acceptingVlanId() const noexcept { return accepting; }
};

TEST_F(MiraRootChecksTest, ContextFormReadsTheRouteKindAndTheAcceptingVlan) {
  portState(10, "Ethernet1", PortState::forwarding);
  filter(10, "Ethernet1", true);
  proxyOn(10);
  vxlanVlan100();
  buildChecks();
  auto ctx = Vorn::make<FakeContext>();
  ctx->key = Routing::Multicast::Fib::makeRouteKeyVlanFloodset(vid(10));
  // The DF filter is on for the port throughout the test; a flood set key skips that check.
  EXPECT_TRUE(root->validPort<FakeContext>(ctx, vid(10), intf("Ethernet1")));
  ctx->key = IpGenRouteKey(Nivo::IpGenAddr(Nivo::IpAddr("10.0.0.1")), Nivo::IpGenAddr(Nivo::IpAddr("239.1.1.1")));
  ASSERT_EQ(ctx->key.kind(), RouteKeyType::mroute);
  EXPECT_FALSE(root->validPort<FakeContext>(ctx, vid(10), intf("Ethernet1")));
  ctx->accepting = Bridging::VlanIdOrNone(100);
  EXPECT_TRUE(root->validPort<FakeContext>(ctx, vid(10), intf("Ethernet1")));
}

}  // namespace
}  // namespace MiraRootTest
