#pragma once
// Helpers of the chip tests: a reactor that records what a notifier publishes, output sets built
// from port names, and route keys.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "chip/RouteHandle.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/pvset/OifSet.h"
#include "state/pvset/PortVlanSet.h"
#include "tumo/EventLoop.h"
#include "zel/Notifier.h"

namespace Fanorel::ChipTest {

// Records every change a notifier publishes as "attr" or "attr[key]" (string and handle keys),
// and runs an optional probe at the moment of the change.
class Recorder : public Zel::NotifieeConst {
 public:
  explicit Recorder(Zel::Notifier const *n) : Zel::NotifieeConst(n) { notificationActiveIs(true); }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    std::string e = attr->name;
    if (change.keyIs<std::string>()) e += "[" + change.key<std::string>() + "]";
    if (change.keyIs<RouteHandle>()) e += "[" + std::to_string(change.key<RouteHandle>().value()) + "]";
    if (change.keyIs<Bridging::VlanIdOrNone>()) e += "[" + change.key<Bridging::VlanIdOrNone>().stringValue() + "]";
    events.push_back(e);
    if (probe) probe(attr);
  }
  std::size_t count(std::string const &e) const {
    std::size_t n = 0;
    for (auto const &x : events) n += x == e;
    return n;
  }

  std::vector<std::string> events;
  std::function<void(Zel::AttrId)> probe;
};

inline Vorn::PtrConst<OifSet> oifSetOf(std::initializer_list<std::pair<char const *, unsigned>> members) {
  PortVlanSet pvs;
  for (auto const &[port, vlan] : members) pvs.portVlanIs(PortVlan(Nivo::IntfId(port), Bridging::VlanId(vlan)));
  return Vorn::make<OifSet>(pvs);
}

inline Routing::Multicast::Fib::IpGenRouteKey sgKey(char const *source, char const *group) {
  return Routing::Multicast::Fib::IpGenRouteKey(Nivo::IpGenAddr(source), Nivo::IpGenAddr(group));
}

class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { Tumo::eventLoop().resetForTest(); }
  void TearDown() override { Tumo::eventLoop().resetForTest(); }
};

}  // namespace Fanorel::ChipTest
