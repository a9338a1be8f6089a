/*
 * Keeps two counts for the machine, ports up and ports stable, from deltas that the per-port
 * reactors send. Going up arms a deadline at now plus the hold-down, and the port counts as stable
 * if it is still up when that fires. Each reactor remembers in up_ and stable_ what it has added,
 * so it can take exactly that back when the port goes down or its entry goes.
 */
#include "PortWatch.h"

namespace Example {

ZelPort::ZelPort(PortWatchSm *owner, std::string name, PortStatus const *port)
    : Zel::NotifieeConst(port), owner_(owner), name_(std::move(name)) {
  clock_ = Vorn::make<ZelClock>(this, owner->clock());
}

void ZelPort::handleOperUp() {
  if (isZombie() || !owner_) return;
  bool const up = port()->operUp();
  // postRepoint also comes here, and an unchanged state must not be counted twice.
  if (up == up_) return;
  up_ = up;
  owner_->upPortsAdjust(up ? 1 : -1);
  if (up) {
    clock_->timeMinIs(owner_->clock()->now() + owner_->holdDown());
  } else {
    clock_->timeMinIs(Zel::Clock::never);
    if (stable_) owner_->stablePortsAdjust(-1);
    stable_ = false;
  }
}

void ZelPort::handleClock() {
  if (isZombie() || !owner_ || !up_ || stable_) return;
  stable_ = true;
  owner_->stablePortsAdjust(1);
}

void ZelPort::handleDel() {
  if (!owner_) return;
  if (up_) owner_->upPortsAdjust(-1);
  if (stable_) owner_->stablePortsAdjust(-1);
  // Cleared so that a second call takes nothing back.
  up_ = stable_ = false;
  clock_->timeMinIs(Zel::Clock::never);
  clock_->ownerDel();
}

PortWatchSm::PortWatchSm(Zel::Clock const *clock, Zel::Seconds holdDown) : clock_(clock), holdDown_(holdDown) {
  ports_ = Vorn::make<Ports>(Ports::Hooks{
      .attr = PortStatusDir::attrPort_,
      .lookup = [](PortStatusDir const &d, std::string const &k) { return d.port(k); },
      .keys =
          [](PortStatusDir const &d, std::function<void(std::string const &)> const &fn) {
            for (auto const &[k, v] : d.portColl()) fn(k);
          },
      .make = [this](std::string const &k, PortStatus const *p) { return Vorn::make<ZelPort>(this, k, p); },
      .onEntry = {}});
}

Vorn::Ptr<PortWatchSm> portWatchSmFactory(Zel::Clock const *clock, Zel::Seconds holdDown) {
  auto sm = Vorn::make<PortWatchSm>(clock, holdDown);
  sm->notificationActiveIs(true);
  return sm;
}

}  // namespace Example
