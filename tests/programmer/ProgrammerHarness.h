#pragma once
// Test harness of the synchronous programmer: a route-table collection, the status tables, a
// fabric of simulated chips, and helpers to publish routes the way the route computation does
// (values first, then the version).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "log/Recorder.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/mcastgroup/GroupStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "programmer/common/MrouteLog.h"
#include "programmer/sync/MrouteProgrammer.h"
#include "programmer/sync/MrouteRootSm.h"
#include "programmer/sync/MrouteSm.h"
#include "programmer/sync/ZelMroute.h"
#include "state/route/MrouteTableColl.h"
#include "tumo/EventLoop.h"

namespace ProgrammerTest {

using Key = Routing::Multicast::Fib::IpGenRouteKey;
using HwStatus = Routing::Multicast::Fib::Hardware::Status;

inline Key sg(char const *source, char const *group) { return Key(Nivo::IpGenAddr(source), Nivo::IpGenAddr(group)); }

class Harness : public ::testing::Test {
 protected:
  void SetUp() override {
    Tumo::eventLoop().resetForTest();
    Log::stderrIs(false);
    Log::recorder().clear();
    Fanorel::MrouteLog::resetForTest();
  }
  void TearDown() override {
    programmer.reset();
    root.reset();
    sm.reset();
    Tumo::eventLoop().resetForTest();
  }

  Zel::Clock const *clock() const { return Zel::ActivityFacility::clock().get(); }

  // A simulated chip in the fabric with local ports Ethernet1..Ethernet8.
  Vorn::Ptr<Fanorel::SimSwitchChip> addChip(std::string const &name, std::uint32_t index, std::uint32_t routes = 1000,
                                            std::uint32_t pvEntries = 100000) {
    auto chip = sim->chipIs(name, index);
    chip->routeTotalIs(routes);
    chip->pvTotalIs(pvEntries);
    chip->pvNumFreeIs(pvEntries);
    for (int p = 1; p <= 8; ++p) chip->portIs(Nivo::IntfId("Ethernet" + std::to_string(p)), true);
    fabric->chipIs(chip);
    return chip;
  }

  Vorn::PtrConst<Fanorel::OifSet> oifSet(std::initializer_list<int> ports, std::uint16_t vlan = 100) {
    Fanorel::PortVlanSet pvs;
    for (int p : ports) pvs.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet" + std::to_string(p)), vlan));
    return coll->getOifSet(pvs);
  }

  Vorn::Ptr<Fanorel::MrouteTable> table(char const *vrf = "default") {
    return coll->vrfMrouteTableIs(L3::VrfName(vrf));
  }

  // Interfaces "Vlan<n>" with internal VLAN n.
  void vlanIntfs(std::initializer_list<std::uint16_t> vlans) {
    for (auto v : vlans) ivt->internalVlanIdIs(Nivo::IntfId("Vlan" + std::to_string(v)), Bridging::VlanIdOrNone(v));
  }

  // Publishes a computed route: values, then a new version.
  Vorn::Ptr<Fanorel::Mroute> route(Fanorel::MrouteTable &t, Key const &key, std::uint16_t acceptingVlan,
                                   std::initializer_list<int> ports = {1, 2}) {
    auto r = t.mrouteIs(key);
    r->oifSetIs(oifSet(ports));
    r->acceptingVlanIdValueIs(acceptingVlan);
    r->versionInc();
    return r;
  }

  // The root through the programmer entity.
  Fanorel::MrouteRootSm *start(bool noLoggingForOifFailures = false, bool publishFiltered = false) {
    programmer = Fanorel::mrouteProgrammerFactory("programmer");
    root = programmer->rootSmIs(clock(), fabric, coll, mfib, ivt, noLoggingForOifFailures, groups, publishFiltered);
    return root.get();
  }
  Fanorel::MrouteSm *vrfSm(char const *vrf = "default") const { return root->mrouteSm(L3::VrfName(vrf)); }

  // A per-VRF programmer on its own (no root), with its status entry.
  Fanorel::MrouteSm *startSm(Fanorel::MrouteTable const *t, char const *vrf = "default") {
    mfib->vrfStatusIs(L3::VrfName(vrf));
    sm = Fanorel::mrouteSmFactory(L3::VrfName(vrf), clock(), fabric.get(), t, mfib.get(), ivt.get(), nullptr,
                                  groups.get(), false);
    return sm.get();
  }

  // Routes on a chip whose handle is activated.
  static std::size_t activeRoutes(Fanorel::SimSwitchChip const &chip) {
    std::size_t n = 0;
    for (auto const &[h, r] : chip.simRouteColl())
      if (r->activated()) ++n;
    return n;
  }
  // The chip's routes of one key.
  static std::vector<Vorn::Ptr<Fanorel::SimSwitchChip::Route>> routesOf(Fanorel::SimSwitchChip const &chip,
                                                                        Key const &key) {
    std::vector<Vorn::Ptr<Fanorel::SimSwitchChip::Route>> out;
    for (auto const &[h, r] : chip.simRouteColl())
      if (r->key().sg == key) out.push_back(r);
    return out;
  }

  // What differs between the output sets alive on a chip and the sets its routes use (empty when
  // nothing does): a set no route uses is lost to the chip, as are its entries.
  static std::string setsNotInUse(Fanorel::SimSwitchChip const &chip) {
    std::set<Fanorel::SimSwitchChip::SimMtableOifSet const *> used;
    std::uint64_t entries = 0;
    for (auto const &[h, r] : chip.simRouteColl())
      if (auto const set = r->simMtableOifSet(); set && used.insert(set.get()).second) entries += set->portCount();
    if (chip.simMtableOifSetCount() == used.size() && chip.pvNumFree() + entries == chip.pvTotal()) return {};
    return fmt::format("{}: {} sets alive and {} of {} entries free; its routes use {} sets with {} entries",
                       chip.name(), chip.simMtableOifSetCount(), chip.pvNumFree(), chip.pvTotal(), used.size(),
                       entries);
  }

  Vorn::Ptr<Routing::Multicast::Fib::Hardware::VrfStatus> vrfStatus(char const *vrf = "default") const {
    return mfib->vrfStatus(L3::VrfName(vrf));
  }
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::RouteStatus> routeStatus(Key const &key,
                                                                        char const *vrf = "default") const {
    auto vs = vrfStatus(vrf);
    return vs ? vs->route(key) : nullptr;
  }
  static std::uint64_t logCount(char const *name) { return Log::recorder().count(name); }

  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<HwStatus> mfib = Vorn::make<HwStatus>("status");
  Vorn::Ptr<IntfVlanId::Table> ivt = Vorn::make<IntfVlanId::Table>("intfVlanId");
  Vorn::Ptr<Multicast::Group::Status> groups = Vorn::make<Multicast::Group::Status>("groupResponse");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("fabric");
  Vorn::Ptr<Fanorel::SimFabric> sim = Fanorel::simFabricFactory("sim");
  // Destroyed first: the programmers leave the chips before the chips go.
  Vorn::Ptr<Fanorel::MrouteSm> sm;
  Vorn::Ptr<Fanorel::MrouteRootSm> root;
  Vorn::Ptr<Fanorel::MrouteProgrammer> programmer;
};

}  // namespace ProgrammerTest
