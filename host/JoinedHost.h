#pragma once
// Fanorel::JoinedHost: a hosting agent that runs both roles of the library in one process on one
// route-table collection per address family. The route-computation side starts through
// MulticastServiceRoot::doInit on the agent's state database and shared memory, for IPv4 and,
// when asked, IPv6; the programming side gets each family's route-table collection that the
// computation fills, the family's MFIB hardware status that the computation reads (published in
// the agent's own state database), the internal-VLAN table of the configuration and a fabric of
// simulated chips, driven by the synchronous programmers or, when asked, by the asynchronous ones.
// The programmer service runs too, so the same tables also go to shared memory for agents in
// other processes. Beside the route programmers run the periphery programmers: the prefix route
// programmer (or, asynchronously, the prefix route requester) on the IPv4 PIM interface status the
// computation writes, and per family the bidirectional-PIM root on the PIM agent's status.
//
// With both families on synchronous chips the two unknown-multicast flood sets of a VLAN are one
// entry on a chip: the families' programmers leave those routes alone, a merge machine keeps their
// union in a third collection (mergedColl) and a third programmer, with a hardware status of its
// own, programs it. The asynchronous programmer programs every kind of route it is given, so with
// asynchronous programming IPv6 publishes no unknown-multicast flood sets and nothing is merged.
//
//   Fanorel::JoinedHost host("agent/joined");
//   host.ipv6Is(true);                         // optional: both families, flood sets merged
//   host.chipIs("Chip0", 0, 4096, {"Ethernet1", "Ethernet2"});
//   host.start();                              // mounts complete, services up, programmers wired
//   ... publish state (host/AgentInputs.h) ...; Tumo::eventLoop().runUntilIdle();
//   host.boundaryIs();                         // boundary fastdrops: upcalls -> routes -> chips
//
// Header-only on purpose: the library creates no object that builds both roles (each hosting
// agent assembles them), so nothing of this goes into libmcast.so. Never: drop the host while a
// reaction of it runs, or share its state database path with another host in the process.

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bidir/McastBidirRoot.h"
#include "boundary/BoundaryConfigSm.h"
#include "chip/AsyncFabric.h"
#include "chip/Fabric.h"
#include "chip/SimAsyncFabric.h"
#include "chip/SimFabric.h"
#include "chip/SimFabricBidir.h"
#include "host/AgentInputs.h"
#include "kordex/EntityManager.h"
#include "mira/MiraL2FloodsetMerge.h"
#include "pkg/hwepoch/HwEpochStatus.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/mcastgroup/GroupStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "pkg/routing/PimIntfStatus.h"
#include "prefix/AsyncPrefixMrouteSm.h"
#include "prefix/PrefixMrouteSm.h"
#include "prefix/PrefixRouteTables.h"
#include "programmer/async/AsyncMrouteProgrammer.h"
#include "programmer/sync/MrouteProgrammer.h"
#include "startup/MulticastServiceRoot.h"
#include "state/local/MiraHelper.h"
#include "tumo/EventLoop.h"
#include "vesk/EntityManager.h"

namespace Fanorel {

class JoinedHost {
 public:
  using Af = Nivo::AddressFamily;
  using HwStatus = Routing::Multicast::Fib::Hardware::Status;
  using PimIntfStatus = Routing::Multicast::Fib::PimIntf::Status;
  using PrefixMrouteStatus = Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus;
  enum class Programming : std::uint8_t { synchronous, asynchronous };

  // The prefix mroute status this host's prefix programmer writes, in the directory the route
  // computation reads ("routing/hardware/multicast/prefix/status"), under the card's name.
  static constexpr char const *prefixStatusSlice = "FixedSystem";

