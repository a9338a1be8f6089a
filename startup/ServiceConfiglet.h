#pragma once
// Fanorel::ServiceConfiglet: the base of the configlets. A configlet watches one condition of the
// feature configuration or of the mounted state and keeps one kind of service in the start-up
// root's service collection while the condition holds. The configuration state machine owns the
// configlets; they reach the root by plain pointer. A configlet that is switched off or a zombie
// reacts to nothing; destroying one leaves its service in the root.

#include <string>

#include "service/MiraMount.h"
#include "service/MulticastService.h"
#include "state/local/LocalStatus.h"
#include "trace/DebugHandle.h"
#include "zel/Notifier.h"

namespace Fanorel {

class MulticastServiceRoot;

class ServiceConfiglet : public Zel::NotifieeConst {
 public:
  // `watched` is the object whose changes the configlet reacts to, if any.
  ServiceConfiglet(std::string name, Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                   MulticastServiceRoot *serviceRoot, Zel::Notifier const *watched = nullptr);
  static Vorn::Ptr<ServiceConfiglet> ServiceConfigletIs(std::string name, Vorn::Ptr<MiraMount> miraMount,
                                                        Vorn::Ptr<LocalStatus> localStatus,
                                                        MulticastServiceRoot *serviceRoot);

  // The configlet's name: the name of its service, or for the routing services their prefix.
  std::string const &name() const noexcept { return name_; }
  Vorn::Ptr<MiraMount> const &miraMount() const noexcept { return miraMount_; }
  Vorn::Ptr<LocalStatus> const &localStatus() const noexcept { return localStatus_; }
  MulticastServiceRoot *serviceRoot() const noexcept { return serviceRoot_; }

  std::string reactorName() const override { return name_; }

  // The trace handle of the configlets and the configuration state machine.
  static Vorn::DebugHandle const *th();

 protected:
  // Puts the service into the root, after checking that it carries the configlet's name.
  void serviceIsChecked(Vorn::Ptr<MulticastService> const &service);
  // Whether a reaction may run: the configlet is alive and still has its root.
  bool reacting() const noexcept { return serviceRoot_ && !isZombie(); }

 private:
  std::string const name_;
  Vorn::Ptr<MiraMount> const miraMount_;
  Vorn::Ptr<LocalStatus> const localStatus_;
  MulticastServiceRoot *const serviceRoot_;
};

}  // namespace Fanorel
