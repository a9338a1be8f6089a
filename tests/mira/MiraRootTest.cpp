// The routing root's lifecycle and per-VRF route state: what construction builds before the
// entity manager arrives, what initialisation builds and rebuilds, when a VRF gets its Mira and
// how it loses it, the socket a re-initialisation replaces, and the deletion handling.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "MiraRootFixture.h"
#include "state/tunnel/McastTunnelTableDirs.h"

namespace MiraRootTest {
namespace {

using Multicast::Tunnel::TunnelType;

TEST_F(MiraRootFixture, ConstructionBuildsTheTunnelBookkeepingAndWaitsForTheEntityManager) {
  for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
    SCOPED_TRACE(Zel::enumText(af));
    // The MFIB configuration and the routing information of the default VRF are there before the
    // build, and they are all that VRF needs. The count of zero below is therefore due to the
    // absent entity manager and not to a missing input.
    mfibConfigIs("default");
    routingInfoIs("default");
    build(af);
    auto const &coll = *root->mrouteTableColl();
    ASSERT_TRUE(coll.tunVersionListColl());
    // Each de-duplication table must write into the very list collection that mrouteTableColl
    // exposes. If the two differed, versions recorded through the table would not show up in the
    // list.
    EXPECT_EQ(coll.dedupTunVersionTable()->useStatus(), coll.tunVersionListColl());
    EXPECT_EQ(coll.mvpnDedupTable()->useStatus(), coll.mvpnVersionListColl());
    EXPECT_EQ(bool(coll.vplsPwVersionListColl()), af == AddressFamily::ipv4);
    EXPECT_EQ(bool(coll.vplsPwDedupTable()), af == AddressFamily::ipv4);
    EXPECT_FALSE(root->initialized());
    EXPECT_FALSE(root->mfibVrfDir());
    EXPECT_FALSE(root->mfibDirSm());
    EXPECT_FALSE(root->subIntfMappingSm());
    EXPECT_EQ(root->miraCount(), 0u) << "no VRF before the entity manager";
    // The file descriptor object already exists at this stage, but there is no socket behind it
    // yet, which -1 stands for.
    EXPECT_EQ(root->socket(), -1);
    ASSERT_TRUE(root->fileDescriptor());
    EXPECT_EQ(root->fileDescriptor()->name(), "Fastdrop");
    // The secondary route director is a clone of the bag's, made without knowing its type.
    auto const secondary = root->secondaryRouteDirector<FakeDirector>();
    ASSERT_TRUE(secondary);
    EXPECT_NE(secondary, routeDirector);
    EXPECT_EQ(secondary->generation, 1);
    EXPECT_EQ(root->routeDirector<FakeDirector>(), routeDirector);
  }
}

TEST_F(MiraRootFixture, EachNewEntityManagerRunsTheInitialisationAgain) {
  mfibConfigIs("default");
  routingInfoIs("default");
  build();
  auto const &coll = *root->mrouteTableColl();
  // Construction has already made a first table. Keeping it for comparison shows that
  // initialisation replaces it even on the first run.
  auto const beforeTable = coll.dedupTunVersionTable();
  root->entityManagerIs(em);
  ASSERT_TRUE(root->initialized());
  auto const mira = root->mira(vrf("default"));
  ASSERT_TRUE(mira) << "the VRF default needs neither a local status nor an MFIB adapter";
  EXPECT_FALSE(mira->mfibVrfAdapter());
  EXPECT_NE(coll.dedupTunVersionTable(), beforeTable);
  auto const table = coll.dedupTunVersionTable();
  auto const ipSm = root->ipGenStatusSm();
  auto const dirSm = root->mfibDirSm();
  auto const mapping = root->subIntfMappingSm();
  ASSERT_TRUE(root->mfibVrfDir() && dirSm && mapping && ipSm);

  root->entityManagerIs(em);
  EXPECT_EQ(coll.dedupTunVersionTable(), table) << "the same entity manager runs nothing";

  // The trigger is a different entity manager object. What follows sorts the root's parts into
  // those rebuilt on every run, those kept because their inputs are unchanged, and the Mira, which
  // has to survive with its routes.
  auto const em2 = Vorn::make<Kordex::EntityManager>("rootTestEm2", rootPath + "/2");
  root->entityManagerIs(em2);
  EXPECT_NE(coll.dedupTunVersionTable(), table) << "new, empty de-duplication tables";
  EXPECT_EQ(root->ipGenStatusSm(), ipSm) << "built from the same inputs";
  EXPECT_NE(root->mfibDirSm(), dirSm) << "built on the other entity manager";
  EXPECT_NE(root->subIntfMappingSm(), mapping) << "every run maps into a new directory";
  EXPECT_EQ(root->mira(vrf("default")), mira);

  // Without an entity manager only the bookkeeping runs; the rest stays as it was.
  auto const before = coll.dedupTunVersionTable();
  // A null entity manager still replaces the de-duplication table, but it neither undoes the
  // initialisation nor removes the Mira that exists.
  root->entityManagerIs(nullptr);
  EXPECT_NE(coll.dedupTunVersionTable(), before);
  EXPECT_TRUE(root->initialized());
  EXPECT_EQ(root->mira(vrf("default")), mira);
}

TEST_F(MiraRootFixture, TunnelDirectoriesAndVersionListsFollowTheFamilyAndGreSupport) {
  using namespace Multicast::Vxlan;
  using Multicast::Tunnel::TunnelTable::McastTunnelConfigDir;
  using Multicast::Tunnel::TunnelTable::McastTunnelStatusDir;
  // The directories go in without a type being passed and are fetched by TunnelType further down:
  // "vxlan" as vxlanMcast, "her" as vxlanIR, "bum" as vxlanBum and "vpn" as mpls.
  tunnelConfigDirColl->tunnelConfigDirIs(Vorn::make<VxlanMcastTunnelConfigDir>("vxlan"));
  tunnelConfigDirColl->tunnelConfigDirIs(Vorn::make<VxlanMcastHerTunnelConfigDir>("her"));
  tunnelConfigDirColl->tunnelConfigDirIs(Vorn::make<VxlanBumTunnelConfigDir>("bum"));
  tunnelConfigDirColl->tunnelConfigDirIs(Vorn::make<McastTunnelConfigDir>("vpn"));
  tunnelConfigDirColl->tunnelConfigDirIs(Vorn::make<Fanorel::VplsPwEncapConfigDir>("vpls"));
  tunnelStatusDirColl->tunnelStatusDirIs(Vorn::make<VxlanMcastTunnelStatusDir>("vxlan"));
  tunnelStatusDirColl->tunnelStatusDirIs(Vorn::make<VxlanMcastHerTunnelStatusDir>("her"));
  tunnelStatusDirColl->tunnelStatusDirIs(Vorn::make<VxlanBumTunnelStatusDir>("bum"));
  tunnelStatusDirColl->tunnelStatusDirIs(Vorn::make<McastTunnelStatusDir>("vpn"));
  tunnelStatusDirColl->tunnelStatusDirIs(Vorn::make<Fanorel::VplsPwEncapStatusDir>("vpls"));
  // The three rows combine family, GRE support and the HERRefactor toggle. The IPv6 row has GRE
  // support on, which shows that support alone does not register a GRE list: the family has to be
  // IPv4 too.
  struct Case {
    AddressFamily af;
    bool gre;
    bool herRefactor;
  };
  for (Case const c : {Case{AddressFamily::ipv4, false, true}, Case{AddressFamily::ipv4, true, false},
                       Case{AddressFamily::ipv6, true, true}}) {
    SCOPED_TRACE(fmt::format("{} gre {} her {}", Zel::enumText(c.af), c.gre, c.herRefactor));
    // The toggle outlives a pass of the loop, so it is reset before being set again. Both it and
    // the GRE setting are in place before the root is built.
    Toggle::reset();
    Toggle::overrideIs("HERRefactor", c.herRefactor);
    localStatus->configIs()->greMcastSupportedIs(c.gre);
    buildInitialized(c.af);
    bool const v4 = c.af == AddressFamily::ipv4;
    EXPECT_EQ(root->vxlanMcastTunnelConfigDir(), tunnelConfigDirColl->tunnelConfigDir(TunnelType::vxlanMcast));
    EXPECT_EQ(root->vxlanMcastHerTunnelStatusDir(), tunnelStatusDirColl->tunnelStatusDir(TunnelType::vxlanIR));
    EXPECT_EQ(root->vxlanBumTunnelStatusDir(), tunnelStatusDirColl->tunnelStatusDir(TunnelType::vxlanBum));
    EXPECT_EQ(root->mvpnTunnelConfigDir(), tunnelConfigDirColl->tunnelConfigDir(TunnelType::mpls));
    EXPECT_EQ(root->vxlanMcastHerTunnelConfigDir()->waitForDeletion(), c.herRefactor);
    EXPECT_EQ(bool(root->vplsPwEncapConfigDir()), v4);
    EXPECT_EQ(bool(root->vplsPwEncapStatusDir()), v4);

    auto const &coll = *root->mrouteTableColl();
    auto const &lists = *root->tunnelVersionListDirColl();
    // Types 1 and 2 are read where the routes record them: the root's de-duplication table.
    auto const &used = root->mcastTunnelDedupTable()->useStatus();
    EXPECT_EQ(lists.tunnelVersionListColl(TunnelType::vxlanMcast), used);
    EXPECT_EQ(lists.tunnelVersionListColl(TunnelType::vxlanIR), used);
    EXPECT_EQ(lists.tunnelVersionListColl(TunnelType::mpls), coll.mvpnVersionListColl());
    EXPECT_EQ(bool(lists.tunnelVersionListColl(TunnelType::vpls)), v4);
    EXPECT_EQ(bool(lists.tunnelVersionListColl(TunnelType::gre)), v4 && c.gre);
    // With GRE support the collection's table is built on the GRE list; types 1 and 2 keep theirs.
    EXPECT_EQ(coll.dedupTunVersionTable()->useStatus(),
              v4 && c.gre ? coll.greVersionListColl() : coll.tunVersionListColl());
    // Dropping the root runs its deletion handling. The lists are then read through coll, so these
    // checks rely on the collection being owned outside the root.
    root = nullptr;
    // The deletion handling drops the VPLS list of both families and the GRE list with GRE support.
    EXPECT_FALSE(coll.vplsPwVersionListColl());
    EXPECT_FALSE(coll.greVersionListColl());
  }
}

// What a route records through the root's de-duplication tables is what the reviewer reads in
// the version lists the root registers, for every registered kind, and goes with the route.
TEST_F(MiraRootFixture, RegisteredVersionListsHoldTheVersionsRoutesRecord) {
  using Multicast::Tunnel::TunnelId;
  // GRE support is on for both families, so the GRE row has a list to check on IPv4. On IPv6 the
  // same setting must still register none.
  localStatus->configIs()->greMcastSupportedIs(true);
  struct Case {
    TunnelId id;
    bool pair;  // recorded as the route's MVPN pair rather than in its tunnel list
    bool v4Only;
  };
  // MPLS is the one kind recorded as a pair. VPLS and GRE are marked v4Only because their lists
  // are registered for IPv4 alone.
  Case const cases[] = {
      {TunnelId::fromVxlanMcast(Nivo::IpGenAddr("10.1.1.1")), false, false},
      {TunnelId::fromVxlanIR(Nivo::IpGenAddr("10.1.1.2")), false, false},
      {TunnelId::fromVpls(Nivo::IntfId("Ethernet5")), false, true},
      {TunnelId::fromMpls(::Tunnel::TunnelTable::TunnelId(77)), true, false},
      {TunnelId::fromGreIntf(Nivo::IntfId("Tunnel1")), false, true},
  };
  for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
    buildInitialized(af);
    auto const &lists = *root->tunnelVersionListDirColl();
    for (Case const &c : cases) {
      SCOPED_TRACE(fmt::format("{} {}", Zel::enumText(af), c.id.stringValue()));
      auto const registered = lists.tunnelVersionListColl(c.id.tunnelType());
      if (c.v4Only && af != AddressFamily::ipv4) {
        EXPECT_FALSE(registered);
        continue;
      }
      ASSERT_TRUE(registered);
      // The pair and the tunnel list are different types, so the result is kept as their common
      // base. Holding it plays the part of a route that uses the tunnel.
      Vorn::PtrConst<Vorn::Node> held;
      if (c.pair)
        held = root->mrouteTableColl()->mvpnDedupTable()->dedup(c.id, 7);
      else
        held = root->mcastTunnelDedupTable()->dedup({{c.id, 3}, {c.id, 7}});
      // For the list kinds the same tunnel was recorded with versions 3 and 7, and the reviewer
      // must see the larger, 7. The pair was recorded with 7 alone, so one expected value serves
      // both.
      auto const list = registered->tunnel(c.id);
      // A missing entry is reported without ending the test, so the remaining kinds and the other
      // family are still checked. The guard below keeps the null pointer from being used.
      EXPECT_TRUE(list) << "a route's use is invisible to the reviewer";
      if (list) {
        EXPECT_EQ(list->maxVersion(), std::optional<std::uint64_t>(7));
      }
      // Releasing the last use must take the tunnel out of the registered list. The local pointer
      // to its entry does not count as a use.
      held = nullptr;
      EXPECT_FALSE(registered->tunnel(c.id)) << "the use goes with the route's list";
    }
    root = nullptr;
  }
}

