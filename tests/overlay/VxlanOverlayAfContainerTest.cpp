// The per-family overlay container: nine machines on the family's own inputs, switched together,
// released one by one in attribute order, and only those whose inputs exist.

#include <map>

#include "OverlayFixture.h"
#include "overlay/VxlanOverlayAfContainer.h"
#include "state/tunnel/VxlanTunnelDirs.h"

namespace {

using namespace OverlayTest;
using Fanorel::VxlanOverlayAfContainer;
using Nivo::AddressFamily;
using Routing::Multicast::TunnelType;
using Routing::Multicast::UnderlayRoute;

// The order matters: entry i names the machine at position i in machines(), and the teardown test
// builds its expected trace lines from this list in this order.
char const *const machineNames[] = {"ipTunnelGroupToVlanSm",   "ipTunnelUnderlayToOverlaySm",
                                    "pimTunnelGroupSm",        "pimMiraUnderlaySm",
                                    "miraEvpnProxySm",         "miraEvpnDfChangeSm",
                                    "miraEvpnTunnelMappingSm", "miraEvpnTunnelMappingSmRemoteDomain",
                                    "miraEvpnSbdVlanMappingSm"};

// Whether each of the nine machines is present and switched on, in attribute order.
std::vector<std::pair<bool, bool>> machines(VxlanOverlayAfContainer const &c) {
  // The null check comes first so that an absent machine reads {false, false}, which differs from
  // a machine that is present but switched off, {true, false}.
  auto of = [](auto const &m) { return std::make_pair(m != nullptr, m && m->notificationActive()); };
  return {of(c.ipTunnelGroupToVlanSm()),   of(c.ipTunnelUnderlayToOverlaySm()),
          of(c.pimTunnelGroupSm()),        of(c.pimMiraUnderlaySm()),
          of(c.miraEvpnProxySm()),         of(c.miraEvpnDfChangeSm()),
          of(c.miraEvpnTunnelMappingSm()), of(c.miraEvpnTunnelMappingSmRemoteDomain()),
          of(c.miraEvpnSbdVlanMappingSm())};
}
// Expected value for a full container. all(false) means nine machines that exist and are switched
// off, not nine absent ones, so comparing with it also checks that switching off released nothing.
std::vector<std::pair<bool, bool>> all(bool on) { return std::vector<std::pair<bool, bool>>(9, {true, on}); }

// Fixture that mounts a full set of inputs for both families. A test that wants an input absent
// clears it after SetUp and before make().
class OverlayContainer : public OverlayTest::OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::OverlayTest::SetUp();
    // The tunnel directory, the VXLAN status and the EVPN status sit on the mount itself, so both
    // families get the same objects. What differs by family is mounted below in mountFamily().
    mount->tunnelStatusDirCollIs()->tunnelStatusDirIs(vxlanDir);
    mount->vxlanEnabledStatusIs(enabled);
    mount->evpnStatusIs(Vorn::make<Evpn::EvpnStatus>("evpn"));
    enabled->vtepAddrV4Is(Nivo::IpAddr("10.0.0.1"));
    for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) mountFamily(*mount->afMount(af));
  }
  // Makes a new object for each input on every call, so the two families share none of these. The
  // names given are the same for both families, so the tests tell the inputs apart by object and
  // not by name.
  void mountFamily(Fanorel::MiraAfMount &m) {
    using namespace Routing::Multicast;
    auto local = Vorn::make<IpTunnelVlanGroupStatus>("local");
    // Kept by family so that a test can add flood groups to the mounted status after SetUp.
    localGroupsOf[m.af()] = local;
    m.localIpTunnelVlanGroupStatusIs(local);
    m.remoteIpTunnelVlanGroupStatusIs(Vorn::make<IpTunnelVlanGroupStatus>("remote"));
    m.ipTunnelForwardingStatusIs(Vorn::make<IpTunnelForwardingStatus>("fwd"));
    m.ipTunnelForwardingStatusRemoteDomainIs(Vorn::make<IpTunnelForwardingStatus>("fwdRemote"));
    m.snoopingStatusIs(Vorn::make<Bridging::IgmpSnooping::Status>("snooping"));
    m.evpnGmpProxyStatusIs(Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy"));
    m.irbStatusIs(Vorn::make<Irb::Multicast::McastIrbStatus>("irb"));
  }
  // The returned pointer is the test's hold on the container: setting it to null tears the
  // container down, which the teardown test relies on.
  Vorn::Ptr<VxlanOverlayAfContainer> make(AddressFamily af) {
    return VxlanOverlayAfContainer::VxlanOverlayAfContainerIs(af, mount, localStatus);
  }
  // operator[] would insert a null pointer for a family that was never mounted. SetUp mounts both,
  // so a caller gets the object the container reads.
  Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupStatus> localGroups(AddressFamily af) { return localGroupsOf[af]; }

  std::map<AddressFamily, Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupStatus>> localGroupsOf;

  // googletest constructs the fixture anew for each test, so these initialisers give every test
  // its own mount and local state.
  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> localStatus = Fanorel::LocalStatus::LocalStatusIs();
  // Held as a member because a test writes a tunnel status into it after the containers have
  // started to follow it.
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelStatusDir> vxlanDir =
      Vorn::make<Multicast::Vxlan::VxlanMcastTunnelStatusDir>("vxlanMcast");
  Vorn::Ptr<Vxlan::EnabledStatus> enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
};

