// The local shared state, the feature configuration and the tunnel revision collection.
#include <gtest/gtest.h>

#include <string>

#include "StartupFixture.h"
#include "state/local/LocalStatus.h"
#include "state/tunnel/TunnelDirColl.h"

namespace StartupTest {
namespace {

using Fanorel::LocalStatus;
using Multicast::Tunnel::TunnelId;
using Nivo::AddressFamily;

class LocalStatusTest : public ::testing::Test {
 protected:
  // The event loop is shared by the whole process. It is reset before and after each test, so that
  // neither work left by an earlier test nor work from this one runs somewhere else.
  void SetUp() override { Tumo::eventLoop().resetForTest(); }
  void TearDown() override { Tumo::eventLoop().resetForTest(); }
};

TEST_F(LocalStatusTest, ConstructionCreatesBothFamiliesAndTheSharedChildren) {
  auto const ls = Fanorel::localStatusFactory();
  ASSERT_EQ(ls->afStatusColl().size(), 2u);
  auto const v4 = ls->afStatus(AddressFamily::ipv4);
  auto const v6 = ls->afStatus(AddressFamily::ipv6);
  ASSERT_TRUE(v4 && v6);
  ASSERT_TRUE(v4->mplsTunnelEncapStatus());
  EXPECT_EQ(v4->mplsTunnelEncapStatus()->name(), "MergedTunnelEncapStatus");
  // Only the IPv4 family gets an MPLS encapsulation status at construction, so code that handles
  // both families must expect null for IPv6.
  EXPECT_FALSE(v6->mplsTunnelEncapStatus());
  for (auto const &f : {v4, v6}) {
    EXPECT_EQ(f->mrouteTableColl()->af(), f->af());
    EXPECT_TRUE(f->dirtyChangeSetRoot() && f->afDirtySet() && f->overlayEncapGroupUse() &&
                f->tunnelVlanGrpLocalStatus() && f->vxlanMcastTunnelToRevisionColl() && f->staticNatInfo() &&
                f->boundaryFastdropStatusColl());
  }
  // The family has an encapsulation group object separate from the one the local status holds for
  // both. Uses recorded in one do not show up in the other.
  EXPECT_NE(v4->overlayEncapGroupUse(), ls->encapGroupStatus());
  // The scheduler root and the clock are process-wide objects that are looked up, not made, so two
  // local statuses would share them.
  EXPECT_EQ(ls->schedulerRoot(), Tumo::TaskSchedulerRoot::findOrCreateScheduler());
  EXPECT_EQ(ls->clock(), Zel::ActivityFacility::clock());
  EXPECT_TRUE(ls->dirtyChangeSet() && ls->reloadStatus() && ls->reviewInfo() && ls->config() &&
              ls->mcastTunnelUseStatus() && ls->mcastTunnelDedupTable() && ls->lagExpansion() &&
              ls->encapGroupStatus() && ls->mcastTunnelPolicy());
  // Created later by the MPLS and programmer services.
  EXPECT_FALSE(ls->mvpnMapper());
  EXPECT_FALSE(ls->oifSetBacklog());
  EXPECT_FALSE(ls->oifSetDedupTable());
}

TEST_F(LocalStatusTest, ChildAccessorsKeepOrReplace) {
  auto const ls = LocalStatus::LocalStatusIs();
  auto const config = ls->config();
  EXPECT_EQ(ls->configIs(), config);
  // Deleting hands back the removed object. The local pointer also keeps it alive, so the next
  // line cannot get a new object at the old address and pass or fail by chance.
  EXPECT_EQ(ls->configDel(), config);
  EXPECT_NE(ls->configIs(), config);

  auto const table = ls->mcastTunnelDedupTable();
  // The argument decides: with the use status it already works on the table is kept, and with
  // another collection, as on the next line, it is replaced. A caller that holds the old table
  // would then be looking at a stale one.
  EXPECT_EQ(ls->mcastTunnelDedupTableIs(ls->mcastTunnelUseStatus()), table);
  EXPECT_NE(ls->mcastTunnelDedupTableIs(Vorn::make<Fanorel::TunnelVersionListColl>()), table);

  auto const v4 = ls->afStatus(AddressFamily::ipv4);
  auto const merged = v4->mplsTunnelEncapStatus();
  EXPECT_EQ(v4->mplsTunnelEncapStatusIs("MergedTunnelEncapStatus"), merged);
  // Here the name is what is compared. Asking for a different name replaces the status, so there
  // is one per family and not one per name.
  EXPECT_NE(v4->mplsTunnelEncapStatusIs("Other"), merged);
  EXPECT_EQ(ls->afStatusIs(AddressFamily::ipv4), v4);

  auto const mapper = ls->mvpnMapperIs(nullptr, nullptr);
  EXPECT_EQ(ls->mvpnMapperIs(nullptr, nullptr), mapper);
  auto const idMap = Vorn::make<Vrf::VrfIdMap::Status>("idMap");
  EXPECT_NE(ls->mvpnMapperIs(nullptr, idMap), mapper);

  auto const backlog = ls->oifSetBacklogIs();
  auto const cfg1 = Vorn::make<Pelgar::Multicast::OifSetConfig>("c1");
  auto const dedup = ls->oifSetDedupTableIs(cfg1, backlog);
  auto const cfg2 = Vorn::make<Pelgar::Multicast::OifSetConfig>("c2");
  auto const backlog2 = Vorn::make<Pelgar::Multicast::OifSetBacklog>();
  // Unlike the mapper and the tunnel table above, this table survives a change of its arguments:
  // the object stays and only its config and backlog pointers change, so holders of the pointer
  // need not fetch it again.
  EXPECT_EQ(ls->oifSetDedupTableIs(cfg2, backlog2), dedup);  // kept, re-pointed
  EXPECT_EQ(dedup->oifSetConfig(), cfg2);
  EXPECT_EQ(dedup->oifSetBacklog(), backlog2);
}

// isTunnelReferencedByMroute over a mapper with trees of one MPLS tunnel.
class TunnelReferenceTest : public LocalStatusTest {
 protected:
  // The base class resets the event loop first, so the objects below are built on a clean loop.
  // The mapper is created with the id map at once, because passing another map later would replace
  // the mapper.
  void SetUp() override {
    LocalStatusTest::SetUp();
    ls = LocalStatus::LocalStatusIs();
    idMap = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMapStatus");
    mapper = ls->mvpnMapperIs(nullptr, idMap);
    tables = ls->afStatus(AddressFamily::ipv4)->mrouteTableColl();
  }
  // Tree -> VRF id -> name, and the tree under the tunnel.
  void tree(std::string const &t, std::uint32_t vrfId, std::string const &name) {
    Routing::Multicast::MulticastTreeId const tid(t);
    // Adds to the tunnel's collection of trees, so several calls with different tree names put all
    // of those trees under the one tunnel.
    mapper->tunnelIdToTreeIdCollIs(mpls.mpls())->keyCollIs(tid);
    mapper->treeIdToVrfIdIs(tid, L3::VrfId(vrfId));
    // An empty name leaves the VRF id without an entry in the id map, which is how a test gets a
    // tree whose id leads to no name.
    if (!name.empty()) idMap->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(L3::VrfId(vrfId), name));
  }
  void filterOf(std::string const &vrf, bool withBit) {
    auto const bit = Fanorel::DirtyInfo::mcastTunnelBit(mpls);
    auto const table = tables->vrfMrouteTableIs(L3::VrfName(vrf));
    // Without the tunnel's bit the filter is not zero but has every other bit set: were the bit
    // 00000100, it would be 11111011. A check that only asked whether the filter is non-zero would
    // therefore give the wrong answer.
    table->doUpdateVrfMvpnTunnelFilter(withBit ? bit : ~bit, withBit ? bit : ~bit);
  }

