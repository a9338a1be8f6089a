/*
 * Guards the machine's state changes so that repeated values do nothing and a switch blocks
 * reactions until its handler returns.
 */
#include "quorx/InputStateMachine.h"

#include <utility>

namespace Quorx::Gen {

InputStateMachine::~InputStateMachine() = default;

void InputStateMachine::handleInitialized() {
  if (initialized_) return;
  initialized_ = true;
  doInitializeTask();
  doInputScan();
}

void InputStateMachine::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  Vorn::Hold hold(this);
  active_ = on;
  bool const wasSwitching = std::exchange(switching_, true);
  struct Restore {
    bool &flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{switching_, wasSwitching};
  handleNotificationActive(on);
  // Checks active_ again because the handler may have switched the machine off; reactions are
  // unblocked before the scan starts.
  if (on && active_) {
    switching_ = wasSwitching;
    doInputScan();
  }
}

void InputStateMachine::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  zombie_ = z;
  handleZombie(z);
}

}  // namespace Quorx::Gen
