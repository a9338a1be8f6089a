// The VXLAN service: which machines exist while it runs, decided from the merged group set, the default-VRF route
// tables, the core-side flood-set switch and the HER flags, and how it switches and releases them.

#include <map>

#include "OverlayFixture.h"
#include "log/Toggle.h"
#include "overlay/VxlanTunnelService.h"
#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "pkg/vxlan/MlagStatus.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "zel/Exception.h"

namespace {

using Fanorel::ErasedRef;
using Fanorel::VxlanTunnelService;
using Irb::Multicast::Domain;
using Nivo::AddressFamily;
using OverlayTest::addr;

// What the service builds in place of the machines of other folders: records its switch state and the table.
struct FakeSm : Vorn::Node {
  explicit FakeSm(std::string k) : kind(std::move(k)) {}
  // Stands in for the switch of a real machine: the service calls it through the type-erased
  // reference, and the tests read the last value from on.
  void hasNotificationActiveIs(bool o) { on = o; }
  std::string kind;
  bool on = false;
  // Kept only to compare addresses with the table a test created; it does not own the table and is
  // not read through.
  Fanorel::MrouteTable const *table = nullptr;
};

// Returns the machine switched on, so a later false in on shows that the service switched it off.
// Kinds that are not built on a route table leave the pointer null.
ErasedRef fake(std::string kind, Fanorel::MrouteTable const *table = nullptr) {
  auto sm = Vorn::make<FakeSm>(std::move(kind));
  sm->table = table;
  sm->hasNotificationActiveIs(true);
  ErasedRef r;
  r.is(sm);
  return r;
}
// Borrows the machine: the strong reference made here ends with the statement, so the pointer is
// valid only while the service or the test holds the machine. A test that looks at it after its
// release takes get<FakeSm>() and keeps that.
FakeSm *of(ErasedRef const &r) { return r.get<FakeSm>().get(); }

// Fixture that replaces four machine creators with counting ones and mounts the inputs the
// decisions read. The overlay containers, the resolver and the gateway tracker are the real ones.
class VxlanService : public OverlayTest::OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::OverlayTest::SetUp();
    Toggle::reset();
    VxlanTunnelService::Creators c;
    // The creators capture this and are stored in the service class, so they must be taken out
    // again before the fixture is destroyed; TearDown does that.
    c.pimTunnelConfigSm = [this](auto const &, auto const &table, auto const &, auto const &, auto const &,
                                 AddressFamily af) {
      // Counted per family, as "pim4" and "pim6", so that a rebuild of one machine cannot hide
      // behind the other.
      ++built["pim" + std::string(af == AddressFamily::ipv6 ? "6" : "4")];
      return fake("pim", table.get());
    };
    c.vxlanStatusChangeSm = [this](auto const &, auto const &, auto const &) {
      ++built["status"];
      return fake("status");
    };
    c.miraBumVtepSm = [this](auto const &, auto const &, auto const &, auto const &) {
      ++built["bum"];
      return fake("bum");
    };
    c.herTunnelConfigSm = [this](auto const &, auto const &, auto const &) {
      ++built["her"];
      return fake("her");
    };
    // The setter returns the creators that were in force, which saves reading them first.
    saved = VxlanTunnelService::creatorsIs(c);
    mount->vxlanEnabledStatusIs(enabled);
    mount->bridgingHwCapabilitiesIs(caps);
    mount->oismGatewayStatusIs(Vorn::make<Irb::Multicast::GatewayEsStatus>("gw"));
    for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
      auto m = mount->afMount(af);
      // The comparison serves as the index: false gives evpn[0] for IPv4, true gives evpn[1] for
      // IPv6.
      m->mcastEvpnStatusIs(evpn[af == AddressFamily::ipv6]);
    }
    mount->afMount(AddressFamily::ipv4)->vxlanSnoopingConfigIs(snooping);
    // On by default, so the IPv6 PIM machine is possible in every test; the tests about this
    // switch clear it themselves.
    localStatus->config()->vxlanMcastIpv6UnderlaySupportedIs(true);
  }
  void TearDown() override {
    // Releasing the service first lets it switch off the fakes while the fixture they report to is
    // still whole.
    service = nullptr;
    VxlanTunnelService::creatorsIs(saved);
    Toggle::reset();
    OverlayTest::OverlayTest::TearDown();
  }
  // Makes a route table and sets its initialised flag. The PIM machine of a family depends on
  // both, so passing init = false gives a table that exists and does not yet count.
  Vorn::Ptr<Fanorel::MrouteTable> table(AddressFamily af, char const *vrf = "default", bool init = true) {
    auto t = localStatus->afStatus(af)->mrouteTableColl()->vrfMrouteTableIs(L3::VrfName(vrf));
    t->mroutesInitializedIs(init);
    return t;
  }
  void start() {
    // Creation alone is not the end of the start: the resolver does its work in tasks, so the
    // event loop is run until nothing is left.
    service = VxlanTunnelService::VxlanTunnelServiceIs(mount, localStatus);
    Tumo::eventLoop().runUntilIdle();
  }
  // Shows both PIM machines as two characters: "46" for both, "4-" or "-6" for one, "--" for none.
  std::string pims() const {
    return std::string(service->pimTunnelConfigSm() ? "4" : "-") + (service->pimTunnelConfigV6Sm() ? "6" : "-");
  }
  Fanorel::EncapGroupStatus &merged() { return *localStatus->encapGroupStatus(); }
  // A group the IPv4 overlay uses, reaching the merged set through the resolver.
  void use(char const *g) {
    // Writes to the family's own set, not to the merged one. With a service running, its resolver
    // copies the group across in a task; before start() there is no resolver and the group simply
    // waits here.
    localStatus->afStatus(AddressFamily::ipv4)->overlayEncapGroupUse()->groupIs(addr(g), Domain::local);
    Tumo::eventLoop().runUntilIdle();
  }
  void unuse(char const *g) {
    localStatus->afStatus(AddressFamily::ipv4)->overlayEncapGroupUse()->groupDel(addr(g));
    // The removal also reaches the merged set in a task, so a check made without this run would
    // still see the group.
    Tumo::eventLoop().runUntilIdle();
  }

  // Reading a kind that was never built gives 0, since operator[] inserts a zero.
  std::map<std::string, int> built;
  VxlanTunnelService::Creators saved;
  // The mount, the local state and the inputs outlive the service, which lets one test start
  // several services in turn on the same state.
  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> localStatus = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Vxlan::EnabledStatus> enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
  Vorn::Ptr<Bridging::HwCapabilities> caps = Vorn::make<Bridging::HwCapabilities>("caps");
  Vorn::Ptr<Routing::Multicast::McastEvpnStatus> evpn[2] = {Vorn::make<Routing::Multicast::McastEvpnStatus>("e4"),
                                                            Vorn::make<Routing::Multicast::McastEvpnStatus>("e6")};
  Vorn::Ptr<Bridging::Gmp::VxlanGmpSnoopingConfig> snooping =
      Vorn::make<Bridging::Gmp::VxlanGmpSnoopingConfig>("snooping");
  Vorn::Ptr<VxlanTunnelService> service;
};