  TunnelId const mpls = TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(7));
  Vorn::Ptr<LocalStatus> ls;
  Vorn::Ptr<Vrf::VrfIdMap::Status> idMap;
  Vorn::Ptr<Routing::Multicast::MvpnMapper> mapper;
  Vorn::Ptr<Fanorel::MrouteTableColl> tables;
};

TEST_F(TunnelReferenceTest, EveryOtherTunnelAndEveryUnknownMplsTunnelIsReferenced) {
  auto const plain = LocalStatus::LocalStatusIs();  // no mapper
  // With no mapper there is nothing to look up, and the answer is true: a tunnel counts as
  // referenced until the mapper knows it and shows otherwise.
  EXPECT_TRUE(plain->isTunnelReferencedByMroute(mpls));
  for (auto const &t : {TunnelId::fromGreIntf(Nivo::IntfId("Tunnel1")), TunnelId::fromVpls(Nivo::IntfId("Pseudowire1")),
                        TunnelId::fromVxlanMcast(Nivo::IpGenAddr("239.1.1.1"))})
    EXPECT_TRUE(ls->isTunnelReferencedByMroute(t)) << t;
  EXPECT_TRUE(ls->isTunnelReferencedByMroute(mpls));  // the mapper does not know it
}

TEST_F(TunnelReferenceTest, ReferencedWhileATreesVrfTableCarriesTheTunnelBit) {
  tree("t1", 1, "red");
  // The tunnel is now known and its only tree leads to a table without its bit, which is the one
  // way to get false here. The second tree then shows that a single match is enough.
  filterOf("red", false);
  EXPECT_FALSE(ls->isTunnelReferencedByMroute(mpls));
  tree("t2", 2, "blue");
  filterOf("blue", true);
  EXPECT_TRUE(ls->isTunnelReferencedByMroute(mpls));
}