TEST_F(MiraRootFixture, AVrfGetsItsMiraOnlyOnceEveryInputHolds) {
  buildInitialized();
  auto const &coll = *root->mrouteTableColl();
  // Three of the four inputs arrive first and must not be enough. The MFIB adapter, which comes
  // last, is what triggers the creation.
  mfibConfigIs("red");
  routingInfoIs("red");
  localVrfIs("red");
  EXPECT_FALSE(root->mira(vrf("red"))) << "no MFIB adapter yet";
  mfibIs("red");
  auto const mira = root->mira(vrf("red"));
  ASSERT_TRUE(mira);
  // The Mira has to share these objects with the rest of the system, not hold copies. Each is
  // therefore compared with the one found under the same VRF in its own collection.
  EXPECT_EQ(mira->mrouteTable(), coll.vrfMrouteTable(vrf("red")));
  EXPECT_EQ(mira->mfibVrfAdapter(), root->mfibVrfDir()->mfibVrfAdapter(vrf("red")));
  EXPECT_TRUE(mira->nsfMiraEnabled()) << "NSF completed at initialisation";
  EXPECT_TRUE(status->vrfStatusHas(vrf("red")));
  auto const las = localStatus->afStatus(AddressFamily::ipv4);
  EXPECT_EQ(mira->dirtyChangeSet(), las->dirtyChangeSetRoot()->l3ChangeSet(vrf("red")));
  EXPECT_EQ(mira->boundaryFastdropStatus(), las->boundaryFastdropStatusColl()->vrfStatus(vrf("red")));
  EXPECT_TRUE(root->mcastIntfRoot()->vrfSmHas(vrf("red")));
  // Creating again only refreshes: the same Mira, the same change set.
  auto const changeSet = mira->dirtyChangeSet();
  root->doCreateMira(vrf("red"));
  EXPECT_EQ(root->mira(vrf("red")), mira);
  EXPECT_EQ(las->dirtyChangeSetRoot()->l3ChangeSet(vrf("red")), changeSet);

  // Refused creations say which input is missing.
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 8);
  // Only the MFIB configuration arrives for this VRF, so the trace shows True for it and False for
  // the other inputs. One arriving input makes one attempt, hence a count of one.
  mfibConfigIs("blue");
  EXPECT_EQ(traced("Not creating Mira. initialized: mfibVrfConfig: True, mfibVrfAdapter: False, mira: False, "
                   "routingInfo: False, allVrfLocalStatus: False"),
            1u);
}

