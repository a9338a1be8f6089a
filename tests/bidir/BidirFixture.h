#pragma once
// Shared harness of the bidirectional-PIM tests: a fresh virtual loop, the state-database and
// shared-memory managers a root mounts through, one VRF's status table, the VRF set, the
// internal-VLAN table, and chips that keep what they hold so a test can compare it with what the
// status asks for.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chip/AsyncBidirDfChip.h"
#include "chip/AsyncFabric.h"
#include "chip/Fabric.h"
#include "chip/SimBidirDfChip.h"
#include "chip/SimBidirGroupChip.h"
#include "kordex/EntityManager.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/routing/BidirStatus.h"
#include "tumo/EventLoop.h"
#include "vesk/EntityManager.h"
#include "zel/Assert.h"

namespace BidirTest {

using Prefix = Nivo::IpGenPrefix;
using Vlan = Bridging::VlanIdOrNone;
using Fanorel::RouteHandle;

inline Prefix pfx(std::string const &s) { return Prefix(s); }
inline Nivo::IntfId intf(int n) { return Nivo::IntfId("Ethernet" + std::to_string(n)); }
inline Vlan vlan(int v) { return Vlan(static_cast<std::uint32_t>(v)); }

// A group chip that remembers which range each of its handles holds.
class GroupChip : public Fanorel::SimBidirGroupChip {
 public:
  using SimBidirGroupChip::SimBidirGroupChip;
  void doAddBidirGroup(L3::VrfName const &vrf, Nivo::IpGenPrefix const &p) override {
    if (refuseWhileFree) {
      bidirGroupHandleIs(RouteHandle());
      ++refusals;
      return;
    }
    SimBidirGroupChip::doAddBidirGroup(vrf, p);
    if (!bidirGroupHandle().isNull()) held[bidirGroupHandle().value()] = p;
  }
  void doDelBidirGroup(RouteHandle h) override {
    SimBidirGroupChip::doDelBidirGroup(h);
    held.erase(h.value());
  }
  std::multiset<Prefix> ranges() const {
    std::multiset<Prefix> out;
    for (auto const &[h, p] : held) out.insert(p);
    return out;
  }
  // A driver that takes nothing and leaves its free flag set.
  bool refuseWhileFree = false;
  int refusals = 0;
  std::map<std::uint32_t, Prefix> held;
};

// A DF chip that keeps each VLAN's bitmap; a VLAN it holds is replaced in place, as a chip does,
// also when the table is full.
class DfChip : public Fanorel::SimBidirDfChip {
 public:
  using SimBidirDfChip::SimBidirDfChip;
  void doAddDfProfile(Vlan v, std::uint64_t bitmap) override {
    if (held.count(v)) {
      opLog().record(name(), "doAddDfProfile");
      held[v] = bitmap;
      return;
    }
    bool const room = dfProfileCount() < dfTblSize();
    SimBidirDfChip::doAddDfProfile(v, bitmap);
    if (room) held[v] = bitmap;
  }
  void doDelDfProfile(Vlan v) override {
    SimBidirDfChip::doDelDfProfile(v);
    held.erase(v);
  }
  std::map<Vlan, std::uint64_t> held;
};

// An asynchronous DF chip whose transactions stay pending until the test completes them, in any
// order. A transaction completes only after the one it is blocked behind; behind a failed one it
// fails too. Success stores the profile; a delete removes what is stored.
class PendingDfChip : public Fanorel::AsyncBidirDfChip {
 public:
  struct Add {
    Vlan vlan;
    std::uint64_t bitmap;
    Vorn::Ptr<Tumo::Xact> xact;
    XactPtr blocking;
  };
  using AsyncBidirDfChip::AsyncBidirDfChip;

