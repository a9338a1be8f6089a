/*
 * Runs a machine from construction to teardown by passing control between input machines, scan
 * flags and consumers. handleInitialized() builds the shared scan and output state before the
 * input machines that report into it. Completed scans set flags there, and onScanState() turns a
 * flag change into readiness calls for the consumers fed by it. Once the first pass has set every
 * flag, handleInitialScanDone() clears them and starts the second. While the root is a zombie or
 * switching, these reactions are held back; lost notifications lead to a posted rescan() when an
 * output reconciles.
 */
#include "quorx/Root.h"

#include <fmt/format.h>

#include <algorithm>

#include "quorx/InputSm.h"
#include "tumo/EventLoop.h"
#include "zel/Assert.h"
#include "zel/Reflect.h"

namespace Quorx {

// The initializers depend on each other in member declaration order: className_ is cut from
// fullName_, traceHandle_ is looked up by className_, and drops_ takes traceHandle_. The trace
// handle and synchronous_ are provisional until handleInitialized() applies the control block.
Root::Root(Spec spec, SmControl const &control)
    : fullName_(std::move(spec.fullName)),
      className_(shortClassName(fullName_)),
      defaultSynchronous_(spec.defaultSynchronous),
      streams_(std::move(spec.streams)),
      initialIdle_(spec.initialIdle),
      control_(control),
      traceHandle_(Vorn::Platform::getDebugHandler(className_, false)),
      drops_(traceHandle_),
      synchronous_(defaultSynchronous_) {}

Root::~Root() {
  // Set before anything is released, so that a notification raised during teardown finds
  // reactionsBlocked() true and returns.
  active_ = false;
  zombie_ = true;
  for (auto const &sub : {scanSub_, outputSub_}) {
    if (!sub) continue;
    sub->notificationActiveIs(false);
    sub->ownerDel();
  }
  scanSub_.reset();
  outputSub_.reset();
  outputState_.reset();
  for (Slot &s : slots_) {
    if (!s.sm) continue;
    s.sm->hasNotificationActiveIs(false);
    s.sm->rootDel();
    s.sm.reset();
  }
  consumers_.clear();
  scanState_.reset();
}

std::size_t Root::streamIndex(std::string_view name) const {
  auto it = std::find(streams_.begin(), streams_.end(), name);
  ZEL_ASSERT_TEXT(it != streams_.end(), "unknown stream " + std::string(name));
  return static_cast<std::size_t>(it - streams_.begin());
}

void Root::checkArg(bool present, std::string_view name) {
  ZEL_ASSERT_TEXT(present,
                  fmt::format("{}() && \"Pointer SM args cannot be null unless they are marked Optional\"", name));
}

std::size_t Root::inputSlotIs(std::string name, std::function<Vorn::Node const *()> en,
                              std::function<Vorn::Ptr<InputSm>()> make) {
  slots_.push_back(Slot{std::move(name), std::move(en), std::move(make), nullptr});
  return slots_.size() - 1;
}

void Root::consumerAdd(std::unique_ptr<Consumer> c) {
  // Sticky: one reconciled output among the consumers is enough to make the whole machine rescan
  // after lost notifications.
  reconciles_ = reconciles_ || c->reconciledOutput();
  consumers_.push_back(std::move(c));
}

InputSm *Root::inputSm(std::string_view name) const {
  for (Slot const &s : slots_)
    if (s.name == name) return s.sm.get();
  return nullptr;
}

Consumer *Root::consumer(std::string_view name) const {
  for (auto const &c : consumers_)
    if (c->name() == name) return c.get();
  return nullptr;
}

void Root::handleInitialized() {
  if (initialized_) return;
  if (!control_.traceName.empty()) {
    traceHandle_ = Vorn::Platform::getDebugHandler(control_.traceName, false);
    drops_ = Zel::DropCounter(traceHandle_);
  }
  QTRACE(8, "");
  synchronous_ = control_.synchronousFor(defaultSynchronous_);

  scanState_ = Vorn::make<InputSmScanState>(streams_, initialIdle_);
  scanSub_ = Vorn::make<Zel::Subscription<Root>>(this, &Root::onScanState, scanState_.get());
  scanSub_->notificationActiveIs(true);
  std::vector<std::string> outputs;
  // Other consumers, such as deferred streams, get no ready flag and so do not take part in the
  // conjunction.
  for (auto const &c : consumers_)
    if (dynamic_cast<Output const *>(c.get())) outputs.push_back(c->name());
  outputState_ = Vorn::make<OutputState>(std::move(outputs));
  outputSub_ = Vorn::make<Zel::Subscription<Root>>(this, &Root::onOutputState, outputState_.get());
  outputSub_->notificationActiveIs(true);

  if (!synchronous_) {
    if (!control_.scheduler) control_.scheduler = Tumo::TaskSchedulerRoot::findOrCreateScheduler();
    for (std::size_t i = 0; i < consumers_.size(); ++i) consumers_[i]->initializeTask();
  }
  checkArgs();
  // Decided before the input machines exist, so entries these are about to send cannot be mistaken
  // for ones that outlived an earlier machine.
  for (std::size_t i = 0; i < consumers_.size(); ++i) consumers_[i]->initializeReconciling();

  QTRACE(9, "create local SMs");
  QTRACE(9, "create non-public arg SMs");
  createInputSms();
  QTRACE(9, "initialized");
  // Scan flags set while the input machines were being created reached onScanState() too early and
  // were ignored there. The run of all handlers that follows makes up for them.
  initialized_ = true;
  runReadinessHandlers();
}

void Root::createInputSms() {
  for (std::size_t i = 0; i < slots_.size(); ++i) inputSmIs(i);
}

void Root::inputSmIs(std::size_t slot) {
  Slot &s = slots_.at(slot);
  if (s.sm && s.sm->enNode() == s.en()) {
    s.sm->rootIs(this);
    return;
  }
  // The replacement is made and stored before the old machine is switched off, so the slot is not
  // empty in between. During the first make() the slot is still null, which
  // handleInitialScanDone() treats as not done.
  Vorn::Ptr<InputSm> fresh = s.make();
  Vorn::Ptr<InputSm> old = std::exchange(s.sm, fresh);
  if (old) {
    old->hasNotificationActiveIs(false);
    old->rootDel();
  }
}

void Root::runReadinessHandlers() {
  Vorn::Hold hold(this);
  for (std::size_t i = 0; i < consumers_.size(); ++i) {
    if (!initialized_ || zombie_) return;
    consumers_[i]->handleInputReady();
  }
}

void Root::handleInitialScanDone() {
  if (initialScanDone_) return;
  Vorn::Hold hold(this);
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (!scanState_->scan(i)) {
      QTRACE(9, " {} scan is false", streams_[i]);
      return;
    }
  }
  for (Slot const &s : slots_) {
    if (!s.sm) {
      QTRACE(9, "Initial scan yielding for child SM {}.", className_);
      return;
    }
  }
  QTRACE(9, "Initial scan done for child SMs. Now scanning with events triggered.");
  // The order matters: entries open first, then the flags are cleared, then the scans start. A
  // synchronous scan can finish inside doInputScan() and set its flag again at once; clearing the
  // flags after the loop would wipe that completion, and the outputs fed by it would keep waiting.
  initialScanDone_ = true;
  for (std::size_t i = 0; i < streams_.size(); ++i) scanState_->scanIs(i, false);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Vorn::Ptr<InputSm> sm = slots_[i].sm;
    if (sm && sm->initialized()) sm->doInputScan();
  }
  // A machine with a deferred stream is idle while that stream is.
  scanState_->idleIs(hasDeferredStream_ ? scanState_->streamIdle() : true);
  if (initialized_) runReadinessHandlers();
}