TEST_F(MiraRootFixture, AnEmptyVrfLosingAnyInputIsRemovedAtOnceWithItsState) {
  // Each row takes away one input of an otherwise complete VRF. The callback runs inside the loop,
  // after the Mira has been confirmed to exist.
  struct Case {
    char const *input;
    std::function<void()> lose;
  };
  Case const cases[] = {
      {"MFIB configuration", [this] { mfibVrfConfig->configDel("red"); }},
      {"routing information", [this] { routingInfoDir->deleteEntity("red"); }},
      {"local VRF status", [this] { allVrfStatusLocal->vrfDel(vrf("red")); }},
      {"MFIB adapter", [this] { mfibDir->deleteEntity("red"); }},
  };
  buildInitialized();
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 4);
  auto const las = localStatus->afStatus(AddressFamily::ipv4);
  auto const &coll = *root->mrouteTableColl();
  for (auto const &c : cases) {
    SCOPED_TRACE(c.input);
    // traced counts matching lines. Without clearing them, the second pass would find two deletion
    // messages instead of one.
    traces.clear();
    // This also puts back the input the previous row removed, so every pass starts from a complete
    // VRF on the same root.
    fullVrf("red");
    ASSERT_TRUE(root->mira(vrf("red")));
    // A review entry is left pending on purpose of the check below: it has to disappear together
    // with the Mira.
    localStatus->reviewInfo()->reviewIs(vrf("red"), 3);
    // The VRF has no routes, so the removal is complete when the call returns. No event loop run
    // is needed before the checks.
    c.lose();
    EXPECT_FALSE(root->mira(vrf("red")));
    EXPECT_FALSE(coll.vrfMrouteTableHas(vrf("red")));
    EXPECT_FALSE(localStatus->reviewInfo()->reviewHas(vrf("red")));
    EXPECT_FALSE(root->mcastIntfRoot()->vrfSmHas(vrf("red")));
    EXPECT_FALSE(las->dirtyChangeSetRoot()->l3ChangeSetHas(vrf("red")));
    EXPECT_EQ(traced("Deleted Mira for VRF red"), 1u);
    // Shared with the hardware side, the hardware and boundary statuses stay.
    EXPECT_TRUE(status->vrfStatusHas(vrf("red")));
    EXPECT_TRUE(las->boundaryFastdropStatusColl()->vrfStatus(vrf("red")));
  }
}

