#pragma once
// Fanorel::VxlanConfiglet ("Vxlan"): runs the VXLAN service while a local VTEP address is
// configured. The service starts at once when an address appears. When none is left it goes only
// after the cleanup task has run, 15 s after the first such notification (later ones do not move
// it), and only if there is still no address then; an address configured again in between keeps
// the running service.

#include "pkg/vxlan/EnabledStatus.h"
#include "startup/ServiceConfiglet.h"
#include "tumo/TimerTask.h"

namespace Fanorel {

class VxlanConfiglet : public ServiceConfiglet {
 public:
  static constexpr double cleanupDelay = 15.0;
  static constexpr Tumo::TaskPriority cleanupPriority = 4;

  VxlanConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus, MulticastServiceRoot *serviceRoot);
  ~VxlanConfiglet() override;
  static Vorn::Ptr<VxlanConfiglet> VxlanConfigletIs(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                                    MulticastServiceRoot *serviceRoot);

  Vorn::Ptr<Tumo::TimerTask> const &cleanupTask() const noexcept { return cleanupTask_; }
  Vxlan::EnabledStatus const *vxlanEnabledStatus() const noexcept {
    return static_cast<Vxlan::EnabledStatus const *>(notifier());
  }
  // Whether a local VTEP address is configured: the IPv4 one, else the IPv6 one.
  bool enabled() const;

  void handleLocalTepAddr();
  void handleCleanup();
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

 protected:
  void cascadeNotificationActive(bool on) override;
  void cascadeZombie(bool z) override;

 private:
  // Runs the configlet's cleanup when the cleanup task runs.
  class CleanupReactor : public Tumo::Task::NotifieeConst {
   public:
    CleanupReactor(VxlanConfiglet *owner, Tumo::Task const *task) : Tumo::Task::NotifieeConst(task), owner_(owner) {}
    void handleTaskRun() override {
      if (owner_) owner_->handleCleanup();
    }
    void ownerDel() noexcept { owner_ = nullptr; }

   private:
    VxlanConfiglet *owner_;
  };

  void cleanupTaskIs(Vorn::Ptr<Tumo::TimerTask> task);
  void vxlanEnabledStatusIs(Vorn::PtrConst<Vxlan::EnabledStatus> const &status);

  Vorn::Ptr<Tumo::TimerTask> cleanupTask_;
  Vorn::Ptr<CleanupReactor> cleanupReactor_;
};

Vorn::Ptr<VxlanConfiglet> vxlanConfigletFactory(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                                MulticastServiceRoot *serviceRoot);

}  // namespace Fanorel
