/*
 * Moves sets between the de-duplication table and shared memory, driven by notifications from that
 * table and its backlog. Writes run at once in handleToWrite; removals run in a task, through
 * scheduleWithdraw and handleWithdraw, and end by retrying writes that a full table refused. Each
 * result is reported back to the de-duplication table, which updates the backlog and so moves both
 * loops on to the next id.
 */
#include "state/shm/OifSetSm.h"

#include <vector>

#include "vesk/SafeRead.h"

namespace Pelgar::Multicast {

// Passes task runs to the writer. The owner pointer is bare, so the writer's destructor clears it
// and a later run does nothing.
class OifSetSm::TaskRun : public Tumo::Task::NotifieeConst {
 public:
  TaskRun(OifSetSm *owner, Tumo::Task const *task) : Tumo::Task::NotifieeConst(task), owner_(owner) {}
  void handleTaskRun() override {
    if (owner_) owner_->handleWithdraw();
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  OifSetSm *owner_;
};

namespace {
// Runs in the initializer list, so a null table throws before backlogSub_'s initializer
// dereferences it.
Vorn::Ptr<OifSetDedupTable> const &checked(Vorn::Ptr<OifSetDedupTable> const &d) {
  if (!d) throw Zel::NullArgumentException("Pelgar::Multicast::OifSetSm", "oifSetDedupTable");
  return d;
}
// Withdrawals between two questions whether to yield.
constexpr std::uint32_t withdrawStride = 10;
}  // namespace

Vorn::Ptr<OifSetSm> OifSetSm::OifSetSmIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                                         Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable) {
  auto sm = Vorn::make<OifSetSm>(scheduler, oifSetDedupTable);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Leaves the writer inactive: nothing is written until hasNotificationActiveIs(true). The
// initializers read dedup_ and task_, so those members must stay declared first.
OifSetSm::OifSetSm(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable)
    : dedup_(checked(oifSetDedupTable)),
      task_(Vorn::make<Tumo::Task>(scheduler ? scheduler : Tumo::TaskSchedulerRoot::findOrCreateScheduler(),
                                   withdrawPriority, withdrawTaskName)),
      taskRun_(Vorn::make<TaskRun>(this, task_.get())),
      dedupSub_(this, &OifSetSm::dedupDispatch, dedup_.get()),
      backlogSub_(this, &OifSetSm::backlogDispatch, dedup_->oifSetBacklog().get()),
      th_(Vorn::Platform::getDebugHandler("OifSetSm")) {}

OifSetSm::~OifSetSm() {
  hasNotificationActiveIs(false);
  taskRun_->ownerDel();
}

void OifSetSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  dedupSub_.notificationActiveIs(on);
  backlogSub_.notificationActiveIs(on);
  taskRun_->notificationActiveIs(on);
  if (!on) return;
  handleToWrite();
  scheduleWithdraw();
}

void OifSetSm::dedupDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (!active_) return;
  if (attr == OifSetDedupTable::attrOifSetBacklog_) {
    backlogSub_.notifierIs(dedup_->oifSetBacklog().get());
  } else if (attr == OifSetDedupTable::attrOifSetConfig_) {
    // What was learnt about the old table does not hold for the new one: it needs its own sweep
    // and may have room.
    swept_ = false;
    full_ = false;
  } else {
    return;
  }
  handleToWrite();
  scheduleWithdraw();
}

void OifSetSm::backlogDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (!active_) return;
  OifSetBacklog const *backlog = dedup_->oifSetBacklog().get();
  if (!backlog) return;
  if (attr == OifSetBacklog::attrToWrite_) {
    // A notice whose id is no longer queued needs no work.
    if (backlog->toWriteHas(change.key<OifSetId>())) handleToWrite();
  } else if (attr == OifSetBacklog::attrToRemove_) {
    if (backlog->toRemoveHas(change.key<OifSetId>())) scheduleWithdraw();
  } else if (attr == OifSetBacklog::attrRoutesInitialized_) {
    scheduleWithdraw();
  }
}

