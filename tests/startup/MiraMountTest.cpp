// The mount catalogue: registration of the mounts, look-ups by path and type, the per-family
// parts, the toggled and published tables, and initialisation.
#include <gtest/gtest.h>

#include <algorithm>

#include "StartupFixture.h"
#include "kordex/Cell.h"

namespace StartupTest {
namespace {

using Fanorel::MiraMount;
using Nivo::AddressFamily;

class MiraMountTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    mount = Fanorel::miraMountFactory();
  }
  void TearDown() override {
    mount = nullptr;
    StartupFixture::TearDown();
  }
  // Registers on fresh groups and returns the shared-memory mounts.
  std::vector<ZelSharedMem::MountRecord> registerMounts(bool published = true) {
    auto const k = kem->getMountGroup(nullptr);
    auto const s = shmem->getMountGroup();
    mount->mountAllWithArgs(*k, *s, published);
    kordexMounts = k->mounts();
    return s->mounts();
  }
  static std::vector<std::string> paths(std::vector<ZelSharedMem::MountRecord> const &m) {
    std::vector<std::string> out;
    for (auto const &r : m) out.push_back(r.path);
    return out;
  }
  void initialize() {
    publishTunnelDirs();
    mount->initializeMounts(kem, shmem);
  }
  Fanorel::MiraAfMount &af(AddressFamily a) { return *mount->afMount(a); }

  Vorn::Ptr<MiraMount> mount;
  std::vector<Kordex::MountEntry> kordexMounts;
};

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
  EXPECT_EQ(kordexMounts, Kordex::mountProfile("Mroute-include"));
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

TEST_F(MiraMountTest, SharedMemoryMountsInOrderWithTheirMountInformation) {
  using Routing::Multicast::IpTunnelForwardingStatus;
  auto const m = registerMounts();
  ASSERT_EQ(m.size(), 5u + 2 * 11u);
  EXPECT_EQ(m[0].typeName, "Routing::Multicast::MvpnIntfStatus");
  EXPECT_EQ(
      std::get<ZelVesk::MountInfo>(m[0].info),
      ZelVesk::MountInfo(ZelVesk::ZelVeskType::collectionReader, ZelVesk::CollectionInfo("vrfIntfId", 1024, true)));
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
  EXPECT_EQ(m[13].typeName, "Vesk::Multicast::L2MrouteConfig");
  EXPECT_EQ(std::get<ZelVesk::MountInfo>(m[13].info),
            ZelVesk::MountInfo(ZelVesk::ZelVeskType::writer, ZelVesk::CollectionInfo("mroute", 20480, false)));
  EXPECT_EQ(m[15].path, "hardware/counter/ipv4Mcast/mrouteCounterKeyMap");
  EXPECT_EQ(std::get<ZelVesk::MountInfo>(m[15].info),
            ZelVesk::MountInfo(ZelVesk::ZelVeskType::writer,
                               ZelVesk::CollectionInfo("mrouteCounterKeyMapEntry", 131072, true)));
  EXPECT_EQ(m[26].path, "hardware/counter/ipv6Mcast/mrouteCounterKeyMap");
  // Every mounted table exists, created through the registry under its type.
  for (auto const &r : m) EXPECT_EQ(shmem->getEntity(r.path)->typeData()->name, r.typeName) << r.path;
}

TEST_F(MiraMountTest, WithoutPublishedTablesTheirMountsAndLookUpsAreAbsent) {
  auto const m = registerMounts(false);
  EXPECT_EQ(m.size(), 4u + 2 * 8u);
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
  EXPECT_EQ(mount->mvpnIntfStatus(), shmem->getEntity(Routing::Multicast::MvpnIntfStatus::mountPath()));
  EXPECT_TRUE(mount->oismFloodSet());
  EXPECT_TRUE(mount->oifSetConfig());
  EXPECT_TRUE(mount->mrouteCounterIndexToTunnelCounterKeyTable());
  EXPECT_FALSE(mount->vrfIdToNameStatus());  // mounted by the hosting agent, which did not
  for (auto a : {AddressFamily::ipv4, AddressFamily::ipv6}) {
    auto &m = af(a);
    for (bool found : {bool(m.evpnGmpProxyStatus()), bool(m.staticGmpProxyStatus()), bool(m.ipTunnelDecapConfig()),
                       bool(m.irbStatus()), bool(m.mrouteVxlanDecapTable()), bool(m.ipTunnelForwardingStatus()),
                       bool(m.ipTunnelForwardingStatusRemoteDomain()), bool(m.mplsVrfStatus()),
                       bool(m.l2MrouteConfig()), bool(m.l3MrouteConfig()), bool(m.mrouteCounterKeyMapTable())})
      EXPECT_TRUE(found) << Zel::enumText(a);
    EXPECT_NE(m.evpnGmpProxyStatus(), m.staticGmpProxyStatus());
  }
  shmem->entityIs("vrf/vrfIdMapStatus", "Vrf::VrfIdMap::Status");
  mount->setShmemMounts(shmem);
  EXPECT_TRUE(mount->vrfIdToNameStatus());
}