TEST_F(OverlayContainer, NineMachinesOnTheFamilysOwnInputs) {
  auto v4 = make(AddressFamily::ipv4);
  auto v6 = make(AddressFamily::ipv6);
  // Both containers are alive here, so the loop also shows that building the second one took
  // nothing from the first.
  for (auto const *c : {v4.get(), v6.get()}) {
    EXPECT_TRUE(c->initialized());
    EXPECT_EQ(machines(*c), all(true));
    // Zero drops means that no machine was left out for want of an input. Compare the test with
    // two inputs cleared, which expects four.
    EXPECT_EQ(c->drops(), 0u);
  }
  auto const l4 = localStatus->afStatus(AddressFamily::ipv4);
  auto const l6 = localStatus->afStatus(AddressFamily::ipv6);
  auto const m4 = mount->afMount(AddressFamily::ipv4);
  // Per family: inputs from the family's mount, outputs into the family's local state.
  EXPECT_EQ(v4->pimTunnelGroupSm()->groupStatus(), l4->overlayEncapGroupUse());
  EXPECT_EQ(v6->pimTunnelGroupSm()->groupStatus(), l6->overlayEncapGroupUse());
  EXPECT_EQ(v4->pimTunnelGroupSm()->tunnelLocalDomainStatus(), m4->localIpTunnelVlanGroupStatus());
  EXPECT_EQ(v4->pimTunnelGroupSm()->tunnelForwardingRemoteDomainStatus(), m4->ipTunnelForwardingStatusRemoteDomain());
  // The two mapping machines differ in the forwarding status they read: this one takes the plain
  // status, the RemoteDomain one takes the status that pimTunnelGroupSm also uses for its remote
  // domain. Swapping them would mix the domains without any null input to show it.
  EXPECT_EQ(v4->miraEvpnTunnelMappingSm()->tunnelForwardingStatus(), m4->ipTunnelForwardingStatus());
  EXPECT_EQ(v4->miraEvpnTunnelMappingSmRemoteDomain()->tunnelForwardingStatus(),
            m4->ipTunnelForwardingStatusRemoteDomain());
  EXPECT_EQ(v4->ipTunnelGroupToVlanSm()->localStatus(), l4->tunnelVlanGrpLocalStatus());
  EXPECT_EQ(v4->pimMiraUnderlaySm()->hwTunnelRevision(), l4->vxlanMcastTunnelToRevisionColl());
  // The list holds one pair, so the body runs once; the loop merely binds a to the IPv4 container
  // and b to the IPv6 one.
  for (auto const &[a, b] : {std::pair{v4, v6}}) {
    // Equal objects here would mean that a machine of one family had been wired to the other
    // family's input.
    EXPECT_NE(a->pimTunnelGroupSm()->tunnelLocalDomainStatus(), b->pimTunnelGroupSm()->tunnelLocalDomainStatus());
    EXPECT_NE(a->miraEvpnProxySm()->evpnGmpProxyStatus(), b->miraEvpnProxySm()->evpnGmpProxyStatus());
    EXPECT_NE(a->miraEvpnDfChangeSm()->snoopingStatus(), b->miraEvpnDfChangeSm()->snoopingStatus());
    EXPECT_NE(a->miraEvpnSbdVlanMappingSm()->irbStatus(), b->miraEvpnSbdVlanMappingSm()->irbStatus());
    EXPECT_NE(a->pimMiraUnderlaySm()->tunnelVlanGrpLocalStatus(), b->pimMiraUnderlaySm()->tunnelVlanGrpLocalStatus());
    // These four machines mark a change set of their own family. The first entry spells out
    // std::pair so that the element type can be deduced; the braced entries after it convert to
    // that type.
    for (auto const &[x, y] : {std::pair{a->miraEvpnProxySm()->dirtyChangeSet(), b->miraEvpnProxySm()->dirtyChangeSet()},
                               {a->miraEvpnDfChangeSm()->changeSet(), b->miraEvpnDfChangeSm()->changeSet()},
                               {a->miraEvpnTunnelMappingSm()->dirtyChangeSet(), b->miraEvpnTunnelMappingSm()->dirtyChangeSet()},
                               {a->miraEvpnSbdVlanMappingSm()->dirtyChangeSet(), b->miraEvpnSbdVlanMappingSm()->dirtyChangeSet()}})
      EXPECT_NE(x, y);
    // What both share: the underlay statuses, the VXLAN and EVPN statuses, the process-wide change set.
    EXPECT_EQ(a->pimMiraUnderlaySm()->tunnelStatusDirColl(), b->pimMiraUnderlaySm()->tunnelStatusDirColl());
    EXPECT_EQ(a->pimMiraUnderlaySm()->vxlanEnabledStatus(), b->pimMiraUnderlaySm()->vxlanEnabledStatus());
    EXPECT_EQ(a->miraEvpnDfChangeSm()->evpnStatus(), b->miraEvpnDfChangeSm()->evpnStatus());
    // pimMiraUnderlaySm is the exception among the machines compared here: in both families it
    // marks the process-wide set, so one collector on that set sees the marks of both, as the next
    // test uses.
    EXPECT_EQ(a->pimMiraUnderlaySm()->dirtyChangeSet(), localStatus->dirtyChangeSet());
    EXPECT_EQ(b->pimMiraUnderlaySm()->dirtyChangeSet(), localStatus->dirtyChangeSet());
  }
  // The family suffix keeps the two walk tasks apart by name, since the rest of the name is the
  // same.
  EXPECT_EQ(v4->miraEvpnDfChangeSm()->taskName(), "MiraEvpnDfWalkSmV2::ipv4");
  EXPECT_EQ(v6->miraEvpnDfChangeSm()->taskName(), "MiraEvpnDfWalkSmV2::ipv6");
}

