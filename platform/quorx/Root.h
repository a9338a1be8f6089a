#pragma once
// Quorx::Root: the root of a declarative dataflow machine.
//
// A machine derives from Root, declares in its constructor its streams (the scan flags, in the
// scan state's declaration order), its level-0 input machines (in declaration order) and its
// outputs (in output order), and ends its constructor with handleInitialized(). The root then
// carries the frame: the control block, the two-pass start, readiness, doDeleteAll, the
// notification switch and teardown. See docs/dataflow.md for a worked example.
//
// Start: handleInitialized takes the trace handle (the control block's name, else the class
// name without namespace), applies the synchronous choice, creates the scan state and the output
// state, in asynchronous mode takes the agent's scheduler when the control block has none and
// creates the consumers' tasks, checks the arguments, decides which outputs reconcile, creates
// the level-0 input machines (each starts its first pass when switched on), sets `initialized`
// and runs every readiness handler. The first pass builds the input machines' trees with the
// stream entries closed (open() is false); when every scan flag is set and every level-0
// machine exists, handleInitialScanDone opens the entries, clears the flags and starts the
// second pass, whose scans send every current value through the pipelines.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorx/InputSmScanState.h"
#include "quorx/Output.h"
#include "quorx/OutputState.h"
#include "quorx/SmControl.h"
#include "quorx/SmTrace.h"
#include "trace/DropCounter.h"
#include "zel/Subscription.h"

namespace Quorx {

class InputSm;

class Root : public Vorn::Node {
 public:
  struct Spec {
    std::string fullName;  // "Fanorel::ConfiguredLagMemberSm"
    bool defaultSynchronous = true;
    std::vector<std::string> streams;  // scan flags, in declaration order
    bool initialIdle = false;          // the scan state's idle at creation
  };

  ~Root() override;

  std::string const &fullName() const noexcept { return fullName_; }
  // The class name without namespace: task names, default trace handle, frame traces.
  std::string const &className() const noexcept { return className_; }
  std::string const &traceClass() const noexcept { return fullName_; }
  Vorn::DebugHandle const *traceHandle() const noexcept { return traceHandle_; }

  SmControl const &quorrControl() const noexcept { return control_; }
  // An owner that keeps the machine for equal inputs hands it the new control block.
  void quorrControlIs(SmControl const &c) { control_ = c; }
  void flHandleIs(Flitlog::TraceHandle *h) noexcept { control_.flHandleIs(h); }
  bool synchronous() const noexcept { return synchronous_; }
  bool defaultSynchronous() const noexcept { return defaultSynchronous_; }
  Vorn::Ptr<Tumo::TaskScheduler> const &scheduler() const noexcept { return control_.scheduler; }
  Tumo::TaskPriority priority() const noexcept { return control_.priority; }

  bool initialized() const noexcept { return initialized_; }
  bool initialScanDone() const noexcept { return initialScanDone_; }
  // The stream entries are open: the first pass is over.
  bool open() const noexcept { return initialScanDone_; }
  bool ready() const noexcept { return outputState_ && outputState_->ready(); }
  bool idle() const noexcept { return ready() && (synchronous_ || (scanState_ && scanState_->idle())); }

  InputSmScanState *inputSmScanState() const noexcept { return scanState_.get(); }
  OutputState *outputState() const noexcept { return outputState_.get(); }
  std::vector<std::string> const &streams() const noexcept { return streams_; }
  std::size_t streamIndex(std::string_view name) const;

  bool notificationActive() const noexcept { return active_; }
  // Unchanged does nothing. Otherwise switches the root's subscriptions, every level-0 input
  // machine (declaration order) and the consumers' task subscriptions; the root's reactions are
  // held back for the duration.
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  // Unchanged does nothing. Otherwise passes the state to every level-0 input machine (which
  // passes it to its children), so that a zombie reacts to no notification of its inputs, then
  // sets its own.
  void zelDoZombieReactors(bool z);
  bool reactionsBlocked() const noexcept { return zombie_ || switching_; }

