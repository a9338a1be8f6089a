/*
 * Declares three cooperating reactors that keep a tunnel walk supplied with ids.
 * TunnelConfigReviewSm holds the walk and both feeders, and each feeder holds the walk too, so the
 * walk lives as long as a feeder needs it. Instances come from the static ...SmIs functions, which
 * construct and then switch notifications on; a plain constructor leaves them off. A feeder's
 * inputs are const and fixed at construction, so a changed input means a new machine: the review's
 * own ...SmIs methods compare those pointers to choose between keeping and replacing.
 */
#pragma once
// The tunnel configuration review after reload, owned by the glue service:
// - Fanorel::Tunnel::TunnelConfigReviewSm follows the reload status; at the first non-zero stage it
//   starts the walk (which queues every configured tunnel) and the two machines that feed it, and
//   keeps them for its life: a stage falling back to 0 stops nothing, a later 1 starts nothing.
// - TunnelUseChangeSm queues a tunnel whose version list is added, removed or changes its versions.
// - TunnelConfigChangeSm queues a tunnel whose configuration, in a directory with waitForDeletion,
//   is added or flips markedForDeletion (the walk judges the flag). waitForDeletion is read when the
//   directory enters the collection only.
//
//   auto review = TunnelConfigReviewSm::TunnelConfigReviewSmIs(localStatus, configDirColl, mvpnStatusDir, scheduler);

#include "state/route/MrouteReloadStatus.h"
#include "tunnel/TunnelConfigWalkSm.h"
#include "zel/Follow.h"
#include "zel/NestedColl.h"

namespace Fanorel::Tunnel {

// Listens at two levels: the collection's subscription reports lists coming and going, and one
// UseSm per list reports version changes inside it.
class TunnelUseChangeSm : public Vorn::Node {
 public:
  using TunnelId = Multicast::Tunnel::TunnelId;
  using UseSm = Zel::Follow<TunnelVersionList, TunnelId>;

  // A null collection gives a machine with no lists to follow; a null review gives one that queues
  // nothing.
  TunnelUseChangeSm(Vorn::PtrConst<TunnelVersionListColl> const &tunnelUseStatus,
                    Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
                    Vorn::Ptr<TunnelConfigWalkSm> const &review);
  ~TunnelUseChangeSm() override;
  static Vorn::Ptr<TunnelUseChangeSm> TunnelUseChangeSmIs(Vorn::PtrConst<TunnelVersionListColl> const &tunnelUseStatus,
                                                          Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
                                                          Vorn::Ptr<TunnelConfigWalkSm> const &review);

  Vorn::PtrConst<TunnelVersionListColl> const &tunnelUseStatus() const noexcept { return tunnelUseStatus_; }
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config() const noexcept { return config_; }
  Vorn::Ptr<TunnelConfigWalkSm> const &review() const noexcept { return review_; }

  // Takes an id and not a list, since the list may already be gone when its tunnel is queued.
  void handleVersion(TunnelId const &id);
  UseSm *tunnelUse(TunnelId const &id) const;
  std::size_t tunnelUseCount() const noexcept { return tunnelUse_.size(); }
  void tunnelUseIs(Vorn::PtrConst<TunnelVersionList> const &list);
  // Drops the reactor without queueing the tunnel; for a removal from the collection, useDispatch
  // does that afterwards.
  void tunnelUseDel(TunnelId const &id);
  void tunnelUseDelAll();

  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z);

 private:
  void useDispatch(Zel::AttrId a, Zel::Change const &c);

  Vorn::PtrConst<TunnelVersionListColl> const tunnelUseStatus_;
  // The queueing does not read it; it is one of the inputs tunnelUseSmIs compares to decide
  // whether this machine still fits.
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const config_;
  Vorn::Ptr<TunnelConfigWalkSm> const review_;
  // The two callbacks give the collection the owner's current switches and not a copy taken at
  // construction, when both are still false.
  Zel::NestedColl<TunnelId, UseSm> tunnelUse_{
      {.zombie = [this] { return zombie_; }, .active = [this] { return active_; }}};
  // Built with this object as its target, so the destructor must call ownerDel() on it before the
  // members go.
  Vorn::Ptr<Zel::Subscription<TunnelUseChangeSm>> sub_;
  // Starts false, so the factory's hasNotificationActiveIs(true) is a real change and not an early
  // return.
  bool active_ = false;
  bool zombie_ = false;
};

// Works on three levels: this machine follows the directory collection, a TypeSm one directory, a
// ConfigSm one configuration's mark. Ids reach the walk from the lower two through
// TypeSm::handleDel.
class TunnelConfigChangeSm : public Vorn::Node {
 public:
  using TunnelId = Multicast::Tunnel::TunnelId;
  using TunnelType = Multicast::Tunnel::TunnelType;
  using ConfigSm = Zel::Follow<Multicast::Tunnel::Config, TunnelId>;