TEST_F(MiraMountTest, CounterTablesOnlyWithTheirToggle) {
  Toggle::overrideIs("MvpnTunnelIngressCounters", false);
  auto const m = paths(registerMounts());
  EXPECT_EQ(m.size(), 4u + 2 * 10u);
  for (auto const &p : m) EXPECT_EQ(p.find("hardware/counter"), std::string::npos) << p;
  // A table someone else put there is not looked up either.
  shmem->entityIs("hardware/counter/mvpnTunnel/mrouteToTunnelCounterKeyTable",
                  "Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable");
  initialize();
  EXPECT_FALSE(mount->mrouteCounterIndexToTunnelCounterKeyTable());
  EXPECT_FALSE(af(AddressFamily::ipv4).mrouteCounterKeyMapTable());
}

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
  EXPECT_TRUE(mount->vxlanTunnelConfigDir());
  EXPECT_TRUE(mount->initialized());
}

TEST_F(MiraMountTest, MistypedEntityGivesNullAndTheLookUpsGoOn) {
  kem->entityIs<Bridging::HwCapabilities>("bridging/config");  // the wrong type at that path
  auto const caps = kem->entityIs<Bridging::HwCapabilities>("bridging/hwcapabilities");
  auto const topo = kem->entityIs<Bridging::Topology::Config>("bridging/topology/config");
  shmem->entityIs(Routing::Multicast::Evpn::OismFloodSet::mountPath(), "Irb::Multicast::GatewayEsStatus");
  initialize();
  EXPECT_FALSE(mount->bridgingConfig());
  EXPECT_EQ(mount->bridgingHwCapabilities(), caps);
  EXPECT_EQ(mount->brTopo(), topo);
  EXPECT_FALSE(mount->oismFloodSet());
}

TEST_F(MiraMountTest, GmpProxyStatusOnlyWithOismMplsTunnel) {
  kem->entityIs<Irb::Multicast::GmpProxyStatus>("irb/multicast/gmpProxyStatus");
  Toggle::overrideIs("OismMplsTunnel", false);
  initialize();
  EXPECT_FALSE(mount->gmpProxyStatus());
  Toggle::overrideIs("OismMplsTunnel", true);
  mount->setKordexMounts(kem);
  EXPECT_TRUE(mount->gmpProxyStatus());
}

TEST_F(MiraMountTest, MvpnEncapsulationStatusesOnlyOnIpv4) {
  using Routing::Multicast::MvpnClient;
  using Routing::Multicast::MvpnTunnelEncapStatus;
  for (auto a : {AddressFamily::ipv4, AddressFamily::ipv6})
    for (unsigned client : {0u, 2u, 3u})
      kem->entityIs<MvpnTunnelEncapStatus>(MvpnTunnelEncapStatus::mountPath(a, MvpnClient(client)));
  struct Case {
    bool refactor, oism, others;
  };
  for (auto const &k :
       {Case{true, true, true}, Case{false, true, true}, Case{true, false, true}, Case{false, false, false}}) {
    mount = Fanorel::miraMountFactory();
    Toggle::reset();
    Toggle::overrideIs("MvpnMiraRefactor", k.refactor);
    Toggle::overrideIs("OismMplsTunnel", k.oism);
    initialize();
    auto &v4 = af(AddressFamily::ipv4);
    EXPECT_TRUE(v4.mvpnTunnelEncapStatus());
    EXPECT_EQ(bool(v4.oismTunnelEncapStatus()), k.others) << k.refactor << k.oism;
    EXPECT_EQ(bool(v4.staticMvpnTunnelEncapStatus()), k.others) << k.refactor << k.oism;
    EXPECT_NE(v4.oismTunnelEncapStatus(), v4.mvpnTunnelEncapStatus());
    auto &v6 = af(AddressFamily::ipv6);
    EXPECT_FALSE(v6.mvpnTunnelEncapStatus());
    EXPECT_FALSE(v6.oismTunnelEncapStatus());
    EXPECT_FALSE(v6.staticMvpnTunnelEncapStatus());
  }
}

