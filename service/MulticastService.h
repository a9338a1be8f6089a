#pragma once
// Fanorel::MulticastService: the base of every service of the route-computation side. A service
// builds and owns the state machines of one feature area in its constructor, from the mount
// catalogue and the local shared state, and is kept by name in the start-up root's service
// collection while the configuration asks for it. Switching a service on or off, or making it a
// zombie, reaches the machines it owns (derived services forward the flags).

#include <string>

#include "service/MiraMount.h"
#include "state/local/LocalStatus.h"
#include "zel/Notifier.h"

namespace Fanorel {

class MulticastService : public Zel::NotifieeConst {
 public:
  MulticastService(std::string name, Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : name_(std::move(name)), mount_(std::move(mount)), localStatus_(std::move(localStatus)) {}
  static Vorn::Ptr<MulticastService> MulticastServiceIs(std::string name, Vorn::Ptr<MiraMount> mount,
                                                        Vorn::Ptr<LocalStatus> localStatus);

  std::string const &name() const noexcept { return name_; }
  Vorn::Ptr<MiraMount> const &mount() const noexcept { return mount_; }
  Vorn::Ptr<LocalStatus> const &localStatus() const noexcept { return localStatus_; }
  // The family parts of the local state and of the catalogue; null when absent.
  Vorn::Ptr<LocalAfStatus> ipv4LocalStatus() const { return afLocalStatus(Nivo::AddressFamily::ipv4); }
  Vorn::Ptr<LocalAfStatus> ipv6LocalStatus() const { return afLocalStatus(Nivo::AddressFamily::ipv6); }
  Vorn::Ptr<MiraAfMount> ipv4Mount() const { return afMount(Nivo::AddressFamily::ipv4); }
  Vorn::Ptr<MiraAfMount> ipv6Mount() const { return afMount(Nivo::AddressFamily::ipv6); }

  std::string reactorName() const override { return name_; }

 private:
  Vorn::Ptr<LocalAfStatus> afLocalStatus(Nivo::AddressFamily af) const {
    return localStatus_ ? localStatus_->afStatus(af) : nullptr;
  }
  Vorn::Ptr<MiraAfMount> afMount(Nivo::AddressFamily af) const { return mount_ ? mount_->afMount(af) : nullptr; }

  std::string const name_;
  Vorn::Ptr<MiraMount> const mount_;
  Vorn::Ptr<LocalStatus> const localStatus_;
};

}  // namespace Fanorel