TEST_F(MiraRootFixture, AVrfWithRoutesIsMarkedEmptiedByItsReviewThenRemoved) {
  buildInitialized();
  fullVrf("red");
  auto mira = root->mira(vrf("red"));
  ASSERT_TRUE(mira);
  auto const table = mira->mrouteTable();
  for (unsigned i = 1; i <= 3; ++i)
    table->mrouteIs(Routing::Multicast::Fib::IpGenRouteKey(Nivo::IpGenAddr(fmt::format("10.0.0.{}", i)),
                                                           Nivo::IpGenAddr("239.1.1.1")));
  // Work caused by adding the routes is finished first, so the task found scheduled below comes
  // from losing the input.
  runUntilIdle();
  auto const changeSet = mira->dirtyChangeSet();

  // The input goes and comes back before the review ran: the same Mira, unmarked.
  allVrfStatusLocal->vrfDel(vrf("red"));
  // Losing the input removes nothing yet. It marks the Mira, asks for a walk over all the routes
  // and schedules the task that will do it.
  EXPECT_TRUE(mira->markedForDeletion());
  EXPECT_TRUE(table->dirtyInfoIs()->walkAllMroutes());
  EXPECT_TRUE(mira->task()->taskScheduled());
  localVrfIs("red");
  EXPECT_EQ(root->mira(vrf("red")), mira);
  EXPECT_FALSE(mira->markedForDeletion());
  EXPECT_EQ(mira->dirtyChangeSet(), changeSet);
  // The task scheduled by the loss still runs, but it now finds the Mira unmarked, so the three
  // routes must survive it.
  runUntilIdle();
  EXPECT_EQ(table->mrouteCount(), 3u);

  // Gone for good: the review deletes the routes and then the Mira with the VRF's table.
  allVrfStatusLocal->vrfDel(vrf("red"));
  // The test lets go of its own pointer and asks the root from here on. It keeps the table, to
  // count the routes after the VRF has left the collection.
  mira = nullptr;
  // Until the event loop runs, the marked Mira can still be found through the root.
  EXPECT_TRUE(root->mira(vrf("red")));
  runUntilIdle();
  EXPECT_EQ(table->mrouteCount(), 0u);
  EXPECT_FALSE(root->mira(vrf("red")));
  EXPECT_FALSE(root->mrouteTableColl()->vrfMrouteTableHas(vrf("red")));
}

