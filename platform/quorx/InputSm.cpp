/*
 * Drives the scan levels of a tree of input machines. A level-0 machine holds the root pointer and
 * the in-reactor flag, and children reach both through their parent link. The base class decides
 * when to scan; this code picks the levels that run and passes activation, restarts and deletions
 * on to levels and children.
 */
#include "quorx/InputSm.h"

#include "quorx/Root.h"
#include "quorx/ScanLevel.h"

namespace Quorx {

InputSm::InputSm(Root *root, InputSm *parent, std::string traceClass)
    : root_(root),
      parent_(parent),
      top_(parent == nullptr),
      traceClass_(std::move(traceClass)),
      className_(shortClassName(traceClass_)) {}

InputSm::~InputSm() = default;

Root *InputSm::root() const noexcept {
  if (top_) return root_;
  // A child whose parent link was cleared gets null here, and its scans and reactions then stop
  // early.
  return parent_ ? parent_->root() : nullptr;
}

Vorn::DebugHandle const *InputSm::traceHandle() const {
  if (Root *r = root()) return r->traceHandle();
  static Vorn::DebugHandle const *const orphan = Vorn::Platform::getDebugHandler("Quorx", false);
  return orphan;
}

bool InputSm::initialScanDone() const {
  Root *r = root();
  return r && r->initialScanDone();
}

bool InputSm::synchronous() const {
  Root *r = root();
  return !r || r->synchronous();
}

void InputSm::inReactorIs(bool r) {
  if (!top_ && parent_)
    parent_->inReactorIs(r);
  else
    Gen::InputStateMachine::inReactorIs(r);
}

bool InputSm::inReactor() const {
  if (!top_) return parent_ && parent_->inReactor();
  return Gen::InputStateMachine::inReactor();
}

void InputSm::levelAdd(ScanLevel *l) {
  auto it = levels_.begin();
  while (it != levels_.end() && (*it)->number() < l->number()) ++it;
  levels_.insert(it, l);
}

ScanLevel *InputSm::level(unsigned number) const {
  for (ScanLevel *l : levels_)
    if (l->number() == number) return l;
  return nullptr;
}

void InputSm::doInitializeTask() {
  Root *r = root();
  if (!top_ || !r || r->synchronous()) return;
  for (std::size_t i = 0; i < levels_.size(); ++i) levels_[i]->initializeTask();
}

void InputSm::doInputScan() {
  if (!initialized() || !notificationActive() || !root()) return;
  Vorn::Hold hold(this);
  QTRACE(9, "{}", smKeyText());
  if (top_) {
    for (std::size_t i = 0; i < levels_.size(); ++i) levels_[i]->runOrSchedule();
    return;
  }
  bool ranInTask = false;
  for (std::size_t i = 0; i < levels_.size(); ++i) {
    if (levels_[i]->inTask()) {
      levels_[i]->doInputScan();
      ranInTask = true;
    }
  }
  if (ranInTask) return;
  for (std::size_t i = 0; i < levels_.size(); ++i) levels_[i]->doInputScan();
}

void InputSm::doDeleteAll() {
  Vorn::Hold hold(this);
  QTRACE(9, "{}", smKeyText());
  deleteChildren();
  // The unsigned index is tested before it is decremented, so three levels go 2, 1, 0 and an empty
  // list runs nothing.
  for (std::size_t i = levels_.size(); i-- > 0;) levels_[i]->deleteAll();
}

void InputSm::rescan() {
  if (!root()) return;
  Vorn::Hold hold(this);
  // Restarts the levels of the whole subtree before the level-0 machine runs any; a child's own
  // rescan only restarts.
  for (ScanLevel *l : levels_) l->restart();
  forEachChild([](InputSm &c) { c.rescan(); });
  if (top_)
    for (std::size_t i = 0; i < levels_.size(); ++i) levels_[i]->runOrSchedule();
}

void InputSm::handleNotificationActive(bool on) {
  for (ScanLevel *l : levels_) l->activeIs(on);
  subscriptionActiveIs(on);
  notificationActiveChanged(on);
}

void InputSm::handleZombie(bool z) {
  forEachChild([z](InputSm &c) { c.zelDoZombieReactors(z); });
  zombieChanged(z);
}

}  // namespace Quorx
