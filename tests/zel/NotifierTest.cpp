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