TEST_F(MiraRootFixture, OutsideVrfNamesOverOneHundredBytesAreDroppedAndCounted) {
  buildInitialized();
  // 101 bytes is one more than the limit. The name then arrives through three inputs: the root
  // counts the configuration and the routing information, which makes 2, and the MFIB directory's
  // reactor counts the third.
  std::string const longName(101, 'x');
  mfibConfigIs(longName.c_str());
  routingInfoIs(longName.c_str());
  mfibIs(longName.c_str());
  EXPECT_EQ(root->drops(), 2u);
  EXPECT_EQ(root->mfibDirSm()->drops(), 1u);
  EXPECT_EQ(root->mfibVrfDir()->mfibVrfAdapterCount(), 0u);
  // The other entries are handled as ever.
  mfibConfigIs("default");
  routingInfoIs("default");
  EXPECT_TRUE(root->mira(vrf("default")));
}

TEST_F(MiraRootFixture, ReInitialisingClosesTheSocketItReplaces) {
  std::vector<int> testEnds;
  // The backend hands the test the other end of every socket it makes. These ends are collected
  // because the root does not close them; the test does so at the end.
  Zel::Sys::packetSocketBackendIs([&](int end, int, int) { testEnds.push_back(end); });
  Fanorel::RpfFailureSocket::noFastdropsIsForTest(false);
  buildInitialized();
  int const first = root->socket();
  ASSERT_GE(first, 0);
  EXPECT_EQ(root->fileDescriptor()->descriptor(), first);
  root->entityManagerIs(Vorn::make<Kordex::EntityManager>("rootTestEm2", rootPath + "/2"));
  int const second = root->socket();
  ASSERT_GE(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(root->fileDescriptor()->descriptor(), second);
  // errno is cleared so that EBADF can only come from the fcntl call. The check works as long as
  // no later open has taken the old number, since fcntl would then succeed.
  errno = 0;
  EXPECT_EQ(::fcntl(first, F_GETFD), -1) << "the replaced socket is closed";
  EXPECT_EQ(errno, EBADF);
  EXPECT_NE(::fcntl(second, F_GETFD), -1);
  // The deletion handling closes the last one.
  root = nullptr;
  EXPECT_EQ(::fcntl(second, F_GETFD), -1);
  for (int end : testEnds) ::close(end);
}

TEST_F(MiraRootFixture, AfterTheDeletionHandlingNothingIsCreatedAndTheHookIsReleased) {
  buildInitialized();
  auto const hook = Fanorel::MiraHelper::MiraHelperIs(root.get());
  root->miraHelperIs(hook);
  EXPECT_EQ(hook->miraRoot(), root.get()) << "setting it touches no back pointer";
  // The handling is called directly while the root object stays alive, so its state can still be
  // inspected and inputs can still reach it.
  root->handleDel();
  EXPECT_FALSE(root->initialized());
  EXPECT_EQ(hook->miraRoot(), nullptr);
  EXPECT_FALSE(root->miraHelper());
  // Complete inputs for two VRFs arrive after the handling. Before it they would have produced two
  // Miras; now the count must stay at zero.
  fullVrf("red");
  mfibConfigIs("default");
  routingInfoIs("default");
  EXPECT_EQ(root->miraCount(), 0u);
}

TEST_F(MiraRootFixture, ASwitchedOffRootIgnoresItsInputs) {
  buildInitialized();
  root->hasNotificationActiveIs(false);
  fullVrf("red");
  EXPECT_FALSE(root->mira(vrf("red")));
  // Notifications are on again before the zombie state is tried, so the missing default Mira below
  // is due to that state alone.
  root->hasNotificationActiveIs(true);
  root->zelDoZombieReactors(true);
  mfibConfigIs("default");
  routingInfoIs("default");
  EXPECT_FALSE(root->mira(vrf("default")));
  root->zelDoZombieReactors(false);
  // The configuration that arrived during the zombie state is still in place. Deleting the routing
  // information and adding it again gives the root a fresh change to react to, and that creates
  // the Mira.
  routingInfoDir->deleteEntity("default");
  routingInfoIs("default");
  EXPECT_TRUE(root->mira(vrf("default")));
}

TEST_F(MiraRootFixture, PrefixRouteStatusesAreKeptPerSliceOfTheirType) {
  using Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus;
  prefixMrouteStatusDir->entityIs(Vorn::make<PrefixMrouteStatus>("slice0"));
  // This slice holds an entity of another type, so it must be left out although its name is
  // present in the directory.
  prefixMrouteStatusDir->entityIs(Vorn::make<Zel::Dir>("slice1"));
  buildInitialized();
  EXPECT_TRUE(root->prefixMrouteStatus("slice0"));
  EXPECT_FALSE(root->prefixMrouteStatus("slice1"));
  EXPECT_EQ(root->prefixMrouteStatus().size(), 1u);
  // The two slices swap types under unchanged names. The root therefore has to check the type
  // again on every replacement, adding slice1 and dropping slice0.
  prefixMrouteStatusDir->entityIs(Vorn::make<PrefixMrouteStatus>("slice1"));
  prefixMrouteStatusDir->entityIs(Vorn::make<Zel::Dir>("slice0"));
  EXPECT_FALSE(root->prefixMrouteStatus("slice0")) << "an entity of another type takes the slice's place";
  EXPECT_TRUE(root->prefixMrouteStatus("slice1"));
  // slice0 still has an entity in the directory, but one of another type, so removing slice1
  // leaves the root's collection empty.
  prefixMrouteStatusDir->deleteEntity("slice1");
  EXPECT_TRUE(root->prefixMrouteStatus().empty());
}

}  // namespace
}  // namespace MiraRootTest