void Root::scanFlagIs(std::size_t stream, bool v) {
  if (scanState_) scanState_->scanIs(stream, v);
}

void Root::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  Vorn::Hold hold(this);
  active_ = on;
  // The previous value is restored at the end, so a nested switch leaves switching_ true and only
  // the outermost one lets reactions through again.
  bool const wasSwitching = std::exchange(switching_, true);
  missedWhileSwitching_ = false;
  if (scanSub_) scanSub_->notificationActiveIs(on);
  if (outputSub_) outputSub_->notificationActiveIs(on);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Vorn::Ptr<InputSm> sm = slots_[i].sm;
    if (sm) sm->hasNotificationActiveIs(on);
  }
  for (auto const &c : consumers_) c->activeIs(on);
  switching_ = wasSwitching;
  // A scan that completed while the switch held the root's reactions back is not lost.
  if (on && missedWhileSwitching_ && !switching_) {
    missedWhileSwitching_ = false;
    runReadinessHandlers();
  }
}

void Root::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  for (Slot const &s : slots_)
    if (s.sm) s.sm->zelDoZombieReactors(z);
  zombie_ = z;
}

void Root::doDeleteAll() {
  Vorn::Hold hold(this);
  QTRACE(9, "");
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Vorn::Ptr<InputSm> sm = slots_[i].sm;
    if (sm) sm->doDeleteAll();
  }
}

