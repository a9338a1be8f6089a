// Clock reactors: per-reactor deadlines, one-shot firing on a loop turn.
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>

#include "LoopFixture.h"
#include "tumo/Clock.h"
#include "zel/Exception.h"

namespace {

using TumoTest::LoopTest;

// Checks how deadlines set on clock reactors turn into handler calls on turns of the shared event
// loop. Reactor is the probe: its handler logs its name, keeps the deadline it sees at that moment
// and then runs an optional action, so a test can re-arm, disarm, destroy or throw from inside a
// firing. Tests set deadlines with timeMinIs, move virtual time with advanceTime, or with timeIs
// followed by runOnce, and compare the fixture's log with the expected order. Virtual time starts
// at 1000.0 in each test, which is why the deadlines lie just around that value.
class Reactor : public Zel::Clock::NotifieeConst {
 public:
  Reactor(std::vector<std::string> &log, std::string name,
          Zel::Clock const *clock = Zel::ActivityFacility::clock().get())
      : Zel::Clock::NotifieeConst(clock), log_(log), name_(std::move(name)) {
    // Done in the constructor body, once log_ and name_ are set. A reactor that is off loses its
    // deadline without a call, so no test would see a firing without this.
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    EXPECT_EQ(a, Zel::Clock::attrTimeMin_);
    EXPECT_FALSE(c.hasKey());
    // Read inside the handler, because only here can a test tell that the loop cleared the
    // deadline before the call and not after it.
    seenDeadline = timeMin();
    log_.push_back(name_);
    ++fired;
    // Runs last, so the name and the count are already recorded when the action throws.
    if (action) action();
  }
  std::function<void()> action;
  int fired = 0;
  double seenDeadline = 0.0;