TEST_F(TunnelReferenceTest, TreesWithoutVrfTableOrIdEntryAreNotReferences) {
  tree("t1", 1, "red");  // no IPv4 table for "red"
  tree("t2", 2, "");     // no entry for VRF id 2
  ls->afStatus(AddressFamily::ipv6)->mrouteTableColl()->vrfMrouteTableIs(L3::VrfName("red"));
  EXPECT_FALSE(ls->isTunnelReferencedByMroute(mpls));  // only IPv4 tables count
  // A third way to break the chain: the tree belongs to the tunnel but has no VRF id. The
  // collection now holds three trees and none of them leads to a table with the bit.
  mapper->tunnelIdToTreeIdCollIs(mpls.mpls())->keyCollIs(Routing::Multicast::MulticastTreeId("unmapped"));
  EXPECT_FALSE(ls->isTunnelReferencedByMroute(mpls));
}

TEST_F(TunnelReferenceTest, OverLongVrfNameFromTheIdMapIsDroppedAndCounted) {
  tree("a", 1, std::string(101, 'x'));
  tree("b", 2, "blue");
  filterOf("blue", true);
  EXPECT_TRUE(ls->isTunnelReferencedByMroute(mpls));  // the other tree is still evaluated
  // Tree "b" alone decides the answer, so this count is what shows that tree "a" was examined and
  // dropped. One call was made, hence one drop.
  EXPECT_EQ(ls->drops(), 1u);
}

TEST_F(TunnelReferenceTest, UnreadableIdMapEntrySkipsTheTree) {
  tree("t1", 1, "blue");
  filterOf("blue", true);
  // Armed for a single lookup. The tunnel has one tree, so the first call spends the failure on it
  // and finds no reference, while the second reads the entry normally and finds one.
  idMap->vrfEntryColl().corruptionInjectIs({.onLookup = true, .once = true});
  EXPECT_FALSE(ls->isTunnelReferencedByMroute(mpls));
  EXPECT_EQ(idMap->vrfEntryColl().corruptionCount(), 1u);
  EXPECT_TRUE(ls->isTunnelReferencedByMroute(mpls));
}

TEST(MiraConfigTest, DefaultsAndPublishOnChange) {
  auto const c = Fanorel::miraConfigFactory();
  EXPECT_FALSE(c->l2Enabled() || c->programmerSupported() || c->initialized() || c->nsfSupported() ||
               c->mcastGroupProgrammer() || c->hwProgrammerPublishVxlanFilteredOifSet());
  EXPECT_EQ(c->lagOperation(), Fanorel::LagOperation::keepLag);
  EXPECT_EQ(c->vlanFloodsetBuildMode(), Fanorel::VlanFloodsetBuildMode::allVlans);
  EXPECT_EQ(c->portPropertyMask().value(), 0);
  EXPECT_EQ(c->fastdropHandleName(), "fastdrop");
  EXPECT_TRUE(c->af().empty());
  EXPECT_FALSE(c->staticNatInfoIpv4() || c->macSecEnabledIntf() || c->intfVlanIdTable());
  EXPECT_EQ(Fanorel::expandLag(), Fanorel::LagOperation{1});

  // Attached only after the defaults were checked, and declared after the config, so it is
  // destroyed first and does not outlive the object it listens to.
  Recorder rec(c.get());
  c->l2EnabledIs(false);  // unchanged
  c->afIs(AddressFamily::ipv4);
  c->afIs(AddressFamily::ipv4);
  c->l2EnabledIs(true);
  c->fastdropHandleNameIs("fastdrop");
  auto const helper = Vorn::make<Fanorel::MiraHelper>();
  c->miraHelperIs(AddressFamily::ipv4, helper);
  c->miraHelperIs(AddressFamily::ipv4, helper);
  c->afDelAll();
  std::vector<std::string> names;
  for (auto const &s : rec.seen) names.push_back(s.attr);
  // Eight calls, four notifications: setting a value equal to the current one, default values
  // included, publishes nothing. The last "af" comes from afDelAll(), which leaves the hook object
  // alone, as the next line shows.
  EXPECT_EQ(names, (std::vector<std::string>{"af", "l2Enabled", "miraHelper", "af"}));
  EXPECT_EQ(c->miraHelper(AddressFamily::ipv4), helper);
}

