// The programmer service and its per-family container over a local state and a mount catalogue
// with the published tables: which writers exist, on what, and when; the reload stage; and what
// stays in shared memory when the service goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "PublishFixture.h"
#include "output/ProgrammerService.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "vesk/EntityManager.h"
#include "zel/Reflect.h"

namespace PublishTest {
namespace {

using Fanorel::ProgrammerService;
using Fanorel::RouteProgrammerAfContainer;
using Nivo::AddressFamily;
using Pelgar::Multicast::Fib::MfibVrfName;
using Stage = Fanorel::MrouteReloadStage;

// Runs a hook on every change of one attribute.
class OnChange : public Zel::NotifieeConst {
 public:
  OnChange(Zel::Notifier const *n, Zel::AttrId attr, std::function<void()> hook)
      : Zel::NotifieeConst(n), attr_(attr), hook_(std::move(hook)) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    // The hook runs inside the notification, so it sees the state exactly as it stands between two
    // steps of whoever made the change.
    if (a == attr_) hook_();
  }

 private:
  Zel::AttrId attr_;
  std::function<void()> hook_;
};

class ProgrammerServiceTest : public PublishFixture {
 protected:
  // The published tables go into the mount before a test calls start(), because a service started
  // on a mount without them makes no writers, as WithoutThePublishedTablesNothingIsWritten shows.
  void SetUp() override {
    PublishFixture::SetUp();
    mount->oifSetConfigIs(Vorn::make<Pelgar::Multicast::OifSetConfig>("config"));
    for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
      mount->afMount(af)->l3MrouteConfigIs(Vorn::make<Pelgar::Multicast::L3MrouteConfig>("l3"));
      mount->afMount(af)->l2MrouteConfigIs(Vorn::make<Vesk::Multicast::L2MrouteConfig>("l2"));
    }
    Vorn::Platform::traceLevelIs("McastService::Programmer", 8);
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
  }
  void TearDown() override {
    // The service is dropped first, while the sink and the base fixture still stand; the sink goes
    // before the fixture it captured.
    service = nullptr;
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    PublishFixture::TearDown();
  }

  Fanorel::MrouteTableColl &coll(AddressFamily af) const { return *ls->afStatus(af)->mrouteTableColl(); }
  Pelgar::Multicast::L3MrouteConfig &l3(AddressFamily af) const { return *mount->afMount(af)->l3MrouteConfig(); }
  Vesk::Multicast::L2MrouteConfig &l2(AddressFamily af) const { return *mount->afMount(af)->l2MrouteConfig(); }
  Pelgar::Multicast::OifSetConfig &oifSets() const { return *mount->oifSetConfig(); }
  // Looks in the IPv4 table only and gives null when the VRF has no entry, so a test that
  // dereferences the result needs the entry to exist.
  Vorn::Ptr<Pelgar::Multicast::MrouteVrfConfig> vrfEntry(char const *vrf) const {
    return l3(AddressFamily::ipv4).vrfConfig(MfibVrfName(L3::VrfName(vrf)));
  }
  // Creates the table when it is absent and otherwise returns the same object. With a service
  // running, creation notifies it, so this call alone can bring a writer into being.
  Vorn::Ptr<Fanorel::MrouteTable> vrf(char const *name, AddressFamily af = AddressFamily::ipv4) {
    return coll(af).vrfMrouteTableIs(L3::VrfName(name));
  }
  void start() { service = ProgrammerService::ProgrammerServiceIs(mount, ls); }
  RouteProgrammerAfContainer &container() const { return *service->routeProgrammer(AddressFamily::ipv4); }
  std::size_t traced(std::string const &text) const {
    return static_cast<std::size_t>(std::count(traces.begin(), traces.end(), text));
  }

  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<ProgrammerService> service;
  std::vector<std::string> traces;
  Key const r1 = sg("10.0.0.1", "239.1.1.1");
  Fanorel::PortVlanSet const setA = members({{"Ethernet1", 10}, {"Ethernet2", 10}});
};