TEST_F(VxlanService, AlwaysPresentMachinesAreBuiltOnceAndSwitchedWithTheService) {
  start();
  EXPECT_TRUE(service->initialized());
  EXPECT_EQ(service->name(), "Vxlan");
  for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) ASSERT_TRUE(service->overlaySm(af));
  ASSERT_TRUE(service->encapGroupResolverSm());
  ASSERT_TRUE(service->gatewayChangeSm());
  ASSERT_TRUE(of(service->vxlanStatusChangeSm()));
  EXPECT_EQ(built["status"], 1);
  // The resolver merges what the families' group derivations write.
  localStatus->afStatus(AddressFamily::ipv6)->overlayEncapGroupUse()->groupIs(addr("ff0e::1"), Domain::remote);
  // Runs the resolver's task. The group was written to the IPv6 set, so finding it in the merged
  // set shows that the second family is followed as well as the first.
  Tumo::eventLoop().runUntilIdle();
  EXPECT_TRUE(merged().groupHas(addr("ff0e::1")));

  // A borrowed pointer is enough here, because switching the service off keeps its machines.
  FakeSm *status = of(service->vxlanStatusChangeSm());
  service->hasNotificationActiveIs(false);
  EXPECT_FALSE(status->on);
  EXPECT_FALSE(service->encapGroupResolverSm()->notificationActive());
  service->hasNotificationActiveIs(true);
  EXPECT_TRUE(status->on);
  // From here on a strong reference is needed: the next statement destroys the service, and the
  // fake's state is read afterwards.
  auto keep = service->vxlanStatusChangeSm().get<FakeSm>();
  service = nullptr;
  EXPECT_FALSE(keep->on);
}

