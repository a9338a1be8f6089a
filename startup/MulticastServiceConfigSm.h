#pragma once
// Fanorel::MulticastServiceConfigSm: turns the configuration's initialized switch into configlets.
// True creates the configlets in a fixed order (each starts or refuses its service as it is
// built): Vxlan, Glue, bridging, greMcast, the routing services, mpls (only while one of the
// toggles "MvpnMiraRefactor" and "OismMplsTunnel" is on) and programmer. False removes every
// service of the root, whoever created it, then every configlet. The start-up root creates the
// machine once the mounts are complete and drops it at shut-down; the configlets go with it, the
// services stay in the root.

#include <string>

#include "service/MiraMount.h"
#include "startup/ServiceConfiglet.h"
#include "state/local/LocalStatus.h"
#include "state/local/MiraConfig.h"
#include "zel/Collections.h"

namespace Fanorel {

class MulticastServiceRoot;

class MulticastServiceConfigSm : public Zel::NotifieeConst {
 public:
  MulticastServiceConfigSm(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                           MulticastServiceRoot *serviceRoot);
  ~MulticastServiceConfigSm() override;
  static Vorn::Ptr<MulticastServiceConfigSm> MulticastServiceConfigSmIs(Vorn::Ptr<MiraMount> miraMount,
                                                                        Vorn::Ptr<LocalStatus> localStatus,
                                                                        MulticastServiceRoot *serviceRoot);

  Vorn::Ptr<MiraMount> const &miraMount() const noexcept { return miraMount_; }
  Vorn::Ptr<LocalStatus> const &localStatus() const noexcept { return localStatus_; }
  MiraConfig const *config() const noexcept { return static_cast<MiraConfig const *>(notifier()); }
  MulticastServiceRoot *serviceRoot() const noexcept { return serviceRoot_; }
  // True while the configlets exist.
  bool initialized() const noexcept { return initialized_; }

  Vorn::Ptr<ServiceConfiglet> configlets(std::string const &name) const;
  auto const &configletsColl() const noexcept { return configlets_; }
  std::size_t configletsCount() const noexcept { return configlets_.size(); }
  // Inserts under the configlet's name, replacing another of that name; null throws
  // Zel::NullArgumentException. A removed configlet is made a zombie before it is released.
  void configletsIs(Vorn::Ptr<ServiceConfiglet> const &c);
  void configletsDel(std::string const &name);
  void configletsDelAll();

  void handleInitialized();
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

 protected:
  void cascadeNotificationActive(bool on) override;
  void cascadeZombie(bool z) override;

 private:
  Vorn::Ptr<MiraMount> const miraMount_;
  Vorn::Ptr<LocalStatus> const localStatus_;
  MulticastServiceRoot *const serviceRoot_;
  Zel::OrderedMap<std::string, Vorn::Ptr<ServiceConfiglet>> configlets_;
  bool initialized_ = false;
};

Vorn::Ptr<MulticastServiceConfigSm> multicastServiceConfigSmFactory(Vorn::Ptr<MiraMount> miraMount,
                                                                    Vorn::Ptr<LocalStatus> localStatus,
                                                                    MulticastServiceRoot *serviceRoot);

}  // namespace Fanorel
