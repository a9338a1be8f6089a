#pragma once
// Quorx::InputSm and Quorx::InputSmOf<En>: the helper base of the generated input machines.
//
// A level-0 machine watches one input entity of its root; a child machine watches one element
// of its parent's watched collection. A machine has one scan level (ScanLevel) per input level
// it walks, numbered by scan number; a level-0 machine owns the scan task of each of its levels
// (asynchronous machines), and a child yields through its parent's task of the same number.
//
// - doInitializeTask (level-0, asynchronous): creates each level's task
//   "<Root full name>-<Machine>InputScanTask<n>", or keeps one with the same scheduler and name.
// - doInputScan: a level-0 machine runs each level's scan now (synchronous, or a task without
//   scheduler) or schedules its task; a child runs its levels at once, only the level whose
//   parent task is running when one is.
// - Reactions: the machine's dispatcher ignores everything while the machine is a zombie or
//   switching, and runs onInput held and in-reactor (a child's in-reactor flag is its
//   parent's), so a scan started inside a reaction never yields.
// - doDeleteAll: traces, withdraws the children, then each level's elements from the highest
//   number down.

#include <functional>
#include <string>
#include <vector>

#include "quorx/InputStateMachine.h"
#include "quorx/SmTrace.h"
#include "zel/Subscription.h"

namespace Quorx {

class Root;
class ScanLevel;

class InputSm : public Gen::InputStateMachine {
 public:
  ~InputSm() override;

  // The root: a level-0 machine's own, a child's through its parent.
  Root *root() const noexcept;
  InputSm *parentSm() const noexcept { return parent_; }
  bool isTop() const noexcept { return top_; }
  void rootIs(Root *r) noexcept { root_ = r; }
  void rootDel() noexcept { root_ = nullptr; }
  // A child's parent link; cleared when the child is removed.
  void parentIs(InputSm *p) noexcept { parent_ = p; }

  // "LagConfigSm0": scan traces and task names.
  std::string const &className() const noexcept { return className_; }
  // The full class name, for the trace records.
  std::string const &traceClass() const noexcept { return traceClass_; }
  Vorn::DebugHandle const *traceHandle() const;

  virtual Vorn::Node const *enNode() const = 0;
  // A child's key, for its traces.
  virtual std::string smKeyText() const { return {}; }

  bool initialScanDone() const override;
  bool synchronous() const override;
  void inReactorIs(bool r) override;
  bool inReactor() const override;
  void doInitializeTask() override;
  void doInputScan() override;
  virtual void doDeleteAll();
  // Notifications were lost: every level that completed its second pass walks again from its
  // start, children included (the walk re-sends every current value).
  void rescan();

  ScanLevel *level(unsigned number) const;
  std::vector<ScanLevel *> const &levels() const noexcept { return levels_; }

  // Runs one reaction: nothing while the machine is a zombie, switching or rootless; the
  // machine is held and in-reactor for its duration.
  template <class F>
  void react(F &&f) {
    if (reactionsBlocked() || !root()) return;
    Vorn::Hold hold(this);
    Gen::InReactor guard(*this);
    f();
  }

 protected:
  // A level-0 machine has a root and no parent; a child a parent and no root.
  InputSm(Root *root, InputSm *parent, std::string traceClass);

  void handleNotificationActive(bool on) final;
  void handleZombie(bool z) final;
  // The watched entity's subscription (InputSmOf).
  virtual void subscriptionActiveIs(bool) {}
  // Further subscriptions and the children, in the machine's order.
  virtual void notificationActiveChanged(bool) {}
  virtual void zombieChanged(bool) {}
  // doDeleteAll's withdrawal of the children; forEachChild visits them (rescan).
  virtual void deleteChildren() {}
  virtual void forEachChild(std::function<void(InputSm &)> const &) {}

 private:
  friend class ScanLevel;
  void levelAdd(ScanLevel *l);

  Root *root_;
  InputSm *parent_;
  bool const top_;
  std::string traceClass_;
  std::string className_;
  std::vector<ScanLevel *> levels_;  // ascending scan numbers; members of the derived machine
};

// An input machine over an entity of type En (a Zel::Notifier); it subscribes to the entity's
// changes and dispatches them to onInput, inside react().
template <class En>
class InputSmOf : public InputSm {
 public:
  En const *en() const noexcept { return en_.get(); }
  Vorn::Node const *enNode() const override { return en_.get(); }

 protected:
  InputSmOf(Root *root, InputSm *parent, std::string traceClass, Vorn::PtrConst<En> en)
      : InputSm(root, parent, std::move(traceClass)), en_(std::move(en)) {
    if (en_) sub_ = Vorn::make<Zel::Subscription<InputSmOf>>(this, &InputSmOf::dispatch, en_->publisher());
  }
  ~InputSmOf() override {
    if (sub_) {
      sub_->notificationActiveIs(false);
      sub_->ownerDel();
    }
  }

  // A change of the watched entity.
  virtual void onInput(Zel::AttrId, Zel::Change const &) {}
  void subscriptionActiveIs(bool on) override {
    if (sub_) sub_->notificationActiveIs(on);
  }

 private:
  void dispatch(Zel::AttrId a, Zel::Change const &c) {
    react([&] { onInput(a, c); });
  }
  Vorn::PtrConst<En> en_;
  Vorn::Ptr<Zel::Subscription<InputSmOf>> sub_;
};

}  // namespace Quorx