TEST_F(ProgrammerServiceTest, OnlyTheIpv4TablesArePublished) {
  for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
    Key const key = af == AddressFamily::ipv4 ? r1 : sg("2001:db8::1", "ff3e::1");
    for (auto const *name : {"default", "red"}) compute(coll(af), *vrf(name, af), key, setA);
    compute(coll(af), *coll(af).l2FloodsetTableIs("MiraL2"), Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10)), setA);
  }
  start();
  EXPECT_EQ(service->name(), "programmer");
  // One container, for IPv4. The IPv6 tables have routes as well, so the zero counts below mean
  // that they were passed over, not that they were empty.
  EXPECT_EQ(service->routeProgrammerColl().size(), 1u);
  EXPECT_TRUE(container().l3MrouteShmemCfgWriterSm(L3::VrfName("default")));
  EXPECT_TRUE(container().l3MrouteShmemCfgWriterSm(L3::VrfName("red")));
  EXPECT_TRUE(container().l2MrouteShmemCfgWriterSm());
  EXPECT_EQ(l3(AddressFamily::ipv4).vrfConfigCount(), 2u);
  EXPECT_EQ(l3(AddressFamily::ipv6).vrfConfigCount(), 0u);
  EXPECT_EQ(l2(AddressFamily::ipv6).mrouteCount(), 0u);
  // The whole road: the route and its set in shared memory.
  OifSetId const id = vrfEntry("red")->route(r1).oifSetId;
  EXPECT_EQ(publishedSet(oifSets(), id), setA);
  EXPECT_EQ(l2(AddressFamily::ipv4).mroute(Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10))).oifSetId, id);
  // Three IPv4 routes, in default, red and the flood-set table, carry setA and share one published
  // set.
  EXPECT_EQ(oifSets().oifSetCount(), 1u);
}

TEST_F(ProgrammerServiceTest, TheFirstStageOtherThanZeroMarksTheRoutesInitialised) {
  start();
  auto const &backlog = ls->oifSetBacklog();
  ASSERT_TRUE(backlog);
  EXPECT_FALSE(backlog->routesInitialized());
  ls->reloadStatus()->stageIs(Stage::tablesInitialized);
  EXPECT_TRUE(backlog->routesInitialized());
  ls->reloadStatus()->stageIs(Stage::tablesNotInitialized);
  // The mark goes one way: tablesInitialized sets it, and a return to tablesNotInitialized does
  // not clear it.
  EXPECT_TRUE(backlog->routesInitialized());
  EXPECT_EQ(traced("handleReloadStatus:tablesInitialized"), 1u);
  EXPECT_EQ(traced("handleReloadStatus:tablesNotInitialized"), 3u);  // twice at start, once at the end
}

TEST_F(ProgrammerServiceTest, AServiceStartedAtStageOneOnAFirstStartCreatesTheBacklogAndMarksIt) {
  // The stage is written before there is a service to hear it, so the service must read the
  // current value at start and not wait for a change.
  ls->reloadStatus()->stageIs(Stage::tablesInitialized);
  ASSERT_FALSE(ls->oifSetBacklog());
  start();
  ASSERT_TRUE(ls->oifSetBacklog());
  EXPECT_TRUE(ls->oifSetBacklog()->routesInitialized());
  // The local status and the dedup table must share one backlog object; a mark set on one of two
  // separate backlogs would not show on the other.
  EXPECT_EQ(ls->oifSetDedupTable()->oifSetBacklog(), ls->oifSetBacklog());
  EXPECT_EQ(ls->oifSetDedupTable()->oifSetConfig(), mount->oifSetConfig());
  EXPECT_EQ(service->oifSetSm()->oifSetDedupTable(), ls->oifSetDedupTable().get());
}

TEST_F(ProgrammerServiceTest, AVrfEntryComesBeforeItsWriterAndGoesAfterIt) {
  start();
  std::vector<std::string> seen;
  // The hook runs at each change of the VRF entries and notes whether the entry and the writer
  // exist at that moment. It captures seen by reference, so seen is declared first and outlives
  // it.
  OnChange order(&l3(AddressFamily::ipv4), Pelgar::Multicast::L3MrouteConfig::attrVrfConfig_, [&] {
    bool const entry = bool(vrfEntry("blue"));
    bool const writer = bool(container().l3MrouteShmemCfgWriterSm(L3::VrfName("blue")));
    seen.push_back(std::string(entry ? "entry" : "no entry") + (writer ? " writer" : " no writer"));
  });
  compute(coll(AddressFamily::ipv4), *vrf("blue"), r1, setA);
  EXPECT_EQ(vrfEntry("blue")->route(r1).version, 1u);
  coll(AddressFamily::ipv4).vrfMrouteTableDel(L3::VrfName("blue"));
  // On adding, the entry is there before the writer that fills it; on removal, the writer is
  // already gone when the entry goes. The other order would leave a writer for a moment without
  // its entry.
  EXPECT_EQ(seen, (std::vector<std::string>{"entry no writer", "no entry no writer"}));
  EXPECT_EQ(traced("handleVrf VRF: blue add: true"), 1u);
  EXPECT_EQ(traced("handleVrf VRF: blue add: false"), 1u);
  // A VRF that never had a writer goes the same way.
  coll(AddressFamily::ipv4).vrfMrouteTableDel(L3::VrfName("green"));
  EXPECT_EQ(l3(AddressFamily::ipv4).vrfConfigCount(), 0u);
}

