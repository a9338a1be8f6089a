#pragma once
// Quorx::Gen::InputStateMachine: the base of every generated input machine, and
// Quorx::Gen::InReactor, the scope of one reaction.
//
// The base keeps four flags: initialized, in-reactor, notifications active and zombie.
// - handleInitialized() ends every input machine's constructor: it sets the initialized flag,
//   then calls doInitializeTask() and then doInputScan().
// - Switching notifications on starts the machine's scan through doInputScan(); a scan started
//   while notifications are off returns at once. So a machine's first scan starts when its
//   creator switches it on, and its scan task (made by doInitializeTask) exists before that.
// - While a switch is in progress the machine counts as a zombie for its own reactions, so it
//   does not react to what the switch itself changes.
// - A reactor runs its handler inside an InReactor scope; while the in-reactor flag is set no
//   scan yields. Child machines forward the flag to their parent, so a level-0 machine and its
//   children share one flag.

#include "vorn/Ptr.h"

namespace Quorx::Gen {

class InputStateMachine : public Vorn::Node {
 public:
  InputStateMachine() = default;
  ~InputStateMachine() override;

  bool initialized() const noexcept { return initialized_; }
  bool notificationActive() const noexcept { return active_; }
  // Unchanged does nothing. Otherwise records the value, runs handleNotificationActive(on) with
  // the machine's reactions held back, and when switched on starts the scan (doInputScan).
  void hasNotificationActiveIs(bool on);

  bool isZombie() const noexcept { return zombie_; }
  // Unchanged does nothing; otherwise sets the mark and runs handleZombie(z).
  virtual void zelDoZombieReactors(bool z);
  // Zombie, or a notification switch in progress: dispatchers ignore notifications.
  bool reactionsBlocked() const noexcept { return zombie_ || switching_; }

  virtual bool initialScanDone() const = 0;
  virtual void doInputScan() = 0;
  virtual void doInitializeTask() {}
  virtual void inReactorIs(bool r) { inReactor_ = r; }
  virtual bool inReactor() const { return inReactor_; }
  virtual bool synchronous() const = 0;

 protected:
  void handleInitialized();
  virtual void handleNotificationActive(bool) {}
  virtual void handleZombie(bool) {}

 private:
  bool initialized_ = false;
  bool inReactor_ = false;
  bool active_ = false;
  bool zombie_ = false;
  bool switching_ = false;
};

// Sets the machine's in-reactor flag for one reaction. A nested reaction restores the flag it
// found, so the outer reaction stays in-reactor.
class InReactor {
 public:
  explicit InReactor(InputStateMachine &sm) : sm_(sm), previous_(sm.inReactor()) { sm_.inReactorIs(true); }
  InReactor(InReactor const &) = delete;
  InReactor &operator=(InReactor const &) = delete;
  ~InReactor() { sm_.inReactorIs(previous_); }

 private:
  InputStateMachine &sm_;
  bool previous_;
};

}  // namespace Quorx::Gen
