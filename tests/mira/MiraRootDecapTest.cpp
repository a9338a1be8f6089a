// The routing root and the VXLAN underlay: decapsulation routes mark their group in the VRF
// "default" only; the decapsulation-table and head-end-replication underlay machines are made
// through the installed creators with the root's inputs, once; VLAN interfaces running PIM over
// VXLAN mark their VLAN, flag the default VRF and decide the core-side flood sets of the
// non-VXLAN VLANs; the underlay tunnel mark and the underlay-route question.

#include <functional>
#include <vector>

#include "RootReactionsFixture.h"
#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "pkg/iptunnel/VxlanStatus.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "pkg/vxlan/VtiStatusDir.h"
#include "state/dirty/DirtyInfo.h"
#include "state/local/MiraKespHelper.h"

namespace MiraRootTest {
namespace {

using Routing::Multicast::IpTunnelDecapRoute;
using Routing::Multicast::UnderlayRoute;
using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::makeRouteKeyVxlanCoreSideFloodset;
using Routing::Multicast::Fib::RouteKeyType;
using Vlans = std::vector<std::uint16_t>;

Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }
Nivo::IpGenAddr ip(char const *a) { return Nivo::IpGenAddr(a); }

// A typical test makes its VRFs with fullVrf() and its root with buildDecap(), in either order,
// changes one of the inputs below and then reads dirty() for marked groups, marks for marked VLANs
// or coreSides() for flood sets. settle() separates one change from the next.
class MiraRootDecapTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    // Made before any root exists, so it is there for the marks of the first one; TearDown()
    // switches it off before the base class's TearDown() runs.
    marks = Vorn::make<RootChangeMarks>(localStatus->afStatusIs(AddressFamily::ipv4)->afDirtySetIs());
    auto const coll = localStatus->afStatusIs(AddressFamily::ipv4)->mrouteTableCollIs();
    for (auto k : {RouteKeyType::vlanFloodset, RouteKeyType::multicastFloodset, RouteKeyType::vxlanCoreSideFloodset})
      coll->supportedRouteKeyTypesIs(k);
    // VLANs 10 (VXLAN), 20 and 30 in the switch's topology; Vlan20 runs in VRF "default".
    for (std::uint16_t v : {10, 20, 30}) brTopo->vidToTopoMapIs(vid(v), topo);
    intfIs("Vlan20", "default", 20);
    // Vlan30 is in VRF "red", yet its changes are expected to flag the VRF "default". No Vlan99 is
    // made, which the test of an interface without a VLAN relies on.
    intfIs("Vlan30", "red", 30);
    auto const vti = vtiDir->vtiStatusIs(intf("Vxlan1"));
    vti->vlanToVniMapIs(vid(10), Vxlan::VniSourcePair(10010u));
    vti->operStatusIs(Vxlan::VtiOperStatus::up);
  }
  void TearDown() override {
    marks->notificationActiveIs(false);
    MiraRootFixture::TearDown();
  }

  void buildDecap(bool l2Enabled = true) {
    auto in = inputs();
    in.l2Enabled = l2Enabled;
    in.brTopo = brTopo;
    in.mrouteVxlanDecapTable = decapTable;
    in.oismFloodSet = oism;
    // The bag is filled before the root is made, while the PIM status and the entity manager are
    // set on the finished root. Without the entity manager the root does not react to PIM
    // interfaces, as the test with Vlan99 shows at its end. The closing settle() drops the marks
    // of the initialisation.
    info->ipTunnelDecapConfigIs(decap);
    info->vtiStatusDirIs(vtiDir);
    info->enabledStatusIs(enabled);
    root = MiraRoot::MiraRootIs(in);
    root->pimVxlanStatusIs(pim);
    root->entityManagerIs(em);
    settle();
  }
  void settle() {
    // Pending work runs first; clearing before it would let its marks land afterwards and be taken
    // for those of the next change. The root must not be null here.
    runUntilIdle();
    marks->clear();
    for (auto const &[name, m] : root->miraColl()) {
      m->mrouteTable()->dirtyInfoIs()->clear();
      m->vxlanIntfDirtyIs(false);
    }
  }
  // The result of root->mira() is dereferenced, so ask only for a VRF whose state has been made.
  // The reference is to the live set, which settle() empties.
  Fanorel::DirtyInfo const &dirty(char const *vrfName) const { return *root->mira(vrf(vrfName))->mrouteTable()->dirtyInfoIs(); }
  Vlans coreSides() const {
    Vlans out;
    for (std::uint16_t v : {10, 20, 30})
      if (root->l2Route(makeRouteKeyVxlanCoreSideFloodset(vid(v)))) out.push_back(v);
    return out;
  }
  void hook(bool coreSide) {
    // The helper is made for the current root and set on it: call this after buildDecap(), and
    // again after each new build.
    auto h = Fanorel::MiraKespHelper::MiraKespHelperIs(root.get());
    h->vxlanCoreSideFloodsetIs(coreSide);
    root->miraHelperIs(h);
  }

  Vorn::Ptr<RootChangeMarks> marks;
  Vorn::Ptr<Routing::Multicast::IpTunnelDecapConfig> decap = Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decap");
  Vorn::Ptr<Fanorel::MrouteVxlanDecapTable> decapTable = Vorn::make<Fanorel::MrouteVxlanDecapTable>("decapTable");
  Vorn::Ptr<Routing::Multicast::Evpn::OismFloodSet> oism = Vorn::make<Routing::Multicast::Evpn::OismFloodSet>("oism");
  Vorn::Ptr<Bridging::Topology::Config> brTopo = Vorn::make<Bridging::Topology::Config>("topology");
  Vorn::Ptr<Bridging::Topology::TopoConfig> topo = Vorn::make<Bridging::Topology::TopoConfig>("topo");
  Vorn::Ptr<Vxlan::VtiStatusDir> vtiDir = Vorn::make<Vxlan::VtiStatusDir>("vxlan");
  Vorn::Ptr<Vxlan::EnabledStatus> enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
  Vorn::Ptr<Routing::Multicast::Vxlan::Status> pim = Vorn::make<Routing::Multicast::Vxlan::Status>("pimVxlan");
};

