#pragma once
// Fanorel::MiraHerUnderlaySm: the head-end-replication underlay machine of one address family,
// created once by the family's root with the root itself, the HER tunnel status directory and the
// OISM flood sets (either may be absent). It holds its inputs and its switch; marking the routes
// that replicate to a VTEP when its HER tunnel status or its flood-set membership changes comes
// with the overlay's HER underlay tracking, which takes this place.
//
//   auto sm = MiraHerUnderlaySm::MiraHerUnderlaySmIs(root, herStatusDir, oismFloodSet);

#include "pkg/iptunnel/OismFloodSet.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class MiraRoot;

class MiraHerUnderlaySm : public Vorn::Node {
 public:
  MiraHerUnderlaySm(MiraRoot *root, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> herStatusDir,
                    Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet)
      : miraRoot_(root), herStatusDir_(std::move(herStatusDir)), oismFloodSet_(std::move(oismFloodSet)) {}
  static Vorn::Ptr<MiraHerUnderlaySm> MiraHerUnderlaySmIs(
      MiraRoot *root, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> herStatusDir,
      Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet) {
    auto sm = Vorn::make<MiraHerUnderlaySm>(root, std::move(herStatusDir), std::move(oismFloodSet));
    sm->hasNotificationActiveIs(true);
    return sm;
  }

  MiraRoot *miraRoot() const noexcept { return miraRoot_; }
  Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> const &vxlanMcastHerTunnelStatusDir() const noexcept {
    return herStatusDir_;
  }
  Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const &oismFloodSet() const noexcept { return oismFloodSet_; }
  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on) noexcept { active_ = on; }

 private:
  MiraRoot *const miraRoot_;
  Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> const herStatusDir_;
  Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const oismFloodSet_;
  bool active_ = false;
};

inline Vorn::Ptr<MiraHerUnderlaySm> miraHerUnderlaySmFactory(
    MiraRoot *root, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> herStatusDir,
    Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet) {
  return MiraHerUnderlaySm::MiraHerUnderlaySmIs(root, std::move(herStatusDir), std::move(oismFloodSet));
}

}  // namespace Fanorel
