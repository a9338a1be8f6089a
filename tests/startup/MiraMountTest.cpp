// The mount catalogue: registration of the mounts, look-ups by path and type, the per-family
// parts, the toggled and published tables, and initialisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "StartupFixture.h"
#include "kordex/Cell.h"
#include "kordex/RequestLog.h"

namespace StartupTest {
namespace {

using Fanorel::MiraMount;
using Nivo::AddressFamily;

// Fixture for the catalogue tests. A test typically publishes entities in the managers kem and
// shmem inherited from the base, optionally registers the mounts through registerMounts(), runs
// the look-ups through initialize() and then compares the catalogue's attributes with what was
// published. Registration and look-up are independent steps here: several tests initialise a
// catalogue without having registered anything on it.
class MiraMountTest : public StartupFixture {
 protected:
  // The base fixture is set up first and torn down last, so the catalogue exists only between the
  // two. SetUp does no registration and no look-up, so a test body starts with a newly built
  // catalogue and can still set toggles or publish entities before either step.
  void SetUp() override {
    StartupFixture::SetUp();
    mount = Fanorel::miraMountFactory();
  }
  // Drops the fixture's reference to the catalogue before the base takes down the rest.
  void TearDown() override {
    mount = nullptr;
    StartupFixture::TearDown();
  }
  // Registers on fresh groups and returns the shared-memory mounts.
  std::vector<ZelSharedMem::MountRecord> registerMounts(bool published = true) {
    // New groups on each call keep the returned records limited to this one registration, which is
    // what lets the tests compare exact sizes and indexes.
    auto const k = kem->getMountGroup(nullptr);
    auto const s = shmem->getMountGroup();
    mount->mountAllWithArgs(*k, *s, published);
    // The state-database half of the result goes into a member because the return value carries
    // the shared-memory half. It is a copy of what this call registered, replaced by the next
    // call.
    kordexMounts = k->mounts();
    return s->mounts();
  }
  // Reduces mount records to their paths, keeping order and duplicates, for tests that care about
  // neither type nor mount information.
  static std::vector<std::string> paths(std::vector<ZelSharedMem::MountRecord> const &m) {
    std::vector<std::string> out;
    for (auto const &r : m) out.push_back(r.path);
    return out;
  }
  // Publishes the tunnel directories before the look-ups, because those take what exists at the
  // time they run. Tests that expect a non-null vxlanTunnelConfigDir() or a count of six tunnel
  // directories depend on this order.
  void initialize() {
    publishTunnelDirs();
    mount->initializeMounts(kem, shmem);
  }
  // Dereferences the family's part without a null check, so it is meant for ipv4 and ipv6, the two
  // parts a new catalogue has. The reference belongs to the current catalogue: after a test
  // assigns a new one to mount, call af() again.
  Fanorel::MiraAfMount &af(AddressFamily a) { return *mount->afMount(a); }