TEST_F(OverlayContainer, AnUnderlayGroupTravelsFromTheInputsToTheMarksOfItsTunnel) {
  // Attached before the containers are built, so marks from their start land here too. They are
  // thrown away by the take() further down.
  Marks global(localStatus->dirtyChangeSet());
  auto v4 = make(AddressFamily::ipv4);
  auto v6 = make(AddressFamily::ipv6);
  // The first address is the one SetUp sets as the IPv4 VTEP address; the second is the group that
  // the rest of the test follows.
  UnderlayRoute const route(0, addr("10.0.0.1"), addr("239.1.1.1"), TunnelType::vxlan, 1);
  // Written to the IPv4 status alone, which is why the IPv6 group use must still count zero groups
  // after the tasks have run.
  localGroups(AddressFamily::ipv4)->vlanToFloodGroupIs(vid(10))->floodGroupIs(route);
  runUntilIdle();  // the group derivation runs in tasks of the process's scheduler
  // An assertion that ends the test, because the group set read next is only meaningful once the
  // first pass of the derivation is over.
  ASSERT_TRUE(v4->pimTunnelGroupSm()->ready());
  auto const v4Use = localStatus->afStatus(AddressFamily::ipv4)->overlayEncapGroupUse();
  EXPECT_TRUE(v4Use->groupHas(addr("239.1.1.1")));
  EXPECT_EQ(localStatus->afStatus(AddressFamily::ipv6)->overlayEncapGroupUse()->groupCount(), 0u);
  // Empties the collector, so the next take() holds nothing but the marks caused by the tunnel
  // status.
  global.take();
  // One statement raises two notifications, the creation of the entry and the change of its
  // version to 3. With two containers listening that gives 2 x 2 = 4 lines, IPv4's ahead of IPv6's
  // both times.
  vxlanDir->tunnelStatusIs(Multicast::Tunnel::TunnelId::fromVxlanMcast(addr("239.1.1.1")))->versionIs(3);
  // Added, then re-versioned: IPv4 marks the VLAN flooding to the group, found through its local
  // VLAN-group status; IPv6 follows the same directory, finds the group in neither of its maps and
  // marks the group's IP tunnel.
  EXPECT_EQ(global.take(), (Lines{"vlanIpTunnel 10 239.1.1.1", "ipTunnel 239.1.1.1", "vlanIpTunnel 10 239.1.1.1",
                                  "ipTunnel 239.1.1.1"}));
}