  // One waitForDeletion directory, with one ConfigSm per configuration.
  class TypeSm : public Zel::Follow<Multicast::Tunnel::ConfigDir, TunnelType> {
   public:
    // dir must not be null: its type becomes the reactor's key and its configurations are read at
    // once. owner must already have its review set, because those configurations are queued during
    // construction.
    TypeSm(Vorn::PtrConst<Multicast::Tunnel::ConfigDir> const &dir, TunnelConfigChangeSm *owner);
    ConfigSm *tunnelConfig(TunnelId const &id) const;
    std::size_t tunnelConfigCount() const noexcept { return tunnelConfig_.size(); }
    void tunnelConfigIs(Vorn::PtrConst<Multicast::Tunnel::Config> const &config);
    void tunnelConfigDel(TunnelId const &id);
    void tunnelConfigDelAll();
    void dirIs(Vorn::PtrConst<Multicast::Tunnel::ConfigDir> const &dir);
    // For a reactor that may outlive its owner: from here on handleDel queues nothing.
    void ownerGone() noexcept { owner_ = nullptr; }

   private:
    void handleDel(TunnelId const &id);
    // This override and the next hand the directory reactor's own switches on to its configuration
    // reactors.
    void cascadeZombie(bool z) override { tunnelConfig_.cascadeZombie(z); }
    void cascadeNotificationActive(bool on) override { tunnelConfig_.cascadeActive(on); }
    // Raw and not owning, since the owner holds this reactor in configDir_ and a counted pointer
    // back would close a cycle.
    TunnelConfigChangeSm *owner_;
    Zel::NestedColl<TunnelId, ConfigSm> tunnelConfig_{
        {.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};
  };

  // Scans the present directories, so the walk's backlog may already have grown when the
  // constructor returns.
  TunnelConfigChangeSm(Vorn::PtrConst<Multicast::Tunnel::ConfigDirColl> const &config,
                       Vorn::Ptr<TunnelConfigWalkSm> const &review);
  ~TunnelConfigChangeSm() override;
  static Vorn::Ptr<TunnelConfigChangeSm> TunnelConfigChangeSmIs(
      Vorn::PtrConst<Multicast::Tunnel::ConfigDirColl> const &config, Vorn::Ptr<TunnelConfigWalkSm> const &review);

  Vorn::PtrConst<Multicast::Tunnel::ConfigDirColl> const &config() const noexcept { return config_; }
  Vorn::Ptr<TunnelConfigWalkSm> const &review() const noexcept { return review_; }

  // Brings one type's reactor in line with the collection, whether the entry for t has appeared,
  // been replaced or gone.
  void handleTunnelConfigDir(TunnelType t);
  void handleInitialized();
  TypeSm *configDir(TunnelType t) const;
  std::size_t configDirCount() const noexcept { return configDir_.size(); }
  void configDirIs(Vorn::PtrConst<Multicast::Tunnel::ConfigDir> const &dir);
  void configDirDel(TunnelType t);
  void configDirDelAll();

  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z);

 private:
  friend class TypeSm;
  void dirCollDispatch(Zel::AttrId a, Zel::Change const &c);

  // A const view: this machine watches configurations and cannot mark or remove one through it.
  Vorn::PtrConst<Multicast::Tunnel::ConfigDirColl> const config_;
  Vorn::Ptr<TunnelConfigWalkSm> const review_;
  Zel::NestedColl<TunnelType, TypeSm> configDir_{
      {.zombie = [this] { return zombie_; }, .active = [this] { return active_; }}};
  Vorn::Ptr<Zel::Subscription<TunnelConfigChangeSm>> sub_;
  bool active_ = false;
  bool zombie_ = false;
};

class TunnelConfigReviewSm : public Vorn::Node {
 public:
  using McastTunnelStatusDir = Multicast::Tunnel::TunnelTable::McastTunnelStatusDir;

  // A null localStatus is accepted: there is then no version list collection and no reload status,
  // the stage counts as tablesNotInitialized, and nothing starts.
  TunnelConfigReviewSm(Vorn::Ptr<LocalStatus> const &localStatus,
                       Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
                       Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus,
                       Vorn::Ptr<Tumo::TaskScheduler> const &scheduler);
  ~TunnelConfigReviewSm() override;
  static Vorn::Ptr<TunnelConfigReviewSm> TunnelConfigReviewSmIs(
      Vorn::Ptr<LocalStatus> const &localStatus, Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
      Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus, Vorn::Ptr<Tumo::TaskScheduler> const &scheduler);