  // Some tests replace this in the middle of their body to start over with an empty catalogue, so
  // references taken from the old one must not be kept across that assignment.
  Vorn::Ptr<MiraMount> mount;
  // Filled by registerMounts() alone; it is empty in a test that registers through some other
  // route.
  std::vector<Kordex::MountEntry> kordexMounts;
};

// State before any registration or look-up: both family parts and both tunnel collections are
// already there, so callers can reach them early, while the attributes filled by look-ups are null
// and the initialized flag is false.
TEST_F(MiraMountTest, ConstructedCatalogueHasBothFamiliesAndEmptyTunnelCollections) {
  EXPECT_EQ(mount->afMountColl().size(), 2u);
  EXPECT_EQ(af(AddressFamily::ipv4).af(), AddressFamily::ipv4);
  EXPECT_EQ(af(AddressFamily::ipv6).af(), AddressFamily::ipv6);
  EXPECT_EQ(mount->tunnelConfigDirColl()->tunnelConfigDirCount(), 0u);
  EXPECT_EQ(mount->tunnelStatusDirColl()->tunnelStatusDirCount(), 0u);
  EXPECT_FALSE(mount->vxlanEnabledStatus());
  EXPECT_FALSE(mount->kordexEm());
  EXPECT_FALSE(mount->initialized());
}

TEST_F(MiraMountTest, StateDatabaseMountsGoThroughTheProfile) {
  registerMounts();
  // The comparison is of whole vectors, so a changed order, a missing entry, an extra entry or a
  // different access flag fails here. The checks below then pin single entries independently of
  // the profile's own contents.
  EXPECT_EQ(kordexMounts, Kordex::mountProfile("Mroute-include"));
  // Counts entries equal in both path and flag and wants exactly one. A path mounted with the
  // opposite access gives 0 and a path mounted twice with the same access gives 2, and both fail.
  auto const has = [&](std::string const &p, bool writable) {
    return std::ranges::count(kordexMounts, Kordex::MountEntry{p, writable}) == 1;
  };
  EXPECT_TRUE(has("vxlan/enabledStatus", false));
  EXPECT_TRUE(has(Cell::path("redundancy/status", 0), false));
  EXPECT_TRUE(has("routing/multicast/hardwareConfig", true));
  EXPECT_TRUE(has("vxlan/multicast/bumTunnel/status", true));
  EXPECT_TRUE(has("irb/multicast/gmpProxyStatus", false));
  EXPECT_TRUE(has("routing6/multicast/fib", false));
  EXPECT_TRUE(has(Routing::Multicast::Fib::Hardware::Status::mountPath(AddressFamily::ipv6), true));
}

// Fixes the registration order by index. With both optional groups on, indexes 0 to 4 are the
// catalogue's own mounts, 5 to 15 the IPv4 ones and 16 to 26 the IPv6 ones. A mount added in the
// middle shifts the later indexes used below.
TEST_F(MiraMountTest, SharedMemoryMountsInOrderWithTheirMountInformation) {
  using Routing::Multicast::IpTunnelForwardingStatus;
  auto const m = registerMounts();
  // 5 + 2 * 11 = 27 records. This is an ASSERT because the lines below index up to m[26], which a
  // shorter vector would not have.
  ASSERT_EQ(m.size(), 5u + 2 * 11u);
  EXPECT_EQ(m[0].typeName, "Routing::Multicast::MvpnIntfStatus");
  EXPECT_EQ(
      std::get<ZelVesk::MountInfo>(m[0].info),
      ZelVesk::MountInfo(ZelVesk::ZelVeskType::collectionReader, ZelVesk::CollectionInfo("vrfIntfId", 1024, true)));
  // std::get throws if the record holds the other kind of mount information, so these lines check
  // which kind a mount uses as well as its values.
  EXPECT_EQ(std::get<ZelPelgar::MountInfo>(m[1].info), ZelPelgar::MountInfo(false, true, true));
  EXPECT_EQ(m[2].path, "irb/multicast/gateway/esStatus");
  EXPECT_EQ(m[3].path, "hardware/counter/mvpnTunnel/mrouteToTunnelCounterKeyTable");
  EXPECT_EQ(
      std::get<ZelVesk::MountInfo>(m[3].info),
      ZelVesk::MountInfo(ZelVesk::ZelVeskType::writer, ZelVesk::CollectionInfo("counterKeyMapEntry", 4096, false)));
  EXPECT_EQ(m[4].path, "routing/multicast/oifset/config");
  EXPECT_EQ(std::get<ZelPelgar::MountInfo>(m[4].info), ZelPelgar::MountInfo(false, false, true));
  // Then eleven per family, IPv4 first.
  EXPECT_EQ(m[5].path, Irb::Multicast::IgmpProxyStatus::mergedAfMountPath(AddressFamily::ipv4));
  EXPECT_EQ(m[9].path, IpTunnelForwardingStatus::mountPath(AddressFamily::ipv4));
  // Ninth mount of the IPv4 block: 5 + 8 = 13.
  EXPECT_EQ(m[13].typeName, "Vesk::Multicast::L2MrouteConfig");
  EXPECT_EQ(std::get<ZelVesk::MountInfo>(m[13].info),
            ZelVesk::MountInfo(ZelVesk::ZelVeskType::writer, ZelVesk::CollectionInfo("mroute", 20480, false)));
  // Last mount of the IPv4 block: 5 + 10 = 15. Its IPv6 counterpart is eleven further on, at 15 +
  // 11 = 26, the last record of the whole registration.
  EXPECT_EQ(m[15].path, "hardware/counter/ipv4Mcast/mrouteCounterKeyMap");
  EXPECT_EQ(std::get<ZelVesk::MountInfo>(m[15].info),
            ZelVesk::MountInfo(ZelVesk::ZelVeskType::writer,
                               ZelVesk::CollectionInfo("mrouteCounterKeyMapEntry", 131072, true)));
  EXPECT_EQ(m[26].path, "hardware/counter/ipv6Mcast/mrouteCounterKeyMap");
  // Every mounted table exists, created through the registry under its type.
  for (auto const &r : m) EXPECT_EQ(shmem->getEntity(r.path)->typeData()->name, r.typeName) << r.path;
}

// Registering with published set to false leaves out the tables the catalogue would write for
// others, and the later look-ups then find nothing at those paths. The attributes end up null
// without disturbing their neighbours.
TEST_F(MiraMountTest, WithoutPublishedTablesTheirMountsAndLookUpsAreAbsent) {
  auto const m = registerMounts(false);
  // 20 records instead of 27: the catalogue loses the oifset configuration, and each family loses
  // its VXLAN decapsulation table and its L2 and L3 mroute configurations, so 1 + 2 * 3 = 7 are
  // missing.
  EXPECT_EQ(m.size(), 4u + 2 * 8u);
  // The look-ups take no published argument. They report the absence because registration did not
  // create the tables.
  initialize();
  EXPECT_FALSE(mount->oifSetConfig());
  for (auto a : {AddressFamily::ipv4, AddressFamily::ipv6}) {
    EXPECT_FALSE(af(a).mrouteVxlanDecapTable());
    EXPECT_FALSE(af(a).l2MrouteConfig());
    EXPECT_FALSE(af(a).l3MrouteConfig());
    EXPECT_TRUE(af(a).evpnGmpProxyStatus());  // the rest as usual
    EXPECT_TRUE(af(a).ipTunnelForwardingStatusRemoteDomain());
  }
  EXPECT_TRUE(mount->oismGatewayStatus());
}

TEST_F(MiraMountTest, SharedMemoryLookUpsFindWhatWasMounted) {
  registerMounts();
  initialize();
  // Compares with the entity the manager itself returns for the path, which shows that the
  // catalogue hands out the mounted table and not another object of the same type.
  EXPECT_EQ(mount->mvpnIntfStatus(), shmem->getEntity(Routing::Multicast::MvpnIntfStatus::mountPath()));
  EXPECT_TRUE(mount->oismFloodSet());
  EXPECT_TRUE(mount->oifSetConfig());
  EXPECT_TRUE(mount->mrouteCounterIndexToTunnelCounterKeyTable());
  EXPECT_FALSE(mount->vrfIdToNameStatus());  // mounted by the hosting agent, which did not
  for (auto a : {AddressFamily::ipv4, AddressFamily::ipv6}) {
    auto &m = af(a);
    // The list gathers the eleven look-ups of one family, matching the eleven mounts it registers.
    // A failure names the family but not the look-up, so use the per-path checks in the last test
    // of the file to find which one it was.
    for (bool found : {bool(m.evpnGmpProxyStatus()), bool(m.staticGmpProxyStatus()), bool(m.ipTunnelDecapConfig()),
                       bool(m.irbStatus()), bool(m.mrouteVxlanDecapTable()), bool(m.ipTunnelForwardingStatus()),
                       bool(m.ipTunnelForwardingStatusRemoteDomain()), bool(m.mplsVrfStatus()),
                       bool(m.l2MrouteConfig()), bool(m.l3MrouteConfig()), bool(m.mrouteCounterKeyMapTable())})
      EXPECT_TRUE(found) << Zel::enumText(a);
    // Both look-ups yield a table of the same type, so a mixed-up path would still give a non-null
    // result. Comparing the two pointers shows they come from different paths.
    EXPECT_NE(m.evpnGmpProxyStatus(), m.staticGmpProxyStatus());
  }
  // This table appears after initialisation, so the attribute checked as null above has to be
  // looked up again. Calling setShmemMounts() directly repeats the shared-memory look-ups on a
  // catalogue that is already initialised.
  shmem->entityIs("vrf/vrfIdMapStatus", "Vrf::VrfIdMap::Status");
  mount->setShmemMounts(shmem);
  EXPECT_TRUE(mount->vrfIdToNameStatus());
}

// The toggle governs two separate steps, and both are tested: registration must not mount the
// counter tables, and the look-up must not pick one up even when it exists.
TEST_F(MiraMountTest, CounterTablesOnlyWithTheirToggle) {
  // SetUp has already built the catalogue at this point, yet the override has to take effect. The
  // toggle must therefore be read when mounting and looking up, not when the catalogue is
  // constructed.
  Toggle::overrideIs("MvpnTunnelIngressCounters", false);
  auto const m = paths(registerMounts());
  // 24 records instead of 27: one counter table of the catalogue and one per family are gone,
  // while the published tables stay.
  EXPECT_EQ(m.size(), 4u + 2 * 10u);
  for (auto const &p : m) EXPECT_EQ(p.find("hardware/counter"), std::string::npos) << p;
  // A table someone else put there is not looked up either.
  shmem->entityIs("hardware/counter/mvpnTunnel/mrouteToTunnelCounterKeyTable",
                  "Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable");
  // The table just placed in shared memory has the right path and type, so a null result below can
  // come only from the toggle.
  initialize();
  EXPECT_FALSE(mount->mrouteCounterIndexToTunnelCounterKeyTable());
  EXPECT_FALSE(af(AddressFamily::ipv4).mrouteCounterKeyMapTable());
}

// Entities are published before initialize() and compared by identity afterwards. No mounts are
// registered in this test: the look-up needs just an entity of the expected type at the path, and
// a path with nothing on it leaves its attribute null.
TEST_F(MiraMountTest, StateDatabaseLookUpsByPathAndType) {
  auto const enabled = kem->entityIs<Vxlan::EnabledStatus>("vxlan/enabledStatus");
  auto const redundancy = kem->entityIs<Redundancy::RedundancyStatus>(Cell::path("redundancy/status", 0));
  auto const rib =
      kem->entityIs<Tunnel::TunnelTable::MulticastTunnelRib>(Tunnel::TunnelTable::MulticastTunnelRib::mountPath());
  auto const ip = kem->entityIs<Ip::Status>("ip/status");
  initialize();
  EXPECT_EQ(mount->vxlanEnabledStatus(), enabled);
  EXPECT_EQ(mount->redundancyStatus(), redundancy);
  EXPECT_EQ(mount->mcastTunnelRib(), rib);
  EXPECT_EQ(mount->ipStatus(), ip);
  EXPECT_FALSE(mount->ip6Status());  // nothing there
  EXPECT_FALSE(mount->bridgingConfig());
  // Non-null because initialize() publishes the tunnel directories first; the test body itself
  // publishes none.
  EXPECT_TRUE(mount->vxlanTunnelConfigDir());
  EXPECT_TRUE(mount->initialized());
}

// A look-up checks the type as well as the path. An entity of another type counts as not found,
// and the pass must carry on to the attributes that follow it.
TEST_F(MiraMountTest, MistypedEntityGivesNullAndTheLookUpsGoOn) {
  kem->entityIs<Bridging::HwCapabilities>("bridging/config");  // the wrong type at that path
  // In look-up order both of these paths come after bridging/config, so finding them proves that
  // the mismatch there did not end the pass.
  auto const caps = kem->entityIs<Bridging::HwCapabilities>("bridging/hwcapabilities");
  auto const topo = kem->entityIs<Bridging::Topology::Config>("bridging/topology/config");
  // The same mismatch on the shared-memory side: the path of the flood set holds a table of the
  // gateway status type.
  shmem->entityIs(Routing::Multicast::Evpn::OismFloodSet::mountPath(), "Irb::Multicast::GatewayEsStatus");
  initialize();
  EXPECT_FALSE(mount->bridgingConfig());
  EXPECT_EQ(mount->bridgingHwCapabilities(), caps);
  EXPECT_EQ(mount->brTopo(), topo);
  EXPECT_FALSE(mount->oismFloodSet());
}

// The entity is present throughout, so the toggle alone decides between null and found.
TEST_F(MiraMountTest, GmpProxyStatusOnlyWithOismMplsTunnel) {
  kem->entityIs<Irb::Multicast::GmpProxyStatus>("irb/multicast/gmpProxyStatus");
  Toggle::overrideIs("OismMplsTunnel", false);
  initialize();
  EXPECT_FALSE(mount->gmpProxyStatus());
  Toggle::overrideIs("OismMplsTunnel", true);
  // The attribute is filled during the state-database look-ups, so they are run again after the
  // toggle has changed. Rebuilding the catalogue is not needed for that.
  mount->setKordexMounts(kem);
  EXPECT_TRUE(mount->gmpProxyStatus());
}

// Runs the look-ups under the four combinations of two toggles. The status at client 0 is found on
// IPv4 in all of them, while those at clients 2 and 3 need at least one of the toggles on.
TEST_F(MiraMountTest, MvpnEncapsulationStatusesOnlyOnIpv4) {
  using Routing::Multicast::MvpnClient;
  using Routing::Multicast::MvpnTunnelEncapStatus;
  // Publishes the statuses for both families although IPv6 must not use them. The null results for
  // IPv6 below are then the catalogue's choice and not the effect of an empty path.
  for (auto a : {AddressFamily::ipv4, AddressFamily::ipv6})
    for (unsigned client : {0u, 2u, 3u})
      kem->entityIs<MvpnTunnelEncapStatus>(MvpnTunnelEncapStatus::mountPath(a, MvpnClient(client)));
  // The first two members are toggle settings and the third is the expected result: whether the
  // static and OISM statuses are found. In the table below, others equals refactor || oism, so
  // just the last row expects them to be absent.
  struct Case {
    bool refactor, oism, others;
  };
  for (auto const &k :
       {Case{true, true, true}, Case{false, true, true}, Case{true, false, true}, Case{false, false, false}}) {
    // A new catalogue for each row, so that no pointer found under the previous toggles is left in
    // place and mistaken for a result of this row.
    mount = Fanorel::miraMountFactory();
    // Clears the previous row's overrides before setting this row's, which keeps the rows
    // independent of their order.
    Toggle::reset();
    Toggle::overrideIs("MvpnMiraRefactor", k.refactor);
    Toggle::overrideIs("OismMplsTunnel", k.oism);
    initialize();
    auto &v4 = af(AddressFamily::ipv4);
    EXPECT_TRUE(v4.mvpnTunnelEncapStatus());
    // The two streamed flags identify the row in a failure message: "falsetrue" means refactor off
    // and oism on.
    EXPECT_EQ(bool(v4.oismTunnelEncapStatus()), k.others) << k.refactor << k.oism;
    EXPECT_EQ(bool(v4.staticMvpnTunnelEncapStatus()), k.others) << k.refactor << k.oism;
    // Also holds in the row where the OISM status is null, because the other one is found there.
    // In the remaining rows it shows that two statuses of one type were taken from different
    // paths.
    EXPECT_NE(v4.oismTunnelEncapStatus(), v4.mvpnTunnelEncapStatus());
    auto &v6 = af(AddressFamily::ipv6);
    EXPECT_FALSE(v6.mvpnTunnelEncapStatus());
    EXPECT_FALSE(v6.oismTunnelEncapStatus());
    EXPECT_FALSE(v6.staticMvpnTunnelEncapStatus());
  }
}

// Several entities are published for one family only. A look-up that used the other family's path
// would show up as a null where an entity is expected, or as an entity where null is expected.
TEST_F(MiraMountTest, PerFamilyLookUpsUseTheFamilysPaths) {
  auto const fib4 = kem->entityIs<Zel::Dir>("routing/multicast/fib");
  auto const fib6 = kem->entityIs<Zel::Dir>("routing6/multicast/fib");
  // Published for IPv6 only, and the hardware status below for IPv4 only, so the two attributes
  // test the separation in both directions.
  auto const leak6 =
      kem->entityIs<Routing::Multicast::VrfLeak::McastVrfLeakConfig>("routing6/multicast/vrf/leakConfig");
  auto const hw4 = kem->entityIs<Routing::Multicast::Fib::Hardware::Status>(
      Routing::Multicast::Fib::Hardware::Status::mountPath(AddressFamily::ipv4));
  auto const sparse = kem->entityIs<Routing::Multicast::Fib::ReadyStatus>(
      Routing::Multicast::Fib::ReadyStatus::mountPath(AddressFamily::ipv4, "sparsemode"));
  initialize();
  EXPECT_EQ(af(AddressFamily::ipv4).mfibDir(), fib4);
  EXPECT_EQ(af(AddressFamily::ipv6).mfibDir(), fib6);
  EXPECT_EQ(af(AddressFamily::ipv6).vrfLeakConfig(), leak6);
  EXPECT_FALSE(af(AddressFamily::ipv4).vrfLeakConfig());
  EXPECT_EQ(af(AddressFamily::ipv4).mfibHardwareStatus(), hw4);
  EXPECT_FALSE(af(AddressFamily::ipv6).mfibHardwareStatus());
  // Only the sparse-mode application publishes a ready status.
  auto const &ready = af(AddressFamily::ipv4).mfibReadyStatusColl();
  // Ready statuses are looked up for three applications, sparsemode, static and bidir, but an
  // application without an entity gets no entry at all instead of a null one. The size must be
  // asserted first, since the next line dereferences begin().
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready.begin()->first, "sparsemode");
  EXPECT_EQ(af(AddressFamily::ipv4).mfibReadyStatus("sparsemode"), sparse);
  EXPECT_TRUE(af(AddressFamily::ipv6).mfibReadyStatusColl().empty());
}

// Drives mfibReadyStatusIs() directly, without any look-up pass. The null argument acts as a
// removal, which keeps null statuses out of the collection; asking for a name that has no entry
// yields null.
TEST_F(MiraMountTest, ReadyStatusEntries) {
  auto &m = af(AddressFamily::ipv4);
  // The path is arbitrary: the entity is passed in by hand, so nothing looks it up there.
  auto const s = kem->entityIs<Routing::Multicast::Fib::ReadyStatus>("a");
  m.mfibReadyStatusIs("static", nullptr);  // a null status adds nothing
  EXPECT_TRUE(m.mfibReadyStatusColl().empty());
  m.mfibReadyStatusIs("static", s);
  EXPECT_EQ(m.mfibReadyStatus("static"), s);
  m.mfibReadyStatusIs("static", nullptr);  // and removes a present entry
  EXPECT_FALSE(m.mfibReadyStatus("static"));
}

TEST_F(MiraMountTest, LeakConfigPathOfAnotherFamilyIsAnAssertion) {
  // The exception is caught by hand because the message matters as well as the type. FAIL() covers
  // the case where the call returns normally.
  try {
    Routing::Multicast::VrfLeak::McastVrfLeakConfig::mountPath(AddressFamily::unknown);
    FAIL() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "Unsupported address family");
  }
}