// --- Decapsulation routes ---

TEST_F(MiraRootDecapTest, ADecapsulationRouteMarksItsGroupInTheDefaultVrfOnly) {
  UnderlayRoute const early(ip("10.0.0.1"), ip("239.1.1.1"));
  decap->decapRouteIs(IpTunnelDecapRoute(early));
  fullVrf("default");
  fullVrf("red");
  buildDecap();
  // The initialisation's pass marked the route present then.
  root->handleDecapRoute();
  EXPECT_TRUE(dirty("default").dirtyGroupSetHas(ip("239.1.1.1")));
  settle();

  struct Case {
    char const *name;
    std::function<void()> change;
    char const *group;
  };
  UnderlayRoute const route(ip("10.0.0.1"), ip("239.1.1.2"));
  // The steps act on one route in turn: the second keeps the key and gives a different second
  // argument, so it is a change and not an addition, and the third deletes what the first added.
  // Reordering them would alter what each one tests.
  Case const cases[] = {
      {"added", [&] { decap->decapRouteIs(IpTunnelDecapRoute(route)); }, "239.1.1.2"},
      {"changed", [&] { decap->decapRouteIs(IpTunnelDecapRoute(route, 1)); }, "239.1.1.2"},
      {"removed", [&] { decap->decapRouteDel(route); }, "239.1.1.2"},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_TRUE(dirty("default").dirtyGroupSetHas(ip(c.group)));
    EXPECT_TRUE(dirty("red").dirtyGroupSet().empty());
    settle();
  }
}

TEST_F(MiraRootDecapTest, WithoutTheDefaultVrfsRouteStateADecapsulationChangeMarksNothing) {
  fullVrf("red");
  buildDecap();
  decap->decapRouteIs(IpTunnelDecapRoute(UnderlayRoute(ip("10.0.0.1"), ip("239.1.1.1"))));
  EXPECT_TRUE(dirty("red").dirtyGroupSet().empty());
  // Another configuration is followed instead; the old one no longer.
  auto const other = Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("other");
  // The VRF "default" is made next so that a write to the old configuration would have somewhere
  // to leave a mark; the empty set then shows that the old one is no longer followed.
  root->ipTunnelDecapConfigIs(other);
  fullVrf("default");
  settle();
  decap->decapRouteIs(IpTunnelDecapRoute(UnderlayRoute(ip("10.0.0.1"), ip("239.1.1.3"))));
  EXPECT_TRUE(dirty("default").dirtyGroupSet().empty());
  other->decapRouteIs(IpTunnelDecapRoute(UnderlayRoute(ip("10.0.0.1"), ip("239.1.1.4"))));
  EXPECT_TRUE(dirty("default").dirtyGroupSetHas(ip("239.1.1.4")));
  EXPECT_EQ(root->ipTunnelDecapConfigDel(), other);
  settle();
  other->decapRouteIs(IpTunnelDecapRoute(UnderlayRoute(ip("10.0.0.1"), ip("239.1.1.5"))));
  EXPECT_TRUE(dirty("default").dirtyGroupSet().empty());
}

