#pragma once
// What the tests of the root's overlay, tunnel and LAG reactions share: a recorder of the VLAN and
// LAG marks of a change set, and stand-in machines with their creators, installed in place of
// the folders above (which this test program does not link), that record what the root built
// them from and whether they are switched on.

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "MiraRootFixture.h"
#include "state/dirty/DirtyChangeSet.h"

namespace MiraRootTest {

// The VLAN and LAG marks of a change set, in order.
class RootChangeMarks : public Fanorel::DirtyChangeHandler {
 public:
  explicit RootChangeMarks(Vorn::PtrConst<Fanorel::DirtyChangeSet> const &cs) : Fanorel::DirtyChangeHandler(cs) {
    notificationActiveIs(true);
  }
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { vlans.push_back(v.value()); }
  void handlePdVlanDirty(Bridging::VlanIdOrNone v) override { pdVlans.push_back(v.value()); }
  void handleLagDirty(Nivo::IntfId lag) override { lags.push_back(lag.stringValue()); }
  std::vector<std::uint16_t> takeVlans() { return std::exchange(vlans, {}); }
  std::vector<std::string> takeLags() { return std::exchange(lags, {}); }
  void clear() {
    vlans.clear();
    pdVlans.clear();
    lags.clear();
  }

  std::vector<std::uint16_t> vlans;
  std::vector<std::uint16_t> pdVlans;
  std::vector<std::string> lags;
};

// A machine of a folder above: its inputs, as the creator was handed them, and its switch.
template <class... In>
class FakeMachine : public Vorn::Node {
 public:
  explicit FakeMachine(In... in) : inputs(std::move(in)...) {
    ++built;
    ++alive;
  }
  ~FakeMachine() override { --alive; }
  void hasNotificationActiveIs(bool on) { active = on; }

  std::tuple<In...> const inputs;
  bool active = false;
  static inline int built = 0;
  static inline int alive = 0;

  // The creators' rule: the machine in the slot stays for equal inputs; otherwise it is released
  // (switched off) and a new one, switched on, takes its place.
  static void make(Fanorel::ErasedRef &slot, In const &...in) {
    if (auto const cur = slot.get<FakeMachine>(); cur && cur->inputs == std::tuple<In...>(in...)) return;
    slot.hasNotificationActiveIs(false);
    slot.reset();
    auto fresh = Vorn::make<FakeMachine>(in...);
    fresh->hasNotificationActiveIs(true);
    slot.is(fresh);
  }
  static void reset() {
    built = 0;
    alive = 0;
  }
};

using FakeDecapTableSm = FakeMachine<Vorn::PtrConst<Fanorel::MrouteTable>,
                                     Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig>,
                                     Vorn::Ptr<Fanorel::MrouteVxlanDecapTable>>;
using FakeHerUnderlaySm = FakeMachine<MiraRoot *, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir>,
                                      Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet>>;

// Installs the fakes as the root's overlay creators for one test and takes them out after it; they
// read their inputs from the root as the overlay's do.
class FakeCreators {
 public:
  FakeCreators() : saved_(MiraRoot::overlayMachineCreators()) {
    FakeDecapTableSm::reset();
    FakeHerUnderlaySm::reset();
    MiraRoot::overlayMachineCreatorsIs({
        [](MiraRoot &r, Fanorel::ErasedRef &slot) {
          FakeDecapTableSm::make(slot, r.mrouteTableColl()->vrfMrouteTable(L3::VrfName("default")),
                                 r.info()->ipTunnelDecapConfig(), r.mrouteVxlanDecapTable());
        },
        [](MiraRoot &r, Fanorel::ErasedRef &slot) {
          FakeHerUnderlaySm::make(slot, &r, r.vxlanMcastHerTunnelStatusDir(), r.oismFloodSet());
        },
    });
  }
  ~FakeCreators() { MiraRoot::overlayMachineCreatorsIs(saved_); }
  FakeCreators(FakeCreators const &) = delete;
  FakeCreators &operator=(FakeCreators const &) = delete;

 private:
  MiraRoot::OverlayMachineCreators saved_;
};

}  // namespace MiraRootTest
