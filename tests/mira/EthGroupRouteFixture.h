#pragma once
// The fixture of the Ethernet-group route tests: a root over a snooping status, a bridging
// configuration and the PIM/IGMP-enabled VLANs, on a platform that supports every L2 kind but
// the IPv6 unknown-multicast form; the VLAN and (VLAN, group) marks of the family's change set in
// order; and the L2 route set, the flood-set table "MiraL2" and the L2 review as a test sees them.

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "MiraRootFixture.h"
#include "mira/MiraL2.h"
#include "mira/MiraRootSnoopingReactors.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/dirty/DirtyInfo.h"

namespace MiraRootTest {

inline Bridging::VlanId vlan(std::uint16_t v) { return Bridging::VlanId(v); }
inline Nivo::EthAddr mac(char const *text) { return Nivo::EthAddr(text); }
inline Routing::Multicast::Fib::IpGenRouteKey groupKey(std::uint16_t v, char const *m) {
  return Routing::Multicast::Fib::makeRouteKeyEthGroup(vlan(v), mac(m));
}

// The VLAN marks ("V10") and (VLAN, group) marks ("G10 01:00:5e:01:02:03") of a change set.
class ChangeMarks : public Fanorel::DirtyChangeHandler {
 public:
  explicit ChangeMarks(Vorn::PtrConst<Fanorel::DirtyChangeSet> const &cs) : Fanorel::DirtyChangeHandler(cs) {}
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { marks.push_back(fmt::format("V{}", v.value())); }
  void handleVlanGroupDirty(Bridging::VlanIdOrNone v, Nivo::EthAddr const &g) override {
    marks.push_back(fmt::format("G{} {}", v.value(), g));
  }
  std::vector<std::string> marks;
};

class EthGroupRouteFixture : public MiraRootFixture {
 protected:
  void SetUp() override { MiraRootFixture::SetUp(); }
  void TearDown() override {
    if (changes) changes->notificationActiveIs(false);
    MiraRootFixture::TearDown();
  }

  // An initialized root of the family (L2 on every VLAN unless l2Enabled is false).
  void buildL2(AddressFamily af = AddressFamily::ipv4, bool l2Enabled = true, bool initialized = true) {
    auto in = inputs(af);
    using namespace Routing::Multicast::Fib;
    for (auto kind : {vlanFloodset_, multicastFloodset_, ethGroup_, vxlanCoreSideFloodset_})
      in.mrouteTableColl->supportedRouteKeyTypesIs(kind);
    in.snoopingStatus = snooping;
    in.brConfig = brConfig;
    in.pimEnabled = pimEnabled;
    in.l2Enabled = l2Enabled;
    changes = Vorn::make<ChangeMarks>(localStatus->afStatusIs(af)->afDirtySetIs());
    changes->notificationActiveIs(true);
    root = MiraRoot::MiraRootIs(std::move(in));
    if (initialized) root->entityManagerIs(em);
  }

  std::vector<std::string> takeMarks() { return std::exchange(changes->marks, {}); }
  // The key is in the L2 route set and wanted.
  bool wanted(Routing::Multicast::Fib::IpGenRouteKey const &key) const { return root->l2Route(key); }
  Vorn::Ptr<Fanorel::MrouteTable> table() const { return root->mrouteTableColl()->floodsetTable(); }
  Vorn::Ptr<Fanorel::Mroute> route(Routing::Multicast::Fib::IpGenRouteKey const &key) const {
    return table() ? table()->mroute(key) : nullptr;
  }
  bool reviewKicked() const { return root->miraL2() && root->miraL2()->task()->taskScheduled(); }
  // Runs the L2 review: routes marked for deletion go, dirty ones are taken in.
  void review() { runUntilIdle(); }

  Vorn::Ptr<Bridging::IgmpSnooping::VlanStatus> snoopedVlan(std::uint16_t v) { return snooping->vlanStatusIs(vlan(v)); }
  Vorn::Ptr<Bridging::EthGroup> snooped(std::uint16_t v, char const *m) { return snoopedVlan(v)->ethGroupIs(mac(m)); }
  Vorn::Ptr<Bridging::EthGroup> staticGroup(std::uint16_t fid, char const *m) {
    return brConfig->fdbConfigIs(Bridging::Fid(fid))->ethGroupIs(mac(m));
  }

  Vorn::Ptr<Bridging::IgmpSnooping::Status> snooping = Vorn::make<Bridging::IgmpSnooping::Status>("snooping");
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("bridging");
  Vorn::Ptr<Fanorel::PimEnabled> pimEnabled = Vorn::make<Fanorel::PimEnabled>();
  Vorn::Ptr<ChangeMarks> changes;
};

}  // namespace MiraRootTest
