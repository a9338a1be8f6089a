// The routing service of a family: what its start-up builds (directors, bag, root from its 36
// inputs and the inputs handed over afterwards), how the platform hook object gates the root's
// initialisation, the three changes it forwards, and the rebuild of everything when the services
// are dropped and created again (what MiraConfig.initialized off and on does).

#include <gtest/gtest.h>

#include <algorithm>

#include "kordex/EntityManager.h"
#include "log/Toggle.h"
#include "routing/MiraRoutingService.h"
#include "pvset/GreMcastTunnelBuilder.h"
#include "pvset/LagResolver.h"
#include "pvset/McastTunnelPortBuilder.h"
#include "pvset/MplsTunnelBuilder.h"
#include "pvset/PortVlanSetFixup.h"
#include "pvset/VxlanMcastHerTunnelBuilder.h"
#include "pvset/VxlanMcastRouteBuilders.h"
#include "pvset/VxlanMcastTunnelBuilder.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"
#include "zel/Assert.h"

namespace MiraRoutingTest {
namespace {

using Fanorel::MiraIpv4RoutingService;
using Fanorel::MiraIpv6RoutingService;
using Fanorel::MiraRoutingService;
using Nivo::AddressFamily;

L3::VrfName vrf(char const *name) { return L3::VrfName(name); }

// The catalogue and local state of an agent whose mounts have completed, filled by hand.
class RoutingServiceTest : public ::testing::Test {
 protected:
  // SetUp prepares the start-up inputs the tests have in common and creates no service. A test
  // adds its own optional inputs, toggles and config values and then calls start(), because
  // several of them are read only while a service is being built.
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    Toggle::reset();
    // This switch is static, so it outlives the fixture. TearDown sets it back to false; otherwise
    // the next test in the process would inherit it.
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(true);
    auto const *t = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite and test names go into the path, so each test gets an entity manager of its own.
    // All of them sit under "routingTest", which lets TearDown remove the whole subtree with one
    // deleteEntity call.
    kem = Vorn::make<Kordex::EntityManager>("routingTestEm",
                                            std::string("routingTest/") + t->test_suite_name() + "." + t->name());
    mount = Fanorel::MiraMount::MiraMountIs();
    mount->kordexEmIs(kem);
    mount->multicastHardwareConfigIs(Vorn::make<Fanorel::MulticastHardwareConfig>("hardwareConfig"));
    mount->brTopoIs(Vorn::make<Bridging::Topology::Config>("topo"));
    mount->lagStatusDirIs(Vorn::make<Interface::EthLagIntfStatusDir>("lag"));
    mount->mlagStatusIs(Vorn::make<Mlag::Status>("mlag"));
    mount->tunnelStatusDirCollIs();
    for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
      auto const a = mount->afMount(af);
      // Goes through the fixture's accessor rather than making an object here, so the
      // configuration that is mounted is the very one defaultVrf() edits later.
      a->mfibVrfConfigIs(vrfConfig(af));
      a->routingInfoDirIs(routingInfo(af));
      a->mfibDirIs(Vorn::make<Zel::Dir>("fib"));
      a->mfibHardwareStatusIs(Vorn::make<Routing::Multicast::Fib::Hardware::Status>("status"));
      a->snoopingStatusIs(Vorn::make<Bridging::IgmpSnooping::Status>("snooping"));
      // Ready statuses are registered by name, and only "sparsemode" and "static" are given. The
      // test of the root's inputs relies on "bidir" being absent, so adding it here would break
      // that test.
      a->mfibReadyStatusIs("sparsemode", Vorn::make<Routing::Multicast::Fib::ReadyStatus>("sparsemode"));
      a->mfibReadyStatusIs("static", Vorn::make<Routing::Multicast::Fib::ReadyStatus>("static"));
    }
    // Set outside the loop because the two families use different types here, Ipv4Status and
    // Ipv6Status, while the loop body uses the same types for both.
    mount->afMount(AddressFamily::ipv4)->ipGenStatusIs(Vorn::make<IpGen::Ipv4Status>(nullptr));
    mount->afMount(AddressFamily::ipv6)->ipGenStatusIs(Vorn::make<IpGen::Ipv6Status>(nullptr));
    localStatus = Fanorel::LocalStatus::LocalStatusIs();
    config = localStatus->config();
    // Two separate objects, one per family. If they were shared, a service that picked up the
    // other family's object would go unnoticed.
    config->staticNatInfoIpv4Is(Vorn::make<Fanorel::StaticNatInfo>());
    config->staticNatInfoIpv6Is(Vorn::make<Fanorel::StaticNatInfo>());
  }
  void TearDown() override {
    // The services go first, while the entity manager, the toggles and the event loop they were
    // built on are still in place. Only then is that surrounding state taken down.
    v4 = nullptr;
    v6 = nullptr;
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Zel::globalDir()->deleteEntity("routingTest");
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(false);
    Toggle::reset();
    Tumo::eventLoop().resetForTest();
  }

