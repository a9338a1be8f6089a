#pragma once
// The overlay tests' fixture: a fresh virtual loop, a scheduler whose yield policy the test
// sets, the trace records, and a recorder that writes every mark of a change set as one line.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "quorx/SmControl.h"
#include "state/dirty/DirtyChangeSet.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"
#include "tumo/Task.h"
#include "zel/Assert.h"

namespace OverlayTest {

using Lines = std::vector<std::string>;

inline Bridging::VlanId vid(unsigned v) { return Bridging::VlanId(v); }
inline Nivo::IpGenAddr addr(char const *a) { return Nivo::IpGenAddr(a); }
inline Nivo::IntfId intf(char const *i) { return Nivo::IntfId(i); }
inline Nivo::EthAddr eth(char const *e) { return Nivo::EthAddr(e); }

// Every mark of one change set, in order: "vlan 10", "vlanDf 10 Ethernet1" (empty interface:
// "vlanDf 10 -"), "vlanGroup 10 01:00:5e:00:00:01", "ipTunnel 239.1.1.1", "vlanIpTunnel 10
// 239.1.1.1", "vlanGroupAddr 10 225.0.0.1", "route vlanFloodset(10)".
struct Marks : Fanorel::DirtyChangeHandler {
  explicit Marks(Vorn::PtrConst<Fanorel::DirtyChangeSet> const &cs) : DirtyChangeHandler(cs) {
    notificationActiveIs(true);
  }
  static std::string v(Bridging::VlanIdOrNone x) { return std::to_string(x.value()); }
  void handleVlanDirty(Bridging::VlanIdOrNone x) override { seen.push_back("vlan " + v(x)); }
  void handleVlanGroupDirty(Bridging::VlanIdOrNone x, Nivo::EthAddr const &e) override {
    seen.push_back("vlanGroup " + v(x) + " " + e.stringValue());
  }
  void handleVlanDfDirty(Bridging::VlanIdOrNone x, Nivo::IntfId i) override {
    seen.push_back("vlanDf " + v(x) + " " + (i ? i.stringValue() : std::string("-")));
  }
  void handleIpTunnelDirty(Nivo::IpGenAddr const &a) override {
    Bridging::VlanIdOrNone const x = changeSet()->info().vlan;
    seen.push_back(x.isNone() ? "ipTunnel " + a.stringValue() : "vlanIpTunnel " + v(x) + " " + a.stringValue());
  }
  void handleVlanGroupAddrDirty(Bridging::VlanIdOrNone x, Nivo::IpGenAddr const &g) override {
    seen.push_back("vlanGroupAddr " + v(x) + " " + g.stringValue());
  }
  void handleRouteDirty(Routing::Multicast::Fib::IpGenRouteKey const &k) override {
    seen.push_back("route " + k.pretty());
  }
  Lines take() { return std::exchange(seen, {}); }
  Lines seen;
};

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    scheduler = Vorn::make<Tumo::TaskScheduler>();
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
  }
  void TearDown() override {
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Tumo::eventLoop().resetForTest();
  }
  void traceOn(std::string const &handle, int level = 9) { Vorn::Platform::traceLevelIs(handle, level); }
  std::size_t traced(std::string const &text) const {
    return static_cast<std::size_t>(std::count(traces.begin(), traces.end(), text));
  }
  Quorx::SmControl async() const {
    Quorx::SmControl c;
    c.scheduler = scheduler;
    c.priority = 3;
    c.synchronous = Quorx::SmControl::asynchronousMode;
    return c;
  }
  Quorx::SmControl sync() const {
    Quorx::SmControl c;
    c.priority = 3;
    c.synchronous = Quorx::SmControl::synchronousMode;
    return c;
  }
  // What the overlay container gives its dataflow machines: the type's default mode, priority 3.
  static Quorx::SmControl defaultControl() {
    Quorx::SmControl c;
    c.priority = 3;
    return c;
  }
  void yieldAlways() { scheduler->yieldPolicyIs(Tumo::YieldPolicy::always()); }
  void runOnce() { Tumo::eventLoop().runOnce(); }
  void runUntilIdle() { Tumo::eventLoop().runUntilIdle(); }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler;
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
  Vorn::Ptr<Marks> marks = Vorn::make<Marks>(changeSet);
  std::vector<std::string> traces;
};

}  // namespace OverlayTest