// The first initialisation builds the IP views and fills both tunnel collections before the
// initialized attribute announces itself. Repeating the initialisation, or clearing the flag, must
// leave those objects as they were.
TEST_F(MiraMountTest, InitialisationBuildsIpViewsAndTunnelCollectionsOnce) {
  // Only the IPv6 status is published. That gives one view with a status behind it and one
  // without, and both views must be created.
  auto const ip6 = kem->entityIs<Ip6::Status>("ip6/status");
  Recorder rec(mount.get(), [&](Zel::AttrId attr, Zel::Change const &) {
    // Subscribers of initialized already see what handleInitialized built.
    if (attr == MiraMount::attrInitialized_) {
      // This runs inside the notification, so it fails if the flag is announced before the
      // directories are collected. It runs a second time when the flag is cleared near the end,
      // where the count must still be six.
      EXPECT_EQ(mount->tunnelConfigDirColl()->tunnelConfigDirCount(), 6u);
    }
  });
  initialize();
  // The family part holds its view through a type common to both families, and the cast brings
  // back the family's own type so its status can be read. The assertions that follow guard the
  // dereferences below them.
  auto const v4 = Vorn::ptrCast<IpGen::Ipv4Status>(af(AddressFamily::ipv4).ipGenStatus());
  auto const v6 = Vorn::ptrCast<IpGen::Ipv6Status>(af(AddressFamily::ipv6).ipGenStatus());
  ASSERT_TRUE(v4);
  ASSERT_TRUE(v6);
  EXPECT_FALSE(v4->ipStatus());  // built on "ip/status", which nothing published
  EXPECT_EQ(v6->ip6Status(), ip6);
  using Multicast::Tunnel::TunnelType;
  auto const &configs = *mount->tunnelConfigDirColl();
  // Each tunnel type must lead to its own directory. The pairs to watch are those whose names
  // differ, such as mpls with the mvpn directory and vxlanIR with the HER directory.
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::vxlanMcast), mount->vxlanTunnelConfigDir());
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::vxlanIR), mount->vxlanHerTunnelConfigDir());
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::vpls), mount->vplsTunnelConfigDir());
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::gre), mount->greTunnelConfigInfo());
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::mpls), mount->mvpnTunnelConfigDir());
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::vxlanBum), mount->vxlanBumTunnelConfigDir());
  EXPECT_EQ(mount->tunnelStatusDirColl()->tunnelStatusDir(TunnelType::gre), mount->greTunnelStatusInfo());
  EXPECT_EQ(mount->tunnelStatusDirColl()->tunnelStatusDirCount(), 6u);

  // A second pass on an initialised catalogue. The flag is already true, so subscribers get no
  // further notification and the count stays at 1.
  mount->initializeMounts(kem, shmem);
  EXPECT_EQ(rec.count("initialized"), 1u);
  EXPECT_EQ(af(AddressFamily::ipv4).ipGenStatus(), v4);  // handleInitialized ran once

  // Clearing the flag is a change and is therefore notified, which raises the count to 2, but it
  // does not take down the collections.
  mount->initializedIs(false);  // only clears the flag
  EXPECT_EQ(rec.count("initialized"), 2u);
  EXPECT_EQ(mount->tunnelConfigDirColl()->tunnelConfigDirCount(), 6u);
}