TEST_F(VxlanService, PimMachinesFollowTheFirstAndLastGroupOnceTheDefaultTablesAreInitialised) {
  // Both default tables are initialised before the start, which leaves the group set as the one
  // condition still open.
  auto const t4 = table(AddressFamily::ipv4);
  table(AddressFamily::ipv6);
  start();
  EXPECT_EQ(pims(), "--");  // no group yet
  use("239.1.1.1");
  // One IPv4 group is enough for both machines: the decision asks whether the merged set holds any
  // group, not whether it holds one of the machine's family.
  EXPECT_EQ(pims(), "46");
  EXPECT_EQ(of(service->pimTunnelConfigSm())->table, t4.get());
  use("239.2.2.2");  // the machine follows the set itself
  EXPECT_EQ(built["pim4"], 1);
  EXPECT_EQ(built["pim6"], 1);
  auto v4 = service->pimTunnelConfigSm().get<FakeSm>();
  // One group is left in the set, so both machines have to stay.
  unuse("239.1.1.1");
  EXPECT_EQ(pims(), "46");
  unuse("239.2.2.2");
  EXPECT_EQ(pims(), "--");
  // The machine was switched off, not merely dropped, which can be seen because v4 still holds it.
  EXPECT_FALSE(v4->on);
}

TEST_F(VxlanService, PimMachineWaitsForTheDefaultTableAndIgnoresOtherVrfs) {
  // The group is in place before the service, so the set is never the open condition in this test;
  // what follows depends on the tables alone.
  use("239.1.1.1");  // present before the service: decided by the table calls
  start();
  EXPECT_EQ(pims(), "--");
  auto const red = table(AddressFamily::ipv4, "red");
  EXPECT_EQ(pims(), "--");
  // The default table now exists but is not initialised, and existence alone must not build the
  // machine.
  auto const t4 = table(AddressFamily::ipv4, "default", false);
  EXPECT_EQ(pims(), "--");
  t4->mroutesInitializedIs(true);
  // Only IPv4 appears, because IPv6 has no default table yet.
  EXPECT_EQ(pims(), "4-");
  // Both the flag and the removal of another VRF's table are tried, since either could wrongly
  // bring the machine down.
  red->mroutesInitializedIs(false);
  localStatus->afStatus(AddressFamily::ipv4)->mrouteTableColl()->vrfMrouteTableDel(L3::VrfName("red"));
  EXPECT_EQ(pims(), "4-");
  EXPECT_EQ(built["pim4"], 1);
  // The flag works in both directions: clearing it on the default table takes the running machine
  // away.
  t4->mroutesInitializedIs(false);
  EXPECT_EQ(pims(), "--");
  // IPv6 is decided by its own table, so it can run while IPv4 is without a machine.
  table(AddressFamily::ipv6);
  EXPECT_EQ(pims(), "-6");
}