// --- The overlay's machines ---

TEST_F(MiraRootDecapTest, TheDefaultVrfBringsTheDecapsulationMachineAndTheFirstVrfTheHerMachine) {
  // Held for the whole test and made before the root, so that the machines made are the fakes,
  // which record their inputs, their active flag and how many were built and are alive.
  FakeCreators const fakes;
  buildDecap();
  EXPECT_FALSE(root->mrouteVxlanDecapTableSmRef());
  EXPECT_FALSE(root->miraHerUnderlaySmRef());

  fullVrf("red");
  EXPECT_FALSE(root->mrouteVxlanDecapTableSmRef()) << "only the VRF default's state brings it";
  auto const her = root->miraHerUnderlaySm<FakeHerUnderlaySm>();
  ASSERT_TRUE(her);
  EXPECT_TRUE(her->active);
  EXPECT_EQ(her->inputs, std::make_tuple(root.get(), Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir>(),
                                         Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet>(oism)))
      << "whatever the inputs are then, absent ones included";

  fullVrf("default");
  auto const sm = root->mrouteVxlanDecapTableSm<FakeDecapTableSm>();
  ASSERT_TRUE(sm);
  EXPECT_TRUE(sm->active);
  EXPECT_EQ(std::get<0>(sm->inputs), root->mrouteTableColl()->vrfMrouteTable(vrf("default")));
  EXPECT_EQ(std::get<1>(sm->inputs), decap);
  EXPECT_EQ(std::get<2>(sm->inputs), decapTable);
  EXPECT_EQ(root->miraHerUnderlaySm<FakeHerUnderlaySm>(), her) << "made once";
  EXPECT_EQ(FakeHerUnderlaySm::built, 1);

  // Equal inputs keep the machine; other ones replace it and switch the old one off.
  EXPECT_EQ(root->mrouteVxlanDecapTableSmIs().get<FakeDecapTableSm>(), sm);
  // Taking the configuration out of the bag changes one of the machine's three inputs, so the next
  // mrouteVxlanDecapTableSmIs() makes a new machine and the old one goes inactive.
  info->ipTunnelDecapConfigIs(nullptr);
  root->mrouteVxlanDecapTableSmIs();
  EXPECT_FALSE(sm->active);
  EXPECT_NE(root->mrouteVxlanDecapTableSm<FakeDecapTableSm>(), sm);
  auto const second = root->mrouteVxlanDecapTableSm<FakeDecapTableSm>();
  EXPECT_EQ(root->mrouteVxlanDecapTableSmDel(), second);
  EXPECT_FALSE(second->active);
  EXPECT_FALSE(root->mrouteVxlanDecapTableSmRef());
  root->mrouteVxlanDecapTableSmIs();

  // The root's switch reaches them; its destruction switches them off and releases them.
  auto const decapSm = root->mrouteVxlanDecapTableSm<FakeDecapTableSm>();
  root->hasNotificationActiveIs(false);
  EXPECT_FALSE(her->active);
  EXPECT_FALSE(decapSm->active);
  root->hasNotificationActiveIs(true);
  EXPECT_TRUE(her->active);
  root = nullptr;
  EXPECT_FALSE(her->active);
  EXPECT_FALSE(decapSm->active);
  EXPECT_EQ(FakeHerUnderlaySm::alive, 1) << "only the test holds one";
  // sm, second and decapSm are three separate machines, each still held by a local pointer, hence
  // 3; the HER machine was made once and is held by her, hence the 1 above.
  EXPECT_EQ(FakeDecapTableSm::alive, 3);
}