// What the catalogue asks of the two stand-ins, read from their request log, and where every
// looked-up entity comes from.

// The requests logged since the last clear, without the managers' names ("shmem: mount(...)").
std::vector<std::string> loggedRequests() {
  std::vector<std::string> out;
  for (auto const &r : Kordex::requestLog().entries()) {
    std::string t = r.text();
    // Removes the space and the manager's name but keeps the colon. With a manager named m1,
    // "shmem m1: doClose()" has " m1:" at position 5, and erasing 2 + 1 = 3 characters leaves
    // "shmem: doClose()". Text without that pattern passes through unchanged.
    if (auto const at = t.find(" " + r.manager + ":"); at != std::string::npos) t.erase(at, r.manager.size() + 1);
    out.push_back(std::move(t));
  }
  return out;
}

// Every shared-memory mount the catalogue may register, in registration order, with what adds it.
enum class When { always, counters, published };
// One row of the expected registration. Rows are filtered by their condition and never reordered,
// so the table's order is also the expected order for every combination of settings.
struct ShmemMount {
  // A row with always is expected in any case, counters needs the ingress counter toggle, and
  // published needs the published argument of the registration.
  When when;
  // The request as it appears in the log after the "shmem: " prefix, which shmemMountRequests()
  // adds.
  char const *request;
};
// Holds 27 rows: 17 always, 3 for counters and 7 for published tables. Long requests are split
// into adjacent string literals that the language joins, so the blank at the end of a piece is
// part of the expected text.
ShmemMount const kShmemMounts[] = {
    {When::always,
     "mount(routing/multicast/mvpn/intfStatus, Routing::Multicast::MvpnIntfStatus, "
     "Vesk(collectionReader, vrfIntfId, 1024, True))"},
    {When::always,
     "mount(routing/multicast/evpn/oismFloodSet, Routing::Multicast::Evpn::OismFloodSet, Pelgar(False, True, True))"},
    {When::always, "mount(irb/multicast/gateway/esStatus, Irb::Multicast::GatewayEsStatus, Vesk(reader))"},
    {When::counters,
     "mount(hardware/counter/mvpnTunnel/mrouteToTunnelCounterKeyTable, "
     "Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable, Vesk(writer, counterKeyMapEntry, 4096, False))"},
    {When::published,
     "mount(routing/multicast/oifset/config, Pelgar::Multicast::OifSetConfig, Pelgar(False, False, True))"},
    // IPv4
    {When::always, "mount(irb/multicast/igmpProxy/status/merged, Irb::Multicast::IgmpProxyStatus, Vesk(reader))"},
    {When::always, "mount(irb/multicast/igmpProxy/status/client6, Irb::Multicast::IgmpProxyStatus, Vesk(reader))"},
    {When::always,
     "mount(routing/multicast/iptunnel/decapConfig, Routing::Multicast::IpTunnelDecapConfig, Vesk(reader))"},
    {When::always, "mount(irb/multicast/irbStatus/client3, Irb::Multicast::McastIrbStatus, Vesk(reader))"},
    {When::always,
     "mount(routing/multicast/iptunnel/forwardingStatus, Routing::Multicast::IpTunnelForwardingStatus, "
     "Pelgar(False, True, True))"},
    {When::always,
     "mount(routing/multicast/iptunnel/forwardingStatusRemoteDomain, Routing::Multicast::IpTunnelForwardingStatus, "
     "Pelgar(False, True, True))"},
    {When::published,
     "mount(routing/multicast/vxlanDecap/table, Fanorel::MrouteVxlanDecapTable, "
     "Vesk(writer, mrouteVxlanDecap, 4096, False))"},
    {When::published,
     "mount(routing/multicast/l3mroute/config, Pelgar::Multicast::L3MrouteConfig, Pelgar(False, False, True))"},
    {When::published,
     "mount(routing/multicast/l2mroute/config, Vesk::Multicast::L2MrouteConfig, Vesk(writer, mroute, 20480, False))"},
    {When::always, "mount(routing/multicast/mvpn/vrfStatus/client3, Routing::Multicast::MvpnVrfStatus, Vesk(reader))"},
    {When::counters,
     "mount(hardware/counter/ipv4Mcast/mrouteCounterKeyMap, Routing::Multicast::MrouteCounterKeyMapTable, "
     "Vesk(writer, mrouteCounterKeyMapEntry, 131072, True))"},
    // IPv6
    {When::always, "mount(irb/multicast/mldProxy/status/merged, Irb::Multicast::IgmpProxyStatus, Vesk(reader))"},
    {When::always, "mount(irb/multicast/mldProxy/status/client6, Irb::Multicast::IgmpProxyStatus, Vesk(reader))"},
    {When::always,
     "mount(routing6/multicast/iptunnel/decapConfig, Routing::Multicast::IpTunnelDecapConfig, Vesk(reader))"},
    {When::always, "mount(irb/multicast6/irbStatus/client3, Irb::Multicast::McastIrbStatus, Vesk(reader))"},
    {When::always,
     "mount(routing6/multicast/iptunnel/forwardingStatus, Routing::Multicast::IpTunnelForwardingStatus, "
     "Pelgar(False, True, True))"},
    {When::always,
     "mount(routing6/multicast/iptunnel/forwardingStatusRemoteDomain, Routing::Multicast::IpTunnelForwardingStatus, "
     "Pelgar(False, True, True))"},
    {When::published,
     "mount(routing6/multicast/vxlanDecap/table, Fanorel::MrouteVxlanDecapTable, "
     "Vesk(writer, mrouteVxlanDecap, 4096, False))"},
    {When::published,
     "mount(routing6/multicast/l3mroute/config, Pelgar::Multicast::L3MrouteConfig, Pelgar(False, False, True))"},
    {When::published,
     "mount(routing6/multicast/l2mroute/config, Vesk::Multicast::L2MrouteConfig, Vesk(writer, mroute, 20480, False))"},
    {When::always, "mount(routing6/multicast/mvpn/vrfStatus/client3, Routing::Multicast::MvpnVrfStatus, Vesk(reader))"},
    {When::counters,
     "mount(hardware/counter/ipv6Mcast/mrouteCounterKeyMap, Routing::Multicast::MrouteCounterKeyMapTable, "
     "Vesk(writer, mrouteCounterKeyMapEntry, 131072, True))"},
};

