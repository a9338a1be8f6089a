#pragma once
// Fanorel::JoinedHost: a hosting agent that runs both roles of the library in one process on one
// route-table collection. The route-computation side starts through
// MulticastServiceRoot::doInit on the agent's state database and shared memory; the synchronous
// programmer gets the IPv4 route-table collection that the computation fills, the MFIB hardware
// status that the computation reads (published in the agent's own state database), the
// internal-VLAN table of the configuration, and a fabric of simulated chips. The programmer
// service runs too, so the same tables also go to shared memory for agents in other processes.
//
//   Fanorel::JoinedHost host("agent/joined");
//   host.chipIs("Chip0", 0, 4096, {"Ethernet1", "Ethernet2"});
//   host.start();                              // mounts complete, services up, programmer wired
//   ... publish state (host/AgentInputs.h) ...; Tumo::eventLoop().runUntilIdle();
//   host.boundaryIs();                         // boundary fastdrops: upcalls -> routes -> chips
//
// Header-only on purpose: the library creates no object that builds both roles (each hosting
// agent assembles them), so nothing of this goes into libmcast.so. Never: drop the host while a
// reaction of it runs, or share its state database path with another host in the process.

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "boundary/BoundaryConfigSm.h"
#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "kordex/EntityManager.h"
#include "pkg/hwepoch/HwEpochStatus.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/mcastgroup/GroupStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "programmer/sync/MrouteProgrammer.h"
#include "startup/MulticastServiceRoot.h"
#include "state/local/MiraHelper.h"
#include "tumo/EventLoop.h"
#include "vesk/EntityManager.h"

namespace Fanorel {

class JoinedHost {
 public:
  // `rootPath` is the state database's root path ("agent/<name>"); its first element names the
  // global directory that the host deletes when it goes.
  explicit JoinedHost(std::string rootPath, std::string const &name = "joinedHost")
      : rootPath_(std::move(rootPath)),
        db_(Vorn::make<Kordex::EntityManager>(name, rootPath_)),
        shm_(Vorn::make<ZelSharedMem::EntityManager>(name + "Shm")) {
    publishRequiredDirs();
    hwStatus_ = db_->entityIs<Routing::Multicast::Fib::Hardware::Status>(
        Routing::Multicast::Fib::Hardware::Status::mountPath(Nivo::AddressFamily::ipv4));
  }
  JoinedHost(JoinedHost const &) = delete;
  JoinedHost &operator=(JoinedHost const &) = delete;
  ~JoinedHost() { stop(); }

  Vorn::Ptr<Kordex::EntityManager> const &db() const noexcept { return db_; }
  Vorn::Ptr<ZelSharedMem::EntityManager> const &shm() const noexcept { return shm_; }
  Vorn::Ptr<MulticastServiceRoot> const &services() const noexcept { return services_; }
  Vorn::Ptr<MiraConfig> config() const { return services_ ? services_->config() : nullptr; }
  Vorn::Ptr<LocalStatus> localStatus() const { return services_ ? services_->localStatus() : nullptr; }
  // The collection both sides share; null before start.
  Vorn::Ptr<MrouteTableColl> mrouteTableColl() const {
    auto const ls = localStatus();
    auto const af = ls ? ls->afStatus(Nivo::AddressFamily::ipv4) : nullptr;
    return af ? af->mrouteTableColl() : nullptr;
  }
  Vorn::Ptr<MiraRoot> miraRoot() const {
    return services_ ? services_->deprecatedMiraRoot(Nivo::AddressFamily::ipv4) : nullptr;
  }
  Vorn::Ptr<IntfVlanId::Table> const &intfVlanIds() const noexcept { return intfVlanIds_; }
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &hwStatus() const noexcept { return hwStatus_; }
  Vorn::Ptr<Multicast::Group::Status> const &groupResponses() const noexcept { return groups_; }
  Vorn::Ptr<SimFabric> const &simFabric() const noexcept { return sim_; }
  Vorn::Ptr<Fabric> const &fabric() const noexcept { return fabric_; }
  Vorn::Ptr<MrouteProgrammer> const &programmer() const noexcept { return programmer_; }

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

  // Brings both sides up: startComputation, then startProgramming.
  void start(std::function<void(MiraConfig &)> const &configure = {}) {
    startComputation(configure);
    startProgramming();
  }
  // The computation side: its mounts complete, then the IPv4 configuration with the L2 services
  // and the programmer service (shared-memory tables), `configure` adding to it before it is
  // marked initialised.
  void startComputation(std::function<void(MiraConfig &)> const &configure = {}) {
    auto &loop = Tumo::eventLoop();
    services_ = MulticastServiceRoot::doInit(mountContextFactory(db_, shm_));
    loop.runUntilIdle();
    // The route-key kinds the simulated platform programs: (S,G) routes and the L2 flood sets.
    using Kind = Routing::Multicast::Fib::RouteKeyType;
    for (Kind k : {Kind::vlanFloodset, Kind::multicastFloodset, Kind::ethGroup, Kind::mroute})
      mrouteTableColl()->supportedRouteKeyTypesIs(k);
    auto &config = *services_->config();
    config.intfVlanIdTableIs(intfVlanIds_);
    config.afIs(Nivo::AddressFamily::ipv4);
    config.l2EnabledIs(true);
    config.programmerSupportedIs(true);
    if (configure) configure(config);
    config.initializedIs(true);
    config.miraHelperIs(Nivo::AddressFamily::ipv4, MiraHelper::MiraHelperIs(nullptr));
    // This host's hardware side allows routing: it programs whatever the tables hold when its
    // programmer starts, so the computation need not wait for it.
    hwStatus_->routingAllowedIs(true);
    loop.runUntilIdle();
  }
  // The programming side on the computation's IPv4 collection.
  void startProgramming() {
    programmer_ = mrouteProgrammerFactory("mrouteProgrammer");
    programmer_->rootSmIs(services_->localStatus()->clock(), fabric_, mrouteTableColl(), hwStatus_, intfVlanIds_, false,
                          groups_, false);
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

  // Takes both sides down, the programmer first (its routes leave the chips), then the services;
  // the chips give back what they hold.
  void stop() {
    boundary_.selection = nullptr;
    if (programmer_) {
      programmer_->rootSmDel();
      programmer_ = nullptr;
    }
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
  Vorn::Ptr<MulticastServiceRoot> services_;
  Vorn::Ptr<IntfVlanId::Table> intfVlanIds_ = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> hwStatus_;
  Vorn::Ptr<Multicast::Group::Status> groups_ = Vorn::make<Multicast::Group::Status>("groupResponse");
  Vorn::Ptr<SimFabric> sim_ = simFabricFactory("sim");
  Vorn::Ptr<Fabric> fabric_ = fabricFactory("fabric");
  Vorn::Ptr<MrouteProgrammer> programmer_;
  BoundaryInputs boundary_;
};

}  // namespace Fanorel
