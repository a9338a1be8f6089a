#pragma once
// Fanorel::MiraUnderlaySmBase: base of the underlay machines. It follows the status directory of one
// tunnel kind and hands a tunnel to the subclass's handleVersion whenever its status is added, is
// replaced by another object (two calls: the directory's reaction and the re-pointed reactor's) or
// changes its version; a removed status gives none. initializedIs(true) scans every status once.
//
//   class MyUnderlaySm : public MiraUnderlaySmBase {
//     MyUnderlaySm(Vorn::PtrConst<StatusDirColl> const &c) : MiraUnderlaySmBase(TunnelType::gre, c) {}
//     void handleVersion(TunnelId const &id) override;   // mark what depends on the tunnel
//   };
//
// Never: call handleVersion from the constructor (the subclass is not built yet), or drop the
// machine without switching it off first (its owner does both through the creators and removers).

#include "state/tunnel/TunnelDirColl.h"
#include "trace/DebugHandle.h"
#include "zel/Collections.h"
#include "zel/Follow.h"
#include "zel/NestedColl.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MiraUnderlaySmBase : public Vorn::Node {
 public:
  using TunnelId = Multicast::Tunnel::TunnelId;
  using TunnelType = Multicast::Tunnel::TunnelType;

  // One status of the followed directory; reacts to its version.
  using NestedSm_TunnelStatus = Zel::Follow<Multicast::Tunnel::Status, TunnelId>;

  MiraUnderlaySmBase(TunnelType type, Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll);
  ~MiraUnderlaySmBase() override;

  TunnelType tunnelType() const noexcept { return tunnelType_; }
  Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &tunnelStatusDirColl() const noexcept {
    return tunnelStatusDirColl_;
  }
  Vorn::PtrConst<Multicast::Tunnel::StatusDir> const &tunnelStatusDir() const noexcept { return tunnelStatusDir_; }
  Vorn::PtrConst<Multicast::Tunnel::StatusDir> tunnelStatusDirDel();

  NestedSm_TunnelStatus *tunnelStatus(TunnelId const &id) const { return tunnelStatus_.find(id); }
  std::size_t tunnelStatusCount() const noexcept { return tunnelStatus_.size(); }
  // Null throws Zel::NullArgumentException naming tunnelStatus; nothing changes.
  void tunnelStatusIs(Vorn::PtrConst<Multicast::Tunnel::Status> const &status);
  void tunnelStatusDel(TunnelId const &id);
  void tunnelStatusDelAll();

  bool initialized() const noexcept { return initialized_; }
  // A false-to-true change runs the full scan; true-to-false only stores.
  void initializedIs(bool v);
  // handleVersion for every status of the directory, once initialised.
  void handleTunnelStatus();
  virtual void handleVersion(TunnelId const &id) = 0;

  bool notificationActive() const noexcept { return active_; }
  virtual void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  virtual void zelDoZombieReactors(bool z);

 protected:
  static Vorn::DebugHandle *trace();

 private:
  void followDir(Vorn::PtrConst<Multicast::Tunnel::StatusDir> const &dir);
  void dirDispatch(Zel::AttrId a, Zel::Change const &c);

  TunnelType const tunnelType_;
  Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const tunnelStatusDirColl_;
  Vorn::PtrConst<Multicast::Tunnel::StatusDir> tunnelStatusDir_;
  Zel::NestedColl<TunnelId, NestedSm_TunnelStatus> tunnelStatus_{
      {.zombie = [this] { return zombie_; }, .active = [this] { return active_; }}};
  Vorn::Ptr<Zel::Subscription<MiraUnderlaySmBase>> dirSub_;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
};

}  // namespace Fanorel
