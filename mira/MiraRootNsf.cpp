// Fanorel::MiraRoot: non-stop forwarding. After a restart the VRFs keep multicast routing
// disabled (each Mira's nsfMiraEnabled gate) until every multicast-enabled VRF's MFIBs are ready
// again, or until the 900 s window on the NSF clock has passed. Also the hardware routing-enable
// rule.

#include "mira/MiraRoot.h"
#include "mira/MiraRootReactors.h"
#include "mira/MiraRootTrace.h"

namespace Fanorel {

void MiraRoot::doNsfInit() {
  if (!initialized_) return;
  auto const &config = in_.info && in_.info->localStatus() ? in_.info->localStatus()->config() : nullptr;
  if (nsfTimer_ && nsfTimer_->clock() && config && config->nsfSupported()) {
    DUOTRACE(MiraRootTrace::root(), MiraRootTrace::rootRing(), 4, "NSF restart started");
    nsfTimer_->timeMinIs(nsfTimer_->clock()->now() + nsfTimerPeriod);
    return;
  }
  doNsfComplete();
}

void MiraRoot::doNsfComplete() {
  if (!initialized_) return;
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "doNsfComplete");
  FLTRACE(MiraRootTrace::rootRing(), 4, "NSF restart finished");
  if (nsfTimer_) {
    DTRACE(th, 8, "doNsfComplete(), Stopping NSF timer");
    nsfTimer_->timeMinIs(Zel::Clock::never);
  }
  nsfMiraEnabledForAllVrfs_ = true;
  std::vector<Vorn::Ptr<Mira>> miras;
  for (auto const &[vrf, m] : mira_) miras.push_back(m);
  for (auto const &m : miras) {
    DTRACE(th, 7, "doNsfComplete(), vrfName: {}, nsfMiraEnabled: {}", m->vrfName(), nsfMiraEnabledForAllVrfs_);
    if (m->nsfMiraEnabled() != nsfMiraEnabledForAllVrfs_) m->nsfMiraEnabledIs(nsfMiraEnabledForAllVrfs_);
  }
}

void MiraRoot::doEvalMiraEnabled() {
  DTRACE(MiraRootTrace::root(), 7, "doEvalMiraEnabled() af: {}", af());
  if (!initialized_ || nsfMiraEnabledForAllVrfs_) return;
  if (allEnabledVrfsReady()) doNsfComplete();
}

// Whether every multicast-enabled VRF has its MFIBs back: the static one always, the sparse-mode
// and bidirectional ones where those modes run. A status that is not there (yet) counts as not
// ready, so NSF then waits for it or for the timer.
bool MiraRoot::allEnabledVrfsReady() {
  auto const *th = MiraRootTrace::root();
  auto const missing = [&](char const *what) {
    if (!nsfMissingStatusTraced_) {
      DTRACE(th, 1, "doEvalMiraEnabled(), no {} status: NSF waits for it or for its timer", what);
      nsfMissingStatusTraced_ = true;
    }
    return false;
  };
  if (!mcastEnabledStatus_) return missing("multicast enabled");
  if (mcastEnabledStatus_->vrf().empty()) return true;
  if (!mcastPimStatus_) return missing("PIM");
  for (auto const &[vrf, enabled] : mcastEnabledStatus_->vrf()) {
    DTRACE(th, 7, "doEvalMiraEnabled(), Multicast enabled on vrf: {}", vrf);
    if (mcastPimStatus_->pimEnabledSparseModeVrf(vrf)) {
      DTRACE(th, 7, "doEvalMiraEnabled(), Sparse-mode enabled on vrf: {}", vrf);
      if (!mfibReadyStatus_) return missing("sparse-mode MFIB ready");
      if (!mfibReadyStatus_->vrfReady(vrf)) {
        DTRACE(th, 7, "doEvalMiraEnabled(), vrf: {}, sparse-mode mfibReady: false", vrf);
        return false;
      }
    }
    if (mcastPimStatus_->pimEnabledBidirVrf(vrf)) {
      DTRACE(th, 7, "doEvalMiraEnabled(), Bidir enabled on vrf: {}", vrf);
      if (!bidirMfibReadyStatus_) return missing("bidir MFIB ready");
      if (!bidirMfibReadyStatus_->vrfReady(vrf)) {
        DTRACE(th, 7, "doEvalMiraEnabled(), vrf: {}, bidir mfibReady: false", vrf);
        return false;
      }
    }
    if (!staticMfibReadyStatus_) return missing("static MFIB ready");
    if (!staticMfibReadyStatus_->vrfReady(vrf)) {
      DTRACE(th, 7, "doEvalMiraEnabled(), vrf: {}, static mfibReady: false", vrf);
      return false;
    }
  }
  return true;
}