  // `rootPath` is the state database's root path ("agent/<name>"); its first element names the
  // global directory that the host deletes when it goes.
  explicit JoinedHost(std::string rootPath, std::string const &name = "joinedHost")
      : rootPath_(std::move(rootPath)),
        db_(Vorn::make<Kordex::EntityManager>(name, rootPath_)),
        // Named as the state database: the tables a machine mounts through it are found there.
        shm_(Vorn::make<ZelSharedMem::EntityManager>(name)) {
    publishRequiredDirs();
    for (Af af : {Af::ipv4, Af::ipv6}) {
      Family &f = families_[af];
      f.hwStatus = db_->entityIs<HwStatus>(HwStatus::mountPath(af));
      f.pimIntfStatus = db_->entityIs<PimIntfStatus>(PimIntfStatus::mountPath(af));
      f.bidirVrfs = db_->entityIs<Routing::Multicast::Fib::BidirStatus>(AgentInputs::bidirVrfPath(af));
    }
    auto const dir = db_->entityIs<Zel::Dir>("routing/hardware/multicast/prefix/status");
    prefixStatus_ = Vorn::make<PrefixMrouteStatus>(prefixStatusSlice);
    dir->entityIs(prefixStatus_);
  }
  JoinedHost(JoinedHost const &) = delete;
  JoinedHost &operator=(JoinedHost const &) = delete;
  ~JoinedHost() { stop(); }

  // --- before start ---
  // IPv6 is routed too (IPv4 always is).
  void ipv6Is(bool on) { ipv6_ = on; }
  bool ipv6() const noexcept { return ipv6_; }
  // Both families publish unknown-multicast flood sets, and they are merged.
  bool mergesFloodsets() const noexcept { return ipv6_ && programming_ == Programming::synchronous; }
  // The chips are driven by the synchronous programmers (the default) or the asynchronous ones.
  void programmingIs(Programming p) { programming_ = p; }
  Programming programming() const noexcept { return programming_; }
  std::vector<Af> families() const { return ipv6_ ? std::vector<Af>{Af::ipv4, Af::ipv6} : std::vector<Af>{Af::ipv4}; }

  Vorn::Ptr<Kordex::EntityManager> const &db() const noexcept { return db_; }
  Vorn::Ptr<ZelSharedMem::EntityManager> const &shm() const noexcept { return shm_; }
  Vorn::Ptr<MulticastServiceRoot> const &services() const noexcept { return services_; }
  Vorn::Ptr<MiraConfig> config() const { return services_ ? services_->config() : nullptr; }
  Vorn::Ptr<LocalStatus> localStatus() const { return services_ ? services_->localStatus() : nullptr; }
  // The family's collection that both sides share; null before start.
  Vorn::Ptr<MrouteTableColl> mrouteTableColl(Af af = Af::ipv4) const {
    auto const ls = localStatus();
    auto const a = ls ? ls->afStatus(af) : nullptr;
    return a ? a->mrouteTableColl() : nullptr;
  }
  Vorn::Ptr<MiraRoot> miraRoot(Af af = Af::ipv4) const {
    return services_ ? services_->deprecatedMiraRoot(af) : nullptr;
  }
  Vorn::Ptr<IntfVlanId::Table> const &intfVlanIds() const noexcept { return intfVlanIds_; }
  // The family's MFIB hardware status: written by its programmer, read by its computation.
  Vorn::Ptr<HwStatus> const &hwStatus(Af af = Af::ipv4) const { return families_.at(af).hwStatus; }
  Vorn::Ptr<PimIntfStatus> const &pimIntfStatus(Af af = Af::ipv4) const { return families_.at(af).pimIntfStatus; }
  Vorn::Ptr<Multicast::Group::Status> const &groupResponses() const noexcept { return groups_; }
  Vorn::Ptr<SimFabric> const &simFabric() const noexcept { return sim_; }
  Vorn::Ptr<Fabric> const &fabric() const noexcept { return fabric_; }
  Vorn::Ptr<SimAsyncFabric> const &simAsyncFabric() const noexcept { return simAsync_; }
  Vorn::Ptr<AsyncFabric> const &asyncFabric() const noexcept { return asyncFabric_; }
  // The asynchronous programmers' review configuration: enabled, or they program nothing.
  Vorn::Ptr<MrouteReviewConfig> const &asyncReviewConfig() const noexcept { return reviewConfig_; }
  Vorn::Ptr<SimFabricBidir> const &simBidirFabric() const noexcept { return simBidir_; }
  // The family's synchronous programmer (null while programming is asynchronous), and its
  // asynchronous one (null while synchronous).
  Vorn::Ptr<MrouteProgrammer> programmer(Af af = Af::ipv4) const { return slot(af).sync; }
  Vorn::Ptr<AsyncMrouteProgrammer> asyncProgrammer(Af af = Af::ipv4) const { return slot(af).async; }

