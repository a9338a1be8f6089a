#pragma once
// Fanorel::MvpnMiraUnderlaySmOld: the underlay machine of MPLS multicast tunnels (kind 4) that a routing root runs
// when both MVPN toggles ("MvpnMiraRefactor", "OismMplsTunnel") are off. It does the MPLS underlay's job but marks
// the root's own per-VRF route states: when a tunnel's status version moves on, it follows the root's mapper from
// the tunnel to its trees and their VRFs and marks the tunnel dirty in each such VRF's Mira (doMarkTunnelDirty),
// which reviews the routes that use it. It marks no VLANs, and acts only while the mapper it was built with is ready.
//
// It reads the root afresh at every use (configuration directory, mapper, VRF name table, route states) and holds it
// by a plain pointer: the root owns it, switches it off and drops it before it goes.
//
//   root.mvpnMiraUnderlaySm: MvpnMiraUnderlaySmOld::MvpnMiraUnderlaySmOldIs(statusDirColl, mapper, &root)

#include "mira/MiraRoot.h"
#include "tunnel/MiraUnderlaySmBase.h"

namespace Fanorel {

class MvpnMiraUnderlaySmOld : public MiraUnderlaySmBase {
 public:
  MvpnMiraUnderlaySmOld(Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
                        Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &mapper, MiraRoot *miraRoot);
  ~MvpnMiraUnderlaySmOld() override;
  static Vorn::Ptr<MvpnMiraUnderlaySmOld> MvpnMiraUnderlaySmOldIs(
      Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
      Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &mapper, MiraRoot *miraRoot);

  Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &mvpnMapper() const noexcept { return mvpnMapper_; }
  MiraRoot *miraRoot() const noexcept { return miraRoot_; }
  void miraRootDel() noexcept { miraRoot_ = nullptr; }

  void handleVersion(TunnelId const &id) override;
  void doMarkMvpnMrouteDirty(TunnelId const &id);
  void hasNotificationActiveIs(bool on) override;
  void zelDoZombieReactors(bool z) override;

  std::uint64_t drops() const noexcept { return drops_.drops(); }

 private:
  void mapperDispatch(Zel::AttrId a, Zel::Change const &c);

  Vorn::PtrConst<Routing::Multicast::MvpnMapper> const mvpnMapper_;
  MiraRoot *miraRoot_;
  Vorn::Ptr<Zel::Subscription<MvpnMiraUnderlaySmOld>> mapperSub_;
  Zel::DropCounter drops_;
};

inline Vorn::Ptr<MvpnMiraUnderlaySmOld> mvpnMiraUnderlaySmOldFactory(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
    Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &mapper, MiraRoot *miraRoot) {
  return MvpnMiraUnderlaySmOld::MvpnMiraUnderlaySmOldIs(coll, mapper, miraRoot);
}

namespace Tunnel {
// Installs the creators of the root's MVPN machines (mapper, tunnel configuration marking, earlier underlay).
void installMvpnMachines();
}  // namespace Tunnel

}  // namespace Fanorel