TEST_F(ProgrammerServiceTest, ARepeatedNotificationKeepsTheWriterAndRefreshesItsControlBlock) {
  compute(coll(AddressFamily::ipv4), *vrf("default"), r1, setA);
  start();
  auto const writer = container().l3MrouteShmemCfgWriterSm(L3::VrfName("default"));
  auto const entry = vrfEntry("default");
  EXPECT_EQ(writer->control().priority, 3);
  EXPECT_FALSE(writer->control().scheduler);
  EXPECT_EQ(writer->control().traceName, "");
  std::uint64_t const writes = writer->writeCount();

  container().handleVrf(L3::VrfName("default"));
  Quorx::SmControl other;
  other.priority = 5;
  // Same table and same entry, so the existing writer comes back and takes the new control block,
  // its priority going from 3 to 5.
  EXPECT_EQ(container().l3MrouteShmemCfgWriterSmIs(L3::VrfName("default"), vrf("default"), entry, other), writer);
  EXPECT_EQ(writer->control().priority, 5);
  EXPECT_EQ(vrfEntry("default"), entry);
  EXPECT_EQ(writer->writeCount(), writes);
}

TEST_F(ProgrammerServiceTest, ADirectRequestWithOtherInputsIsRefused) {
  start();
  auto const entry = l3(AddressFamily::ipv4).vrfConfigIs(MfibVrfName(L3::VrfName("default")));
  // vrf("default") adds the table to a running service, whose handler makes the writer before this
  // call is entered; the call then asks for the same inputs and is accepted.
  container().l3MrouteShmemCfgWriterSmIs(L3::VrfName("default"), vrf("default"), entry, {});
  // Same VRF name and family but another object: the inputs are compared by identity, so this
  // counts as a different table.
  auto const other = Vorn::make<Fanorel::MrouteTable>(L3::VrfName("default"), AddressFamily::ipv4);
  EXPECT_THROW(container().l3MrouteShmemCfgWriterSmIs(L3::VrfName("default"), other, entry, {}),
               Zel::ReinstantiationException);
  EXPECT_EQ(container().l3MrouteShmemCfgWriterSm(L3::VrfName("default"))->mrouteTable(), vrf("default").get());
  EXPECT_THROW(service->routeProgrammerIs(AddressFamily::ipv4, mount, Fanorel::LocalStatus::LocalStatusIs()),
               Zel::ReinstantiationException);
  // The same inputs, also by name.
  auto const found = Zel::call(*service, "routeProgrammerIs",
                               {{"af", std::string("ipv4")},
                                {"mount", Vorn::Ptr<Vorn::Node>(mount.get())},
                                {"localStatus", Vorn::Ptr<Vorn::Node>(ls.get())}});
  ASSERT_TRUE(found);
  EXPECT_EQ(std::get<Vorn::Ptr<Vorn::Node>>(*found).get(), &container());
}

