#pragma once
// The overlay tests' fixture: a fresh virtual loop, a scheduler whose yield policy the test
// sets, the trace records, and a recorder that writes every mark of a change set as one line;
// recorders of a collection's changed keys and of a scalar's values, and a run in loop turns.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// The keys of every published change of one attribute, in order.
template <class K>
class KeyRecorder : public Zel::NotifieeConst {
 public:
  KeyRecorder(Zel::Notifier const *n, Zel::AttrId attr) : Zel::NotifieeConst(n), attr_(attr) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (a == attr_ && c.keyIs<K>()) keys.push_back(c.key<K>());
  }
  std::vector<K> take() { return std::exchange(keys, {}); }
  std::vector<K> keys;

 private:
  Zel::AttrId attr_;
};

// Counts the published changes of one scalar attribute and records a value read at each.
template <class T>
class ScalarWatch : public Zel::NotifieeConst {
 public:
  ScalarWatch(Zel::Notifier const *n, Zel::AttrId attr, std::function<T()> read)
      : Zel::NotifieeConst(n), attr_(attr), read_(std::move(read)) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    if (a == attr_) values.push_back(read_());
  }
  std::vector<T> values;

 private:
  Zel::AttrId attr_;
  std::function<T()> read_;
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
  // Runs loop turns until `done` holds, calling `between` after each turn; false when the loop
  // went idle first.
  bool runSlices(std::function<bool()> const &done, std::function<void(int)> const &between = {}) {
    for (int turn = 0; turn < 100000 && !done(); ++turn) {
      if (Tumo::eventLoop().idle()) return done();
      Tumo::eventLoop().runOnce();
      if (between) between(turn);
    }
    return done();
  }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler;
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
  Vorn::Ptr<Marks> marks = Vorn::make<Marks>(changeSet);
  std::vector<std::string> traces;
};

}  // namespace OverlayTest
