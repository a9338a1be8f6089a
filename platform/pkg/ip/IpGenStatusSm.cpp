#include "pkg/ip/IpGenStatusSm.h"

#include "zel/Exception.h"

namespace IpGen {

// Follows one interface's VRF.
class StatusSm::ZelIntf : public Zel::NotifieeConst {
 public:
  ZelIntf(StatusSm *owner, Ip::IpIntfStatus const *s) : Zel::NotifieeConst(s), owner_(owner), intf_(s->intfId()) {}
  void handleInit() { handleVrf(); }
  void handleDel() {
    if (owner_) owner_->handleVrf(intf_, std::exchange(vrf_, L3::VrfName()), L3::VrfName());
  }
  void ownerDel() { owner_ = nullptr; }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Ip::IpIntfStatus::attrVrf_) handleVrf();
  }

 protected:
  void postRepoint() override { handleVrf(); }

 private:
  void handleVrf() {
    auto const *s = static_cast<Ip::IpIntfStatus const *>(notifier());
    if (!owner_ || !s || isZombie()) return;
    L3::VrfName const from = std::exchange(vrf_, s->vrf());
    owner_->handleVrf(intf_, from, vrf_);
  }

  StatusSm *owner_;
  Nivo::IntfId const intf_;
  L3::VrfName vrf_;
};

StatusSm::StatusSm(Vorn::Ptr<Status> status, Vorn::PtrConst<Status> other)
    : status_(std::move(status)), other_(std::move(other)) {
  if (!status_) throw Zel::NullArgumentException("IpGen::StatusSm", "status");
  intfs_ = Vorn::make<Intfs>(Intfs::Hooks{
      .attr = Ip::IntfStatusDir::attrIpIntfStatus_,
      .lookup = [](Ip::IntfStatusDir const &d,
                   Nivo::IntfId const &k) { return Vorn::PtrConst<Ip::IpIntfStatus>(d.ipIntfStatus(k)); },
      .keys =
          [](Ip::IntfStatusDir const &d, std::function<void(Nivo::IntfId const &)> const &fn) {
            for (auto const &[k, v] : d.ipIntfStatus()) fn(k);
          },
      .make = [this](Nivo::IntfId const &, Ip::IpIntfStatus const *s) { return Vorn::make<ZelIntf>(this, s); },
      .onEntry = {}});
  intfs_->sourceIs(status_->intfStatusDir());
  started_ = true;
}

StatusSm::~StatusSm() {
  intfs_->notificationActiveIs(false);
  for (auto const &[k, r] : intfs_->reactors()) r->ownerDel();
}

Vorn::Ptr<StatusSm> StatusSm::StatusSmIs(Vorn::Ptr<Status> status, Vorn::PtrConst<Status> other) {
  auto sm = Vorn::make<StatusSm>(std::move(status), std::move(other));
  sm->hasNotificationActiveIs(true);
  return sm;
}

bool StatusSm::notificationActive() const noexcept { return intfs_->notificationActive(); }
void StatusSm::hasNotificationActiveIs(bool on) { intfs_->notificationActiveIs(on); }

void StatusSm::handleVrf(Nivo::IntfId intf, L3::VrfName const &from, L3::VrfName const &to) {
  if (!started_ || from == to) return;
  status_->intfInVrfChangedIs(to, intf);
}

}  // namespace IpGen