void MiraRoot::doMaybeUpdateHardwareRoutingEnable() {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "doMaybeUpdateHardwareRoutingEnable af: {}", af());
  if (!in_.status) return;
  bool enabled = false;
  for (auto const &[vrf, m] : mira_) {
    if (!m->l3Enabled()) continue;
    enabled = true;
    break;
  }
  in_.status->routingEnabledIs(enabled);
  if (!in_.status->routingEnabled()) {
    DTRACE(th, 9, "Urpf triggered disable, increment the counter");
    in_.status->waitForRoutingDisabledCntInc(1);
  }
}

// --- The five status inputs ---

// A new status is evaluated at once while NSF waits: one that was missing may be what it waits for.
template <class S>
void MiraRoot::statusIs(Vorn::PtrConst<S> &field, Vorn::PtrConst<S> s, Vorn::Ptr<Subscription> const &reactor) {
  if (s == field) return;
  field = std::move(s);
  reactor->notifierIs(field.get());
  if (initialized_) doEvalMiraEnabled();
}

void MiraRoot::mfibReadyStatusIs(ReadyStatusPtr s) {
  statusIs(mfibReadyStatus_, std::move(s), mfibReadyStatusReactor_);
}
void MiraRoot::staticMfibReadyStatusIs(ReadyStatusPtr s) {
  statusIs(staticMfibReadyStatus_, std::move(s), staticMfibReadyStatusReactor_);
}
void MiraRoot::bidirMfibReadyStatusIs(ReadyStatusPtr s) {
  statusIs(bidirMfibReadyStatus_, std::move(s), bidirMfibReadyStatusReactor_);
}
void MiraRoot::mcastEnabledStatusIs(Vorn::PtrConst<Routing::Multicast::Fib::VrfEnabledStatus> s) {
  statusIs(mcastEnabledStatus_, std::move(s), mcastEnabledStatusReactor_);
}
void MiraRoot::mcastPimStatusIs(Vorn::PtrConst<Routing::Multicast::Pim::Status> s) {
  statusIs(mcastPimStatus_, std::move(s), mcastPimStatusReactor_);
}

MiraRoot::ReadyStatusPtr MiraRoot::mfibReadyStatusDel() {
  mfibReadyStatusReactor_->notifierIs(nullptr);
  return std::exchange(mfibReadyStatus_, nullptr);
}
MiraRoot::ReadyStatusPtr MiraRoot::staticMfibReadyStatusDel() {
  staticMfibReadyStatusReactor_->notifierIs(nullptr);
  return std::exchange(staticMfibReadyStatus_, nullptr);
}
MiraRoot::ReadyStatusPtr MiraRoot::bidirMfibReadyStatusDel() {
  bidirMfibReadyStatusReactor_->notifierIs(nullptr);
  return std::exchange(bidirMfibReadyStatus_, nullptr);
}
Vorn::PtrConst<Routing::Multicast::Fib::VrfEnabledStatus> MiraRoot::mcastEnabledStatusDel() {
  mcastEnabledStatusReactor_->notifierIs(nullptr);
  return std::exchange(mcastEnabledStatus_, nullptr);
}
Vorn::PtrConst<Routing::Multicast::Pim::Status> MiraRoot::mcastPimStatusDel() {
  mcastPimStatusReactor_->notifierIs(nullptr);
  return std::exchange(mcastPimStatus_, nullptr);
}

// Only the first collection of each status drives the evaluation; bidirectional PIM turning on
// or off alone does not.
void MiraRoot::readyStatusDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (deleting_) return;
  if (attr == Routing::Multicast::Fib::ReadyStatus::attrVrfReady_ ||
      attr == Routing::Multicast::Fib::VrfEnabledStatus::attrVrf_ ||
      attr == Routing::Multicast::Pim::Status::attrPimEnabledSparseModeVrf_)
    doEvalMiraEnabled();
}

// --- The NSF clock ---

Zel::Clock const *MiraRoot::nsfTimer() const noexcept { return nsfTimer_ ? nsfTimer_->clock() : nullptr; }

Zel::Seconds MiraRoot::nsfTimerTimeMin() const noexcept { return nsfTimer_ ? nsfTimer_->timeMin() : Zel::Clock::never; }

void MiraRoot::nsfTimerIs(Vorn::PtrConst<Zel::Clock> clock) {
  if (!clock) {
    nsfTimerDel();
    return;
  }
  if (nsfTimer_ && nsfTimer_->clock() == clock.get()) return;
  if (nsfTimer_) {
    nsfTimer_->clockIs(clock.get());
  } else {
    nsfTimer_ = Vorn::make<ZelNsfTimer>(this, clock.get());
    if (zombie_) nsfTimer_->zelDoZombieReactors(true);
    nsfTimer_->notificationActiveIs(reacting());
  }
  // A different clock ends the window: its deadline would not be the one NSF started with.
  if (!deleting_) doNsfComplete();
}

void MiraRoot::nsfTimerDel() {
  if (!nsfTimer_) return;
  nsfTimer_->zelDoZombieReactors(true);
  nsfTimer_->rootDel();
  nsfTimer_->notificationActiveIs(false);
  nsfTimer_ = nullptr;
}

}  // namespace Fanorel