TEST_F(VxlanService, Ipv6PimMachineNeedsItsToggleAndTheUnderlaySwitch) {
  struct Case {
    // IPv4 is expected in each of the four cases, because neither condition applies to it; IPv6
    // needs both.
    bool toggle, supported;
    char const *want;
  } const cases[] = {{true, true, "46"}, {false, true, "4-"}, {true, false, "4-"}, {false, false, "4-"}};
  // Each case starts a service of its own and drops it at the end, so its result comes from the
  // decision at the start and not from a machine left running.
  for (auto const &c : cases) {
    SCOPED_TRACE(std::to_string(c.toggle) + std::to_string(c.supported));
    Toggle::overrideIs("McastVpnUnderlayMulticastV6", c.toggle);
    localStatus->config()->vxlanMcastIpv6UnderlaySupportedIs(c.supported);
    table(AddressFamily::ipv4);
    table(AddressFamily::ipv6);
    use("239.1.1.1");
    start();
    EXPECT_EQ(pims(), c.want);
    service = nullptr;
    unuse("239.1.1.1");
  }
  // A running IPv6 machine goes the next time its family is decided.
  Toggle::reset();
  use("239.1.1.1");
  localStatus->config()->vxlanMcastIpv6UnderlaySupportedIs(true);
  start();
  EXPECT_EQ(pims(), "46");
  // Clearing the switch is not followed by a decision, so the machine would still be there without
  // the explicit call below.
  localStatus->config()->vxlanMcastIpv6UnderlaySupportedIs(false);
  service->setupPimTunnelConfigSm(AddressFamily::ipv6);
  EXPECT_EQ(pims(), "4-");
}

TEST_F(VxlanService, BumTrackerFollowsTheCoreSideFloodSetSwitch) {
  start();
  EXPECT_FALSE(service->miraBumVtepSm());
  // The change is handled at once; no run of the event loop is needed before the check.
  localStatus->config()->vxlanCoreSideFloodsetIs(true);
  ASSERT_TRUE(service->miraBumVtepSm());
  // Calling the handler again with the switch still set must keep the tracker: the count stays at
  // 1.
  service->handleVxlanCoresideFloodset();
  EXPECT_EQ(built["bum"], 1);
  // Held so that the switch state can be read after the service has dropped the tracker.
  auto bum = service->miraBumVtepSm().get<FakeSm>();
  localStatus->config()->vxlanCoreSideFloodsetIs(false);
  EXPECT_FALSE(service->miraBumVtepSm());
  EXPECT_FALSE(bum->on);
}

TEST_F(VxlanService, BumTrackerCanExistBeforeInitialisation) {
  // Set before the service exists, so both the construction and the initialisation meet it; a
  // second build would make the count 2.
  localStatus->config()->vxlanCoreSideFloodsetIs(true);
  start();
  EXPECT_TRUE(service->miraBumVtepSm());
  EXPECT_EQ(built["bum"], 1);  // the construction's tracker is reused by the initialisation
}

TEST_F(VxlanService, HerMachineExistsWhileAnyHerFlagIsSetAndTheCapabilityAllows) {
  // Set before the flags, because a flag's change is decided with the capability as it is at that
  // moment.
  caps->herSupportedIs(true);
  start();
  EXPECT_FALSE(service->herTunnelConfigSm());
  evpn[0]->herEnabledIs(true);
  EXPECT_TRUE(service->herTunnelConfigSm());
  // The second flag is set before the first is cleared, so one is set throughout and the machine
  // is neither dropped nor rebuilt. The count of 1 shows it.
  evpn[1]->herEnabledIs(true);
  evpn[0]->herEnabledIs(false);
  EXPECT_TRUE(service->herTunnelConfigSm());
  EXPECT_EQ(built["her"], 1);
  evpn[1]->herEnabledIs(false);
  EXPECT_FALSE(service->herTunnelConfigSm());
  auto other = snooping->vtiConfigIs(Nivo::IntfId("Vxlan2"));
  other->herEnabledIs(true);  // another interface never decides
  EXPECT_FALSE(service->herTunnelConfigSm());
  // Creating the Vxlan1 entry is not enough; its flag starts clear and has to be set.
  auto vxlan1 = snooping->vtiConfigIs(Nivo::IntfId("Vxlan1"));
  EXPECT_FALSE(service->herTunnelConfigSm());
  vxlan1->herEnabledIs(true);
  EXPECT_TRUE(service->herTunnelConfigSm());
  // Removing the entry while its flag is still set must count like clearing the flag, otherwise
  // the machine would stay for an interface that has gone.
  snooping->vtiConfigDel(Nivo::IntfId("Vxlan1"));
  EXPECT_FALSE(service->herTunnelConfigSm());
}