// Builds the expected log lines for one combination of settings. Both on gives 27 lines, counters
// without published tables 20, published tables without counters 24, and neither 17, in agreement
// with the sizes the earlier tests work out.
std::vector<std::string> shmemMountRequests(bool counters, bool published) {
  std::vector<std::string> out;
  for (auto const &m : kShmemMounts)
    if (m.when == When::always || (m.when == When::counters && counters) || (m.when == When::published && published))
      out.push_back(std::string("shmem: ") + m.request);
  return out;
}

// The mount profile "Mroute-include", entry by entry: the catalogue's paths in look-up order,
// then each family's.
std::vector<Kordex::MountEntry> expectedProfile() {
  // There are 34 entries for the catalogue, 24 for IPv4 and 21 for IPv6, 79 in total. The flag is
  // true for writable mounts: the hardware configuration, the twelve tunnel directories, and each
  // family's FIB hardware status and PIM interface status. The tests compare whole vectors, so a
  // new path has to be inserted at its look-up position.
  std::vector<Kordex::MountEntry> e = {
      {"vxlan/enabledStatus", false},
      {"interface/status/eth/vxlan", false},
      {"vxlan/mlag/status", false},
      {"l3/intf/status", false},
      {"bridging/config", false},
      {"bridging/hwcapabilities", false},
      {"evpn/status", false},
      {"interface/status/eth/intf", false},
      {"bridging/topology/config", false},
      {"bridging/vlan/status", false},
      {"lag/config", false},
      {"interface/status/eth/lag", false},
      {Cell::path("redundancy/status", 0), false},
      {"redundancy/config", false},
      {"mlag/status", false},
      {Cell::path("ip/vrf/status/local", 0), false},
      {"ip/status", false},
      {"ip6/status", false},
      {"routing/multicast/hardwareConfig", true},
      {"vxlan/multicast/tunnel/config", true},
      {"vxlan/multicast/herTunnel/config", true},
      {"routing/multicast/vpls/config", true},
      {"routing/multicast/gre/config", true},
      {"routing/multicast/vpn/config", true},
      {"vxlan/multicast/bumTunnel/config", true},
      {"vxlan/multicast/tunnel/status", true},
      {"vxlan/multicast/herTunnel/status", true},
      {"routing/multicast/vpls/status", true},
      {"routing/multicast/gre/status", true},
      {"routing/multicast/vpn/status", true},
      {"vxlan/multicast/bumTunnel/status", true},
      {"tunnel/tunnelTable/multicastTunnelRib", false},
      {"irb/multicast/gmpProxyStatus", false},
      {Cell::path("vrf/vrfNameStatus", 0), false},
      // IPv4
      {"routing/multicast/iptunnel/vlanGroupStatus/type0", false},
      {"routing/multicast/iptunnel/vlanGroupStatus/type3", false},
      {"routing/multicast/mbrIntf", false},
      {"routing/multicast/vrfEnabledStatus", false},
      {"routing/multicast/pim/status", false},
      {"routing/multicast/fib", false},
      {"routing/multicast/fib/hardware/status", true},
      {"routing/multicast/readyStatus/sparsemode", false},
      {"routing/multicast/readyStatus/static", false},
      {"routing/multicast/readyStatus/bidir", false},
      {"routing/multicast/vrfConfig", false},
      {"multicastIntfs/application", false},
      {"routing/multicast/fib/pimIntf/status", true},
      {"routing/multicast/vxlan/status", false},
      {"routing/hardware/multicast/prefix/status", false},
      {"routing/vrf/routingInfo/status", false},
      {"bridging/igmpsnooping/status", false},
      {"routing/multicast/sparseModeStatus", false},
      {"routing/multicast/vrf/leakConfig", false},
      {"bridging/igmpsnooping/vxlan/config", false},
      {"routing/multicast/evpn/status", false},
      {"routing/multicast/mvpn/tunnelEncapStatus/client3", false},
      {"routing/multicast/mvpn/tunnelEncapStatus/client2", false},
      {"routing/multicast/mvpn/tunnelEncapStatus/client0", false},
      // IPv6: no MVPN encapsulation statuses
      {"routing6/multicast/iptunnel/vlanGroupStatus/type0", false},
      {"routing6/multicast/iptunnel/vlanGroupStatus/type3", false},
      {"routing6/multicast/mbrIntf", false},
      {"routing6/multicast/vrfEnabledStatus", false},
      {"routing6/multicast/pim/status", false},
      {"routing6/multicast/fib", false},
      {"routing6/multicast/fib/hardware/status", true},
      {"routing6/multicast/readyStatus/sparsemode", false},
      {"routing6/multicast/readyStatus/static", false},
      {"routing6/multicast/readyStatus/bidir", false},
      {"routing6/multicast/vrfConfig", false},
      {"multicastIntfs6/application", false},
      {"routing6/multicast/fib/pimIntf/status", true},
      {"routing6/multicast/vxlan/status", false},
      {"routing6/hardware/multicast/prefix/status", false},
      {"routing6/vrf/routingInfo/status", false},
      {"bridging/mldsnooping/status", false},
      {"routing6/multicast/sparseModeStatus", false},
      {"routing6/multicast/vrf/leakConfig", false},
      {"bridging/mldsnooping/vxlan/config", false},
      {"routing6/multicast/evpn/status", false},
  };
  return e;
}

