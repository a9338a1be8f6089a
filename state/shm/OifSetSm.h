#pragma once
// Pelgar::Multicast::OifSetSm: the output-set writer. It writes into the shared-memory
// configuration table every output-interface set the de-duplication table holds for published
// routes, and withdraws those no route uses any more, working off the backlog:
//
// - a set to write is written at once (the routes waiting for it follow through the
//   de-duplication table's attrPublished_); a full table refuses it: counted, traced (level 1
//   when it turns full), and it is written when a withdrawal frees room;
// - withdrawals wait for the backlog's routesInitialized and run in the task
//   "OifSetSm:Withdraw" (priority 3) on the writer's scheduler, so a set released and used again
//   within a turn is not withdrawn and rewritten. The first run also withdraws the sets the table
//   holds that the de-duplication table does not know (left by an earlier run of the agent).
//
//   auto sm = Pelgar::Multicast::OifSetSm::OifSetSmIs(localStatus->schedulerRoot(), dedup);
//
// It follows the de-duplication table's configuration table and backlog when they are replaced.

#include <cstdint>

#include "state/shm/OifSetDedupTable.h"
#include "trace/DebugHandle.h"
#include "tumo/Task.h"
#include "zel/Subscription.h"

namespace Pelgar::Multicast {

class OifSetSm : public Vorn::Node {
 public:
  static constexpr Tumo::TaskPriority withdrawPriority = 3;
  static constexpr char const *withdrawTaskName = "OifSetSm:Withdraw";

  // Builds the writer and switches it on. A null scheduler takes the agent's default; a null
  // de-duplication table throws Zel::NullArgumentException.
  static Vorn::Ptr<OifSetSm> OifSetSmIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                                        Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable);

  OifSetSm(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable);
  ~OifSetSm() override;

  Vorn::Ptr<Tumo::TaskScheduler> const &scheduler() const noexcept { return task_->taskScheduler(); }
  OifSetDedupTable *oifSetDedupTable() const noexcept { return dedup_.get(); }
  Tumo::Task const &withdrawTask() const noexcept { return *task_; }

  bool notificationActive() const noexcept { return active_; }
  // Switching on also takes up the work the backlog holds.
  void hasNotificationActiveIs(bool on);

  std::uint64_t writeCount() const noexcept { return writes_; }
  std::uint64_t withdrawCount() const noexcept { return withdrawals_; }
  std::uint64_t refusalCount() const noexcept { return refusals_; }

 private:
  class TaskRun;

  void dedupDispatch(Zel::AttrId attr, Zel::Change const &change);
  void backlogDispatch(Zel::AttrId attr, Zel::Change const &change);
  void handleToWrite();
  void handleWithdraw();
  void scheduleWithdraw();
  void sweepUnknown();

  Vorn::Ptr<OifSetDedupTable> const dedup_;
  Vorn::Ptr<Tumo::Task> task_;
  Vorn::Ptr<TaskRun> taskRun_;
  Zel::Subscription<OifSetSm> dedupSub_;
  Zel::Subscription<OifSetSm> backlogSub_;
  Vorn::DebugHandle *const th_;
  bool active_ = false;
  bool draining_ = false;
  bool full_ = false;
  bool swept_ = false;
  std::uint64_t writes_ = 0;
  std::uint64_t withdrawals_ = 0;
  std::uint64_t refusals_ = 0;
};

}  // namespace Pelgar::Multicast