  Vorn::Ptr<Routing::Multicast::Fib::VrfConfig> vrfConfig(AddressFamily af) {
    // A reference to the member, not a copy of the pointer: the object made on the next line is
    // stored in the fixture, and later calls for the same family return it.
    auto &c = af == AddressFamily::ipv4 ? vrfConfig4 : vrfConfig6;
    if (!c) c = Vorn::make<Routing::Multicast::Fib::VrfConfig>("vrfConfig");
    return c;
  }
  Vorn::Ptr<Zel::Dir> routingInfo(AddressFamily af) {
    // Works as in vrfConfig(): the reference makes the new directory stick in the fixture, so the
    // one mounted in SetUp and the one a test adds to or deletes from are the same.
    auto &d = af == AddressFamily::ipv4 ? routingInfo4 : routingInfo6;
    if (!d) d = Vorn::make<Zel::Dir>("routingInfo");
    return d;
  }
  // The VRF "default" with its MFIB configuration and routing information.
  void defaultVrf(AddressFamily af) {
    // The first of the two halves a VRF gets here. The routing information on the next line is the
    // second, and taking that one away alone is enough to make the root drop its state for the
    // VRF.
    vrfConfig(af)->configIs("default")->mcastRoutingEnabledIs(true);
    // The entity is stored under its own name, so "default" is both the VRF's name and the key a
    // test passes to deleteEntity() to take it away again.
    routingInfo(af)->entityIs(Vorn::make<Routing::RoutingGenInfo>("default"));
  }
  void start() {
    // Both services get the same mount and local status, which is why a change to the shared
    // config can reach either of them. Calling start() again replaces both pointers, but the old
    // service is released only after the new one is made, so tests clear v4 and v6 first.
    v4 = MiraIpv4RoutingService::MiraIpv4RoutingServiceIs(mount, localStatus);
    v6 = MiraIpv6RoutingService::MiraIpv6RoutingServiceIs(mount, localStatus);
  }
  void hooks() {
    // Each family gets a hook object of its own. Tests that need one family to stay without a hook
    // set the other directly instead of calling this.
    config->miraHelperIs(AddressFamily::ipv4, Fanorel::MiraHelper::MiraHelperIs(nullptr));
    config->miraHelperIs(AddressFamily::ipv6, Fanorel::MiraHelper::MiraHelperIs(nullptr));
  }

  Vorn::Ptr<Kordex::EntityManager> kem;
  Vorn::Ptr<Fanorel::MiraMount> mount;
  Vorn::Ptr<Fanorel::LocalStatus> localStatus;
  Vorn::Ptr<Fanorel::MiraConfig> config;
  Vorn::Ptr<Routing::Multicast::Fib::VrfConfig> vrfConfig4, vrfConfig6;
  Vorn::Ptr<Zel::Dir> routingInfo4, routingInfo6;
  // Held as the common base type so that loops can treat both families alike. Setting them to null
  // is how a test drops the services before TearDown does.
  Vorn::Ptr<MiraRoutingService> v4, v6;
};