TEST_F(VxlanService, HerMachineWithCapabilityClearOrToggleOffOrNoSnoopingConfig) {
  // Capability clear: nothing is created, and a machine present survives every re-evaluation.
  evpn[0]->herEnabledIs(true);
  start();
  EXPECT_FALSE(service->herTunnelConfigSm());
  caps->herSupportedIs(true);  // not watched: the next decision sees it
  service->handleHerTunnelConfigSm();
  ASSERT_TRUE(service->herTunnelConfigSm());
  caps->herSupportedIs(false);
  // The last flag is cleared, which does cause a decision. With the capability clear that decision
  // changes nothing in either direction, so the machine stays.
  evpn[0]->herEnabledIs(false);
  EXPECT_TRUE(service->herTunnelConfigSm());
  service = nullptr;

  // An absent snooping configuration: the EVPN flags decide alone.
  caps->herSupportedIs(true);
  // Cleared before the start, so the service runs without this input from the beginning. The IPv6
  // EVPN flag then shows that building and removing still work.
  mount->afMount(AddressFamily::ipv4)->vxlanSnoopingConfigIs(nullptr);
  evpn[1]->herEnabledIs(true);
  start();
  EXPECT_TRUE(service->herTunnelConfigSm());
  evpn[1]->herEnabledIs(false);
  EXPECT_FALSE(service->herTunnelConfigSm());
  service = nullptr;

  // The capability and an EVPN flag are both set here, so the toggle alone keeps the machine away.
  Toggle::overrideIs("HERRefactor", false);
  evpn[1]->herEnabledIs(true);
  start();
  EXPECT_FALSE(service->herTunnelConfigSm());
  EXPECT_EQ(built["her"], 2);  // one per earlier service
}

TEST_F(VxlanService, NoGatewayTrackerWithOismGatewayOff) {
  // Overridden before the start, when the tracker would be built. The resolver is checked as well
  // to show that the rest of the service is unaffected.
  Toggle::overrideIs("OismGateway", false);
  start();
  EXPECT_FALSE(service->gatewayChangeSm());
  EXPECT_TRUE(service->encapGroupResolverSm());
}

TEST_F(VxlanService, ZombieServiceIgnoresItsWatchedInputs) {
  // With the table ready, a group is the one thing that keeps the IPv4 PIM machine from being
  // built, so the group added below would build it if the service still reacted.
  table(AddressFamily::ipv4);
  start();
  service->zelDoZombieReactors(true);
  use("239.1.1.1");
  localStatus->config()->vxlanCoreSideFloodsetIs(true);
  EXPECT_EQ(pims(), "--");
  EXPECT_FALSE(service->miraBumVtepSm());
}

// ---- the input setters ----

TEST_F(VxlanService, ConfigAndEvpnStatusSettersMoveTheSubscriptionAndReactOnceForAPresentObject) {
  caps->herSupportedIs(true);
  start();
  // A new configuration with the core-side switch set: its reaction runs once, then only the new object counts.
  auto const cfg = Vorn::make<Fanorel::MiraConfig>();
  // Set before the object is handed over: no change follows, so a tracker can only come from the
  // reaction the setter runs for a present object.
  cfg->vxlanCoreSideFloodsetIs(true);
  service->configIs(cfg);
  EXPECT_EQ(service->config(), cfg);
  ASSERT_TRUE(service->miraBumVtepSm());
  // Handing over the same object again builds nothing, as the count of 1 shows.
  service->configIs(cfg);
  EXPECT_EQ(built["bum"], 1);
  // Shows that the subscription moved with the setter: a change in the new object now decides.
  cfg->vxlanCoreSideFloodsetIs(false);
  EXPECT_FALSE(service->miraBumVtepSm());
  // The fixture's own configuration lost its subscription when cfg took its place.
  localStatus->config()->vxlanCoreSideFloodsetIs(true);  // the old configuration
  EXPECT_FALSE(service->miraBumVtepSm());
  service->configDel();
  EXPECT_FALSE(service->config());
  cfg->vxlanCoreSideFloodsetIs(true);  // unsubscribed
  EXPECT_FALSE(service->miraBumVtepSm());

  auto const e4 = Vorn::make<Routing::Multicast::McastEvpnStatus>("other4");
  // The flag is set in advance, as with the configuration above, so the setter's own reaction has
  // to build the machine.
  e4->herEnabledIs(true);
  service->mcastEvpnStatusIs(e4);
  EXPECT_EQ(service->mcastEvpnStatus(), e4);
  EXPECT_TRUE(service->herTunnelConfigSm());
  service->mcastEvpnStatusDel();
  EXPECT_TRUE(service->herTunnelConfigSm()) << "removing an input runs no reaction";
  // The status is no longer subscribed, so this change goes unseen and the machine stays until
  // something else causes a decision.
  e4->herEnabledIs(false);
  EXPECT_TRUE(service->herTunnelConfigSm());
  // Decides on what is left: no IPv4 status, a clear IPv6 flag and no Vxlan1 entry, so the machine
  // goes.
  service->handleHerTunnelConfigSm();
  EXPECT_FALSE(service->herTunnelConfigSm());
  evpn[1]->herEnabledIs(true);
  EXPECT_TRUE(service->herTunnelConfigSm());
  // The same for the IPv6 status: once it is removed, clearing its flag no longer takes the
  // machine away.
  service->mcastEvpnStatus6Del();
  evpn[1]->herEnabledIs(false);
  EXPECT_TRUE(service->herTunnelConfigSm());
}