  Vorn::Ptr<LocalStatus> const &localStatus() const noexcept { return localStatus_; }
  Vorn::PtrConst<TunnelVersionListColl> const &tunnelUseStatus() const noexcept { return tunnelUseStatus_; }
  Vorn::PtrConst<MrouteReloadStatus> const &reloadStatus() const noexcept { return reloadStatus_; }
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config() const noexcept { return config_; }
  Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus() const noexcept { return mvpnTunnelStatus_; }
  Vorn::Ptr<Tumo::TaskScheduler> const &scheduler() const noexcept { return scheduler_; }
  void handleReloadStatus();
  Vorn::Ptr<TunnelConfigWalkSm> const &reviewSm() const noexcept { return reviewSm_; }
  Vorn::Ptr<TunnelUseChangeSm> const &tunnelUseSm() const noexcept { return tunnelUseSm_; }
  Vorn::Ptr<TunnelConfigChangeSm> const &configChangeSm() const noexcept { return configChangeSm_; }

  // May create the walk and both feeders before it returns, if the given status is already past
  // the first stage.
  void reloadStatusIs(Vorn::PtrConst<MrouteReloadStatus> const &s);
  Vorn::PtrConst<MrouteReloadStatus> reloadStatusDel();
  // This and the next two return the machine in use after the call, existing or new. A replaced
  // one is switched off and the review's reference to it released.
  Vorn::Ptr<TunnelConfigWalkSm> reviewSmIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                                           Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
                                           Vorn::Ptr<LocalStatus> const &localStatus,
                                           Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus);
  Vorn::Ptr<TunnelUseChangeSm> tunnelUseSmIs(Vorn::PtrConst<TunnelVersionListColl> const &tunnelUseStatus,
                                             Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
                                             Vorn::Ptr<TunnelConfigWalkSm> const &review);
  Vorn::Ptr<TunnelConfigChangeSm> configChangeSmIs(Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
                                                   Vorn::Ptr<TunnelConfigWalkSm> const &review);
  // These three leave the slot empty, so a later handleReloadStatus past the first stage builds
  // the machine anew.
  Vorn::Ptr<TunnelConfigWalkSm> reviewSmDel();
  Vorn::Ptr<TunnelUseChangeSm> tunnelUseSmDel();
  Vorn::Ptr<TunnelConfigChangeSm> configChangeSmDel();

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  // Reaches the walk and both feeders. While the flag is set, reloadStatusIs stores a new status
  // without evaluating it.
  void zelDoZombieReactors(bool z);

 private:
  void reloadDispatch(Zel::AttrId a, Zel::Change const &c);

  Vorn::Ptr<LocalStatus> const localStatus_;
  // Taken from localStatus once, at construction, so later feeder comparisons see the same pointer
  // and do not force a rebuild.
  Vorn::PtrConst<TunnelVersionListColl> const tunnelUseStatus_;
  // Not const, unlike the inputs around it: reloadStatusIs can re-point it while the machines live
  // on.
  Vorn::PtrConst<MrouteReloadStatus> reloadStatus_;
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const config_;
  Vorn::PtrConst<McastTunnelStatusDir> const mvpnTunnelStatus_;
  Vorn::Ptr<Tumo::TaskScheduler> const scheduler_;
  // Empty until the stage first leaves tablesNotInitialized; handleReloadStatus then gives this
  // same walk to both feeders below.
  Vorn::Ptr<TunnelConfigWalkSm> reviewSm_;
  Vorn::Ptr<TunnelUseChangeSm> tunnelUseSm_;
  Vorn::Ptr<TunnelConfigChangeSm> configChangeSm_;
  Vorn::Ptr<Zel::Subscription<TunnelConfigReviewSm>> sub_;
  bool active_ = false;
  bool zombie_ = false;
};

// Free-function form of the static factory. The result is already switched on, and already has its
// walk if the reload stage allowed it.
inline Vorn::Ptr<TunnelConfigReviewSm> tunnelConfigReviewSmFactory(
    Vorn::Ptr<LocalStatus> const &localStatus, Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
    Vorn::PtrConst<TunnelConfigReviewSm::McastTunnelStatusDir> const &mvpnTunnelStatus,
    Vorn::Ptr<Tumo::TaskScheduler> const &scheduler) {
  return TunnelConfigReviewSm::TunnelConfigReviewSmIs(localStatus, config, mvpnTunnelStatus, scheduler);
}

// Installs the review's creator into the glue service, whose initialisation then creates it.
void installTunnelConfigReview();

}  // namespace Fanorel::Tunnel