 private:
  // Shared by the reactors of a test, so the entries show their relative order. The vector must
  // outlive the reactor; the fixture's log does.
  std::vector<std::string> &log_;
  std::string name_;
};

using TumoClock = LoopTest;

TEST_F(TumoClock, TheTimeMinAttributeIsNamedTimeMin) {
  EXPECT_STREQ(Zel::Clock::attrTimeMin_->name, "timeMin");
  EXPECT_EQ(Zel::Clock::timeMin_, Zel::Clock::attrTimeMin_);
}

TEST_F(TumoClock, NewReactorsStartDisarmed) {
  auto r = Vorn::make<Reactor>(log, "r");
  EXPECT_FALSE(r->armed());
  EXPECT_EQ(r->timeMin(), INFINITY);
  // INFINITY means disarmed, so no finite time reaches it, however far the clock jumps.
  loop().advanceTime(1e6);
  EXPECT_EQ(r->fired, 0);
}

TEST_F(TumoClock, ADeadlineSetToNowFiresOnTheNextTurnNotInsideTheSetter) {
  auto r = Vorn::make<Reactor>(log, "r");
  // Virtual time stands still between calls, so the deadline equals the loop's time exactly and is
  // due at once.
  r->timeMinIs(loop().now());
  EXPECT_EQ(r->fired, 0);
  loop().runOnce();
  EXPECT_EQ(r->fired, 1);
  // A deadline in the past ("0 = already due") behaves the same.
  r->timeMinIs(0.0);
  EXPECT_EQ(r->fired, 1);
  loop().runOnce();
  EXPECT_EQ(r->fired, 2);
}

TEST_F(TumoClock, TheReactorIsDisarmedBeforeItsHandlerRuns) {
  auto r = Vorn::make<Reactor>(log, "r");
  r->timeMinIs(1001.0);
  loop().advanceTime(2.0);
  EXPECT_EQ(r->fired, 1);
  // The handler saw INFINITY, not 1001.0. Clearing first is what lets a handler set a new deadline
  // that is not wiped when it returns.
  EXPECT_EQ(r->seenDeadline, INFINITY);
  EXPECT_FALSE(r->armed());
  loop().advanceTime(100.0);
  EXPECT_EQ(r->fired, 1);
}

TEST_F(TumoClock, AHandlerMayReArmItself) {
  auto r = Vorn::make<Reactor>(log, "r");
  std::vector<double> times;
  r->action = [&] {
    times.push_back(loop().now());
    // The fourth firing, at 1005.5, does not re-arm, so the chain ends well before the window does
    // at 1010.0. Each time is exact because advanceTime stops at every deadline on its way.
    if (times.size() < 4) r->timeMinIs(loop().now() + 1.5);
  };
  r->timeMinIs(1001.0);
  loop().advanceTime(10.0);
  EXPECT_EQ(times, (std::vector<double>{1001.0, 1002.5, 1004.0, 1005.5}));
  // Re-arming at "now" inside the handler fires on the following turn, not in the same one.
  int immediate = 0;
  r->action = [&] {
    if (++immediate < 3) r->timeMinIs(loop().now());
  };
  r->timeMinIs(loop().now());
  loop().runOnce();
  EXPECT_EQ(immediate, 1);
  // Two more turns give the second and third firing; the third does not re-arm, and the loop goes
  // idle.
  loop().runUntilIdle();
  EXPECT_EQ(immediate, 3);
}

TEST_F(TumoClock, OneClockServesSeveralReactorsIndependently) {
  // A clock made by the test instead of the process clock. The deadline belongs to the reactor, so
  // three reactors on one clock hold three deadlines.
  auto clock = Vorn::make<Zel::Clock>();
  auto a = Vorn::make<Reactor>(log, "a", clock.get());
  auto b = Vorn::make<Reactor>(log, "b", clock.get());
  auto c = Vorn::make<Reactor>(log, "c", clock.get());
  a->timeMinIs(1001.0);
  b->timeMinIs(1002.0);
  c->timeMinIs(1003.0);
  a->timeMinIs(INFINITY);  // disarming one leaves the others alone
  std::vector<double> at;
  b->action = [&] { at.push_back(loop().now()); };
  c->action = [&] { at.push_back(loop().now()); };
  loop().advanceTime(5.0);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(at, (std::vector<double>{1002.0, 1003.0}));
}

TEST_F(TumoClock, ReactorsDueTogetherFireByDeadlineThenArmOrder) {
  auto a = Vorn::make<Reactor>(log, "a");
  auto b = Vorn::make<Reactor>(log, "b");
  auto c = Vorn::make<Reactor>(log, "c");
  auto d = Vorn::make<Reactor>(log, "d");
  c->timeMinIs(1000.2);
  b->timeMinIs(1000.1);
  a->timeMinIs(1000.1);
  d->timeMinIs(1000.1);
  b->timeMinIs(1000.1);  // the same value keeps b's place
  // Moving away and back costs d its place: it was armed after a anyway, and is now behind every
  // other reactor at 1000.1.
  d->timeMinIs(1000.3);
  d->timeMinIs(1000.1);  // re-armed: behind a
  // Passes all four deadlines before a turn runs, so one turn has to sort them: b, a, d at 1000.1
  // in arm order, then c at 1000.2 although it was armed first.
  loop().timeIs(1001.0);
  loop().runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "d", "c"}));
}

TEST_F(TumoClock, AHandlerMayDisarmOrDestroyAReactorDueInTheSameTurn) {
  auto a = Vorn::make<Reactor>(log, "a");
  auto b = Vorn::make<Reactor>(log, "b");
  auto c = Vorn::make<Reactor>(log, "c");
  a->timeMinIs(1000.0);
  b->timeMinIs(1000.0);
  c->timeMinIs(1000.0);
  a->action = [&] {
    // Drops the only reference, so b is destroyed while it is due in the running turn. The loop
    // must not call it afterwards.
    b = nullptr;
    c->timeMinIs(INFINITY);
  };
  loop().runUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  EXPECT_EQ(loop().armedCount(), 0u);
}