TEST_F(OverlayContainer, SwitchingReachesAllNineAndRepeatingItDoesNothing) {
  auto c = make(AddressFamily::ipv4);
  // A new container starts switched on, so this is a real change and the second call with false is
  // the repeat.
  c->hasNotificationActiveIs(false);
  EXPECT_EQ(machines(*c), all(false));
  c->hasNotificationActiveIs(false);
  EXPECT_EQ(machines(*c), all(false));
  c->hasNotificationActiveIs(true);
  EXPECT_EQ(machines(*c), all(true));
}

TEST_F(OverlayContainer, TeardownReleasesEachMachineSwitchedOffInAttributeOrder) {
  traceOn("McastService::Vxlan", 9);
  auto c = make(AddressFamily::ipv4);
  // A second reference keeps this machine alive after the container has gone, so its switch state
  // can still be read.
  Vorn::Ptr<Fanorel::PimTunnelGroupSm> const kept = c->pimTunnelGroupSm();
  // Drops whatever was traced while the container was built; what is left afterwards comes from
  // the teardown alone.
  traces.clear();
  // The test holds the only reference to the container, so its destructor has finished by the end
  // of this statement and the traces are complete.
  c = nullptr;
  Lines expected;
  // The first expected line is "~VxlanOverlayAfContainer: released ipTunnelGroupToVlanSm".
  // Comparing whole lists checks the order as well as the presence of each line, and that nothing
  // else was traced.
  for (char const *n : machineNames) expected.push_back(std::string("~VxlanOverlayAfContainer: released ") + n);
  EXPECT_EQ(traces, expected);
  // Dropping the reference would not be enough: a machine that somebody else still holds would go
  // on reacting to its inputs, so the container must switch it off too.
  EXPECT_FALSE(kept->notificationActive());
  // The family's output stays with the local state.
  EXPECT_EQ(kept->groupStatus(), localStatus->afStatus(AddressFamily::ipv4)->overlayEncapGroupUse());
}

