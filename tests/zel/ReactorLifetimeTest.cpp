// Reactors and the lifetime of their notifier: a reactor that lives under its notifier (on its owner, or on its
// owner's parent) holds it uncounted, so the owner is freed with its last outside reference; deliveries and zombie
// changes hold the notifier, so a handler may drop that reference; a zombie switched on again reacts to nothing.
// Run under the sanitizer build with ASAN_OPTIONS=detect_leaks=1: a cycle shows as a leak.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "zel/Entity.h"

namespace {

// A reactor that calls a test-provided function on every change of "value".
class Watch : public Zel::NotifieeConst {
 public:
  Watch(Zel::Notifier const *n, Zel::NotifierHold hold) : Zel::NotifieeConst(n, hold) {}
  std::function<void()> onValue;
  std::function<void(bool)> onZombie;
  int calls = 0;
  void onAttribute(Zel::AttrId, Zel::Change const &) override {
    ++calls;
    if (onValue) onValue();
  }

 protected:
  void handleZombieChange(bool z) override {
    if (onZombie) onZombie(z);
  }
};

class Counted : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrValue_, "value");
  Counted(std::string name, int *destroyed) : Zel::Entity(std::move(name)), destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }
  void valueIs(int v) {
    value_ = v;
    notify(attrValue_);
  }

 private:
  int *destroyed_;
  int value_ = 0;
};

// An entity with reactors on itself, created in its constructor as machines do.
class SelfWatcher : public Counted {
 public:
  SelfWatcher(int *destroyed) : Counted("self", destroyed) {
    for (auto &w : watch_) w = Vorn::make<Watch>(this, Zel::NotifierHold::ownedByNotifier);
  }
  ~SelfWatcher() override {
    for (auto &w : watch_) w->notificationActiveIs(false);  // teardown: off, then dropped with the members
  }
  Watch &watch(int i) { return *watch_[i]; }

 private:
  Vorn::Ptr<Watch> watch_[2];
};

// parent -> child -> reactor on the parent.
class Child : public Counted {
 public:
  Child(Counted *parent, int *destroyed) : Counted("child", destroyed) {
    watch_ = Vorn::make<Watch>(parent, Zel::NotifierHold::ownedByNotifier);
    watch_->notificationActiveIs(true);
  }
  Watch &watch() { return *watch_; }

 private:
  Vorn::Ptr<Watch> watch_;
};

class Parent : public Counted {
 public:
  explicit Parent(int *destroyed) : Counted("parent", destroyed), child_(Vorn::make<Child>(this, destroyed)) {}
  Child &child() { return *child_; }

 private:
  Vorn::Ptr<Child> child_;
};

TEST(ReactorLifetime, EntityWithAReactorOnItselfIsFreedWithItsLastOutsideReference) {
  int destroyed = 0;
  auto e = Vorn::make<SelfWatcher>(&destroyed);
  e->watch(0).notificationActiveIs(true);
  EXPECT_EQ(e->refCount(), 1u);  // the reactor does not count its owner
  e->valueIs(1);
  EXPECT_EQ(e->watch(0).calls, 1);
  e.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(ReactorLifetime, ParentWithAChildsReactorOnItIsFreedWithBoth) {
  int destroyed = 0;
  auto p = Vorn::make<Parent>(&destroyed);
  p->valueIs(1);
  EXPECT_EQ(p->child().watch().calls, 1);
  EXPECT_EQ(p->refCount(), 1u);
  p.reset();
  EXPECT_EQ(destroyed, 2);
}

// The first reactor drops the last outside reference; the delivery goes on to the second with the owner alive,
// and the owner is freed when the delivery ends.
TEST(ReactorLifetime, HandlerDroppingTheOwnersLastReferenceDuringDeliveryIsSafe) {
  int destroyed = 0;
  auto e = Vorn::make<SelfWatcher>(&destroyed);
  SelfWatcher *raw = e.get();
  raw->watch(0).notificationActiveIs(true);
  raw->watch(1).notificationActiveIs(true);
  raw->watch(0).onValue = [&] { e.reset(); };
  int destroyedDuringSecond = -1;
  raw->watch(1).onValue = [&] { destroyedDuringSecond = destroyed; };
  raw->valueIs(1);
  EXPECT_EQ(destroyedDuringSecond, 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(ReactorLifetime, ZombieChangeDroppingTheOwnersLastReferenceIsSafe) {
  int destroyed = 0;
  auto e = Vorn::make<SelfWatcher>(&destroyed);
  Watch &w = e->watch(0);
  w.notificationActiveIs(true);
  w.onZombie = [&](bool) { e.reset(); };
  w.zelDoZombieReactors(true);
  EXPECT_EQ(destroyed, 1);
}

// Re-pointing keeps the hold kind: only a counted reactor adds to its notifier's count.
TEST(ReactorLifetime, RepointingKeepsTheHoldKind) {
  struct Case {
    Zel::NotifierHold hold;
    unsigned held;
  };
  for (auto const &c : {Case{Zel::NotifierHold::counted, 1}, Case{Zel::NotifierHold::ownedByNotifier, 0}}) {
    SCOPED_TRACE(c.held);
    int destroyed = 0;
    auto a = Vorn::make<Counted>("a", &destroyed);
    auto b = Vorn::make<Counted>("b", &destroyed);
    auto w = Vorn::make<Watch>(a.get(), c.hold);
    w->notificationActiveIs(true);
    EXPECT_EQ(a->refCount(), 1 + c.held);
    w->notifierIs(b.get());
    EXPECT_EQ(w->notifierHold(), c.hold);
    EXPECT_EQ(a->refCount(), 1u);
    EXPECT_EQ(b->refCount(), 1 + c.held);
    a->valueIs(1);
    b->valueIs(1);
    EXPECT_EQ(w->calls, 1);
    w->notifierIs(nullptr);
    EXPECT_EQ(b->refCount(), 1u);
    EXPECT_EQ(b->notifieeCount(), 0u);
  }
}

TEST(ReactorLifetimeDeathTest, UncountedReactorOutlivingItsNotifierFailsTheAssertion) {
  EXPECT_DEATH(
      {
        int destroyed = 0;
        auto n = Vorn::make<Counted>("n", &destroyed);
        auto w = Vorn::make<Watch>(n.get(), Zel::NotifierHold::ownedByNotifier);
        n.reset();
      },
      "uncounted_ == 0");
}

// A zombie switched on again stays deaf: delivery checks the zombie flag, not only the attachment.
TEST(ZombieReactor, SwitchedOnAgainReactsToNothing) {
  struct Case {
    char const *name;
    void (*switchOn)(Watch &);
  };
  for (auto const &c : {Case{"notificationActiveIs", [](Watch &w) { w.notificationActiveIs(true); }},
                        Case{"hasNotificationActiveIs", [](Watch &w) { w.hasNotificationActiveIs(true); }}}) {
    SCOPED_TRACE(c.name);
    int destroyed = 0;
    auto src = Vorn::make<Counted>("src", &destroyed);
    auto w = Vorn::make<Watch>(src.get(), Zel::NotifierHold::counted);
    w->notificationActiveIs(true);
    w->zelDoZombieReactors(true);
    c.switchOn(*w);
    EXPECT_TRUE(w->notificationActive());
    EXPECT_TRUE(w->isZombie());
    EXPECT_EQ(src->notifieeCount(), 1u);
    src->valueIs(1);
    EXPECT_EQ(w->calls, 0);
  }
}

}  // namespace