TEST_F(VxlanService, EncapGroupStatusSetterOnlySubscribes) {
  table(AddressFamily::ipv4);
  start();
  auto const groups = Vorn::make<Fanorel::EncapGroupStatus>();
  // Present before the set is handed over, so a reaction replayed for existing groups would build
  // the IPv4 machine at once.
  groups->groupIs(addr("239.1.1.1"), Domain::local);
  service->encapGroupStatusIs(groups);
  EXPECT_EQ(service->encapGroupStatus(), groups);
  EXPECT_EQ(pims(), "--") << "a group already present is not replayed";
  use("239.9.9.9");  // the merged set of the local status is no longer watched
  EXPECT_EQ(pims(), "--");
  // A group added after the hand-over does raise a notification, and the decision then finds the
  // set in use. IPv6 stays out for want of a default table.
  groups->groupIs(addr("239.2.2.2"), Domain::local);
  EXPECT_EQ(pims(), "4-");
  service->encapGroupStatusDel();
  // Both groups are removed after the unsubscription. The set is now empty, yet the machine
  // remains because nothing told the service.
  groups->groupDel(addr("239.1.1.1"));
  groups->groupDel(addr("239.2.2.2"));
  EXPECT_EQ(pims(), "4-");
}

TEST_F(VxlanService, TableCollectionAndSnoopingSettersRunTheEntryReactionForOldAndNewEntries) {
  caps->herSupportedIs(true);
  table(AddressFamily::ipv4);
  use("239.1.1.1");
  start();
  // Starts from a running machine on the old collection's table, so the check after the setter
  // shows a move and not a first build.
  ASSERT_EQ(pims(), "4-");
  // The machine is built on the new collection's default table; leaving a collection without one removes it.
  auto const coll = Vorn::make<Fanorel::MrouteTableColl>(AddressFamily::ipv4);
  auto const t = coll->vrfMrouteTableIs(L3::VrfName("default"));
  // Initialised before the collection is handed over; the setter has to find this entry by itself.
  t->mroutesInitializedIs(true);
  service->ipv4MrouteTableCollIs(coll);
  EXPECT_EQ(service->ipv4MrouteTableColl(), coll);
  // Compares the table and not just the presence of a machine, because the old machine would also
  // give "4-".
  EXPECT_EQ(of(service->pimTunnelConfigSm())->table, t.get());
  auto const empty = Vorn::make<Fanorel::MrouteTableColl>(AddressFamily::ipv4);
  service->ipv4MrouteTableCollIs(empty);
  EXPECT_EQ(pims(), "--");
  // Clearing and setting the flag again raises the very change that would build the machine if the
  // old collection were still followed.
  t->mroutesInitializedIs(false);  // the old tables are no longer followed
  t->mroutesInitializedIs(true);
  EXPECT_EQ(pims(), "--");

  auto const cfg = Vorn::make<Bridging::Gmp::VxlanGmpSnoopingConfig>("snooping2");
  // The entry and its flag exist before the setter runs, so the machine must come from the
  // reaction for entries already there.
  cfg->vtiConfigIs(Nivo::IntfId("Vxlan1"))->herEnabledIs(true);
  service->vxlanSnoopingConfigIs(cfg);
  EXPECT_EQ(service->vxlanSnoopingConfig(), cfg);
  EXPECT_TRUE(service->herTunnelConfigSm());
  // Changes the configuration that was replaced, which must not bring down the machine the new one
  // asked for.
  snooping->vtiConfigIs(Nivo::IntfId("Vxlan1"))->herEnabledIs(false);  // the old configuration
  EXPECT_TRUE(service->herTunnelConfigSm());
  // Null is accepted: the entry of the configuration being left is handled as removed, and with no
  // EVPN flag set the machine goes.
  service->vxlanSnoopingConfigIs(nullptr);
  EXPECT_FALSE(service->herTunnelConfigSm());
}