// The Pelgar tables' access checks of one look-up, in order: the catalogue's, then each family's.
std::vector<std::string> const kAccessChecks = {
    "shmem: assertSafeToAccess(routing/multicast/evpn/oismFloodSet)",
    "shmem: assertSafeToAccess(routing/multicast/oifset/config)",
    "shmem: assertSafeToAccess(routing/multicast/iptunnel/forwardingStatus)",
    "shmem: assertSafeToAccess(routing/multicast/iptunnel/forwardingStatusRemoteDomain)",
    "shmem: assertSafeToAccess(routing/multicast/l3mroute/config)",
    "shmem: assertSafeToAccess(routing6/multicast/iptunnel/forwardingStatus)",
    "shmem: assertSafeToAccess(routing6/multicast/iptunnel/forwardingStatusRemoteDomain)",
    "shmem: assertSafeToAccess(routing6/multicast/l3mroute/config)",
};

// Adds checks on the traffic between the catalogue and its managers. Where the base class's tests
// look at results, these also compare the request log, which is shared by both managers and
// therefore shows the order of calls across the two.
class MiraMountRequestsTest : public MiraMountTest {
 protected:
  // The requests of one registration on fresh groups.
  std::vector<std::string> registration(bool published = true) {
    // The groups are opened before the log is cleared, so their getMountGroup requests are not
    // part of the result. What remains is what mountAllWithArgs() itself asks for.
    auto const k = kem->getMountGroup(nullptr);
    auto const s = shmem->getMountGroup();
    Kordex::requestLog().clear();
    mount->mountAllWithArgs(*k, *s, published);
    return loggedRequests();
  }
  // Publishes a T at `path` and returns a check that `get` of `owner` holds exactly it.
  template <class T, class Owner, class Get>
  std::function<bool()> published(std::string const &path, Owner const &owner, Get get) {
    // The entity is created when published() is called, not when the returned check runs. Callers
    // must therefore call it before the look-ups and run the check after them.
    auto const e = kem->entityIs<T>(path);
    // The owner is captured by reference, so it has to outlive the check, and the catalogue must
    // not be replaced in between. The entity is captured by value. Comparing raw pointers demands
    // the very same object, so another entity of the right type does not pass.
    return [&owner, get, e] { return (owner.*get)().get() == e.get(); };
  }
};

// Checks the complete log of a registration under four combinations of settings. The state
// database gets a single request, for the profile, and it precedes the shared-memory mounts
// whatever is switched on.
TEST_F(MiraMountRequestsTest, RegistrationIsTheProfileThenTheSharedMemoryMountsInOrder) {
  struct Case {
    bool counters, published;
  };
  for (auto const &k : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    Toggle::reset();
    Toggle::overrideIs("MvpnTunnelIngressCounters", k.counters);
    // Each row starts from a new catalogue and from reset toggles, so the rows do not influence
    // one another.
    mount = Fanorel::miraMountFactory();
    auto expected = shmemMountRequests(k.counters, k.published);
    // The profile request does not depend on the settings, so it is put in front of the filtered
    // list. With both settings off, the log has 1 + 17 = 18 lines.
    expected.insert(expected.begin(), "kordex: doMountProfile(Mroute-include)");
    EXPECT_EQ(registration(k.published), expected) << k.counters << k.published;
  }
}

TEST_F(MiraMountRequestsTest, ProfileNamesEveryStateDatabasePathWithItsAccessWhateverTheToggles) {
  EXPECT_EQ(Kordex::mountProfile("Mroute-include"), expectedProfile());
  // These toggles decide whether the GMP proxy status and some MVPN encapsulation statuses are
  // looked up. Their paths must stay in the profile even with the toggles off, since the mount
  // list is the same for all settings.
  for (char const *toggle : {"OismMplsTunnel", "MvpnMiraRefactor"}) Toggle::overrideIs(toggle, false);
  EXPECT_EQ(MiraMount::kordexMountEntries(), expectedProfile());
}

// Follows a whole start-up in the log: opening the groups, registration, closing them, and then
// the look-ups. With both settings on that makes 3 + 27 + 2 + 8 = 40 requests.
TEST_F(MiraMountRequestsTest, StartUpOpensBothGroupsRegistersAndClosesSharedMemoryFirst) {
  // Drops whatever the fixture logged while setting up, so the list begins with the first request
  // of start().
  Kordex::requestLog().clear();
  start();
  auto logged = loggedRequests();
  std::vector<std::string> expected = {"kordex: getMountGroup(McastRoot)", "shmem: getMountGroup()",
                                       "kordex: doMountProfile(Mroute-include)"};
  // The temporary vector lives until the loop ends, so its strings can be moved out instead of
  // copied.
  for (auto &m : shmemMountRequests(true, true)) expected.push_back(std::move(m));
  // The shared-memory group must be closed before the state-database group. Swapping the two calls
  // changes the log and fails the comparison below.
  expected.push_back("shmem: doClose()");
  expected.push_back("kordex: doClose(False, '', 0)");
  // Then the mounts complete and the look-ups run their access checks.
  expected.insert(expected.end(), kAccessChecks.begin(), kAccessChecks.end());
  EXPECT_EQ(logged, expected);
}

// The access check belongs to the look-up, not to the mount. Without published tables the oifset
// and L3 mroute configurations are not mounted, yet their three checks are still expected, so the
// list of eight is the same in both rounds.
TEST_F(MiraMountRequestsTest, PelgarLookUpsPassTheAccessCheckMountedOrNot) {
  for (bool published : {true, false}) {
    mount = Fanorel::miraMountFactory();
    registration(published);
    // Clears the registration's requests, leaving those of the look-ups. The exact comparison also
    // shows that the remaining look-ups, for Vesk tables and state-database entities, add nothing
    // to this log.
    Kordex::requestLog().clear();
    initialize();
    EXPECT_EQ(loggedRequests(), kAccessChecks) << published;
  }
}