TEST_F(RoutingServiceTest, TheRootInitialisesOnceTheFamilysHookArrivesAndThenFollowsTheVrfs) {
  // The VRF is complete before the service exists, so the zero count further down shows that the
  // root waits for the hook and not for the VRF.
  defaultVrf(AddressFamily::ipv4);
  start();
  ASSERT_TRUE(v4->initialized() && v4->root());
  EXPECT_EQ(v4->name(), "MiraRoutingService::ipv4");
  auto const root = v4->root();
  // Being active and being initialised are separate states: the root already listens here, and
  // that is how the hook set later can initialise it.
  EXPECT_TRUE(root->notificationActive());
  EXPECT_FALSE(root->initialized()) << "no hook object yet, so no entity manager";
  EXPECT_EQ(root->miraCount(), 0u);

  auto const hook = Fanorel::MiraHelper::MiraHelperIs(nullptr);
  config->miraHelperIs(AddressFamily::ipv4, hook);
  // The hook initialises the existing root in place. A new root here would leave anyone who holds
  // the old pointer with a dead object.
  EXPECT_EQ(v4->root(), root);
  EXPECT_TRUE(root->initialized());
  EXPECT_EQ(root->entityManager(), kem);
  EXPECT_EQ(root->miraHelper(), hook);
  // The VRF was configured before the hook arrived, so initialising has to pick up VRFs that
  // already exist and not just those added afterwards.
  auto const mira = root->mira(vrf("default"));
  ASSERT_TRUE(mira);
  // The route state does not own a private table: it uses the one kept in the local status under
  // the same VRF name. That is what allows the table to survive a rebuild of the services.
  EXPECT_EQ(mira->mrouteTable(),
            localStatus->afStatus(AddressFamily::ipv4)->mrouteTableColl()->vrfMrouteTable(vrf("default")));
  EXPECT_FALSE(v6->root()->initialized()) << "the IPv6 family has no hook of its own";

  // The VRF's routing information goes: its empty route state goes with it.
  routingInfo(AddressFamily::ipv4)->deleteEntity("default");
  // The event loop is not run between the deletion and this check, so the state has to go within
  // the deleteEntity() call itself.
  EXPECT_FALSE(root->mira(vrf("default")));
  // Without the hook the root keeps its state; only a new hook would initialise it again.
  config->miraHelperDel(AddressFamily::ipv4);
  EXPECT_FALSE(root->entityManager());
  EXPECT_FALSE(root->miraHelper());
  EXPECT_TRUE(root->initialized());
}

TEST_F(RoutingServiceTest, EachFamilysRootTakesItsOwnInputsAndSharesTheRest) {
  start();
  // References into the two roots, valid only while v4 and v6 keep them. The services must not be
  // restarted within this test.
  auto const &in4 = v4->root()->inputs();
  auto const &in6 = v6->root()->inputs();
  for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
    SCOPED_TRACE(Zel::enumText(af));
    auto const &s = af == AddressFamily::ipv4 ? *v4 : *v6;
    auto const &in = s.root()->inputs();
    auto const a = mount->afMount(af);
    // From here on the family's own objects are compared by identity. Equal contents would prove
    // nothing, since most of these objects are still empty and look alike in both families.
    EXPECT_EQ(in.mrouteTableColl, localStatus->afStatus(af)->mrouteTableColl());
    EXPECT_EQ(in.mfibVrfConfig, a->mfibVrfConfig());
    EXPECT_EQ(in.status, a->mfibHardwareStatus());
    EXPECT_EQ(in.snoopingStatus, a->snoopingStatus());
    EXPECT_EQ(in.ipGenStatus, a->ipGenStatus());
    EXPECT_EQ(in.staticNatInfo, af == AddressFamily::ipv4 ? config->staticNatInfoIpv4() : config->staticNatInfoIpv6());
    EXPECT_EQ(in.info, s.info());
    // The ready statuses, the timer and the mapper are read from the root itself and not from its
    // inputs: they are handed over after it is built.
    EXPECT_EQ(s.root()->mfibReadyStatus(), a->mfibReadyStatus("sparsemode"));
    EXPECT_EQ(s.root()->staticMfibReadyStatus(), a->mfibReadyStatus("static"));
    EXPECT_FALSE(s.root()->bidirMfibReadyStatus()) << "no \"bidir\" ready status: null, and start-up goes on";
    EXPECT_EQ(s.root()->nsfTimer(), localStatus->clock().get());
    EXPECT_EQ(in.fileDescriptor->name(), "fastdrop");
    EXPECT_EQ(s.root()->fileDescriptor(), in.fileDescriptor);
  }
  // One clock for every timer, and the same shared inputs for both families.
  EXPECT_EQ(in4.clock, localStatus->clock());
  // The three clock inputs must be one object, so that moving the event loop's time forward moves
  // all the timers together.
  EXPECT_EQ(in4.fastdropClock, in4.clock);
  EXPECT_EQ(in4.fastdropLogClock, in4.clock);
  EXPECT_EQ(in6.clock, in4.clock);
  EXPECT_EQ(in6.brTopo, in4.brTopo);
  EXPECT_EQ(in6.lagStatusDir, in4.lagStatusDir);
  EXPECT_EQ(in6.mlagStatus, in4.mlagStatus);
  EXPECT_EQ(in6.tunnelStatusDirColl, in4.tunnelStatusDirColl);
  EXPECT_NE(in6.fileDescriptor, in4.fileDescriptor) << "each start-up makes its own descriptor object";
}