TEST_F(MiraRootDecapTest, WithoutInstalledCreatorsTheRootHoldsNoOverlayMachine) {
  // The creators are a static setting of MiraRoot, shared with later tests in the process, so they
  // are saved and put back. A failed EXPECT does not leave the test, so the restoring line is
  // still reached.
  auto const saved = MiraRoot::overlayMachineCreators();
  MiraRoot::overlayMachineCreatorsIs({});
  fullVrf("default");
  buildDecap();
  EXPECT_FALSE(root->mrouteVxlanDecapTableSmRef());
  EXPECT_FALSE(root->miraHerUnderlaySmRef());
  MiraRoot::overlayMachineCreatorsIs(saved);
}

// --- PIM over VXLAN ---

TEST_F(MiraRootDecapTest, PimVxlanInterfacesDecideTheCoreSideFloodSetsOfTheNonVxlanVlans) {
  fullVrf("default");
  buildDecap();
  hook(true);
  struct Step {
    char const *name;
    std::function<void()> change;
    Vlans coreSides;
    Vlans marked;
  };
  // The steps build on one another. The flood sets of 20 and 30 depend on whether any interface is
  // left: they come with the first, stay when Vlan20 leaves and go with Vlan30. The VLAN marked is
  // in each step that of the interface that changed.
  Step const steps[] = {
      {"the first interface comes", [&] { pim->vxlanIntfIs(intf("Vlan20"), true); }, {20, 30}, {20}},
      {"a second one adds nothing", [&] { pim->vxlanIntfIs(intf("Vlan30"), true); }, {20, 30}, {30}},
      {"one goes, one is left", [&] { pim->vxlanIntfDel(intf("Vlan20")); }, {20, 30}, {20}},
      {"the last one goes", [&] { pim->vxlanIntfDel(intf("Vlan30")); }, {}, {30}},
  };
  for (auto const &s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    EXPECT_EQ(coreSides(), s.coreSides) << "VLAN 10, a VXLAN VLAN, is left to the VXLAN reactors";
    EXPECT_EQ(marks->takeVlans(), s.marked);
    EXPECT_TRUE(root->mira(vrf("default"))->vxlanIntfDirty());
    EXPECT_EQ(root->coreSideFloodsetInAllVlans(), !s.coreSides.empty());
    settle();
  }
}

// Removing an input is every entry of it leaving: the decapsulation routes' groups are marked,
// the PIM-over-VXLAN interfaces' VLANs are marked and the core-side flood sets they asked for go.
TEST_F(MiraRootDecapTest, RemovingTheDecapsulationOrPimVxlanInputReactsAsItsEntriesLeaving) {
  fullVrf("default");
  decap->decapRouteIs(IpTunnelDecapRoute(UnderlayRoute(ip("10.0.0.1"), ip("239.1.1.1"))));
  decap->decapRouteIs(IpTunnelDecapRoute(UnderlayRoute(ip("10.0.0.1"), ip("239.1.1.2"))));
  buildDecap();
  hook(true);
  pim->vxlanIntfIs(intf("Vlan20"), true);
  pim->vxlanIntfIs(intf("Vlan30"), true);
  // A fatal check, since finding no flood sets after the removal would prove nothing if none had
  // been made.
  ASSERT_EQ(coreSides(), (Vlans{20, 30}));
  settle();

  EXPECT_EQ(root->ipTunnelDecapConfigDel(), decap);
  EXPECT_TRUE(dirty("default").dirtyGroupSetHas(ip("239.1.1.1")));
  EXPECT_TRUE(dirty("default").dirtyGroupSetHas(ip("239.1.1.2")));

  EXPECT_EQ(root->pimVxlanStatusDel(), pim);
  EXPECT_EQ(coreSides(), Vlans{});
  EXPECT_FALSE(root->coreSideFloodsetInAllVlans());
  EXPECT_EQ(marks->takeVlans(), (Vlans{20, 30}));
  EXPECT_TRUE(root->mira(vrf("default"))->vxlanIntfDirty());
  // Neither is followed any more.
  settle();
  decap->decapRouteIs(IpTunnelDecapRoute(UnderlayRoute(ip("10.0.0.1"), ip("239.1.1.3"))));
  // pim still holds Vlan20 as true, since the root gave up the status and not its entries, so
  // writing false is a real change that a follower would see.
  pim->vxlanIntfIs(intf("Vlan20"), false);
  EXPECT_TRUE(dirty("default").dirtyGroupSet().empty());
  EXPECT_EQ(marks->takeVlans(), Vlans{});
}