TEST_F(MiraMountTest, PerFamilyLookUpsUseTheFamilysPaths) {
  auto const fib4 = kem->entityIs<Zel::Dir>("routing/multicast/fib");
  auto const fib6 = kem->entityIs<Zel::Dir>("routing6/multicast/fib");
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
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready.begin()->first, "sparsemode");
  EXPECT_EQ(af(AddressFamily::ipv4).mfibReadyStatus("sparsemode"), sparse);
  EXPECT_TRUE(af(AddressFamily::ipv6).mfibReadyStatusColl().empty());
}

TEST_F(MiraMountTest, ReadyStatusEntries) {
  auto &m = af(AddressFamily::ipv4);
  auto const s = kem->entityIs<Routing::Multicast::Fib::ReadyStatus>("a");
  m.mfibReadyStatusIs("static", nullptr);  // a null status adds nothing
  EXPECT_TRUE(m.mfibReadyStatusColl().empty());
  m.mfibReadyStatusIs("static", s);
  EXPECT_EQ(m.mfibReadyStatus("static"), s);
  m.mfibReadyStatusIs("static", nullptr);  // and removes a present entry
  EXPECT_FALSE(m.mfibReadyStatus("static"));
}

TEST_F(MiraMountTest, LeakConfigPathOfAnotherFamilyIsAnAssertion) {
  try {
    Routing::Multicast::VrfLeak::McastVrfLeakConfig::mountPath(AddressFamily::unknown);
    FAIL() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "Unsupported address family");
  }
}

TEST_F(MiraMountTest, InitialisationBuildsIpViewsAndTunnelCollectionsOnce) {
  auto const ip6 = kem->entityIs<Ip6::Status>("ip6/status");
  Recorder rec(mount.get(), [&](Zel::AttrId attr, Zel::Change const &) {
    // Subscribers of initialized already see what handleInitialized built.
    if (attr == MiraMount::attrInitialized_) {
      EXPECT_EQ(mount->tunnelConfigDirColl()->tunnelConfigDirCount(), 6u);
    }
  });
  initialize();
  auto const v4 = Vorn::ptrCast<IpGen::Ipv4Status>(af(AddressFamily::ipv4).ipGenStatus());
  auto const v6 = Vorn::ptrCast<IpGen::Ipv6Status>(af(AddressFamily::ipv6).ipGenStatus());
  ASSERT_TRUE(v4);
  ASSERT_TRUE(v6);
  EXPECT_FALSE(v4->ipStatus());  // built on "ip/status", which nothing published
  EXPECT_EQ(v6->ip6Status(), ip6);
  using Multicast::Tunnel::TunnelType;
  auto const &configs = *mount->tunnelConfigDirColl();
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::vxlanMcast), mount->vxlanTunnelConfigDir());
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::vxlanIR), mount->vxlanHerTunnelConfigDir());
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::vpls), mount->vplsTunnelConfigDir());
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::gre), mount->greTunnelConfigInfo());
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::mpls), mount->mvpnTunnelConfigDir());
  EXPECT_EQ(configs.tunnelConfigDir(TunnelType::vxlanBum), mount->vxlanBumTunnelConfigDir());
  EXPECT_EQ(mount->tunnelStatusDirColl()->tunnelStatusDir(TunnelType::gre), mount->greTunnelStatusInfo());
  EXPECT_EQ(mount->tunnelStatusDirColl()->tunnelStatusDirCount(), 6u);

  mount->initializeMounts(kem, shmem);
  EXPECT_EQ(rec.count("initialized"), 1u);
  EXPECT_EQ(af(AddressFamily::ipv4).ipGenStatus(), v4);  // handleInitialized ran once

  mount->initializedIs(false);  // only clears the flag
  EXPECT_EQ(rec.count("initialized"), 2u);
  EXPECT_EQ(mount->tunnelConfigDirColl()->tunnelConfigDirCount(), 6u);
}

}  // namespace
}  // namespace StartupTest