// ---- the machine creators and removers ----

TEST_F(VxlanService, CreatorsKeepAMachineOnTheSameObjectsAndRemoversHandItBackSwitchedOff) {
  auto const t4 = table(AddressFamily::ipv4);
  use("239.1.1.1");
  start();
  auto const &ls = localStatus;
  auto const dir = Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("config");
  // The setter returns a reference to the service's own slot, whose content changes with the next
  // build. That is why the machine is copied into a reference of its own below.
  auto const &first = service->pimTunnelConfigSmIs(ls->schedulerRoot(), t4, enabled, ls->encapGroupStatus(), dir);
  auto const built1 = first.get<FakeSm>();  // kept: the service releases it when it builds another
  ASSERT_TRUE(built1);
  // The five arguments are the same objects as before, so the existing machine is returned instead
  // of a new one.
  service->pimTunnelConfigSmIs(ls->schedulerRoot(), t4, enabled, ls->encapGroupStatus(), dir);
  EXPECT_EQ(of(service->pimTunnelConfigSm()), built1.get());
  auto const red = table(AddressFamily::ipv4, "red");
  // One different object, the table, leads to a new machine, and the old one is switched off. The
  // setter takes the table it is given; the default-VRF rule belongs to the service's own
  // decision.
  service->pimTunnelConfigSmIs(ls->schedulerRoot(), red, enabled, ls->encapGroupStatus(), dir);
  EXPECT_EQ(of(service->pimTunnelConfigSm())->table, red.get());
  EXPECT_FALSE(built1->on);
  // The remover moves the type-erased machine out to the caller, so its state can be read here
  // although the service's slot is empty.
  auto const removed = service->pimTunnelConfigSmDel();
  EXPECT_FALSE(service->pimTunnelConfigSm());
  ASSERT_TRUE(of(removed));
  EXPECT_FALSE(of(removed)->on);
  EXPECT_EQ(of(removed)->table, red.get());

  auto const gw = service->gatewayChangeSm();
  ASSERT_TRUE(gw);
  // Both objects match those the start used, so the tracker comes back unchanged.
  EXPECT_EQ(service->gatewayChangeSmIs(mount->oismGatewayStatus(), localStatus->dirtyChangeSet()), gw);
  auto const gone = service->gatewayChangeSmDel();
  EXPECT_EQ(gone, gw);
  EXPECT_FALSE(gone->notificationActive());
  EXPECT_FALSE(service->gatewayChangeSm());

  auto const status = service->vxlanStatusChangeSmDel();
  ASSERT_TRUE(of(status));
  EXPECT_FALSE(of(status)->on);
  service->vxlanStatusChangeSmIs(enabled, localStatus->dirtyChangeSet(), VxlanTunnelService::defaultControl());
  // One build at the start and one here: after the remover the slot is empty, so the same status
  // and change set no longer find a machine to keep.
  EXPECT_EQ(built["status"], 2);
}