void OifSetSm::handleToWrite() {
  // A publication lets routes be written, which may need more sets: this loop takes them too.
  if (draining_) return;
  draining_ = true;
  while (active_) {
    // Read afresh each time round, because reactions to publishedIs may replace the backlog or the
    // table.
    Vorn::Ptr<OifSetBacklog> const backlog = dedup_->oifSetBacklog();
    Vorn::Ptr<OifSetConfig> const config = dedup_->oifSetConfig();
    if (!backlog || !config || backlog->toWrite().empty()) break;
    OifSetId const id = *backlog->toWrite().begin();
    auto const entry = dedup_->entry(id);
    // The set was forgotten while queued, so there is nothing to write.
    if (!entry) {
      backlog->toWriteDel(id);
      continue;
    }
    if (!config->oifSetIs(id, entry)) {
      // The id stays in toWrite for the next attempt. Three refusals in a row count 3 but trace
      // once, as full_ is cleared only by a successful write or a new table.
      ++refusals_;
      if (!full_) DTRACE(th_, 1, "output-set table full: set {} waits for room", id);
      full_ = true;
      break;
    }
    ++writes_;
    full_ = false;
    dedup_->publishedIs(id);
  }
  draining_ = false;
}

void OifSetSm::scheduleWithdraw() {
  OifSetBacklog const *backlog = dedup_->oifSetBacklog().get();
  if (!active_ || !backlog || !backlog->routesInitialized()) return;
  // Before the first sweep the task must run even with toRemove empty, since leftover sets are not
  // queued yet.
  if (!swept_ || !backlog->toRemove().empty()) task_->scheduleTask();
}

// Needs a backlog and a table, which handleWithdraw has checked. Ids are gathered first, so that
// the backlog and its listeners are touched only after the walk.
void OifSetSm::sweepUnknown() {
  Vorn::Ptr<OifSetConfig> const config = dedup_->oifSetConfig();
  Vorn::Ptr<OifSetBacklog> const backlog = dedup_->oifSetBacklog();
  std::vector<OifSetId> unknown;
  ZelSharedMem::walk(config->oifSetColl(), [&](auto const &e) {
    if (!dedup_->entry(e.key)) unknown.push_back(e.key);
  });
  if (!unknown.empty()) DTRACE(th_, 8, "{} sets of an earlier run to withdraw", unknown.size());
  for (OifSetId id : unknown) backlog->toRemoveIs(id);
}

void OifSetSm::handleWithdraw() {
  Vorn::Ptr<OifSetBacklog> const backlog = dedup_->oifSetBacklog();
  Vorn::Ptr<OifSetConfig> const config = dedup_->oifSetConfig();
  if (!active_ || !backlog || !config || !backlog->routesInitialized()) return;
  if (!swept_) {
    swept_ = true;
    sweepUnknown();
  }
  bool freed = false;
  for (std::uint32_t n = 1; !backlog->toRemove().empty(); ++n) {
    OifSetId const id = *backlog->toRemove().begin();
    // refs() is 0 for an unknown id too, so swept leftovers are withdrawn like released sets.
    if (dedup_->refs(id) > 0) {
      backlog->toRemoveDel(id);  // used again
    } else {
      config->oifSetDel(id);
      ++withdrawals_;
      freed = true;
      dedup_->withdrawn(id);
    }
    // With 25 ids queued it asks after the 10th and the 20th; on a yield the rest waits for
    // another run.
    if (n % withdrawStride == 0 && task_->taskShouldYield()) {
      if (!backlog->toRemove().empty()) task_->scheduleTask();
      break;
    }
  }
  // The room just freed may admit a set refused earlier, also when the loop stopped to yield.
  if (freed) handleToWrite();
}

}  // namespace Pelgar::Multicast