TEST(VxlanMcastTunnelToRevisionTest, CollectionPublishesRealChangesOnly) {
  using Fanorel::VxlanMcastTunnelToRevision;
  auto const coll = Fanorel::vxlanMcastTunnelToRevisionCollFactory();
  Recorder rec(coll.get());
  Nivo::IpGenAddr const ip("10.0.0.1");
  coll->tunnelToRevisionIs({ip, 1});
  coll->tunnelToRevisionIs({ip, 1});  // equal: nothing
  coll->tunnelToRevisionIs({ip, 2});  // replaced
  coll->usedForVersionUpdateIs(true);
  coll->usedForVersionUpdateIs(true);
  EXPECT_EQ(coll->tunnelToRevision(ip).revision, 2u);
  EXPECT_EQ(coll->tunnelToRevisionDel(ip).revision, 2u);
  EXPECT_FALSE(coll->tunnelToRevisionHas(ip));
  // Six changing calls give four records: the entry added, its revision replaced, the flag turned
  // on and the entry deleted. The two repeats add none.
  EXPECT_EQ(rec.seen.size(), 4u);

  // The text form names tunnelIp, then revision, and reads back.
  VxlanMcastTunnelToRevision const v{ip, 9};
  EXPECT_EQ(Zel::fromString<VxlanMcastTunnelToRevision>(v.stringValue()), v);
  EXPECT_LT(v.stringValue().find("tunnelIp"), v.stringValue().find("revision"));
  EXPECT_NE(v, (VxlanMcastTunnelToRevision{ip, 8}));
}

TEST(TunnelDirCollTest, DirectoriesAreKeyedByTheirOwnKind) {
  auto const coll = Multicast::Tunnel::configDirCollFactory();
  Recorder rec(coll.get());
  auto const a = Vorn::make<Fanorel::GreEncapActiveConfigInfo>("a");
  auto const b = Vorn::make<Fanorel::GreEncapActiveConfigInfo>("b");
  // No key is passed: the collection takes it from the directory's own kind. Both directories are
  // of the GRE kind, so the second displaces the first.
  coll->tunnelConfigDirIs(a);
  coll->tunnelConfigDirIs(a);  // the same directory: one change only
  coll->tunnelConfigDirIs(b);  // replaces the kind's entry
  EXPECT_EQ(coll->tunnelConfigDir(Multicast::Tunnel::TunnelType::gre), b);
  // Only the local pointer is left, so the collection let go of the directory it replaced. An
  // extra reference would keep the old directory alive.
  EXPECT_EQ(a->refCount(), 1u);
  // A null directory has no kind to be filed under, so it is refused with an exception. The count
  // below stays at 2, which shows that the refused call published nothing.
  EXPECT_THROW(coll->tunnelConfigDirIs(nullptr), Zel::NullArgumentException);
  EXPECT_EQ(rec.seen.size(), 2u);

  auto const lists = Multicast::Tunnel::tunnelVersionListDirCollFactory();
  auto const l = Vorn::make<Fanorel::TunnelVersionListColl>();
  // This collection takes the kind as an argument, so null can have a meaning here: it removes the
  // entry for that kind, and does nothing when there is none.
  lists->tunnelVersionListCollIs(Multicast::Tunnel::TunnelType::vpls, nullptr);  // absent and null: nothing
  EXPECT_TRUE(lists->tunnelVersionListCollColl().empty());
  lists->tunnelVersionListCollIs(Multicast::Tunnel::TunnelType::vpls, l);
  lists->tunnelVersionListCollIs(Multicast::Tunnel::TunnelType::vpls, nullptr);  // present and null: removed
  EXPECT_TRUE(lists->tunnelVersionListCollColl().empty());
}

}  // namespace
}  // namespace StartupTest