  // While merging: the merged unknown-multicast flood sets, their programmer and its status.
  Vorn::Ptr<MrouteTableColl> const &mergedColl() const noexcept { return merged_.coll; }
  Vorn::Ptr<MultiFloodsetMergeSm> const &floodsetMerge() const noexcept { return mergeSm_; }
  Vorn::Ptr<HwStatus> const &mergedHwStatus() const noexcept { return merged_.hwStatus; }
  Vorn::Ptr<MrouteProgrammer> const &mergedProgrammer() const noexcept { return merged_.sync; }
  Vorn::Ptr<AsyncMrouteProgrammer> const &mergedAsyncProgrammer() const noexcept { return merged_.async; }

  // The prefix routes: what the prefix programmer reports as programmed, the programmer itself
  // (synchronous programming) or the requester with its request and answer tables (asynchronous
  // programming: the platform answers in prefixRouteStatus).
  Vorn::Ptr<PrefixMrouteStatus> const &prefixStatus() const noexcept { return prefixStatus_; }
  Vorn::Ptr<PrefixMrouteSm> const &prefixProgrammer() const noexcept { return prefixSm_; }
  Vorn::Ptr<AsyncPrefixMrouteSm> const &prefixRequester() const noexcept { return asyncPrefixSm_; }
  Vorn::Ptr<PrefixRouteConfig> const &prefixRouteConfig() const noexcept { return prefixRouteConfig_; }
  Vorn::Ptr<PrefixRouteStatus> const &prefixRouteStatus() const noexcept { return prefixRouteStatus_; }
  // The family's bidirectional-PIM root on the synchronous fabric's group and DF chips.
  Vorn::Ptr<McastBidirRoot> bidirRoot(Af af = Af::ipv4) const {
    auto const it = families_.find(af);
    return it == families_.end() ? nullptr : it->second.bidir;
  }

  // A simulated chip with room for `routes` routes and `pvEntries` port/VLAN entries, holding
  // `ports` locally, in the programmer's fabric. Before or after start.
  Vorn::Ptr<SimSwitchChip> chipIs(std::string const &name, std::uint32_t index, std::uint32_t routes,
                                  std::initializer_list<char const *> ports, std::uint32_t pvEntries = 1u << 16) {
    auto chip = sim_->chipIs(name, index);
    chip->routeTotalIs(routes);
    chip->pvTotalIs(pvEntries);
    chip->pvNumFreeIs(pvEntries);
    for (char const *p : ports) chip->portIs(Nivo::IntfId(p), true);
    chip->portIs(SimSwitchChip::cpuPort(), true);
    chip->opLog().enabledIs(false);
    fabric_->chipIs(chip);
    return chip;
  }
  // A simulated asynchronous chip in the asynchronous programmers' fabric; its transactions
  // complete at once unless the caller holds them (forceOifSetXactToSuccessIs(false)).
  Vorn::Ptr<SimAsyncSwitchChip> asyncChipIs(std::string const &name, std::uint32_t index) {
    auto chip = simAsync_->chipIs(name, index, false);
    chip->forceOifSetXactToSuccessIs(true);
    asyncFabric_->chipIs(chip);
    return chip;
  }
  // A simulated chip of bidirectional group ranges with room for `ranges`, which both families'
  // roots program; and one of the family's designated-forwarder profiles with room for `profiles`:
  // a chip holds one profile per VLAN, so each family has DF chips of its own.
  Vorn::Ptr<SimBidirGroupChip> bidirGroupChipIs(std::string const &name, std::uint32_t index, std::uint32_t ranges) {
    auto chip = simBidir_->bidirGroupChipIs(name, index);
    chip->totalIs(ranges);
    fabric_->bidirGroupChipIs(chip);
    bidirFabric6_->bidirGroupChipIs(chip);
    return chip;
  }
  Vorn::Ptr<SimBidirDfChip> bidirDfChipIs(std::string const &name, std::uint32_t index, std::uint32_t profiles,
                                          Af af = Af::ipv4) {
    auto chip = simBidir_->bidirDfChipIs(name, index);
    chip->dfTblSizeIs(profiles);
    (af == Af::ipv4 ? fabric_ : bidirFabric6_)->bidirDfChipIs(chip);
    return chip;
  }