TEST_F(ProgrammerServiceTest, ReplacingAVrfTableObjectGivesItANewWriter) {
  compute(coll(AddressFamily::ipv4), *vrf("default"), r1, setA);
  start();
  auto const old = container().l3MrouteShmemCfgWriterSm(L3::VrfName("default"));
  auto const fresh = Vorn::make<Fanorel::MrouteTable>(L3::VrfName("default"), AddressFamily::ipv4);
  Key const r2 = sg("10.0.0.2", "239.1.1.1");
  // The new table gets its route before it enters the collection, so the new writer finds r2 as
  // soon as it is made.
  compute(coll(AddressFamily::ipv4), *fresh, r2, setA);
  // A direct request with another table throws, as ADirectRequestWithOtherInputsIsRefused shows,
  // so the handler has to drop the old writer before it asks for one on the new table.
  EXPECT_NO_THROW(coll(AddressFamily::ipv4).vrfMrouteTableIs(fresh));
  auto const now = container().l3MrouteShmemCfgWriterSm(L3::VrfName("default"));
  ASSERT_TRUE(now);
  EXPECT_NE(now, old);
  // The test's own pointer keeps the old writer alive; with its notifications off, later changes
  // to the old table no longer reach the entry that the new writer fills.
  EXPECT_FALSE(old->notificationActive());
  EXPECT_EQ(now->mrouteTable(), fresh.get());
  // r1 came from the old table and is not in the new one, so the entry must lose it.
  EXPECT_FALSE(vrfEntry("default")->routeHas(r1));
  EXPECT_EQ(publishedSet(oifSets(), vrfEntry("default")->route(r2).oifSetId), setA);
  EXPECT_EQ(traced("handleVrf VRF: default table replaced: new writer"), 1u);
  compute(coll(AddressFamily::ipv4), *fresh, r1, setA);
  EXPECT_TRUE(vrfEntry("default")->routeHas(r1));
}

TEST_F(ProgrammerServiceTest, TheFloodsetWriterFollowsItsTable) {
  auto &v4 = coll(AddressFamily::ipv4);
  Key const flood10 = Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10));
  Key const flood20 = Key::makeRouteKeyVlanFloodset(Bridging::VlanId(20));
  compute(v4, *v4.l2FloodsetTableIs("MiraL2"), flood10, setA);
  start();
  // Asked for twice at start: once on the collection, once in handleInitialized; one writer.
  EXPECT_EQ(traced("handleFloodsetTable"), 2u);
  auto const first = container().l2MrouteShmemCfgWriterSm();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->writeCount(), 1u);

  // Replaced by another table object: a new writer on it.
  auto const fresh = Vorn::make<Fanorel::MrouteTable>(L3::VrfName("MiraL2"), AddressFamily::ipv4);
  compute(v4, *fresh, flood20, setA);
  v4.l2FloodsetTableIs(fresh);
  auto const second = container().l2MrouteShmemCfgWriterSm();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_FALSE(first->notificationActive());
  EXPECT_EQ(second->mrouteTable(), fresh.get());
  // Replacing the table takes out the routes that only the old one had, while clearing it, further
  // down, leaves the published routes in place.
  EXPECT_FALSE(l2(AddressFamily::ipv4).mrouteHas(flood10));
  EXPECT_TRUE(l2(AddressFamily::ipv4).mrouteHas(flood20));

  // Cleared: the writer goes; what it wrote stays.
  v4.l2FloodsetTableDel();
  EXPECT_FALSE(container().l2MrouteShmemCfgWriterSm());
  EXPECT_FALSE(second->notificationActive());
  EXPECT_TRUE(l2(AddressFamily::ipv4).mrouteHas(flood20));
}

TEST_F(ProgrammerServiceTest, TheOutputSetSettingsAreCopiedOnceAtStart) {
  // The settings are written before start, since that is when the collection takes them; the
  // change at the end of the test comes too late to reach it.
  ls->config()->computeFilteredEdgeOifSetIs(true);
  ls->config()->setFilteredEdgeInOifSetIs(true);
  start();
  auto const &v4 = coll(AddressFamily::ipv4);
  EXPECT_TRUE(v4.computeFilteredEdgeOifSet());
  EXPECT_TRUE(v4.setFilteredEdgeInOifSet());
  EXPECT_EQ(v4.oifSetDedupTable(), ls->oifSetDedupTable());
  EXPECT_FALSE(coll(AddressFamily::ipv6).oifSetDedupTable());
  ls->config()->computeFilteredEdgeOifSetIs(false);
  EXPECT_TRUE(v4.computeFilteredEdgeOifSet());
}

