/*
 * Assembles the inputs of a group programmer in memory and drives it on the test event loop. SetUp
 * creates the client directory, the status, the route table and the fake host, but no machine. A
 * test files requests with request(), calls start(), and reads the outcome through route() and
 * ports(). Deferred work moves on when the test calls runOnce() or runUntilIdle(), which lets it
 * stop between two slices. Toggles, event loop and trace sink are shared by the whole process, so
 * TearDown puts them back after dropping the programmer and the machine.
 */
#pragma once
// The group programmer over a default route table, with stand-ins for the route computation: a
// route director that expands port channels into their members (recording the LAG and its
// members in the filter, as the LAG resolver does) and a routing root that counts the dirty
// marks and review kicks its route computation would get.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "l2group/McastGroupProgrammer.h"
#include "log/Toggle.h"
#include "nivo/IntfIdKinds.h"
#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"
#include "zel/Assert.h"

namespace L2GroupTest {

using Fanorel::PortVlan;
using GroupKey = Multicast::Group::GroupKey;
using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;

inline Nivo::IntfId eth(int n) { return Nivo::IntfId("Ethernet" + std::to_string(n)); }
inline Nivo::IntfId lag(int n) { return Nivo::IntfId("Port-Channel" + std::to_string(n)); }
inline RouteKey groupRoute(GroupKey k) { return RouteKey::makeRouteKeyMcastGroup(k); }

// Held by shared pointer in the host and in each director it clones, so an edit to members also
// reaches directors already handed out.
struct Lags {
  std::map<Nivo::IntfId, std::vector<Nivo::IntfId>> members;
};

class FakeDirector final : public Fanorel::GroupRouteDirector {
 public:
  explicit FakeDirector(std::shared_ptr<Lags> lags) : lags_(std::move(lags)) {}
  bool hasPvDirector() const override { return true; }
  // Clears what the previous route left, so a director used for several routes does not carry
  // members or filter entries from one into the next.
  void buildIs(RouteKey const &, L3::VrfName const &) override {
    collected_.clear();
    filter_ = Fanorel::MrouteFilter();
    ++builds;
  }
  void append(PortVlan const &m) override { collected_.push_back(m); }
  void filterVlanPort(Bridging::VlanIdOrNone v, Nivo::IntfId p) override { filter_.filterVlanPort(v, p); }
  void filterVlan(Bridging::VlanIdOrNone v) override { filter_.filterVlan(v); }
  void filterPort(Nivo::IntfId p) override { filter_.filterPort(p); }
  void build() override { ++resolves; }
  // Expands the collected members. With Port-Channel1 = {Ethernet5, Ethernet6}, a member
  // (Port-Channel1, 20) becomes (Ethernet5, 20) and (Ethernet6, 20) with the same flags. This also
  // adds to the filter, so a filter() copy taken earlier lacks the LAG and its members.
  Fanorel::PortVlanSet pvSet() override {
    Fanorel::PortVlanSet s;
    for (auto const &m : collected_) {
      auto const it = lags_->members.find(m.port);
      if (it == lags_->members.end()) {
        s.portVlanIs(m);
        continue;
      }
      // Recorded before the loop, so a LAG with an empty member list still enters the filter
      // although it adds no port to the set.
      filter_.filterLag(m.port);
      for (auto const &member : it->second) {
        // Lets a change of one physical port meet a route whose request names just the LAG.
        filter_.filterPort(member);
        s.portVlanIs(PortVlan(member, m.outLif, m.flags));
      }
    }
    return s;
  }
  Fanorel::MrouteFilter filter() override { return filter_; }

  unsigned builds = 0;
  unsigned resolves = 0;

 private:
  std::shared_ptr<Lags> lags_;
  std::vector<PortVlan> collected_;
  Fanorel::MrouteFilter filter_;
};

class FakeHost final : public Fanorel::McastGroupRouteHost {
 public:
  Vorn::Ptr<Fanorel::GroupRouteDirector> routeDirectorClone() const override {
    // Counts the attempt even when withDirector is false and null is returned.
    ++clones;
    if (!withDirector) return nullptr;
    auto d = Vorn::make<FakeDirector>(lags);
    last = d;
    return d;
  }
  Vorn::PtrConst<Interface::EthIntfStatusDir> ethIntfStatusDir() const override { return ethDir; }
  bool markMrouteDirty(L3::VrfName const &, Vorn::Ptr<Fanorel::Mroute> const &r) override {
    // Without a route computation the route is left untouched, so a dirty flag seen afterwards was
    // set by the caller.
    if (!withMira) return false;
    r->dirtyIs(true);
    ++marks;
    return true;
  }
  bool doKickReview(L3::VrfName const &) override {
    if (!withMira) return false;
    ++kicks;
    return true;
  }