void Root::onScanState(Zel::AttrId attr, Zel::Change const &change) {
  if (reactionsBlocked()) {
    // A change during a switch is remembered and answered by one run of all readiness handlers
    // afterwards; for a zombie it is dropped.
    if (switching_ && !zombie_) missedWhileSwitching_ = true;
    return;
  }
  if (!initialized_) return;
  Vorn::Hold hold(this);
  if (attr == InputSmScanState::attrScan_) {
    // The change's key is the stream's index, so with streams {"a", "b"} a change of "b" arrives
    // as 1 and calls just the consumers whose feeds include flag 1.
    std::size_t const flag = change.key<std::size_t>();
    for (std::size_t i = 0; i < consumers_.size(); ++i) {
      // Checked again for each consumer because the handler called before may have turned the root
      // into a zombie.
      if (zombie_) return;
      if (consumers_[i]->feeds().flag(flag)) consumers_[i]->handleInputReady();
    }
  } else if (attr == InputSmScanState::attrStreamGeneration_) {
    for (std::size_t i = 0; i < consumers_.size(); ++i) {
      if (zombie_) return;
      if (consumers_[i]->feeds().byGeneration()) consumers_[i]->handleInputReady();
    }
  }
}

void Root::onOutputState(Zel::AttrId attr, Zel::Change const &) {
  if (reactionsBlocked() || !initialized_) return;
  if (attr == OutputState::attrReady_) handleReadyChange(outputState_->ready());
}

void Root::handleMissedNotifications() {
  // A root still under construction has no counted owner to keep it for the deferred call.
  if (!reconciles_ || rescanPending_ || refCount() == 0) return;
  // Merges reports: three losses noticed before the posted call runs lead to one rescan.
  rescanPending_ = true;
  Tumo::eventLoop().post([self = Vorn::Ptr<Root>(this)] { self->rescan(); });
}

void Root::rescan() {
  // Cleared before the machines rescan, so a loss reported during the rescan can post another one.
  rescanPending_ = false;
  // The state may have changed since the call was posted. Before the first pass is over no rescan
  // is needed, as the second pass sends every current value anyway.
  if (zombie_ || !initialized_ || !initialScanDone_) return;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Vorn::Ptr<InputSm> sm = slots_[i].sm;
    if (sm) sm->rescan();
  }
}

}  // namespace Quorx

ZEL_REFLECT_OP(Quorx::Root, doDeleteAll);
ZEL_REFLECT_OP(Quorx::Root, ready);
ZEL_REFLECT_OP(Quorx::Root, idle);