// Publishes an entity at each of the catalogue's state-database paths, then checks two things:
// that each attribute holds the entity from its own path, and that the attributes are announced in
// a fixed order.
TEST_F(MiraMountRequestsTest, StateDatabaseLookUpsFillEveryAttributeFromItsPathInOrder) {
  auto const &m = *mount;
  using namespace Multicast::Tunnel::TunnelTable;
  using namespace Multicast::Vxlan;
  using M = MiraMount;
  // Building this list publishes the 34 entities, so it has to come before the look-ups. A row
  // pairs the attribute's name, as reported in notifications, with the check of its accessor. The
  // order of the rows is the expected order of notifications and follows the first 34 entries of
  // the profile.
  std::vector<std::pair<char const *, std::function<bool()>>> rows = {
      {"vxlanEnabledStatus", published<Vxlan::EnabledStatus>("vxlan/enabledStatus", m, &M::vxlanEnabledStatus)},
      {"vtiStatusDir", published<Vxlan::VtiStatusDir>("interface/status/eth/vxlan", m, &M::vtiStatusDir)},
      {"vxlanMlagStatus", published<Vxlan::MlagStatus>("vxlan/mlag/status", m, &M::vxlanMlagStatus)},
      {"l3IntfStatusDir", published<L3::Intf::StatusDir>("l3/intf/status", m, &M::l3IntfStatusDir)},
      {"bridgingConfig", published<Bridging::Config>("bridging/config", m, &M::bridgingConfig)},
      {"bridgingHwCapabilities",
       published<Bridging::HwCapabilities>("bridging/hwcapabilities", m, &M::bridgingHwCapabilities)},
      {"evpnStatus", published<Evpn::EvpnStatus>("evpn/status", m, &M::evpnStatus)},
      {"ethIntfStatusDir",
       published<Interface::EthIntfStatusDir>("interface/status/eth/intf", m, &M::ethIntfStatusDir)},
      {"brTopo", published<Bridging::Topology::Config>("bridging/topology/config", m, &M::brTopo)},
      {"vlanStatusDir", published<Bridging::VlanStatusDir>("bridging/vlan/status", m, &M::vlanStatusDir)},
      {"lagConfigDir", published<Lag::Config>("lag/config", m, &M::lagConfigDir)},
      {"lagStatusDir", published<Interface::EthLagIntfStatusDir>("interface/status/eth/lag", m, &M::lagStatusDir)},
      {"redundancyStatus",
       published<Redundancy::RedundancyStatus>(Cell::path("redundancy/status", 0), m, &M::redundancyStatus)},
      {"redundancyConfig", published<Redundancy::RedundancyConfig>("redundancy/config", m, &M::redundancyConfig)},
      {"mlagStatus", published<Mlag::Status>("mlag/status", m, &M::mlagStatus)},
      {"allVrfStatusLocal",
       published<Ip::AllVrfStatusLocal>(Cell::path("ip/vrf/status/local", 0), m, &M::allVrfStatusLocal)},
      {"ipStatus", published<Ip::Status>("ip/status", m, &M::ipStatus)},
      {"ip6Status", published<Ip6::Status>("ip6/status", m, &M::ip6Status)},
      {"multicastHardwareConfig",
       published<Fanorel::MulticastHardwareConfig>("routing/multicast/hardwareConfig", m, &M::multicastHardwareConfig)},
      {"vxlanTunnelConfigDir",
       published<VxlanMcastTunnelConfigDir>("vxlan/multicast/tunnel/config", m, &M::vxlanTunnelConfigDir)},
      {"vxlanHerTunnelConfigDir",
       published<VxlanMcastHerTunnelConfigDir>("vxlan/multicast/herTunnel/config", m, &M::vxlanHerTunnelConfigDir)},
      {"vplsTunnelConfigDir",
       published<Fanorel::VplsPwEncapConfigDir>("routing/multicast/vpls/config", m, &M::vplsTunnelConfigDir)},
      {"greTunnelConfigInfo",
       published<Fanorel::GreEncapActiveConfigInfo>("routing/multicast/gre/config", m, &M::greTunnelConfigInfo)},
      {"mvpnTunnelConfigDir",
       published<McastTunnelConfigDir>("routing/multicast/vpn/config", m, &M::mvpnTunnelConfigDir)},
      {"vxlanBumTunnelConfigDir",
       published<VxlanBumTunnelConfigDir>("vxlan/multicast/bumTunnel/config", m, &M::vxlanBumTunnelConfigDir)},
      {"vxlanTunnelStatusDir",
       published<VxlanMcastTunnelStatusDir>("vxlan/multicast/tunnel/status", m, &M::vxlanTunnelStatusDir)},
      {"vxlanHerTunnelStatusDir",
       published<VxlanMcastHerTunnelStatusDir>("vxlan/multicast/herTunnel/status", m, &M::vxlanHerTunnelStatusDir)},
      {"vplsTunnelStatusDir",
       published<Fanorel::VplsPwEncapStatusDir>("routing/multicast/vpls/status", m, &M::vplsTunnelStatusDir)},
      {"greTunnelStatusInfo",
       published<Fanorel::GreEncapStatusInfo>("routing/multicast/gre/status", m, &M::greTunnelStatusInfo)},
      {"mvpnTunnelStatusDir",
       published<McastTunnelStatusDir>("routing/multicast/vpn/status", m, &M::mvpnTunnelStatusDir)},
      {"vxlanBumTunnelStatusDir",
       published<VxlanBumTunnelStatusDir>("vxlan/multicast/bumTunnel/status", m, &M::vxlanBumTunnelStatusDir)},
      {"mcastTunnelRib", published<Tunnel::TunnelTable::MulticastTunnelRib>("tunnel/tunnelTable/multicastTunnelRib", m,
                                                                            &M::mcastTunnelRib)},
      {"gmpProxyStatus",
       published<Irb::Multicast::GmpProxyStatus>("irb/multicast/gmpProxyStatus", m, &M::gmpProxyStatus)},
      {"vrfNameToIdMapWrapper",
       published<Vrf::VrfIdMap::NameToIdMapWrapper>(Cell::path("vrf/vrfNameStatus", 0), m, &M::vrfNameToIdMapWrapper)},
  };
  // Attached after publishing and before the look-ups, so it sees the changes of a single pass
  // from its beginning.
  Recorder rec(mount.get());
  mount->initializeMounts(kem, shmem);  // nothing in shared memory: its attributes stay null
  // The manager's own attribute is announced before anything found through it. With the 34 rows
  // and the two names added below, 37 notifications are expected.
  std::vector<std::string> expected = {"kordexEm"};
  for (auto const &[attr, found] : rows) {
    EXPECT_TRUE(found()) << attr;
    expected.push_back(attr);
  }
  // The shared-memory manager is announced after the state-database look-ups, and the initialized
  // flag last. No shared-memory attribute appears between them, because one that stays null does
  // not notify.
  expected.push_back("shmemEm");
  expected.push_back("initialized");
  std::vector<std::string> seen;
  for (auto const &s : rec.seen) seen.push_back(s.attr);
  EXPECT_EQ(seen, expected);
}