TEST_F(RoutingServiceTest, TheDirectorsCarryTheResolversAndTheRootAClone) {
  start();
  auto const &director = *v4->routeDirector();
  EXPECT_EQ(director.pvDirector(), v4->pvDirector());
  // These two kinds are the whole set: the clone further down is expected to hold exactly two
  // resolvers.
  EXPECT_TRUE(director.portVlanSetResolverHas(Fanorel::PortVlanSetResolverType::lagResolver));
  EXPECT_TRUE(director.portVlanSetResolverHas(Fanorel::PortVlanSetResolverType::fixup));
  auto const lag =
      Vorn::ptrCast<Fanorel::LagResolver>(director.portVlanSetResolver(Fanorel::PortVlanSetResolverType::lagResolver));
  ASSERT_TRUE(lag);
  EXPECT_EQ(lag->config(), config);
  EXPECT_EQ(lag->af(), AddressFamily::ipv4);
  // The expansion belongs to the local status and is shared, so the resolver must point at that
  // object and not at a copy of its own.
  EXPECT_EQ(lag->lagExpansion(), localStatus->lagExpansion());

  auto const &root = *v4->root();
  EXPECT_EQ(root.routeDirector(), v4->routeDirector());
  EXPECT_EQ(root.pvDirector(), v4->pvDirector());
  auto const secondary = root.secondaryRouteDirector();
  ASSERT_TRUE(secondary);
  EXPECT_NE(secondary, v4->routeDirector());
  // The clone has a port and tunnel director of its own. A builder registered on the service's
  // director after the cloning therefore does not appear on the clone by itself; it has to be put
  // on both.
  EXPECT_NE(secondary->pvDirector(), v4->pvDirector());
  EXPECT_EQ(secondary->portVlanSetResolverCount(), 2u);
  // No hook object: no tunnel builder of the kinds that need one.
  for (auto t : {Multicast::Tunnel::TunnelType::vxlanMcast, Multicast::Tunnel::TunnelType::vxlanIR,
                 Multicast::Tunnel::TunnelType::mpls, Multicast::Tunnel::TunnelType::gre})
    EXPECT_FALSE(v4->pvDirector()->tunnelBuilder(t)) << Zel::enumText(t);
}

