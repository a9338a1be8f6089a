#pragma once
// The inputs of the prefix route machines: a PIM interface status whose interfaces "Vlan<n>"
// carry prefix routes, the internal-VLAN table, the prefix mroute status, and a fabric of
// simulated chips; each test starts on a fresh virtual loop with the log recorder cleared.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "log/Recorder.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/routing/PimIntfStatus.h"
#include "programmer/common/PrefixMrouteLog.h"
#include "tumo/EventLoop.h"

namespace PrefixTest {

using Routing::Multicast::Fib::PimIntf::PrefixMroute;

inline Nivo::IpGenPrefix pfx(char const *addr, unsigned len) { return Nivo::IpGenPrefix(Nivo::IpGenAddr(addr), len); }
inline Nivo::IntfId vlanIntf(int n) { return Nivo::IntfId("Vlan" + std::to_string(n)); }

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Tumo::eventLoop().resetForTest();
    Log::stderrIs(false);
    Log::recorder().clear();
    Fanorel::PrefixMrouteLog::resetForTest();
  }
  void TearDown() override { Tumo::eventLoop().resetForTest(); }

  Vorn::PtrConst<Zel::Clock> clock() const { return Zel::ActivityFacility::clock(); }
  double now() const { return Tumo::eventLoop().now(); }
  static std::uint64_t logCount(char const *name) { return Log::recorder().count(name); }
  static std::uint64_t fulls() { return logCount("PREFIX_MROUTE_HW_RESOURCE_FULL"); }
  static std::uint64_t normals() { return logCount("PREFIX_MROUTE_HW_RESOURCE_NORMAL"); }

  Vorn::Ptr<Fanorel::SimSwitchChip> addChip(std::string const &name, std::uint32_t index, std::uint32_t routes = 100) {
    auto chip = sim->chipIs(name, index);
    chip->routeTotalIs(routes);
    fabric->chipIs(chip);
    return chip;
  }
  // Interface Vlan<n> with internal VLAN n.
  void vlan(int n) { ivt->internalVlanIdIs(vlanIntf(n), Bridging::VlanIdOrNone(static_cast<std::uint32_t>(n))); }
  // A prefix route of an interface, as the publisher files it.
  void route(Nivo::IntfId intf, Nivo::IpGenPrefix const &p) { pim->intfStatusIs(intf)->routeIs(p); }
  void unroute(Nivo::IntfId intf, Nivo::IpGenPrefix const &p) {
    if (auto s = pim->intfStatus(intf)) s->routeDel(p);
  }
  bool programmed(Nivo::IntfId intf, Nivo::IpGenPrefix const &p) const { return status->routeHas(PrefixMroute(intf, p)); }

  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pim =
      Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pimIntfStatus");
  Vorn::Ptr<IntfVlanId::Table> ivt = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus> status =
      Vorn::make<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus>("slice0");
  Vorn::Ptr<Fanorel::SimFabric> sim = Fanorel::simFabricFactory("sim");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("fabric");
};

// Counts the changes a notifier publishes, by attribute.
class ChangeCount : public Zel::NotifieeConst {
 public:
  explicit ChangeCount(Zel::Notifier const *n) : Zel::NotifieeConst(n) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId, Zel::Change const &) override { ++count; }
  int count = 0;
};

}  // namespace PrefixTest