TEST_F(TumoClock, PostsOfTheTurnMayDisarmReArmOrDestroyADueReactor) {
  auto a = Vorn::make<Reactor>(log, "a");
  auto b = Vorn::make<Reactor>(log, "b");
  auto c = Vorn::make<Reactor>(log, "c");
  auto d = Vorn::make<Reactor>(log, "d");
  for (auto *r : {a.get(), b.get(), c.get(), d.get()}) r->timeMinIs(1000.0);
  loop().post([&] {
    // Still armed as seen from the turn's posts, before the clocks run.
    EXPECT_EQ(loop().armedCount(), 4u);
    EXPECT_EQ(loop().nextDeadline(), 1000.0);
    EXPECT_TRUE(a->armed());
    a->timeMinIs(INFINITY);
    b->timeMinIs(999.0);  // re-armed: due, but armed during the turn, so it waits for the next
    c = nullptr;
    d->timeMinIs(1000.0);  // the same value keeps its place
    // a was disarmed and c destroyed; b and d are left.
    EXPECT_EQ(loop().armedCount(), 2u);
  });
  loop().runOnce();
  // b has the earlier deadline, 999.0, yet d runs alone: being armed during the turn counts for
  // more than being due.
  EXPECT_EQ(log, std::vector<std::string>{"d"});
  EXPECT_EQ(loop().armedCount(), 1u);
  loop().runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"d", "b"}));
  EXPECT_EQ(loop().armedCount(), 0u);
}

TEST_F(TumoClock, AThrowingHandlerLeavesTheReactorsAfterItArmedInTheirOrder) {
  auto a = Vorn::make<Reactor>(log, "a");
  auto b = Vorn::make<Reactor>(log, "b");
  auto c = Vorn::make<Reactor>(log, "c");
  // c is armed before b at the same time, so the order to expect is a at 999.0, then c, then b.
  c->timeMinIs(1000.0);
  a->timeMinIs(999.0);
  b->timeMinIs(1000.0);
  a->action = [] { throw std::runtime_error("boom"); };
  EXPECT_THROW(loop().runOnce(), std::runtime_error);
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  // It was disarmed before its handler ran, so the throw does not bring the deadline back and a is
  // not retried.
  EXPECT_FALSE(a->armed());
  EXPECT_EQ(b->timeMin(), 1000.0);
  EXPECT_EQ(loop().armedCount(), 2u);
  EXPECT_EQ(loop().nextDeadline(), 1000.0);
  // b and c were due in the broken turn as well; this turn picks them up with their old order
  // intact.
  loop().runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b"}));
}

// Arming, moving, dropping, destroying and firing many reactors at once, against a plain ordered
// model of (deadline, arm order). Deadlines come from a coarse grid, so many are equal.
TEST_F(TumoClock, ManyReactorsUnderRandomChangesFollowAPlainOrderedModel) {
  constexpr int kReactors = 200;
  using Key = std::tuple<double, std::uint64_t, int>;
  std::vector<Vorn::Ptr<Reactor>> rs;
  for (int i = 0; i < kReactors; ++i) rs.push_back(Vorn::make<Reactor>(log, std::to_string(i)));
  std::set<Key> model;
  // The model key of each reactor, or empty when disarmed. It must match the set entry exactly,
  // since drop erases by this key.
  std::vector<std::optional<Key>> current(kReactors);
  auto drop = [&](int id) {
    if (current[id]) model.erase(*current[id]);
    current[id].reset();
  };
  std::uint64_t seq = 0;
  // A fixed seed, so a failing step number can be reached again.
  std::mt19937 rng(7);
  double now = loop().now();
  for (int step = 0; step < 5000; ++step) {
    int const id = static_cast<int>(rng() % kReactors);
    switch (rng() % 10) {
      case 0:
        rs[id]->timeMinIs(INFINITY);
        drop(id);
        break;
      case 1:
        // The new reactor is built before the old one is released, so two with the same name exist
        // for a moment. The new one starts disarmed, hence the drop.
        rs[id] = Vorn::make<Reactor>(log, std::to_string(id));
        drop(id);
        break;
      case 2:
      case 3: {
        // Adds 0, 0.5 or 1 second, so time may stand still but never goes back.
        now += static_cast<double>(rng() % 3) * 0.5;
        loop().timeIs(now);
        std::vector<std::string> want;
        // These reactors have no action and nothing re-arms, so one turn fires exactly the entries
        // up to and including now.
        while (!model.empty() && std::get<0>(*model.begin()) <= now) {
          int const fired = std::get<2>(*model.begin());
          want.push_back(std::to_string(fired));
          drop(fired);
        }
        log.clear();
        loop().runOnce();
        ASSERT_EQ(log, want) << "step " << step;
        break;
      }
      default: {
        // Some deadlines lie in the past (already due); the same value keeps the reactor's place.
        double const t = now - 1.0 + static_cast<double>(rng() % 16) * 0.25;
        // The grid runs from now - 1.0 to now + 2.75 in steps of 0.25. Such values are exact in a
        // double, so the == below is a valid test for an unchanged deadline.
        rs[id]->timeMinIs(t);
        // Leaves the switch, not the loop: the old arm number stays and the checks below still
        // run.
        if (current[id] && std::get<0>(*current[id]) == t) break;
        drop(id);
        current[id] = Key{t, ++seq, id};
        model.insert(*current[id]);
      }
    }
    ASSERT_EQ(loop().armedCount(), model.size()) << "step " << step;
    ASSERT_EQ(loop().nextDeadline(), model.empty() ? INFINITY : std::get<0>(*model.begin())) << "step " << step;
    ASSERT_EQ(rs[id]->timeMin(), current[id] ? std::get<0>(*current[id]) : INFINITY) << "step " << step;
  }
}