TEST_F(MiraRootDecapTest, WithoutTheHooksCoreSideFloodSetsAnInterfaceOnlyMarksAndFlags) {
  fullVrf("default");
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "no hook object" : "the hook says no");
    // The status of the first pass already holds Vlan20, and the write below must be the arrival
    // of an interface, so each pass gets a new one. The hook is set on the root, and buildDecap()
    // makes a new root, so the first pass has none.
    pim = Vorn::make<Routing::Multicast::Vxlan::Status>("pimVxlan");
    buildDecap();
    if (variant == 1) hook(false);
    pim->vxlanIntfIs(intf("Vlan20"), true);
    EXPECT_EQ(coreSides(), Vlans{});
    EXPECT_FALSE(root->coreSideFloodsetInAllVlans());
    EXPECT_EQ(marks->takeVlans(), Vlans{20});
    EXPECT_TRUE(root->mira(vrf("default"))->vxlanIntfDirty());
  }
}

TEST_F(MiraRootDecapTest, AnInterfaceWithoutAVlanIsTracedAndIgnoredAndNothingReactsBeforeInitialisation) {
  fullVrf("default");
  buildDecap();
  hook(true);
  Vorn::Platform::traceLevelIs("Mira", 2);
  pim->vxlanIntfIs(intf("Vlan99"), true);
  EXPECT_EQ(traced("handlePimVxlanIntfvid is null"), 1u);
  EXPECT_TRUE(marks->takeVlans().empty());
  EXPECT_EQ(coreSides(), Vlans{});

  // This root gets neither an entity manager nor a settle(), so it is not initialised; Vlan20 does
  // have a VLAN, so its silence is not that of Vlan99.
  auto in = inputs();
  root = MiraRoot::MiraRootIs(in);
  root->pimVxlanStatusIs(pim);
  pim->vxlanIntfIs(intf("Vlan20"), true);
  EXPECT_TRUE(marks->takeVlans().empty());
}

// --- Services ---

TEST_F(MiraRootDecapTest, TheUnderlayTunnelMarkSkipsTheL2ReviewForAnSbdVlan) {
  fullVrf("default");
  buildDecap();
  auto const &l2 = root->mrouteTableColl()->floodsetTable();
  ASSERT_TRUE(l2);
  // The ordinary case must run first, as the SBD mapping of VLAN 20 stays on the root once set.
  // The L2 table's dirty set is cleared at the start of each pass so that the second does not read
  // the first one's mark.
  for (bool sbd : {false, true}) {
    SCOPED_TRACE(sbd ? "SBD VLAN" : "ordinary VLAN");
    l2->dirtyInfoIs()->clear();
    if (sbd) root->sbdVlanToVrfIs(vid(20), vrf("default"));
    root->markUnderlayIpTunnelDirty(vid(20), ip("10.0.0.9"));
    EXPECT_EQ(l2->dirtyInfoIs()->dirtyVlanBitSet().vlan(Bridging::VlanIdOrNone(20)), !sbd);
    EXPECT_EQ(dirty("default").dirtyUlTunnel(), Fanorel::DirtyInfo::ulTunnelBit(ip("10.0.0.9")));
    settle();
  }
}

TEST_F(MiraRootDecapTest, AnUnderlayRouteIsOneSourcedAtTheLocalVtep) {
  buildDecap();
  IpGenRouteKey const atVtep(ip("10.0.0.1"), ip("239.1.1.1"));
  IpGenRouteKey const elsewhere(ip("10.0.0.2"), ip("239.1.1.1"));
  EXPECT_FALSE(root->isUnderlayRoute(atVtep)) << "the local VTEP address is unset";
  enabled->vtepAddrV4Is(Nivo::IpAddr("10.0.0.1"));
  EXPECT_TRUE(root->isUnderlayRoute(atVtep));
  EXPECT_FALSE(root->isUnderlayRoute(elsewhere));
  // A VTEP address of 0.0.0.0 is none: the (*,G) routes, sourced at 0.0.0.0, are no underlay routes.
  enabled->vtepAddrV4Is(Nivo::IpAddr("0.0.0.0"));
  EXPECT_FALSE(root->isUnderlayRoute(IpGenRouteKey(ip("0.0.0.0"), ip("239.1.1.1"))));
  EXPECT_FALSE(root->isUnderlayRoute(atVtep));
  info->enabledStatusIs(nullptr);
  EXPECT_FALSE(root->isUnderlayRoute(atVtep)) << "no enabled status in the bag";
}

}  // namespace
}  // namespace MiraRootTest