  // Brings both sides up: startComputation, then startProgramming.
  void start(std::function<void(MiraConfig &)> const &configure = {}) {
    startComputation(configure);
    startProgramming();
  }
  // The computation side: its mounts complete, then the configuration of the host's families
  // with the L2 services and the programmer service (shared-memory tables), `configure` adding
  // to it before it is marked initialised.
  void startComputation(std::function<void(MiraConfig &)> const &configure = {}) {
    auto &loop = Tumo::eventLoop();
    services_ = MulticastServiceRoot::doInit(mountContextFactory(db_, shm_));
    loop.runUntilIdle();
    // The route-key kinds the simulated platform programs: (S,G) routes and the L2 flood sets of
    // IPv4; IPv6 adds its (S,G) routes and, while merging, its unknown-multicast flood sets, which
    // neither family's programmer then programs.
    using Kind = Routing::Multicast::Fib::RouteKeyType;
    for (Kind k : {Kind::vlanFloodset, Kind::multicastFloodset, Kind::ethGroup, Kind::mroute})
      mrouteTableColl(Af::ipv4)->supportedRouteKeyTypesIs(k);
    if (ipv6_) mrouteTableColl(Af::ipv6)->supportedRouteKeyTypesIs(Kind::mroute);
    if (mergesFloodsets()) {
      mrouteTableColl(Af::ipv6)->supportedRouteKeyTypesIs(Kind::multicastFloodset);
      for (Af af : {Af::ipv4, Af::ipv6}) mrouteTableColl(af)->skipProgrammingRouteKeyTypesIs(Kind::multicastFloodset);
    }
    auto &config = *services_->config();
    config.intfVlanIdTableIs(intfVlanIds_);
    for (Af af : families()) config.afIs(af);
    config.l2EnabledIs(true);
    config.programmerSupportedIs(true);
    if (configure) configure(config);
    config.initializedIs(true);
    // This host's hardware side allows routing: it programs whatever the tables hold when its
    // programmers start, so the computation need not wait for them.
    for (Af af : families()) {
      if (!config.miraHelper(af)) config.miraHelperIs(af, MiraHelper::MiraHelperIs(nullptr));
      families_[af].hwStatus->routingAllowedIs(true);
    }
    loop.runUntilIdle();
  }
  // The programming side on the computation's collections: per family the route programmer of
  // the host's kind and the bidirectional-PIM root, the prefix programmer, and with both
  // families on synchronous chips the flood-set merge and its programmer.
  void startProgramming() {
    for (Af af : families()) startProgrammer(families_[af], mrouteTableColl(af), af);
    if (mergesFloodsets()) {
      merged_.coll = Vorn::make<MrouteTableColl>(Af::ipv4);
      merged_.coll->l2FloodsetTableIs("MultiFloodset");
      merged_.hwStatus = Vorn::make<HwStatus>("mergedFloodsetHwStatus");
      mergeSm_ = multiFloodsetMergeSmFactory(mrouteTableColl(Af::ipv4)->floodsetTable(),
                                             mrouteTableColl(Af::ipv6)->floodsetTable(),
                                             multiFloodsetMergeSmHelperFactory("floodsetMerge"), merged_.coll);
      startProgrammer(merged_, merged_.coll, Af::ipv4);
    }
    auto const clock = services_->localStatus()->clock();
    if (programming_ == Programming::synchronous) {
      prefixSm_ = prefixMrouteSmFactory(pimIntfStatus(Af::ipv4), clock, intfVlanIds_, prefixStatus_, fabric_);
    } else {
      prefixRouteConfig_ = prefixRouteConfigFactory();
      prefixRouteStatus_ = prefixRouteStatusFactory();
      asyncPrefixSm_ = asyncPrefixMrouteSmFactory(pimIntfStatus(Af::ipv4), clock, intfVlanIds_, prefixStatus_,
                                                  prefixRouteConfig_, prefixRouteStatus_);
    }
    for (Af af : families())
      families_[af].bidir =
          mcastBidirRootFactory(db_, af, families_[af].bidirVrfs, af == Af::ipv4 ? fabric_ : bidirFabric6_,
                                Zel::ActivityFacility::clock(), intfVlanIds_);
    Tumo::eventLoop().runUntilIdle();
  }

