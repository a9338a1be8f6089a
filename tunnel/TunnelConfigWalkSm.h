#pragma once
// Fanorel::Tunnel::TunnelConfigWalkSm ("TunnelConfigWalkSm", priority 3): after a reload, reviews
// queued tunnels one by one in a cooperative walk that yields between tunnels and resumes at its
// bookmark. A tunnel whose versions are in use gets the greatest as activeVersion, in every
// directory; an unused one loses its configuration, except in a waitForDeletion directory where an
// unmarked configuration stays (a head-end replication one with smetPresent cleared). A burst of
// changes to one tunnel costs one review: the backlog holds an id once.
//
// The tunnel use status is the process-wide one (both families), so a tunnel used by one family only
// is still in use here.
//
// An MVPN tunnel's status version change reaches handleVersion at once: when no route uses or
// references the tunnel, its configuration's activeVersion follows the status version.
//
//   auto walk = TunnelConfigWalkSm::TunnelConfigWalkSmIs(scheduler, configDirColl, localStatus, mvpnStatusDir);
//   walk->addToBacklog(id);   // reviewed in the walk's next slice

// Before this folder's namespace Fanorel::Tunnel opens: the catalogue names the outside ::Tunnel
// types unqualified from inside Fanorel.
#include "service/MiraMount.h"
#include "state/local/LocalStatus.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "state/tunnel/TunnelDirColl.h"
#include "trace/DebugHandle.h"
#include "tumo/WalkSmBase.h"
#include "zel/Backlog.h"
#include "zel/Collections.h"
#include "zel/Follow.h"
#include "zel/NestedColl.h"
#include "zel/Subscription.h"

namespace Fanorel::Tunnel {

class TunnelConfigWalkSm : public Tumo::WalkSmBase {
 public:
  using TunnelId = Multicast::Tunnel::TunnelId;
  using McastTunnelStatusDir = Multicast::Tunnel::TunnelTable::McastTunnelStatusDir;

  using NestedSm_TunnelStatus = Zel::Follow<Multicast::Tunnel::Status, TunnelId>;

  TunnelConfigWalkSm(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                     Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
                     Vorn::Ptr<LocalStatus> const &localStatus,
                     Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus);
  ~TunnelConfigWalkSm() override;
  static Vorn::Ptr<TunnelConfigWalkSm> TunnelConfigWalkSmIs(
      Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
      Vorn::Ptr<LocalStatus> const &localStatus, Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus);

  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config() const noexcept { return config_; }
  Vorn::Ptr<LocalStatus> const &localStatus() const noexcept { return localStatus_; }
  Vorn::PtrConst<TunnelVersionListColl> const &tunnelUseStatus() const noexcept { return tunnelUseStatus_; }
  Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus() const noexcept { return mvpnTunnelStatus_; }

  void handleVersion(TunnelId const &id);
  void walkTunnel(TunnelId const &id);
  void addToBacklog(TunnelId const &id);
  void handleInitialized();

  // The backlog; reading or removing during a pass throws Zel::BacklogProcessingException.
  void backlogIs(TunnelId const &id) { backlog_.insert(id); }
  bool backlogHas(TunnelId const &id) const { return backlog_.has(id); }
  bool backlogDel(TunnelId const &id) { return backlog_.del(id); }
  void backlogDelAll() { backlog_.delAll(); }
  std::size_t backlogCount() const { return backlog_.size(); }
  bool backlogProcessing() const noexcept { return backlog_.processing(); }
  Zel::Optional<TunnelId> bookmark() const { return backlog_.bookmark(); }

  NestedSm_TunnelStatus *tunnelStatus(TunnelId const &id) const { return tunnelStatus_.find(id); }
  std::size_t tunnelStatusCount() const noexcept { return tunnelStatus_.size(); }
  // Null throws Zel::NullArgumentException naming tunnelStatus.
  void tunnelStatusIs(Vorn::PtrConst<Multicast::Tunnel::Status> const &status);
  void tunnelStatusDel(TunnelId const &id);
  void tunnelStatusDelAll();

  void hasNotificationActiveIs(bool on);
  void zelDoZombieReactors(bool z) override;

  // Tunnels reviewed by walkTunnel since construction.
  std::uint64_t walkedTunnels() const noexcept { return walked_; }

  WalkResult walk() override;
  bool walkStartedNotification() override;
  bool allowWalkRestarts() const override { return true; }
  void walkFinishedNotification() override {}
  void traceEvent(TraceEvent e) const override;

 private:
  static Vorn::DebugHandle *trace();
  void statusDirDispatch(Zel::AttrId a, Zel::Change const &c);

  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const config_;
  Vorn::Ptr<LocalStatus> const localStatus_;
  Vorn::PtrConst<TunnelVersionListColl> const tunnelUseStatus_;
  Vorn::PtrConst<McastTunnelStatusDir> const mvpnTunnelStatus_;
  Zel::NestedColl<TunnelId, NestedSm_TunnelStatus> tunnelStatus_{
      {.zombie = [this] { return isZombie(); }, .active = [this] { return active_; }}};
  Zel::Backlog<TunnelId> backlog_{"backlog"};
  Vorn::Ptr<Zel::Subscription<TunnelConfigWalkSm>> statusSub_;
  std::uint64_t walked_ = 0;
  bool active_ = false;
};

}  // namespace Fanorel::Tunnel