TEST_F(ProgrammerServiceTest, SwitchedOffTheServiceFollowsNothing) {
  start();
  // One switch on the service reaches the container and the output-set machine too, so neither the
  // new table nor the new stage below has an effect.
  service->hasNotificationActiveIs(false);
  EXPECT_FALSE(container().notificationActive());
  EXPECT_FALSE(service->oifSetSm()->notificationActive());
  vrf("blue");
  ls->reloadStatus()->stageIs(Stage::tablesInitialized);
  EXPECT_FALSE(container().l3MrouteShmemCfgWriterSm(L3::VrfName("blue")));
  EXPECT_FALSE(ls->oifSetBacklog()->routesInitialized());
  // Switching on runs no handler.
  service->hasNotificationActiveIs(true);
  // Changes missed while switched off are not made up for: "blue" is still in the collection, but
  // switching on does not go through it.
  EXPECT_FALSE(container().l3MrouteShmemCfgWriterSm(L3::VrfName("blue")));
}

TEST_F(ProgrammerServiceTest, WhatWasPublishedOutlivesTheServiceAndIsTakenUpAgain) {
  compute(coll(AddressFamily::ipv4), *vrf("default"), r1, setA);
  start();
  ls->reloadStatus()->stageIs(Stage::tablesInitialized);
  // Held here so that the writer outlives the service and its notifications can be checked after
  // the service is gone.
  auto const writer = container().l3MrouteShmemCfgWriterSm(L3::VrfName("default"));
  auto const entry = vrfEntry("default");
  OifSetId const id = entry->route(r1).oifSetId;
  service = nullptr;
  EXPECT_FALSE(writer->notificationActive());
  // The loop is run to show that no task left behind by the service withdraws anything later.
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(vrfEntry("default"), entry);
  EXPECT_EQ(publishedSet(oifSets(), id), setA);
  EXPECT_TRUE(ls->oifSetBacklog()->routesInitialized());

  // The second service gets the same local status and mount, so it must find the earlier entry and
  // set id there and keep them.
  start();
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(vrfEntry("default"), entry);
  EXPECT_EQ(entry->route(r1).oifSetId, id);
  EXPECT_EQ(publishedSet(oifSets(), id), setA);
  // The counters belong to the new service's own machine, so zero means that the whole restart
  // published and withdrew no set.
  EXPECT_EQ(service->oifSetSm()->writeCount(), 0u);  // nothing written twice
  EXPECT_EQ(service->oifSetSm()->withdrawCount(), 0u);
}

TEST_F(ProgrammerServiceTest, WithoutThePublishedTablesNothingIsWritten) {
  // On a mount without the published tables the container is still created, but it has nothing to
  // make writers on.
  auto const bare = Fanorel::MiraMount::MiraMountIs();
  compute(coll(AddressFamily::ipv4), *vrf("default"), r1, setA);
  coll(AddressFamily::ipv4).l2FloodsetTableIs("MiraL2");
  service = ProgrammerService::ProgrammerServiceIs(bare, ls);
  ASSERT_TRUE(service->routeProgrammer(AddressFamily::ipv4));
  EXPECT_FALSE(service->routeProgrammer(AddressFamily::ipv4)->l3MrouteShmemCfgWriterSm(L3::VrfName("default")));
  EXPECT_FALSE(service->routeProgrammer(AddressFamily::ipv4)->l2MrouteShmemCfgWriterSm());
  // The removal handler must also cope with having no published table to take an entry out of.
  coll(AddressFamily::ipv4).vrfMrouteTableDel(L3::VrfName("default"));
}

TEST_F(ProgrammerServiceTest, ThePublishedTablesTakeTheirCapacitiesFromTheCatalogue) {
  auto const shm = Vorn::make<ZelSharedMem::EntityManager>("programmerServiceTestShm");
  auto const group = shm->getMountGroup();
  Fanorel::MiraAfMount::registerShmemMounts(*group, AddressFamily::ipv4, true);
  auto const l2Config =
      shm->getEntity<Vesk::Multicast::L2MrouteConfig>(Vesk::Multicast::L2MrouteConfig::mountPath(AddressFamily::ipv4));
  // The entity is dereferenced on the next line, hence an ASSERT, which ends the test here, and
  // not an EXPECT.
  ASSERT_TRUE(l2Config);
  EXPECT_EQ(l2Config->mrouteColl().capacity(), 20480u);
  // The Pelgar tables name no capacity.
  auto const l3Config = shm->getEntity<Pelgar::Multicast::L3MrouteConfig>(
      Pelgar::Multicast::L3MrouteConfig::mountPath(AddressFamily::ipv4));
  ASSERT_TRUE(l3Config);
  EXPECT_FALSE(l3Config->vrfConfigColl().capacity());
}

}  // namespace
}  // namespace PublishTest