  // The boundary machines of the programming side on a card without TCAM boundaries, recording
  // into the computation's boundary fastdrop collection, so that an upcall at a boundary ends, in
  // this process, as a drop of the flow on the chips. After start.
  struct BoundaryInputs {
    Vorn::Ptr<HwEpoch::Status> epoch = Vorn::make<HwEpoch::Status>("hwEpochStatus");
    Vorn::Ptr<Routing::Multicast::Fib::VrfConfig> mfibVrfConfig =
        Vorn::make<Routing::Multicast::Fib::VrfConfig>("mfibVrfConfig");
    Vorn::Ptr<Routing::Multicast::Fib::Status> mfibStatus = Vorn::make<Routing::Multicast::Fib::Status>("mfibStatus");
    Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus =
        Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pimIntfStatus");
    Vorn::Ptr<Ip::AllVrfStatusLocal> vrfStatusLocal = Vorn::make<Ip::AllVrfStatusLocal>("allVrfStatusLocal");
    Vorn::Ptr<Routing::KernelMfib::StatusColl> kernel = Vorn::make<Routing::KernelMfib::StatusColl>("kernelMfib");
    Vorn::Ptr<Routing::Hardware::Status> routingHw = Vorn::make<Routing::Hardware::Status>("routingHwStatus");
    Vorn::Ptr<BoundaryConfigSm> selection;
  };
  BoundaryInputs &boundaryIs() {
    if (boundary_.selection) return boundary_;
    auto &b = boundary_;
    b.epoch->cardIs("FixedSystem")
        ->featureIs(HwEpoch::stringValue(HwEpoch::EpochFeature::multicastBoundaryTcam))
        ->modeIs(HwEpoch::RestrictionStatus::modeRestricted);
    b.mfibVrfConfig->configIs("default")->routingIs(true);
    auto const af = localStatus()->afStatus(Nivo::AddressFamily::ipv4);
    b.selection = boundaryConfigSmFactory(b.epoch, "FixedSystem", b.mfibVrfConfig, b.mfibStatus, b.pimIntfStatus,
                                          fabric_, intfVlanIds_, b.vrfStatusLocal, b.kernel, b.routingHw,
                                          af->boundaryFastdropStatusCollIs());
    Tumo::eventLoop().runUntilIdle();
    return boundary_;
  }
  BoundaryInputs const &boundary() const noexcept { return boundary_; }

  // Takes both sides down, the programmers first (their routes and entries leave the chips), then
  // the services; the chips give back what they hold.
  void stop() {
    boundary_.selection = nullptr;
    for (auto &[af, f] : families_) f.bidir = nullptr;
    prefixSm_ = nullptr;
    asyncPrefixSm_ = nullptr;
    stopProgrammer(merged_);
    mergeSm_ = nullptr;
    for (auto &[af, f] : families_) stopProgrammer(f);
    if (services_) {
      services_->cleanup();
      services_ = nullptr;
    }
    for (auto const &[name, chip] : sim_->chipColl()) {
      chip->releasedIs(true);
      chip->doReset();
    }
    if (!rootPath_.empty()) {
      Zel::globalDir()->deleteEntity(rootPath_.substr(0, rootPath_.find('/')));
      rootPath_.clear();
    }
  }

 private:
  // One route-table collection's programmer, of the host's kind, and the status it writes.
  struct Programmers {
    Vorn::Ptr<HwStatus> hwStatus;
    Vorn::Ptr<MrouteProgrammer> sync;
    Vorn::Ptr<AsyncMrouteProgrammer> async;
  };
  struct Family : Programmers {
    Vorn::Ptr<PimIntfStatus> pimIntfStatus;
    Vorn::Ptr<Routing::Multicast::Fib::BidirStatus> bidirVrfs;
    Vorn::Ptr<McastBidirRoot> bidir;
  };
  struct Merged : Programmers {
    Vorn::Ptr<MrouteTableColl> coll;
  };

  Programmers const &slot(Af af) const {
    static Programmers const none;
    auto const it = families_.find(af);
    return it == families_.end() ? none : it->second;
  }