  std::shared_ptr<Lags> lags = std::make_shared<Lags>();
  Vorn::Ptr<Interface::EthIntfStatusDir> ethDir = Vorn::make<Interface::EthIntfStatusDir>("ethIntfStatusDir");
  bool withDirector = true;
  bool withMira = true;
  // Mutable, as is last, because routeDirectorClone() is const and still records each call.
  mutable unsigned clones = 0;
  mutable Vorn::Ptr<FakeDirector> last;
  unsigned marks = 0;
  unsigned kicks = 0;
};

class GroupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    // This toggle and the builder flag set below together give the machine its own review. A test
    // that wants either one off must change it before start().
    Toggle::overrideIs("McastGroupProgrammerReview", true);
    configDir = Vorn::make<Zel::Dir>("clients");
    status = Vorn::make<Multicast::Group::Status>("status");
    coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
    table = coll->vrfMrouteTableIs(L3::VrfName("default"));
    helper = Vorn::make<Fanorel::MiraHelper>();
    config = Vorn::make<Fanorel::MiraConfig>();
    config->mcastGroupProgrammerBuilderIs(true);
    changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
    host = Vorn::make<FakeHost>();
    programmer = Fanorel::mcastGroupProgrammerFactory("mcastGroupProgrammer");
    programmer->routeHostIs(host);
    // The sink captures this, so TearDown has to clear it before the fixture is destroyed.
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
  }
  void TearDown() override {
    // Both references are dropped first, while the event loop and the sink that their teardown may
    // use are still in place.
    programmer = nullptr;
    sm = nullptr;
    // Undoes the slicing policy a test may have set on the scheduler, which would otherwise carry
    // over into the next test.
    scheduler()->yieldPolicyIs(Tumo::YieldPolicy::never());
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Flitlog::clear();
    Toggle::reset();
    Tumo::eventLoop().resetForTest();
  }

  Fanorel::McastGroupProgrammerSm &start(Vorn::PtrConst<Fanorel::AsyncMrouteRootSm> asyncRoot = nullptr) {
    // The out-LIF status is null here; tests that look at out-LIFs call the programmer themselves.
    sm = programmer->mcastGroupProgrammerSmIs(configDir, status, nullptr, coll, asyncRoot, helper, config, changeSet);
    return *sm;
  }
  static Vorn::Ptr<Tumo::TaskScheduler> const &scheduler() { return Tumo::TaskSchedulerRoot::findOrCreateScheduler(); }
  void runUntilIdle() { Tumo::eventLoop().runUntilIdle(); }
  void runOnce() { Tumo::eventLoop().runOnce(); }

  Vorn::Ptr<Multicast::Group::Config> clientConfig(std::string const &client) {
    auto dir = configDir->entityPtr<Zel::Dir>(client);
    if (!dir) {
      dir = Vorn::make<Zel::Dir>(client);
      auto c = Vorn::make<Multicast::Group::Config>("ClientConfig");
      // The config goes into the client's directory before that directory joins configDir, so a
      // running machine never meets a client without its config.
      dir->entityIs(c);
      configDir->entityIs(dir);
    }
    return dir->entityPtr<Multicast::Group::Config>("ClientConfig");
  }
  // A request of the client: the members are (port, VLAN or out-LIF) pairs.
  Vorn::Ptr<Multicast::Group::Request> request(std::string const &client, GroupKey key, std::uint32_t id,
                                               std::vector<PortVlan> const &members) {
    auto r = Vorn::make<Multicast::Group::Request>(key);
    // Members and id are filled in before the request is filed, so a running machine sees it
    // complete.
    for (auto const &m : members) r->memberIs(m);
    r->requestIdIs(id);
    clientConfig(client)->requestIs(r);
    return r;
  }
  Vorn::Ptr<Fanorel::Mroute> route(GroupKey key) const { return table->mroute(groupRoute(key)); }
  // Ports in the order of the route's set, with LAGs already expanded. The result is empty both
  // for a missing route and for one without ports, so check route() first where the difference
  // matters.
  std::vector<Nivo::IntfId> ports(GroupKey key) const {
    std::vector<Nivo::IntfId> out;
    if (auto r = route(key); r && r->oifSet())
      for (auto const &m : r->oifSet()->pvSet()) out.push_back(m.port);
    return out;
  }
  std::size_t traced(std::string const &part) const {
    // Counts every record since SetUp, so turn tracing on just before the step under test.
    return static_cast<std::size_t>(std::count_if(
        traces.begin(), traces.end(), [&](std::string const &t) { return t.find(part) != std::string::npos; }));
  }
  // The machine's ring-buffer lines that hold `part`.
  static std::size_t ringTraced(std::string const &part) {
    auto const lines = Flitlog::lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](Flitlog::Line const &l) {
      return l.handle == "McastGroupProgrammer" && l.text.find(part) != std::string::npos;
    }));
  }
  void traceOn(int level = 9) { Vorn::Platform::traceLevelIs("McastGroupProgrammer", level); }

  Vorn::Ptr<Zel::Dir> configDir;
  Vorn::Ptr<Multicast::Group::Status> status;
  Vorn::Ptr<Fanorel::MrouteTableColl> coll;
  Vorn::Ptr<Fanorel::MrouteTable> table;
  Vorn::Ptr<Fanorel::MiraHelper> helper;
  Vorn::Ptr<Fanorel::MiraConfig> config;
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet;
  Vorn::Ptr<FakeHost> host;
  Vorn::Ptr<Fanorel::McastGroupProgrammer> programmer;
  Vorn::Ptr<Fanorel::McastGroupProgrammerSm> sm;
  std::vector<std::string> traces;
};

}  // namespace L2GroupTest
