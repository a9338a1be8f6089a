#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "zel/Entity.h"

namespace {

class Source : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrValue_, "value");
  using Zel::Entity::Entity;
  void valueIs(int v) {
    value_ = v;
    notify(attrValue_);
  }
  int value() const { return value_; }

 private:
  int value_ = 0;
};

// A reactor whose handler is a test-provided function.
class Probe : public Zel::NotifieeConst {
 public:
  Probe(Source *s, std::vector<std::string> *log, std::string name)
      : Zel::NotifieeConst(s), log_(log), name_(std::move(name)) {}
  std::function<void()> onValue;
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    if (a != Source::attrValue_) return;
    log_->push_back(name_);
    if (onValue) onValue();
  }

 private:
  std::vector<std::string> *log_;
  std::string name_;
};

struct NotifierTest : ::testing::Test {
  Vorn::Ptr<Source> src = Vorn::make<Source>("src");
  std::vector<std::string> log;
  Vorn::Ptr<Probe> probe(std::string const &n) {
    auto p = Vorn::make<Probe>(src.get(), &log, n);
    p->notificationActiveIs(true);
    return p;
  }
};

TEST_F(NotifierTest, DeliversInAttachOrderOnlyToActiveNotifiees) {
  auto a = probe("a"), b = probe("b"), c = probe("c");
  b->notificationActiveIs(false);
  src->valueIs(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

TEST_F(NotifierTest, HandlerDetachingItselfAndALaterNotifieeSkipsOnlyThem) {
  auto a = probe("a"), b = probe("b"), c = probe("c");
  a->onValue = [&] {
    a->notificationActiveIs(false);
    b->notificationActiveIs(false);
  };
  src->valueIs(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
  log.clear();
  src->valueIs(2);
  EXPECT_EQ(log, (std::vector<std::string>{"c"}));
}

TEST_F(NotifierTest, NotifieeAttachedDuringDeliveryWaitsForTheNextChange) {
  Vorn::Ptr<Probe> late;
  auto a = probe("a");
  a->onValue = [&] {
    if (!late) late = probe("late");
  };
  src->valueIs(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  log.clear();
  src->valueIs(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "late"}));
}

TEST_F(NotifierTest, NestedChangeIsDeliveredCompletelyBeforeTheOuterGoesOn) {
  auto a = probe("a"), b = probe("b");
  a->onValue = [&] {
    if (src->value() == 1) src->valueIs(2);
  };
  src->valueIs(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "b", "b"}));
}