// The multicast tunnel port builder is registered once at start-up with the sub-builders its
// toggles allow; the GRE tunnel builder follows the IPv4 hook while GRE multicast is supported.
TEST_F(RoutingServiceTest, TunnelPortAndGreBuildersAreRegisteredOnTheDirector) {
  using Multicast::Tunnel::McastTunnelType;
  auto const a = mount->afMount(AddressFamily::ipv4);
  a->evpnGmpProxyStatusIs(Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy"));
  mount->vxlanEnabledStatusIs(Vorn::make<Vxlan::EnabledStatus>("enabled"));
  mount->greTunnelConfigInfoIs(Vorn::make<Fanorel::GreEncapActiveConfigInfo>("greConfig"));
  mount->greTunnelStatusInfoIs(Vorn::make<Fanorel::GreEncapStatusInfo>("greStatus"));
  // This, the GRE directories and the toggle are set before start(), because the builders
  // registered at start-up are chosen from what is set by then.
  config->greMcastSupportedIs(true);
  Toggle::overrideIs("HERRefactor", false);
  start();
  auto const port = Vorn::ptrCast<Fanorel::McastTunnelPortBuilder>(
      v4->pvDirector()->portBuilder(Nivo::IntfIdTypeId::mcastTunnel));
  ASSERT_TRUE(port);
  EXPECT_EQ(port->policy(), localStatus->mcastTunnelPolicy());
  EXPECT_TRUE(port->portBuilder(McastTunnelType::pimVxlan));
  EXPECT_TRUE(port->portBuilder(McastTunnelType::mpls));
  EXPECT_FALSE(port->portBuilder(McastTunnelType::vxlanIR)) << "\"HERRefactor\" off";
  // The clone has its own director but not its own port builder: the same object is registered on
  // both, so its sub-builders and policy are shared.
  EXPECT_EQ(v4->root()->secondaryRouteDirector()->pvDirector()->portBuilder(Nivo::IntfIdTypeId::mcastTunnel), port);
  EXPECT_FALSE(v4->pvDirector()->tunnelBuilder(Multicast::Tunnel::TunnelType::gre)) << "no IPv4 hook yet";

  auto const hook = Fanorel::MiraHelper::MiraHelperIs(nullptr);
  config->miraHelperIs(AddressFamily::ipv4, hook);
  // Both services are checked after only the IPv4 hook was set. The GRE builder of the IPv6
  // service also carries the IPv4 hook, so the IPv6 service has to react to a change for the other
  // family.
  for (auto const &s : {v4, v6}) {
    auto const gre =
        Vorn::ptrCast<Fanorel::GreMcastTunnelBuilder>(s->pvDirector()->tunnelBuilder(Multicast::Tunnel::TunnelType::gre));
    ASSERT_TRUE(gre);
    EXPECT_EQ(gre->miraHelper(), hook);
    EXPECT_EQ(gre->tunnelConfigDir(), mount->greTunnelConfigInfo());
    EXPECT_EQ(gre->tunnelStatusDir(), mount->greTunnelStatusInfo());
    // The IPv6 root does not initialise on the IPv4 hook: its secondary director, cloned before,
    // gets the builder from the service too.
    EXPECT_EQ(s->root()->secondaryRouteDirector()->pvDirector()->tunnelBuilder(Multicast::Tunnel::TunnelType::gre), gre);
  }
  // Taking the hook away must also take the builder away, since the builder holds a pointer to
  // that hook and would go on using it.
  config->miraHelperDel(AddressFamily::ipv4);
  EXPECT_FALSE(v4->pvDirector()->tunnelBuilder(Multicast::Tunnel::TunnelType::gre));
}

// Both VXLAN route builders are registered at start-up, with or without a hook, on the route
// director and the root's clone of it.
TEST_F(RoutingServiceTest, TheVxlanRouteBuildersAreRegisteredWithTheFamilysStatuses) {
  auto const a = mount->afMount(AddressFamily::ipv4);
  a->evpnGmpProxyStatusIs(Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy"));
  a->localIpTunnelVlanGroupStatusIs(Vorn::make<Routing::Multicast::IpTunnelVlanGroupStatus>("groups"));
  a->irbStatusIs(Vorn::make<Irb::Multicast::McastIrbStatus>("irb"));
  mount->vxlanEnabledStatusIs(Vorn::make<Vxlan::EnabledStatus>("enabled"));
  start();
  // Runs the same checks on the service's director and on the root's clone. No hook is set in this
  // test, so both must have the route builders from start-up alone.
  for (auto const &d : {v4->routeDirector(), v4->root()->secondaryRouteDirector()}) {
    auto const flood = Vorn::ptrCast<Fanorel::VxlanMcastFloodRouteBuilder>(d->routeBuilder("VxlanMcastFlood"));
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->vxlanEnabledStatus(), mount->vxlanEnabledStatus());
    EXPECT_EQ(flood->gmpProxyStatus(), a->evpnGmpProxyStatus());
    EXPECT_EQ(flood->floodGroupStatus(), a->localIpTunnelVlanGroupStatus());
    auto const irb = Vorn::ptrCast<Fanorel::VxlanMcastIRBRouteBuilder>(d->routeBuilder("VxlanMcastIrb"));
    ASSERT_TRUE(irb);
    // The snooping status comes from SetUp while the IRB status was added above. The expected
    // values are read back from the mount, so the check holds for whichever object is mounted.
    EXPECT_EQ(irb->snoopingStatus(), a->snoopingStatus());
    EXPECT_EQ(irb->irbStatus(), a->irbStatus());
  }
}

// One row of the table below. The four flags after the name are settings applied before the
// service is built; the last two say whether the MPLS and the head-end-replication builder must
// exist once the hook is set.
struct TunnelBuilderCase {
  char const *name;
  bool mplsSupported;
  bool mvpnRefactor;
  bool oismMpls;
  bool herRefactor;
  bool mpls;
  bool her;
};

// The VXLAN multicast, MPLS and head-end-replication tunnel builders follow the hook objects like
// the GRE builder, each under its own conditions, on both port/tunnel directors; every change of
// them after start-up has the family's routes computed again.
TEST_F(RoutingServiceTest, HookDependentTunnelBuildersFollowTheHooksAndRecomputeTheFamilysRoutes) {
  using Multicast::Tunnel::TunnelType;
  // The rows follow two rules: mpls is mplsSupported && (mvpnRefactor || oismMpls), and her is
  // herRefactor. The third row gives true && (false || true), so an MPLS builder; the fourth gives
  // true && (false || false), so none. The VXLAN multicast builder has no column because it is
  // expected in every row.
  TunnelBuilderCase const cases[] = {
      {"all on", true, true, true, true, true, true},
      {"MPLS not supported", false, true, true, true, false, true},
      {"only \"OismMplsTunnel\"", true, false, true, true, true, true},
      {"no MVPN toggle", true, false, false, true, false, true},
      {"\"HERRefactor\" off", true, true, true, false, true, false},
  };
  auto const a = mount->afMount(AddressFamily::ipv4);
  a->evpnGmpProxyStatusIs(Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy"));
  mount->vxlanEnabledStatusIs(Vorn::make<Vxlan::EnabledStatus>("enabled"));
  mount->vxlanTunnelConfigDirIs(Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("vxlanMcast"));
  mount->vxlanHerTunnelConfigDirIs(Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her"));
  mount->mvpnTunnelConfigDirIs(Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("mpls"));
  mount->mvpnIntfStatusIs(Vorn::make<Routing::Multicast::MvpnIntfStatus>("mvpnIntf"));
  mount->oismFloodSetIs(Vorn::make<Routing::Multicast::Evpn::OismFloodSet>("oism"));
  localStatus->afStatus(AddressFamily::ipv4)->mplsTunnelEncapStatusIs("mplsEncap");
  // Gives the root a VRF, so that there is route state whose dirty bits can be examined at the end
  // of each row.
  defaultVrf(AddressFamily::ipv4);
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the overrides of the row before, so each row depends on its own values only. This and
    // the settings below must come before the service is built again.
    Toggle::reset();
    Toggle::overrideIs("MvpnMiraRefactor", c.mvpnRefactor);
    Toggle::overrideIs("OismMplsTunnel", c.oismMpls);
    Toggle::overrideIs("HERRefactor", c.herRefactor);
    config->mplsTunnelSupportedIs(c.mplsSupported);
    config->miraHelperDel(AddressFamily::ipv4);
    // Released before the new service is made. With the assignment alone the old one would live
    // until the new one had been built, and both would follow the same config for a while.
    v4 = nullptr;
    v4 = MiraIpv4RoutingService::MiraIpv4RoutingServiceIs(mount, localStatus);
    // The root clones its secondary director anew when it (re)initialises.
    auto const pvs = [&] {
      // Looked up anew on each call. Setting the hook initialises the root, which replaces the
      // secondary director, so a list taken before that would go on checking the old clone.
      return std::vector<Vorn::Ptr<Fanorel::MiraPvDirector>>{v4->pvDirector(),
                                                             v4->root()->secondaryRouteDirector()->pvDirector()};
    };
    for (auto const &pv : pvs())
      for (auto t : {TunnelType::vxlanMcast, TunnelType::vxlanIR, TunnelType::mpls})
        EXPECT_FALSE(pv->tunnelBuilder(t)) << "no hook: " << Zel::enumText(t);

    auto const hook = Fanorel::MiraHelper::MiraHelperIs(nullptr);
    config->miraHelperIs(AddressFamily::ipv4, hook);
    // Kept across the removal of the hook below. That works because an initialised root keeps its
    // route state when its hook goes.
    auto const mira = v4->root()->mira(vrf("default"));
    ASSERT_TRUE(mira);
    for (auto const &pv : pvs()) {
      auto const vxlan =
          Vorn::ptrCast<Fanorel::VxlanMcastTunnelBuilder>(pv->tunnelBuilder(TunnelType::vxlanMcast));
      ASSERT_TRUE(vxlan);
      EXPECT_EQ(vxlan->miraHelper(), hook);
      EXPECT_EQ(vxlan->tunnelConfigDir(), mount->vxlanTunnelConfigDir());
      auto const mpls = Vorn::ptrCast<Fanorel::MplsTunnelBuilder>(pv->tunnelBuilder(TunnelType::mpls));
      // The presence is compared with the table first, and the inputs are examined only where a
      // builder exists, so rows that expect none do not go through a null pointer.
      EXPECT_EQ(bool(mpls), c.mpls);
      if (mpls) {
        EXPECT_EQ(mpls->miraHelper(), hook);
        EXPECT_EQ(mpls->gmpProxyStatus(), a->evpnGmpProxyStatus());
        EXPECT_EQ(mpls->vxlanEnabledStatus(), mount->vxlanEnabledStatus());
        EXPECT_EQ(mpls->mplsIntfStatus(), mount->mvpnIntfStatus());
        EXPECT_EQ(mpls->mplsTunnelEncapStatus(), localStatus->afStatus(AddressFamily::ipv4)->mplsTunnelEncapStatus());
        EXPECT_EQ(mpls->tunnelConfigDir(), mount->mvpnTunnelConfigDir());
      }
      auto const her = Vorn::ptrCast<Fanorel::VxlanMcastHerTunnelBuilder>(pv->tunnelBuilder(TunnelType::vxlanIR));
      EXPECT_EQ(bool(her), c.her);
      if (her) {
        EXPECT_EQ(her->miraHelper(), hook);
        EXPECT_EQ(her->tunnelConfigDir(), mount->vxlanHerTunnelConfigDir());
        EXPECT_EQ(her->oismFloodSet(), mount->oismFloodSet());
      }
    }
    // The reviews ran; the hook goes, its builders with it, and every route is due again.
    Tumo::eventLoop().runUntilIdle();
    // A reference to the live dirty bits, so the same name reads 0 before the hook is removed and
    // the new value afterwards.
    auto const &dirty = *mira->mrouteTable()->dirtyInfoIs();
    // The starting point has to be zero. If bits were still set from start-up, finding them set
    // after the removal would not show that the removal had set them.
    ASSERT_EQ(dirty.dirtyVlan(), 0u);
    config->miraHelperDel(AddressFamily::ipv4);
    for (auto const &pv : pvs())
      for (auto t : {TunnelType::vxlanMcast, TunnelType::vxlanIR, TunnelType::mpls})
        EXPECT_FALSE(pv->tunnelBuilder(t)) << Zel::enumText(t);
    // The event loop has not run since the hook went, so the bits are still pending here. Running
    // it first would let the reviews clear them again, as they did before the removal.
    EXPECT_EQ(dirty.dirtyVlan(), Fanorel::DirtyInfo::allBits);
    EXPECT_EQ(dirty.dirtyMvpnTunnel(), Fanorel::DirtyInfo::allBits);
  }
}

// The MVPN mapper of the local status, which the MPLS service creates after the routing services
// started, reaches both roots, and so does a replaced or removed one.
TEST_F(RoutingServiceTest, EachRootIsHandedTheLocalStatusesMvpnMapperAndFollowsIt) {
  // This mapper exists before the services do, so start() has to fetch it. The replacement below
  // arrives as a change instead, which covers the two ways a root can get one.
  auto const first = localStatus->mvpnMapperIs(nullptr, nullptr);
  start();
  EXPECT_EQ(v4->root()->mvpnMapper(), first);
  EXPECT_EQ(v6->root()->mvpnMapper(), first);
  auto const names = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMap");
  // A mapper is kept while its arguments stay the same, so a different id map is passed to force a
  // new object. The ASSERT below guards that precondition.
  auto const second = localStatus->mvpnMapperIs(nullptr, names);
  ASSERT_NE(second, first);
  EXPECT_EQ(v4->root()->mvpnMapper(), second);
  EXPECT_EQ(v6->root()->mvpnMapper(), second);
  localStatus->mvpnMapperDel();
  EXPECT_FALSE(v4->root()->mvpnMapper());
  EXPECT_FALSE(v6->root()->mvpnMapper());
  // Services gone follow nothing.
  v4 = nullptr;
  v6 = nullptr;
  // Shows that dropping the services also ends their subscriptions. One left behind would be
  // called on the next mapper change with its service gone.
  EXPECT_FALSE(localStatus->hasNotifiees());
}

TEST_F(RoutingServiceTest, TheServiceForwardsItsThreeSwitchesAndKeepsTheRest) {
  // All three are turned on before start(), so the first checks show the values being taken over
  // at start-up, with no change notification involved.
  config->disableL2FloodingIs(true);
  config->bidirInOifSetIs(true);
  mount->multicastHardwareConfig()->floodToVlanWithPimIs(true);
  start();
  auto const &root = *v4->root();
  EXPECT_TRUE(root.disableL2Flooding());
  EXPECT_TRUE(root.bidirInOifSet());
  EXPECT_TRUE(root.floodToVlanWithPim());
  EXPECT_FALSE(root.l2Enabled());

  config->disableL2FloodingIs(false);
  // This switch lives in the mounted hardware config and not in the feature config, so the service
  // has to listen to two different objects.
  mount->multicastHardwareConfig()->floodToVlanWithPimIs(false);
  // The values that are not followed are changed as well, l2Enabled from false to true and
  // bidirInOifSet from true to false. Only then do the checks below tell a kept value from a
  // followed one.
  config->l2EnabledIs(true);
  config->bidirInOifSetIs(false);
  EXPECT_FALSE(root.disableL2Flooding());
  EXPECT_FALSE(root.floodToVlanWithPim());
  EXPECT_FALSE(root.l2Enabled()) << "kept from start-up";
  EXPECT_TRUE(root.bidirInOifSet()) << "not followed";
}

TEST_F(RoutingServiceTest, AnIpv4HookChangeReachesTheIpv6ServiceToo) {
  std::vector<std::string> traces;
  Vorn::Platform::debugSinkIs([&](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
  start();
  // The level is raised only after start(), so the count below concerns the hook change and not
  // the start-up.
  Vorn::Platform::traceLevelIs("McastService::Routing", 8);
  config->miraHelperIs(AddressFamily::ipv4, Fanorel::MiraHelper::MiraHelperIs(nullptr));
  // The whole text must match, and each service contributes one record: 1 + 1 = 2. A count of 1
  // would mean that the IPv6 service no longer hears about IPv4 hooks.
  EXPECT_EQ(std::count(traces.begin(), traces.end(), "handleMiraHelper:ipv4"), 2) << "both services react";
  EXPECT_TRUE(v4->root()->initialized());
  EXPECT_FALSE(v6->root()->initialized());
}

// Dropping the services and building them again (MiraConfig.initialized off and on) rebuilds
// every root and its route state; the route tables, which belong to the local state, stay.
TEST_F(RoutingServiceTest, DroppedAndCreatedAgainEverythingIsRebuilt) {
  // Needed for the window checked at the end, and set before start() because it is the start that
  // opens the window.
  config->nsfSupportedIs(true);
  for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) defaultVrf(af);
  hooks();
  start();
  // The old root and its route state are held through the rebuild on purpose. While these pointers
  // live their memory cannot be reused, so a different address below really means a new object.
  auto const oldRoot = v4->root();
  auto const oldMira = oldRoot->mira(vrf("default"));
  ASSERT_TRUE(oldMira && v6->root()->mira(vrf("default")));
  auto const table = oldMira->mrouteTable();

  v4 = nullptr;
  v6 = nullptr;
  // Moves the time between the two starts. If the first start was at T, its window ended at T +
  // 900, while the second has to end at T + 10 + 900; without this step the two could not be told
  // apart.
  Tumo::eventLoop().advanceTime(10);
  start();
  auto const root = v4->root();
  EXPECT_NE(root, oldRoot);
  // Initialised straight from start(): the hooks are kept in the config, which outlives the
  // services, so they need not be set again.
  EXPECT_TRUE(root->initialized());
  auto const mira = root->mira(vrf("default"));
  ASSERT_TRUE(mira);
  EXPECT_NE(mira, oldMira);
  EXPECT_EQ(mira->mrouteTable(), table);
  EXPECT_TRUE(v6->root()->mira(vrf("default")));
  EXPECT_EQ(root->nsfTimerTimeMin(), Tumo::eventLoop().now() + 900) << "a new NSF window";
}

}  // namespace
}  // namespace MiraRoutingTest
