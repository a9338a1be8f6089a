/*
 * Checks a collection that keeps one reactor per entry of another entity's map and follows that
 * map as it changes. A Follower owns the collection and passes its own active and zombie states
 * down to it; the collection reads the source through hooks and creates, re-points or drops
 * ZelPort reactors. The reactors and the owner's handler write to a shared log, and most tests
 * compare that log word for word, so the order of reactions is part of what is checked. A follower
 * must be made active before it reacts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/FollowedColl.h"

namespace {

// Shared by all reactors and cleared in SetUp; tests also clear it after their preparation so that
// only the step of interest is compared.
std::vector<std::string> gLog;
// Counts calls of the lookup hook, to show when the entry is taken from the change instead.
int gLookups = 0;

class Port : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrSpeed_, "speed");
  Port(std::string name, int speed) : Zel::Entity(std::move(name)), speed_(speed) {}
  int speed() const { return speed_; }
  // Goes through assignAttr with the attribute's id, which is how reactors on this port learn that
  // it was the speed that changed.
  void speedIs(int s) { Zel::assignAttr(*this, speed_, s, attrSpeed_); }

 private:
  int speed_;
};

class PortDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrPort_, "port");
  using Zel::Entity::Entity;
  Zel::MapAttr<std::string, Vorn::Ptr<Port>> port_{this, attrPort_};
  Vorn::PtrConst<Port> port(std::string const &k) const { return port_.get(k); }
  // Makes a new Port each time, even for a key already present. Setting an existing key therefore
  // replaces the object and leads to a re-pointing; changing the speed of the same object takes
  // speedIs().
  void portIs(std::string const &k, int speed) { port_.set(k, Vorn::make<Port>(k, speed)); }
};

class Follower;

// Per-port reactor: logs its reactions so tests see order and re-pointing.
class ZelPort : public Zel::NotifieeConst {
 public:
  ZelPort(Follower *owner, std::string key, Port const *p)
      : Zel::NotifieeConst(p), owner_(owner), key_(std::move(key)) {}
  void handleInit() { gLog.push_back("init " + key_ + " " + std::to_string(port()->speed())); }
  // Records whether the reactor was already a zombie when its removal ran, since the tests rely on
  // the zombie change coming first.
  void handleDel() { gLog.push_back(std::string("del ") + key_ + (isZombie() ? " zombie" : "")); }
  void ownerDel() { owner_ = nullptr; }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    if (a == Port::attrSpeed_) gLog.push_back("speed " + key_ + " " + std::to_string(port()->speed()));
  }
  // The cast holds because the constructor accepts only a Port and the collection re-points a
  // reactor to ports alone.
  Port const *port() const { return static_cast<Port const *>(notifier()); }
  Follower *owner() const { return owner_; }

 protected:
  void postRepoint() override { gLog.push_back("repoint " + key_); }
  void handleZombieChange(bool z) override { gLog.push_back((z ? "zombie " : "alive ") + key_); }

 private:
  // A plain pointer that keeps nothing alive; ownerDel() clears it.
  Follower *owner_;
  std::string key_;
};

class Follower : public Zel::NotifieeConst {
 public:
  using Ports = Zel::FollowedColl<PortDir, std::string, Port, ZelPort>;
  // fromChange: a change that carries the stored port stands for the look-up.
  explicit Follower(bool fromChange = false) {
    // The hooks are all the collection knows about PortDir: which attribute to watch, how to find
    // one entry, how to list the keys and how to make a reactor. The make and onEntry hooks
    // capture this, so they are valid only while the Follower lives.
    ports_ = Vorn::make<Ports>(
        Ports::Hooks{.attr = PortDir::attrPort_,
                     .lookup =
                         [](PortDir const &d, std::string const &k) {
                           ++gLookups;
                           return d.port(k);
                         },
                     .keys =
                         [](PortDir const &d, std::function<void(std::string const &)> const &fn) {
                           // Hands over the keys only; the entries are then fetched one at a time.
                           for (auto const &[k, v] : d.port_) fn(k);
                         },
                     .make = [this](std::string const &k, Port const *p) { return portUnlessRefused(k, p); },
                     .onEntry = [this](std::string const &k) { gLog.push_back("owner " + k); },
                     .entryFromChange = fromChange});
  }
  Vorn::Ptr<Ports> ports_;
  std::string refused;  // the key that gets no reactor
  // A null result means that this key gets no reactor for now. The collection has to leave it out
  // altogether and not store a null.
  Vorn::Ptr<ZelPort> portUnlessRefused(std::string const &k, Port const *p) {
    return k == refused ? Vorn::Ptr<ZelPort>() : Vorn::make<ZelPort>(this, k, p);
  }

 protected:
  // Passes the state on to the collection, which is a separate object and would otherwise stay
  // inactive while its owner is active.
  void cascadeNotificationActive(bool on) override { ports_->notificationActiveIs(on); }
  void cascadeZombie(bool z) override { ports_->zelDoZombieReactors(z); }
};

struct FollowedCollTest : ::testing::Test {
  void SetUp() override {
    gLog.clear();
    gLookups = 0;
  }
  Vorn::Ptr<PortDir> dir(std::vector<std::pair<std::string, int>> ports) {
    auto d = Vorn::make<PortDir>("d");
    // Filled before anything follows the directory, so these insertions log nothing.
    for (auto const &[k, s] : ports) d->portIs(k, s);
    return d;
  }
  Vorn::Ptr<Follower> follower(bool fromChange = false) {
    auto f = Vorn::make<Follower>(fromChange);
    // Done after construction, when ports_ exists, because the call cascades into it.
    f->notificationActiveIs(true);
    return f;
  }
};

TEST_F(FollowedCollTest, NewSourceCreatesOneReactorPerEntryEachReactingOnce) {
  auto d = dir({{"a", 1}, {"b", 2}});
  auto f = follower();
  f->ports_->sourceIs(d.get());
  // The owner's handler is absent here: it runs for changes of single entries, not for the first
  // walk over a new source.
  EXPECT_EQ(gLog, (std::vector<std::string>{"init a 1", "init b 2"}));
  gLog.clear();
  d->port_.get("b")->speedIs(5);
  EXPECT_EQ(gLog, (std::vector<std::string>{"speed b 5"}));
}

TEST_F(FollowedCollTest, EntryChangeRunsOwnerHandlerThenBookkeeping) {
  auto d = dir({{"a", 1}});
  auto f = follower();
  f->ports_->sourceIs(d.get());
  gLog.clear();
  d->portIs("b", 3);  // new key
  d->portIs("a", 9);  // replaced entry: re-pointed, not re-created
  d->port_.del("b");  // removed
  // For each change the owner's line comes before the reactor's. On removal the reactor first
  // turns zombie and then gets its handleDel, hence "zombie b" before "del b zombie".
  EXPECT_EQ(gLog, (std::vector<std::string>{"owner b", "init b 3", "owner a", "repoint a", "owner b", "zombie b",
                                            "del b zombie"}));
  EXPECT_EQ(f->ports_->size(), 1u);
  EXPECT_EQ(f->ports_->reactor("a")->port()->speed(), 9);
}

// A key whose reactor make() refuses has none, in any walk, until make() accepts it.
TEST_F(FollowedCollTest, KeyWithoutAReactorIsLeftOutUntilMakeAcceptsIt) {
  auto d = dir({{"a", 1}, {"b", 2}, {"c", 3}});
  auto f = follower();
  f->refused = "b";
  f->ports_->sourceIs(d.get());
  // Still refused, so the change reaches the owner's handler and goes no further; only "owner b"
  // is logged.
  d->portIs("b", 4);
  EXPECT_EQ(gLog, (std::vector<std::string>{"init a 1", "init c 3", "owner b"}));
  EXPECT_EQ(f->ports_->size(), 2u);
  EXPECT_EQ(f->ports_->reactor("b"), nullptr);
  std::vector<std::string> keys;
  // Would mark a null reactor as " null", so a stored null shows up in the comparison as well as a
  // surplus key.
  for (auto const &[k, r] : f->ports_->reactors()) keys.push_back(k + (r ? "" : " null"));
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "c"}));

  gLog.clear();
  f->refused.clear();
  // Nothing retries when the refusal is lifted; it takes a new change of the entry to call make()
  // again.
  d->portIs("b", 5);
  f->zelDoZombieReactors(true);
  EXPECT_EQ(gLog, (std::vector<std::string>{"owner b", "init b 5", "zombie a", "zombie b", "zombie c"}));
}

// Taking the entry from the change reacts exactly as looking it up, without the look-up while
// the change's value is still the collection's.
TEST_F(FollowedCollTest, EntryTakenFromTheChangeReactsAsTheLookUpWould) {
  std::vector<std::vector<std::string>> logs;
  for (bool fromChange : {false, true}) {
    SCOPED_TRACE(fromChange);
    gLog.clear();
    gLookups = 0;
    auto d = dir({{"a", 1}});
    auto f = follower(fromChange);
    f->ports_->sourceIs(d.get());
    // Taking on the source may already look entries up, so the count below starts after it.
    int const startLookups = gLookups;
    d->portIs("b", 3);
    d->portIs("a", 9);
    d->port_.del("b");
    d->port_.setNew("c", Vorn::make<Port>("c", 4));
    EXPECT_EQ(f->ports_->reactor("a")->port()->speed(), 9);
    EXPECT_EQ(f->ports_->reactor("c")->port()->speed(), 4);
    // Four changes follow the start: b added, a replaced, b removed, c added. Without the option
    // each one looks up, giving 4; with it, three carry their port and only the removal is left,
    // giving 1.
    EXPECT_EQ(gLookups - startLookups, fromChange ? 1 : 4);  // only the removal looks
    logs.push_back(gLog);
  }
  EXPECT_EQ(logs[0], logs[1]);
}

// A reactor ahead of the follower replaces the new entry: the outer change's value is stale by
// the time the follower sees it, and the follower keeps the replacement.
TEST_F(FollowedCollTest, AStaleValueInTheChangeIsLookedUpAgain) {
  auto d = dir({});
  struct Replacer : Zel::NotifieeConst {
    PortDir *d;
    // Registers with the directory and becomes active at once, before the follower takes its
    // source below.
    explicit Replacer(PortDir *dd) : Zel::NotifieeConst(dd), d(dd) { notificationActiveIs(true); }
    void onAttribute(Zel::AttrId, Zel::Change const &c) override {
      // The speed test ends the recursion: portIs() notifies this reactor again, but by then the
      // port has speed 7 and is left alone.
      if (c.keyIs<std::string>() && d->port(c.key<std::string>())->speed() == 1) d->portIs(c.key<std::string>(), 7);
    }
  };
  auto r = Vorn::make<Replacer>(d.get());
  auto f = follower(true);
  f->ports_->sourceIs(d.get());
  d->portIs("c", 1);
  ASSERT_NE(f->ports_->reactor("c"), nullptr);
  // Compares with the port now in the map. Had the follower used the value in the outer change,
  // its reactor would point at the replaced port of speed 1.
  EXPECT_EQ(f->ports_->reactor("c")->port(), d->port("c").get());
  EXPECT_EQ(f->ports_->reactor("c")->port()->speed(), 7);
}

TEST_F(FollowedCollTest, RepointedToNewSourceKeepsCommonKeysAndDropsTheRest) {
  auto d1 = dir({{"a", 1}, {"b", 2}});
  auto d2 = dir({{"b", 7}, {"c", 8}});
  auto f = follower();
  f->ports_->sourceIs(d1.get());
  // Remembered to show that the reactor object for the common key survives and is not made anew.
  auto *keptB = f->ports_->reactor("b");
  gLog.clear();
  f->ports_->sourceIs(d2.get());
  // The keys of the new source are handled first, b re-pointed and c created, and only then is a
  // dropped because the new source lacks it.
  EXPECT_EQ(gLog, (std::vector<std::string>{"repoint b", "init c 8", "zombie a", "del a zombie"}));
  EXPECT_EQ(f->ports_->reactor("b"), keptB);
  EXPECT_EQ(f->ports_->reactor("b")->port()->speed(), 7);
  gLog.clear();
  d1->portIs("z", 1);  // the old source is no longer followed
  EXPECT_TRUE(gLog.empty());
  d2->portIs("z", 1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"owner z", "init z 1"}));
}

TEST_F(FollowedCollTest, NullSourceStopsFollowingButKeepsReactors) {
  auto d = dir({{"a", 1}});
  auto f = follower();
  f->ports_->sourceIs(d.get());
  f->ports_->sourceIs(nullptr);
  gLog.clear();
  // With no source the collection does not hear of the new key, so the size stays at 1.
  d->portIs("b", 1);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(f->ports_->size(), 1u);
  d->port_.get("a")->speedIs(4);  // the kept reactor still follows its entry
  EXPECT_EQ(gLog, (std::vector<std::string>{"speed a 4"}));
}

TEST_F(FollowedCollTest, ZombieCascadesToReactorsBeforeTheOwnerAndSilencesThem) {
  auto d = dir({{"a", 1}, {"b", 2}});
  auto f = follower();
  f->ports_->sourceIs(d.get());
  gLog.clear();
  f->zelDoZombieReactors(true);
  EXPECT_EQ(gLog, (std::vector<std::string>{"zombie a", "zombie b"}));
  gLog.clear();
  d->port_.get("a")->speedIs(3);
  // Neither the speed change nor the new port is heard while the follower is a zombie, and the log
  // expected on revival holds no "init c" either.
  d->portIs("c", 1);
  EXPECT_TRUE(gLog.empty());
  f->zelDoZombieReactors(false);
  EXPECT_EQ(gLog, (std::vector<std::string>{"alive a", "alive b"}));
}

TEST_F(FollowedCollTest, NewReactorOfAZombieOwnerIsBornZombie) {
  auto d = dir({{"a", 1}});
  auto f = follower();
  // The zombie state is set before there is a source, so the reactor made afterwards has to take
  // it over from the collection at its creation.
  f->zelDoZombieReactors(true);
  f->ports_->sourceIs(d.get());
  ASSERT_NE(f->ports_->reactor("a"), nullptr);
  EXPECT_TRUE(f->ports_->reactor("a")->isZombie());
  // A zombie is silent: being created under an active follower does not make it active.
  EXPECT_FALSE(f->ports_->reactor("a")->notificationActive());
}

TEST_F(FollowedCollTest, OwnerHandlerRemovingTheEntryBeingDeliveredIsSafe) {
  auto d = dir({{"a", 1}, {"b", 2}});
  auto f = follower();
  f->ports_->sourceIs(d.get());
  gLog.clear();
  // A reactor whose reaction removes its own entry from the source while it is being delivered.
  struct Remover : Zel::NotifieeConst {
    PortDir *d;
    explicit Remover(PortDir *dd) : Zel::NotifieeConst(dd), d(dd) { notificationActiveIs(true); }
    void onAttribute(Zel::AttrId, Zel::Change const &c) override {
      // The has() test is needed because the removal is itself a change with the same key and
      // calls this again; the second time the entry is gone and nothing more is done.
      if (c.keyIs<std::string>() && d->port_.has(c.key<std::string>())) d->port_.del(c.key<std::string>());
    }
  };
  auto r = Vorn::make<Remover>(d.get());
  d->portIs("c", 1);  // Remover removes "c" again before the follower sees the insertion
  EXPECT_FALSE(d->port_.has("c"));
  // The follower must cope with hearing of an insertion whose entry no longer exists, and must end
  // up without a reactor for it.
  EXPECT_EQ(f->ports_->reactor("c"), nullptr);
  EXPECT_EQ(f->ports_->size(), 2u);
}

// A reactor whose zombie state means it has left: it undoes its work on entering it.
class ZelLeavingPort : public Zel::NotifieeConst {
 public:
  // Tells the collection that turning zombie already counts as removal for this type, so it must
  // not call handleDel() a second time when it drops the reactor.
  static constexpr bool zombieIsRemoval = true;
  ZelLeavingPort(std::string key, Port const *p) : Zel::NotifieeConst(p), key_(std::move(key)) {}
  void handleDel() { gLog.push_back("del " + key_); }

 protected:
  void handleZombieChange(bool z) override {
    gLog.push_back((z ? "zombie " : "alive ") + key_);
    // The one place where this reactor's removal runs; becoming alive again does not trigger it.
    if (z) handleDel();
  }

 private:
  std::string key_;
};

class LeavingFollower : public Zel::NotifieeConst {
 public:
  using Ports = Zel::FollowedColl<PortDir, std::string, Port, ZelLeavingPort>;
  LeavingFollower() {
    ports_ = Vorn::make<Ports>(
        Ports::Hooks{.attr = PortDir::attrPort_,
                     .lookup = [](PortDir const &d, std::string const &k) { return d.port(k); },
                     .keys =
                         [](PortDir const &d, std::function<void(std::string const &)> const &fn) {
                           for (auto const &[k, v] : d.port_) fn(k);
                         },
                     .make = [](std::string const &k, Port const *p) { return Vorn::make<ZelLeavingPort>(k, p); },
                     .onEntry = {}});
  }
  Vorn::Ptr<Ports> ports_;

 protected:
  void cascadeNotificationActive(bool on) override { ports_->notificationActiveIs(on); }
  void cascadeZombie(bool z) override { ports_->zelDoZombieReactors(z); }
};

// Each reactor gets one removal per life: by its removal, or by its owner's zombie state when the
// reactor says that is its leaving, never both.
TEST_F(FollowedCollTest, EachReactorGetsExactlyOneRemovalWhateverZombieChangesCameFirst) {
  auto d = dir({{"a", 1}, {"b", 2}});
  {
    auto f = follower();  // removal only at removal
    f->ports_->sourceIs(d.get());
    gLog.clear();
    f->zelDoZombieReactors(true);
    // The reactor for a turned zombie above without a removal, so its single "del" has to come
    // here. The one for b is re-pointed although it is a zombie.
    f->ports_->sourceIs(dir({{"b", 3}}).get());  // "a" goes while a zombie
    EXPECT_EQ(gLog, (std::vector<std::string>{"zombie a", "zombie b", "repoint b", "del a zombie"}));
  }
  auto f = Vorn::make<LeavingFollower>();
  f->notificationActiveIs(true);
  f->ports_->sourceIs(d.get());
  gLog.clear();
  f->zelDoZombieReactors(true);  // the owner's zombie state is each reactor's leaving
  d->port_.del("a");
  f->ports_->sourceIs(dir({{"b", 3}}).get());  // "a" removed after its leaving: nothing more
  // Each "del" follows its own "zombie" directly, and the later loss of a adds nothing to the log.
  EXPECT_EQ(gLog, (std::vector<std::string>{"zombie a", "del a", "zombie b", "del b"}));
  gLog.clear();
  f->zelDoZombieReactors(false);  // revived: the next leaving counts again
  // The reactor for a was dropped while the owner was a zombie, so only b is left to revive.
  EXPECT_EQ(gLog, (std::vector<std::string>{"alive b"}));
  gLog.clear();
  f->ports_->sourceIs(dir({}).get());
  // Dropping the revived reactor turns it zombie first, and that change runs its handleDel(),
  // once.
  EXPECT_EQ(gLog, (std::vector<std::string>{"zombie b", "del b"}));
}

}  // namespace