TEST_F(TumoClock, SwitchingModesKeepsTheFiringOrder) {
  auto a = Vorn::make<Reactor>(log, "a");
  auto b = Vorn::make<Reactor>(log, "b");
  auto c = Vorn::make<Reactor>(log, "c");
  auto d = Vorn::make<Reactor>(log, "d");
  // Armed against their deadline order, with a tie between b and c.
  d->timeMinIs(1003.0);
  c->timeMinIs(1002.0);
  b->timeMinIs(1002.0);
  a->timeMinIs(1001.0);
  loop().virtualTimeIs(false);
  // Switching to real time changes the absolute deadlines, so only their relation is checked, not
  // their values.
  EXPECT_LT(a->timeMin(), b->timeMin());
  EXPECT_EQ(loop().nextDeadline(), a->timeMin());
  loop().virtualTimeIs(true);
  // The last deadline was 3 seconds away and switching keeps the distances, so 5 seconds cover all
  // four. c still precedes b, which it tied with but was armed before.
  loop().advanceTime(5.0);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b", "d"}));
}

TEST_F(TumoClock, OnlyReactorsThatAreOnWithAClockAndNotZombieFire) {
  auto off = Vorn::make<Reactor>(log, "off");
  auto zombie = Vorn::make<Reactor>(log, "zombie");
  auto orphan = Vorn::make<Reactor>(log, "orphan", nullptr);
  off->notificationActiveIs(false);
  zombie->zelDoZombieReactors(true);
  // Setting a deadline is accepted in all three states; what differs is that reaching it calls
  // nobody.
  for (auto *r : {off.get(), zombie.get(), orphan.get()}) r->timeMinIs(1000.5);
  loop().advanceTime(1.0);
  EXPECT_TRUE(log.empty());
  // The deadline passed: it is gone, not replayed when the reactor comes back.
  EXPECT_FALSE(off->armed());
  off->notificationActiveIs(true);
  loop().advanceTime(1.0);
  EXPECT_TRUE(log.empty());
}

TEST_F(TumoClock, ADestroyedReactorLeavesNothingArmed) {
  auto r = Vorn::make<Reactor>(log, "r");
  r->timeMinIs(1001.0);
  EXPECT_EQ(loop().armedCount(), 1u);
  // The only reference goes, and the deadline has to leave the loop with the reactor, or the count
  // would stay at 1.
  r = nullptr;
  EXPECT_EQ(loop().armedCount(), 0u);
  loop().advanceTime(2.0);
  EXPECT_TRUE(log.empty());
}

TEST_F(TumoClock, NotANumberIsRefusedAndChangesNothing) {
  auto r = Vorn::make<Reactor>(log, "r");
  r->timeMinIs(1001.0);
  // NaN compares false with every number, so it would have no place in an order by deadline.
  EXPECT_THROW(r->timeMinIs(NAN), Zel::RangeException);
  EXPECT_EQ(r->timeMin(), 1001.0);
}

TEST_F(TumoClock, TheActivityClockIsOneProcessClock) {
  EXPECT_TRUE(Zel::ActivityFacility::clock());
  EXPECT_EQ(Zel::ActivityFacility::clock().get(), Zel::ActivityFacility::clock().get());
  Vorn::Ptr<Zel::Clock const> held = Zel::ActivityFacility::clock();
  // The clock reads the loop's time. Both reads agree exactly because virtual time does not move
  // by itself.
  EXPECT_EQ(held->now(), loop().now());
}

}  // namespace