  XactPtr doAddDfProfile(Vlan v, Fanorel::RpaBitmap b, XactPtr const &blocking) override {
    ++adds;
    lastBlocking = blocking;
    if (refuseNext) {
      refuseNext = false;
      dfProfileFailureReasonIs(Fanorel::BidirDfFailureReason(Fanorel::BidirDfFailureReason::notInitedBit));
      return nullptr;
    }
    auto x = Vorn::make<Tumo::Xact>(++nextId);
    pending.push_back({v, b.bitmap, x, blocking});
    if (completeAtOnce) complete(pending.size() - 1, !failAtOnce);
    return x;
  }
  void doDelDfProfile(Vlan v) override {
    ++dels;
    held.erase(v);
  }
  Fanorel::BidirDfFailureReason doGetBidirDfXactFailureReason(XactPtr const &) override {
    return Fanorel::BidirDfFailureReason(Fanorel::BidirDfFailureReason::timeoutBit);
  }
  // Whether the add at index i may complete now.
  bool ready(std::size_t i) const { return !pending[i].blocking || pending[i].blocking->complete(); }
  // Completes add i (success unless asked otherwise, or blocked behind a failure).
  void complete(std::size_t i, bool success) {
    Add a = pending[i];
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    if (a.blocking && a.blocking->result() == Tumo::XactResult::failure) success = false;
    if (success) held[a.vlan] = a.bitmap;
    a.xact->resultIs(success ? Tumo::XactResult::success : Tumo::XactResult::failure);
  }
  // Completes the first ready add; false when none is ready.
  bool completeFirst(bool success = true) {
    for (std::size_t i = 0; i < pending.size(); ++i)
      if (ready(i)) {
        complete(i, success);
        return true;
      }
    return false;
  }

  std::vector<Add> pending;
  std::map<Vlan, std::uint64_t> held;
  XactPtr lastBlocking;
  bool completeAtOnce = false;
  bool failAtOnce = false;
  bool refuseNext = false;
  int adds = 0;
  int dels = 0;
  std::uint32_t nextId = 0;
};

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
  }
  void TearDown() override {
    Zel::globalDir()->deleteEntity("bidirTest");
    Tumo::eventLoop().resetForTest();
  }
  Tumo::EventLoop &loop() { return Tumo::eventLoop(); }

  Vorn::Ptr<GroupChip> groupChip(std::string const &name, std::uint32_t total, std::uint32_t index = 0) {
    auto c = Vorn::make<GroupChip>(name, index);
    c->totalIs(total);
    fabric->bidirGroupChipIs(c);
    return c;
  }
  Vorn::Ptr<DfChip> dfChip(std::string const &name, std::uint32_t size, std::uint32_t index = 0) {
    auto c = Vorn::make<DfChip>(name, index);
    c->dfTblSizeIs(size);
    fabric->bidirDfChipIs(c);
    return c;
  }
  Vorn::Ptr<PendingDfChip> asyncChip(std::string const &name) {
    auto c = Vorn::make<PendingDfChip>(name, 0);
    asyncFabric->bidirDfChipIs(c);
    return c;
  }
  void groupIs(std::string const &p) { status->bidirGroupIs(Vesk::Multicast::Fib::BidirGroup(pfx(p))); }
  void groupDel(std::string const &p) { status->bidirGroupDel(pfx(p)); }
  void profileIs(int i, std::uint64_t bitmap) { status->dfProfileIs(Vesk::Multicast::Fib::DfProfile(intf(i), bitmap)); }
  void profileDel(int i) { status->dfProfileDel(intf(i)); }

  Vorn::Ptr<Kordex::EntityManager> em = Vorn::make<Kordex::EntityManager>("BidirTest", "bidirTest");
  Vorn::Ptr<ZelSharedMem::EntityManager> shmem = Vorn::make<ZelSharedMem::EntityManager>("BidirTest");
  Vorn::Ptr<Vesk::Multicast::Fib::BidirStatus> status =
      Vorn::ptrCast<Vesk::Multicast::Fib::BidirStatus>(shmem->entityIs("routing/multicast/bidirstatus/default",
                                                                       "Vesk::Multicast::Fib::BidirStatus"));
  Vorn::Ptr<Routing::Multicast::Fib::BidirStatus> vrfset =
      Vorn::make<Routing::Multicast::Fib::BidirStatus>("bidirStatus");
  Vorn::Ptr<IntfVlanId::Table> vlans = Vorn::make<IntfVlanId::Table>("intfVlanId");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("fabric");
  Vorn::Ptr<Fanorel::AsyncFabric> asyncFabric = Fanorel::asyncFabricFactory("asyncFabric");
  Vorn::PtrConst<Zel::Clock> clock = Zel::ActivityFacility::clock();
  L3::VrfName const vrf{"default"};
};

}  // namespace BidirTest
