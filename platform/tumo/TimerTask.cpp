/*
 * Turns a due time on the activity clock into an ordinary task run: the Due reactor hears the
 * clock reach its time and calls scheduleTask().
 */
#include "tumo/TimerTask.h"

#include "tumo/EventLoop.h"

namespace Tumo {

TimerTask::Due::Due(TimerTask *owner) : Zel::Clock::NotifieeConst(Zel::ActivityFacility::clock().get()), owner_(owner) {
  notificationActiveIs(true);
}

void TimerTask::Due::onAttribute(Zel::AttrId a, Zel::Change const &) {
  if (a == Zel::Clock::attrTimeMin_ && owner_) owner_->scheduleTask();
}

TimerTask::TimerTask(Vorn::Ptr<TaskScheduler> scheduler, TaskPriority priority, std::string name)
    : Task(std::move(scheduler), priority, std::move(name)), due_(this) {}

TimerTask::~TimerTask() = default;

void TimerTask::scheduleTaskLowestDelay(double d) {
  if (taskScheduled()) return;  // already due
  double const due = eventLoop().now() + d;
  // With now = 5 and due = 8, d = 1 moves it to 6 and d = 4 leaves 8.
  if (due < due_.timeMin()) due_.timeMinIs(due);
}

void TimerTask::scheduleTaskDelay(double d) {
  // Otherwise a run already requested would be granted before the new due time.
  unscheduleTask();
  due_.timeMinIs(eventLoop().now() + d);
}

void TimerTask::stopTimerTask() {
  due_.timeMinIs(Zel::Clock::never);
  unscheduleTask();
}

}  // namespace Tumo
