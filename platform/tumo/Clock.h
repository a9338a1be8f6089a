#pragma once
// Zel::Clock: the loop's time as a notifier, and clock reactors with a deadline each.
//
// All clocks share the event loop's time. A reactor (Zel::Clock::NotifieeConst) owns its deadline
// `timeMin` (+infinity = disarmed; new reactors start disarmed), so one clock serves any number of
// reactors independently. When loop time reaches the deadline, the loop disarms the reactor and
// then calls onAttribute(Zel::Clock::attrTimeMin_, {}) on a later turn, never inside timeMinIs():
// firing is one-shot and the handler may re-arm. A reactor fires only while it has a clock, is
// switched on and is not a zombie; a deadline reached otherwise is dropped.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "vorn/Ptr.h"
#include "zel/Notifier.h"
#include "zel/System.h"

namespace Tumo {
class EventLoop;
}

namespace Zel {

class Clock : public Notifier {
 public:
  ZEL_ATTR_ID(attrTimeMin_, "timeMin");
  static constexpr AttrId timeMin_ = attrTimeMin_;
  static constexpr Seconds never = std::numeric_limits<Seconds>::infinity();

  Clock() = default;

  // Loop time; counts as a time read (virtual read advance applies).
  Seconds now() const;
  Seconds currentTime() const { return now(); }

  class NotifieeConst : public Zel::NotifieeConst {
   public:
    explicit NotifieeConst(Clock const *clock = nullptr) : Zel::NotifieeConst(clock) {}
    ~NotifieeConst() override;

    Clock const *clock() const noexcept { return static_cast<Clock const *>(notifier()); }
    void clockIs(Clock const *c) { notifierIs(c); }

    Seconds timeMin() const noexcept { return deadline_; }
    // Sets the deadline; +infinity disarms, a time already due fires on the next turn. The same
    // value keeps the reactor's place among reactors due at the same time. NaN is refused.
    void timeMinIs(Seconds t);
    bool armed() const noexcept { return deadline_ != never; }

   private:
    friend class Tumo::EventLoop;
    Seconds deadline_ = never;
    std::uint64_t armSeq_ = 0;  // order among equal deadlines; 0 while disarmed
    // Where the loop keeps an armed reactor, so moving or dropping it needs no search: its index in
    // the deadline heap, or, once taken out as due for the turn under way, its place in that list.
    std::size_t armSlot_ = 0;
    bool armDue_ = false;
  };
};

// The process activity clock: the clock that machines without a clock of their own use.
class ActivityFacility {
 public:
  static Vorn::Ptr<Clock> const &clock();
};

}  // namespace Zel