  void startProgrammer(Programmers &p, Vorn::Ptr<MrouteTableColl> const &coll, Af af) {
    auto const clock = services_->localStatus()->clock();
    if (programming_ == Programming::synchronous) {
      p.sync = mrouteProgrammerFactory(af == Af::ipv4 ? "mrouteProgrammer" : "mrouteProgrammer6");
      p.sync->rootSmIs(clock, fabric_, coll, p.hwStatus, intfVlanIds_, false, groups_, false);
    } else {
      p.async = asyncMrouteProgrammerFactory(af == Af::ipv4 ? "asyncMrouteProgrammer" : "asyncMrouteProgrammer6");
      p.async->rootSmIs(clock, asyncFabric_, coll, p.hwStatus, intfVlanIds_, reviewConfig_, pimIntfStatus(af), groups_);
    }
  }
  static void stopProgrammer(Programmers &p) {
    if (p.sync) {
      p.sync->rootSmDel();
      p.sync = nullptr;
    }
    if (p.async) {
      p.async->rootSmDel();
      p.async = nullptr;
    }
  }

  // The directories the mounts require to be present (the library writes into them).
  void publishRequiredDirs() {
    auto &db = *db_;
    db.entityIs<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("vxlan/multicast/tunnel/config");
    db.entityIs<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("vxlan/multicast/herTunnel/config");
    db.entityIs<Multicast::Vxlan::VxlanBumTunnelConfigDir>("vxlan/multicast/bumTunnel/config");
    db.entityIs<Multicast::Vxlan::VxlanMcastTunnelStatusDir>("vxlan/multicast/tunnel/status");
    db.entityIs<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir>("vxlan/multicast/herTunnel/status");
    db.entityIs<Multicast::Vxlan::VxlanBumTunnelStatusDir>("vxlan/multicast/bumTunnel/status");
    db.entityIs<VplsPwEncapConfigDir>("routing/multicast/vpls/config");
    db.entityIs<VplsPwEncapStatusDir>("routing/multicast/vpls/status");
    db.entityIs<GreEncapActiveConfigInfo>("routing/multicast/gre/config");
    db.entityIs<GreEncapStatusInfo>("routing/multicast/gre/status");
    db.entityIs<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("routing/multicast/vpn/config");
    db.entityIs<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>("routing/multicast/vpn/status");
    db.entityIs<MulticastHardwareConfig>("routing/multicast/hardwareConfig");
  }

  std::string rootPath_;
  Vorn::Ptr<Kordex::EntityManager> db_;
  Vorn::Ptr<ZelSharedMem::EntityManager> shm_;
  bool ipv6_ = false;
  Programming programming_ = Programming::synchronous;
  Vorn::Ptr<MulticastServiceRoot> services_;
  Vorn::Ptr<IntfVlanId::Table> intfVlanIds_ = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
  std::map<Af, Family> families_;
  Merged merged_;
  Vorn::Ptr<MultiFloodsetMergeSm> mergeSm_;
  Vorn::Ptr<PrefixMrouteStatus> prefixStatus_;
  Vorn::Ptr<PrefixMrouteSm> prefixSm_;
  Vorn::Ptr<AsyncPrefixMrouteSm> asyncPrefixSm_;
  Vorn::Ptr<PrefixRouteConfig> prefixRouteConfig_;
  Vorn::Ptr<PrefixRouteStatus> prefixRouteStatus_;
  Vorn::Ptr<Multicast::Group::Status> groups_ = Vorn::make<Multicast::Group::Status>("groupResponse");
  Vorn::Ptr<SimFabric> sim_ = simFabricFactory("sim");
  Vorn::Ptr<Fabric> fabric_ = fabricFactory("fabric");
  Vorn::Ptr<SimAsyncFabric> simAsync_ = simAsyncFabricFactory("simAsync");
  Vorn::Ptr<AsyncFabric> asyncFabric_ = asyncFabricFactory("asyncFabric");
  Vorn::Ptr<SimFabricBidir> simBidir_ = simFabricBidirFactory("simBidir");
  // The IPv6 bidirectional-PIM root's fabric: the shared group chips and IPv6's DF chips.
  Vorn::Ptr<Fabric> bidirFabric6_ = fabricFactory("bidirFabric6");
  Vorn::Ptr<MrouteReviewConfig> reviewConfig_ = [] {
    auto c = Vorn::make<MrouteReviewConfig>();
    c->reviewFreqIs(MrouteReviewFreq::mrouteReviewEnabled);
    return c;
  }();
  BoundaryInputs boundary_;
};

}  // namespace Fanorel