TEST_F(NotifierTest, HandlerReleasingTheLastReferenceToItselfIsSafe) {
  auto a = probe("a");
  auto b = probe("b");
  a->onValue = [&] { a.reset(); };  // the delivery holds it for the call
  src->valueIs(1);
  EXPECT_FALSE(a);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

TEST_F(NotifierTest, ReactorKeepsItsNotifierAlive) {
  auto a = probe("a");
  Source *raw = src.get();
  src.reset();
  EXPECT_EQ(a->notifier(), raw);
  EXPECT_EQ(raw->notifieeCount(), 1u);
  a.reset();  // releases the last reference to the source too
}

TEST_F(NotifierTest, RepointMovesTheSubscription) {
  auto other = Vorn::make<Source>("other");
  auto a = probe("a");
  a->notifierIs(other.get());
  src->valueIs(1);
  EXPECT_TRUE(log.empty());
  other->valueIs(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  EXPECT_EQ(src->notifieeCount(), 0u);
}

TEST_F(NotifierTest, ZombieReactsToNothingAndComesBack) {
  auto a = probe("a");
  a->zelDoZombieReactors(true);
  EXPECT_FALSE(a->notificationActive());
  src->valueIs(1);
  EXPECT_TRUE(log.empty());
  a->zelDoZombieReactors(false);
  EXPECT_TRUE(a->notificationActive());
  src->valueIs(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

}  // namespace

namespace {

TEST(Assertion, CarriesTheExpressionAsWritten) {
  int chips = 16;
  try {
    ZEL_ASSERT(chips < 16);
    FAIL() << "expected an assertion failure";
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "chips < 16");
  }
  try {
    ZEL_ASSERT(0 && "Unknown RouteKey type");
    FAIL() << "expected an assertion failure";
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "0 && \"Unknown RouteKey type\"");
  }
}

TEST(Notifier, ManyNotifieesDetachInAnyOrderAndDeliveryKeepsAttachOrder) {
  auto src = Vorn::make<Source>("src");
  std::vector<std::string> log;
  std::vector<Vorn::Ptr<Probe>> probes;
  for (int i = 0; i < 100; ++i) {
    probes.push_back(Vorn::make<Probe>(src.get(), &log, std::to_string(i)));
    probes.back()->notificationActiveIs(true);
  }
  for (int i = 0; i < 100; i += 2) probes[i]->notificationActiveIs(false);  // oldest first
  probes[99]->notificationActiveIs(false);
  probes[0]->notificationActiveIs(true);  // re-attached: now last
  src->valueIs(1);
  ASSERT_EQ(log.size(), 50u);
  EXPECT_EQ(log.front(), "1");
  EXPECT_EQ(log[48], "97");
  EXPECT_EQ(log.back(), "0");
  EXPECT_EQ(src->notifieeCount(), 50u);
}

}  // namespace

namespace {

// The first slots live inside the notifier and move to the heap as reactors join: a delivery
// that attaches reactors (moving the slots) or detaches the last of them (emptying the list)
// still reaches exactly the reactors attached when it began, in attach order.
TEST_F(NotifierTest, SlotsMovingDuringADeliveryKeepWhoIsCalledAndTheOrder) {
  auto a = probe("a"), b = probe("b");
  std::vector<Vorn::Ptr<Probe>> late;
  a->onValue = [&] {
    if (late.empty())
      for (int i = 0; i < 6; ++i) late.push_back(probe("late" + std::to_string(i)));
  };
  src->valueIs(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));

  log.clear();
  b->onValue = [&] {
    for (auto const &p : late) p->notificationActiveIs(false);
    a->notificationActiveIs(false);
  };
  src->valueIs(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));  // the late ones left before their turn
  EXPECT_EQ(src->notifieeCount(), 1u);

  log.clear();
  b->onValue = [&] { b->notificationActiveIs(false); };
  src->valueIs(3);
  EXPECT_EQ(src->notifieeCount(), 0u);
  for (auto const &p : late) p->notificationActiveIs(true);
  a->notificationActiveIs(true);
  src->valueIs(4);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "late0", "late1", "late2", "late3", "late4", "late5", "a"}));
}

}  // namespace

namespace {

// A source of two attributes and reactors that log every call they get, whatever they declared.
class TwoAttrSource : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrValue_, "value");
  ZEL_ATTR_ID(attrOther_, "other");
  using Zel::Entity::Entity;
};