// Checks each family part against paths built from that family's names. Both families run on the
// same catalogue, one after the other.
TEST_F(MiraMountRequestsTest, PerFamilyStateDatabaseLookUpsFillEveryAttributeFromTheFamilysPath) {
  using namespace Routing::Multicast;
  using A = Fanorel::MiraAfMount;
  struct Paths {
    AddressFamily af;
    char const *r;  // "routing" or "routing6"
    // The remaining path pieces that differ by family: snooping is the directory below
    // "bridging/", and intfs is the first component of the path that ends in "/application".
    char const *snooping, *intfs;
  };
  for (auto const &p : {Paths{AddressFamily::ipv4, "routing", "igmpsnooping", "multicastIntfs"},
                        Paths{AddressFamily::ipv6, "routing6", "mldsnooping", "multicastIntfs6"}}) {
    auto const &m = af(p.af);
    // Puts the family's root in front of a path: r("multicast/fib") gives "routing6/multicast/fib"
    // for IPv6.
    auto const r = [&](char const *rest) { return std::string(p.r) + "/" + rest; };
    // Eighteen rows common to both families. With the three ready statuses they cover the 21
    // profile entries of IPv6, and the three encapsulation statuses added for IPv4 make up its 24.
    std::vector<std::pair<std::string, std::function<bool()>>> rows = {
        {"localIpTunnelVlanGroupStatus",
         published<IpTunnelVlanGroupStatus>(r("multicast/iptunnel/vlanGroupStatus/type0"), m,
                                            &A::localIpTunnelVlanGroupStatus)},
        {"remoteIpTunnelVlanGroupStatus",
         published<IpTunnelVlanGroupStatus>(r("multicast/iptunnel/vlanGroupStatus/type3"), m,
                                            &A::remoteIpTunnelVlanGroupStatus)},
        {"mbrIntf", published<Fib::MbrIntf>(r("multicast/mbrIntf"), m, &A::mbrIntf)},
        {"mcastEnabledStatus",
         published<Fib::VrfEnabledStatus>(r("multicast/vrfEnabledStatus"), m, &A::mcastEnabledStatus)},
        {"mcastPimStatus", published<Pim::Status>(r("multicast/pim/status"), m, &A::mcastPimStatus)},
        {"mfibDir", published<Zel::Dir>(r("multicast/fib"), m, &A::mfibDir)},
        {"mfibHardwareStatus",
         published<Fib::Hardware::Status>(r("multicast/fib/hardware/status"), m, &A::mfibHardwareStatus)},
        {"mfibVrfConfig", published<Fib::VrfConfig>(r("multicast/vrfConfig"), m, &A::mfibVrfConfig)},
        {"multicastIntfsAppDir",
         published<Zel::Dir>(std::string(p.intfs) + "/application", m, &A::multicastIntfsAppDir)},
        {"pimIntfStatus", published<Fib::PimIntf::Status>(r("multicast/fib/pimIntf/status"), m, &A::pimIntfStatus)},
        {"pimVxlanStatus",
         published<Routing::Multicast::Vxlan::Status>(r("multicast/vxlan/status"), m, &A::pimVxlanStatus)},
        {"prefixMrouteStatusDir",
         published<Zel::Dir>(r("hardware/multicast/prefix/status"), m, &A::prefixMrouteStatusDir)},
        {"routingInfoDir", published<Zel::Dir>(r("vrf/routingInfo/status"), m, &A::routingInfoDir)},
        {"snoopingStatus", published<Bridging::IgmpSnooping::Status>(std::string("bridging/") + p.snooping + "/status",
                                                                     m, &A::snoopingStatus)},
        {"sparseModeStatus",
         published<Fib::SparseModeStatus>(r("multicast/sparseModeStatus"), m, &A::sparseModeStatus)},
        {"vrfLeakConfig", published<VrfLeak::McastVrfLeakConfig>(r("multicast/vrf/leakConfig"), m, &A::vrfLeakConfig)},
        {"vxlanSnoopingConfig",
         published<Bridging::Gmp::VxlanGmpSnoopingConfig>(std::string("bridging/") + p.snooping + "/vxlan/config", m,
                                                          &A::vxlanSnoopingConfig)},
        {"mcastEvpnStatus", published<McastEvpnStatus>(r("multicast/evpn/status"), m, &A::mcastEvpnStatus)},
    };
    // Client 3 belongs to the OISM status, 2 to the static one and 0 to the MVPN one. The three
    // share a type, so it is the check for the exact entity that catches swapped paths.
    if (p.af == AddressFamily::ipv4) {
      rows.push_back(
          {"oismTunnelEncapStatus", published<MvpnTunnelEncapStatus>(r("multicast/mvpn/tunnelEncapStatus/client3"), m,
                                                                     &A::oismTunnelEncapStatus)});
      rows.push_back({"staticMvpnTunnelEncapStatus",
                      published<MvpnTunnelEncapStatus>(r("multicast/mvpn/tunnelEncapStatus/client2"), m,
                                                       &A::staticMvpnTunnelEncapStatus)});
      rows.push_back(
          {"mvpnTunnelEncapStatus", published<MvpnTunnelEncapStatus>(r("multicast/mvpn/tunnelEncapStatus/client0"), m,
                                                                     &A::mvpnTunnelEncapStatus)});
    }
    // Kept apart from the rows because a ready status is fetched by application name, which the
    // accessor check of published() has no argument for.
    std::vector<std::pair<std::string, Vorn::Ptr<Fib::ReadyStatus>>> ready;
    for (char const *app : {"sparsemode", "static", "bidir"})
      ready.emplace_back(app, kem->entityIs<Fib::ReadyStatus>(r("multicast/readyStatus/") + app));
    // In the second round the catalogue is already initialised, and the IPv6 entities were
    // published after the first pass. The checks hold only because initializeMounts() repeats the
    // look-ups on every call, even though it builds the views and collections once.
    initialize();
    for (auto const &[attr, found] : rows) EXPECT_TRUE(found()) << Zel::enumText(p.af) << " " << attr;
    EXPECT_EQ(m.mfibReadyStatusColl().size(), 3u);
    for (auto const &[app, status] : ready) EXPECT_EQ(m.mfibReadyStatus(app), status) << app;
  }
}

// Registers the tables, runs the look-ups, and compares each shared-memory attribute with the
// table at a path written out here. Spelling the paths as literals means that a wrong path used
// for both mounting and look-up is still caught.
TEST_F(MiraMountRequestsTest, SharedMemoryLookUpsTakeTheTableMountedAtTheirPath) {
  using namespace Routing::Multicast;
  // Creates the tables at their paths, so it must precede initialize(). The returned requests are
  // not needed here.
  registration();
  shmem->entityIs("vrf/vrfIdMapStatus", "Vrf::VrfIdMap::Status");  // the hosting agent's
  initialize();
  auto const at = [&](std::string const &path) { return shmem->getEntity(path).get(); };
  auto const &m = *mount;
  EXPECT_EQ(m.mvpnIntfStatus().get(), at("routing/multicast/mvpn/intfStatus"));
  EXPECT_EQ(m.oismFloodSet().get(), at("routing/multicast/evpn/oismFloodSet"));
  EXPECT_EQ(m.vrfIdToNameStatus().get(), at("vrf/vrfIdMapStatus"));
  EXPECT_EQ(m.oismGatewayStatus().get(), at("irb/multicast/gateway/esStatus"));
  EXPECT_EQ(m.mrouteCounterIndexToTunnelCounterKeyTable().get(),
            at("hardware/counter/mvpnTunnel/mrouteToTunnelCounterKeyTable"));
  EXPECT_EQ(m.oifSetConfig().get(), at("routing/multicast/oifset/config"));
  // The pieces differ in kind: proxy is a directory name and counters is another, whereas irb is a
  // full prefix. The IRB status moves to "irb/multicast6" for IPv6, but both proxy directories
  // stay under "irb/multicast".
  struct Paths {
    AddressFamily af;
    char const *r, *proxy, *irb, *counters;
  };
  for (auto const &p : {Paths{AddressFamily::ipv4, "routing", "igmpProxy", "irb/multicast", "ipv4Mcast"},
                        Paths{AddressFamily::ipv6, "routing6", "mldProxy", "irb/multicast6", "ipv6Mcast"}}) {
    auto const &a = af(p.af);
    // Unlike the helper of the same name in the previous test, this one adds "/multicast/" itself
    // and returns the entity instead of the path.
    auto const r = [&](char const *rest) { return at(std::string(p.r) + "/multicast/" + rest); };
    // For IPv6 this gives "irb/multicast/mldProxy/status/", to which the checks append "merged" or
    // "client6".
    auto const proxy = std::string("irb/multicast/") + p.proxy + "/status/";
    // Adds the family to the message of any failure in this round, since the checks below stream
    // nothing of their own.
    SCOPED_TRACE(Zel::enumText(p.af));
    EXPECT_EQ(a.evpnGmpProxyStatus().get(), at(proxy + "merged"));
    EXPECT_EQ(a.staticGmpProxyStatus().get(), at(proxy + "client6"));
    EXPECT_EQ(a.ipTunnelDecapConfig().get(), r("iptunnel/decapConfig"));
    EXPECT_EQ(a.irbStatus().get(), at(std::string(p.irb) + "/irbStatus/client3"));
    EXPECT_EQ(a.mrouteVxlanDecapTable().get(), r("vxlanDecap/table"));
    EXPECT_EQ(a.ipTunnelForwardingStatus().get(), r("iptunnel/forwardingStatus"));
    EXPECT_EQ(a.ipTunnelForwardingStatusRemoteDomain().get(), r("iptunnel/forwardingStatusRemoteDomain"));
    EXPECT_EQ(a.mplsVrfStatus().get(), r("mvpn/vrfStatus/client3"));
    EXPECT_EQ(a.l2MrouteConfig().get(), r("l2mroute/config"));
    EXPECT_EQ(a.l3MrouteConfig().get(), r("l3mroute/config"));
    EXPECT_EQ(a.mrouteCounterKeyMapTable().get(),
              at(std::string("hardware/counter/") + p.counters + "/mrouteCounterKeyMap"));
  }
}

}  // namespace
}  // namespace StartupTest