  // Sends the removal of every watched element through the pipelines: each level-0 input
  // machine's doDeleteAll, in declaration order.
  void doDeleteAll();
  // The end of the first pass (see the class comment); does nothing once it has run.
  void handleInitialScanDone();
  // Every readiness handler, in output order, while initialized and not a zombie.
  void runReadinessHandlers();

  std::size_t inputSms() const noexcept { return slots_.size(); }
  InputSm *inputSm(std::size_t slot) const { return slots_.at(slot).sm.get(); }
  InputSm *inputSm(std::string_view name) const;

  std::size_t consumers() const noexcept { return consumers_.size(); }
  Consumer *consumer(std::size_t i) const { return consumers_.at(i).get(); }
  Consumer *consumer(std::string_view name) const;

  // Counts bad outside input and notifications the platform did not deliver.
  Zel::DropCounter &drops() noexcept { return drops_; }
  std::uint64_t dropCount() const noexcept { return drops_.drops(); }

  // Input machines: a level-0 scan completed (or the first pass ended).
  void scanFlagIs(std::size_t stream, bool v);
  // An input machine found that notifications were lost. A machine with reconciled outputs
  // rescans its inputs on a later loop turn (the rescan re-sends every current value).
  void handleMissedNotifications();
  bool reconciles() const noexcept { return reconciles_; }

 protected:
  Root(Spec spec, SmControl const &control);

  // Runs once; the derived constructor's last statement.
  void handleInitialized();

  // The argument checks, in declaration order (checkArg for each pointer argument).
  virtual void checkArgs() {}
  // Creates the level-0 input machines; by default each declared slot in declaration order.
  virtual void createInputSms();
  // A change of OutputState's ready, once initialized and not a zombie.
  virtual void handleReadyChange(bool) {}

  // A pointer argument must be present: fails "<name>() && \"Pointer SM args cannot be null
  // unless they are marked Optional\"".
  static void checkArg(bool present, std::string_view name);

  // Declares a level-0 input machine slot; `en` gives the watched entity, `make` creates the
  // machine (constructed and switched on). Returns the slot.
  std::size_t inputSlotIs(std::string name, std::function<Vorn::Node const *()> en,
                          std::function<Vorn::Ptr<InputSm>()> make);
  // Installs slot's machine: one already watching the slot's entity stays (its root set again);
  // otherwise a new one is made and switched on, and the old one is switched off and released.
  void inputSmIs(std::size_t slot);

  // Declares a consumer (an output, a deferred stream), constructed as O(root, args...).
  template <class O, class... A>
  O *outputIs(A &&...args) {
    auto *o = new O(*this, std::forward<A>(args)...);
    consumerAdd(std::unique_ptr<Consumer>(o));
    return o;
  }

 private:
  friend class Output;
  friend class DeferredStreamBase;
  struct Slot {
    std::string name;
    std::function<Vorn::Node const *()> en;
    std::function<Vorn::Ptr<InputSm>()> make;
    Vorn::Ptr<InputSm> sm;
  };

  void consumerAdd(std::unique_ptr<Consumer> c);
  std::size_t outputIndexIs() noexcept { return outputCount_++; }
  void onScanState(Zel::AttrId attr, Zel::Change const &change);
  void onOutputState(Zel::AttrId attr, Zel::Change const &change);
  void rescan();

  std::string fullName_;
  std::string className_;
  bool defaultSynchronous_;
  std::vector<std::string> streams_;
  bool initialIdle_;
  SmControl control_;
  Vorn::DebugHandle const *traceHandle_;
  Zel::DropCounter drops_;
  bool synchronous_;
  bool initialized_ = false;
  bool initialScanDone_ = false;
  bool active_ = false;
  bool zombie_ = false;
  bool switching_ = false;
  bool missedWhileSwitching_ = false;
  bool reconciles_ = false;
  bool hasDeferredStream_ = false;
  bool rescanPending_ = false;
  std::size_t outputCount_ = 0;
  Vorn::Ptr<InputSmScanState> scanState_;
  Vorn::Ptr<OutputState> outputState_;
  Vorn::Ptr<Zel::Subscription<Root>> scanSub_;
  Vorn::Ptr<Zel::Subscription<Root>> outputSub_;
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<Consumer>> consumers_;
};

}  // namespace Quorx