class Recorder : public Zel::NotifieeConst {
 public:
  Recorder(TwoAttrSource *s, std::vector<std::string> *log, std::string name, Zel::AttrsTaken const *taken)
      : Zel::NotifieeConst(s), log_(log), name_(std::move(name)) {
    if (taken) attrsTakenIs(*taken);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override { log_->push_back(name_ + ":" + a->name); }
  void declare(Zel::AttrsTaken const &taken) { attrsTakenIs(taken); }

 private:
  std::vector<std::string> *log_;
  std::string name_;
};

Zel::AttrsTaken const &valueOnly() {
  static Zel::AttrsTaken const t{TwoAttrSource::attrValue_};
  return t;
}
Zel::AttrsTaken const &otherOnly() {
  static Zel::AttrsTaken const t{TwoAttrSource::attrOther_};
  return t;
}
Zel::AttrsTaken const &both() {
  static Zel::AttrsTaken const t{TwoAttrSource::attrOther_, TwoAttrSource::attrValue_};
  return t;
}

std::vector<std::string> *gHookLog = nullptr;
void logDelivery(Zel::Notifier const &, Zel::NotifieeConst const &, Zel::AttrId a, Zel::Change const &) {
  gHookLog->push_back(a->name);
}

struct AttrsTakenTest : ::testing::Test {
  Vorn::Ptr<TwoAttrSource> src = Vorn::make<TwoAttrSource>("src");
  std::vector<std::string> log;
  std::vector<Vorn::Ptr<Recorder>> reactors;
  void add(std::string const &name, Zel::AttrsTaken const *taken) {
    reactors.push_back(Vorn::make<Recorder>(src.get(), &log, name, taken));
    reactors.back()->notificationActiveIs(true);
  }
  void SetUp() override {
    add("all", nullptr);
    add("value", &valueOnly());
    add("other", &otherOnly());
    add("both", &both());
    add("last", nullptr);
  }
};

// A declared reactor is called for its attributes only; the calls that remain keep attach order.
TEST_F(AttrsTakenTest, DeliverySkipsOnlyTheReactorsThatDoNotTakeTheAttribute) {
  src->notify(TwoAttrSource::attrValue_);
  EXPECT_EQ(log, (std::vector<std::string>{"all:value", "value:value", "both:value", "last:value"}));
  log.clear();
  src->notify(TwoAttrSource::attrOther_);
  EXPECT_EQ(log, (std::vector<std::string>{"all:other", "other:other", "both:other", "last:other"}));

  EXPECT_TRUE(reactors[0]->takesAttr(TwoAttrSource::attrOther_));
  EXPECT_FALSE(reactors[1]->takesAttr(TwoAttrSource::attrOther_));
  EXPECT_TRUE(both().has(TwoAttrSource::attrValue_));
  EXPECT_NE(valueOnly().index(), otherOnly().index());
}

// While the delivery trace is on, it sees every reactor and every reactor is called, as without
// declarations.
TEST_F(AttrsTakenTest, DeliveryTraceSeesAndCallsEveryReactor) {
  std::vector<std::string> traced;
  gHookLog = &traced;
  Zel::Notifier::deliveryHookIs(&logDelivery);
  src->notify(TwoAttrSource::attrOther_);
  Zel::Notifier::deliveryHookIs(nullptr);
  gHookLog = nullptr;
  EXPECT_EQ(traced.size(), 5u);
  EXPECT_EQ(log, (std::vector<std::string>{"all:other", "value:other", "other:other", "both:other", "last:other"}));

  log.clear();
  src->notify(TwoAttrSource::attrOther_);  // the trace off again: skipped again
  EXPECT_EQ(log, (std::vector<std::string>{"all:other", "other:other", "both:other", "last:other"}));
}

// Only declared reactors attached: the notifier answers a notice nobody takes by itself, and what
// it knows of its reactors follows them as they declare again, leave and come.
TEST(AttrsTakenSummary, NoticesReachEveryTakerAsReactorsDeclareLeaveAndCome) {
  auto src = Vorn::make<TwoAttrSource>("src");
  std::vector<std::string> log;
  auto make = [&](std::string const &name, Zel::AttrsTaken const &taken) {
    auto r = Vorn::make<Recorder>(src.get(), &log, name, &taken);
    r->notificationActiveIs(true);
    return r;
  };
  auto deliveries = [&](Zel::AttrId a) {
    log.clear();
    src->notify(a);
    return log;
  };
  using Log = std::vector<std::string>;

  auto v = make("v", valueOnly());
  EXPECT_EQ(deliveries(TwoAttrSource::attrOther_), Log{});
  EXPECT_EQ(deliveries(TwoAttrSource::attrValue_), Log{"v:value"});

  // Declaring again while attached: the new attribute reaches it at once.
  v->declare(otherOnly());
  EXPECT_EQ(deliveries(TwoAttrSource::attrOther_), Log{"v:other"});
  EXPECT_EQ(deliveries(TwoAttrSource::attrValue_), Log{});

  // With the trace on, every reactor is called for every notice.
  std::vector<std::string> traced;
  gHookLog = &traced;
  Zel::Notifier::deliveryHookIs(&logDelivery);
  EXPECT_EQ(deliveries(TwoAttrSource::attrValue_), Log{"v:value"});
  Zel::Notifier::deliveryHookIs(nullptr);
  gHookLog = nullptr;
  EXPECT_EQ(traced, Log{"value"});

  // Many value takers come and go (the slots are compacted); the one that stays, and one that
  // comes after, still get what they take.
  std::vector<Vorn::Ptr<Recorder>> many;
  for (int i = 0; i < 20; ++i) many.push_back(make("m", valueOnly()));
  EXPECT_EQ(deliveries(TwoAttrSource::attrValue_).size(), 20u);
  for (auto &m : many) m->notificationActiveIs(false);
  many.clear();
  EXPECT_EQ(deliveries(TwoAttrSource::attrValue_), Log{});
  EXPECT_EQ(deliveries(TwoAttrSource::attrOther_), Log{"v:other"});
  auto late = make("late", both());
  EXPECT_EQ(deliveries(TwoAttrSource::attrValue_), Log{"late:value"});
  EXPECT_EQ(deliveries(TwoAttrSource::attrOther_), (Log{"v:other", "late:other"}));

  // A reactor taking all takes what nobody declared.
  auto all = Vorn::make<Recorder>(src.get(), &log, "all", nullptr);
  all->notificationActiveIs(true);
  v->notificationActiveIs(false);
  late->notificationActiveIs(false);
  EXPECT_EQ(deliveries(TwoAttrSource::attrOther_), Log{"all:other"});
}

}  // namespace