TEST_F(OverlayContainer, AMissingInputLeavesOutOnlyTheMachinesThatNeedIt) {
  // Both inputs are cleared before make(), because the container decides at creation which
  // machines it can build.
  mount->afMount(AddressFamily::ipv4)->ipTunnelForwardingStatusIs(nullptr);
  mount->afMount(AddressFamily::ipv4)->evpnGmpProxyStatusIs(nullptr);
  auto c = make(AddressFamily::ipv4);
  auto m = machines(*c);
  // ipTunnelUnderlayToOverlaySm, pimTunnelGroupSm, pimMiraUnderlaySm and miraEvpnTunnelMappingSm
  // need what is missing; the proxy tracker runs without its status.
  std::vector<std::pair<bool, bool>> expected = all(true);
  // Positions 1, 2, 3 and 6 in the order of machines(). Position 7, the RemoteDomain mapping
  // machine, stays because it reads the remote forwarding status, which is still mounted. The cast
  // avoids indexing the vector with a signed number.
  for (int i : {1, 2, 3, 6}) expected[static_cast<std::size_t>(i)] = {false, false};
  EXPECT_EQ(m, expected);
  // Counts machines left out, not inputs that are null: two inputs are cleared, yet four machines
  // are dropped, and the proxy tracker adds none.
  EXPECT_EQ(c->drops(), 4u);
  // Leaving machines out does not keep the container from finishing its initialisation.
  EXPECT_TRUE(c->initialized());
}

TEST_F(OverlayContainer, ASetterKeepsTheMachineOfTheSameInputsAndReplacesAnother) {
  auto c = make(AddressFamily::ipv4);
  // A strong reference, needed so that the old machine can still be examined after the container
  // has replaced it.
  auto const sm = c->pimTunnelGroupSm();
  // Starts from the default control and changes one value, so the priority is what the later check
  // can see.
  Quorx::SmControl other = VxlanOverlayAfContainer::defaultControl();
  other.priority = 5;
  // Sameness is decided on the five state objects. The control is not part of it: a different
  // control is applied to the machine in place, and the pointer stays the same.
  EXPECT_EQ(c->pimTunnelGroupSmIs(sm->tunnelLocalDomainStatus(), sm->tunnelForwardingLocalDomainStatus(),
                                  sm->tunnelRemoteDomainStatus(), sm->tunnelForwardingRemoteDomainStatus(),
                                  sm->groupStatus(), other),
            sm);
  EXPECT_EQ(sm->quorrControl().priority, 5);
  // A new group status is the one object that differs in the next call, which shows that a single
  // difference is enough to build another machine.
  auto const fresh = Vorn::make<Fanorel::EncapGroupStatus>();
  auto const replaced = c->pimTunnelGroupSmIs(sm->tunnelLocalDomainStatus(), sm->tunnelForwardingLocalDomainStatus(),
                                              sm->tunnelRemoteDomainStatus(), sm->tunnelForwardingRemoteDomainStatus(),
                                              fresh, other);
  EXPECT_NE(replaced, sm);
  EXPECT_TRUE(replaced->notificationActive());
  // The old machine must be off although it is still referenced here, otherwise two machines would
  // follow the same four inputs.
  EXPECT_FALSE(sm->notificationActive());
  // The remover empties the container's slot and hands the machine back switched off, so the
  // caller decides how long it lives.
  auto const removed = c->miraEvpnProxySmDel();
  EXPECT_FALSE(c->miraEvpnProxySm());
  EXPECT_FALSE(removed->notificationActive());
}

TEST_F(OverlayContainer, TheDfTrackerTakesTheConfigurationFlagAsItIsAtCreation) {
  localStatus->config()->hwProgrammerPublishVxlanFilteredOifSetIs(true);
  auto c = make(AddressFamily::ipv4);
  // Cleared after creation. The tracker must still report true, so a later change of the flag
  // takes effect only in a tracker built after it.
  localStatus->config()->hwProgrammerPublishVxlanFilteredOifSetIs(false);
  EXPECT_TRUE(c->miraEvpnDfChangeSm()->hwProgrammerPublishVxlanFilteredOifSet());
  // The walk has to run under the scheduler of the local state, the same root for whichever family
  // is built.
  EXPECT_EQ(c->miraEvpnDfChangeSm()->walkSm()->task()->taskScheduler(), localStatus->schedulerRoot());
}

}  // namespace