TEST_F(VxlanService, ADataflowMachineOnTheSameObjectsTakesTheNewControl) {
  auto const mlag = Vorn::make<Vxlan::MlagStatus>("mlag");
  auto const decap = Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decap");
  // The tracker needs the MLAG status and the family's decapsulation configuration, so both are
  // mounted before the start. Only the IPv4 family gets the latter.
  mount->vxlanMlagStatusIs(mlag);
  mount->afMount(AddressFamily::ipv4)->ipTunnelDecapConfigIs(decap);
  start();
  auto const mlag4 = service->mlagPeerDecapChangeSm();
  ASSERT_TRUE(mlag4);
  EXPECT_FALSE(service->mlagPeerDecapChangeV6Sm()) << "the IPv6 family has no decapsulation configuration";
  Quorx::SmControl control = VxlanTunnelService::defaultControl();
  control.priority = 5;
  // Returns the change set the tracker was built on; with another set the call below would build a
  // new tracker instead of keeping this one.
  auto const changeSet = localStatus->afStatus(AddressFamily::ipv4)->afDirtySetIs();
  EXPECT_EQ(service->mlagPeerDecapChangeSmIs(AddressFamily::ipv4, decap, mlag, changeSet, control), mlag4);
  // The new priority reached the running machine, so the control was applied without a rebuild.
  EXPECT_EQ(mlag4->quorrControl().priority, 5);

  auto const resolver = service->encapGroupResolverSm();
  auto const v4 = localStatus->afStatus(AddressFamily::ipv4)->overlayEncapGroupUse();
  auto const v6 = localStatus->afStatus(AddressFamily::ipv6)->overlayEncapGroupUse();
  EXPECT_EQ(service->encapGroupResolverSmIs(v4, v6, localStatus->encapGroupStatus(), control), resolver);
  EXPECT_EQ(resolver->quorrControl().priority, 5);
  // Other objects build a new machine and switch the old one off.
  auto const fresh = service->encapGroupResolverSmIs(v6, v4, localStatus->encapGroupStatus(), control);
  EXPECT_NE(fresh, resolver);
  EXPECT_FALSE(resolver->notificationActive());
  EXPECT_EQ(service->encapGroupResolverSmDel(), fresh);
  EXPECT_FALSE(fresh->notificationActive());

  auto const gone = service->mlagPeerDecapChangeSmDel();
  EXPECT_EQ(gone, mlag4);
  EXPECT_FALSE(gone->notificationActive());
  EXPECT_FALSE(service->mlagPeerDecapChangeSm());
}

TEST_F(VxlanService, OverlayContainersAreKeptOnTheSameObjectsAndRefusedOnOthers) {
  start();
  auto const v4 = service->overlaySm(AddressFamily::ipv4);
  ASSERT_TRUE(v4);
  EXPECT_EQ(service->overlaySmIs(AddressFamily::ipv4, mount, localStatus), v4);
  // Unlike the other setters, this one does not replace a container when an argument differs: it
  // throws and leaves the present one in place.
  try {
    service->overlaySmIs(AddressFamily::ipv4, Fanorel::MiraMount::MiraMountIs(), localStatus);
    // Reached only if nothing was thrown; without it the test would pass when the call is wrongly
    // accepted.
    FAIL() << "no re-instantiation error";
  } catch (Zel::ReinstantiationException const &e) {
    // The message names the argument that differs, here the mount, since the family and the local
    // state are the same.
    EXPECT_STREQ(e.what(), "re-instantiation of Fanorel::VxlanTunnelService::overlaySm: mount differs");
  }
  EXPECT_EQ(service->overlaySm(AddressFamily::ipv4), v4);
  auto const removed = service->overlaySmDel(AddressFamily::ipv4);
  EXPECT_EQ(removed, v4);
  EXPECT_FALSE(service->overlaySm(AddressFamily::ipv4));
  // After the remover the setter may build again. The test still holds the old container in v4, so
  // the new one cannot have the same address and the comparison is sound.
  auto const rebuilt = service->overlaySmIs(AddressFamily::ipv4, mount, localStatus);
  EXPECT_NE(rebuilt, v4);
  // Clears both families in one call: the IPv4 container just rebuilt and the IPv6 one that has
  // been there since the start.
  service->overlaySmDelAll();
  EXPECT_FALSE(service->overlaySm(AddressFamily::ipv4));
  EXPECT_FALSE(service->overlaySm(AddressFamily::ipv6));
}

}  // namespace
