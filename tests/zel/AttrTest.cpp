/*
 * Checks that attributes of an entity tell a listener about real changes and stay silent
 * otherwise. The mutators of Owner pass a member and its attribute id to the Zel helpers, or the
 * tests call the map and set attributes directly, and each published change arrives in
 * Recorder::onAttribute, which turns it into a short string. Tests then compare the whole log, so
 * a surplus notice fails them just as a missing one does. The last test uses an entity and
 * listener of its own to follow the key of a removed entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/Attr.h"
#include "zel/Entity.h"

namespace {

// An entity with one argument beyond its name, so that a request for a child can agree or disagree
// with the child already there.
class Child : public Zel::Entity {
 public:
  Child(std::string name, int size) : Zel::Entity(std::move(name)), size_(size) {}
  int size() const { return size_; }

 private:
  int size_;
};

class Owner : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrCount_, "count");
  ZEL_ATTR_ID(attrFlag_, "flag");
  ZEL_ATTR_ID(attrChild_, "child");
  ZEL_ATTR_ID(attrEntry_, "entry");
  ZEL_ATTR_ID(attrMember_, "member");

  using Zel::Entity::Entity;

  bool flag() const { return flag_; }
  void flagIs(bool v) {
    // The hook copies flag_ after the store and before the notice. On flagIs(true) it therefore
    // sees true, and the listener finds hookSawFlag already set; a hook run before the store would
    // copy the old false.
    Zel::assignAttr(*this, flag_, v, attrFlag_, [this] { hookSawFlag = flag_; });
  }
  std::uint32_t countInc(std::uint32_t n) { return Zel::incAttr(*this, count_, n, attrCount_); }
  std::uint32_t countDec(std::uint32_t n) { return Zel::decAttr(*this, count_, n, attrCount_); }

  Vorn::Ptr<Child> childIs(int size) {
    return Zel::instantiateChild(
        *this, child_, attrChild_, [&](Child const &c) { return c.size() == size; },
        [&] { return Vorn::make<Child>("child", size); });
  }
  // The comparison answers null when the existing entry fits, or else the name of the argument
  // that differs, which ends up in the exception text.
  Vorn::Ptr<Child> entryIs(std::string const &key, int size) {
    return Zel::instantiateIn(
        entry_, key, "Owner", "entry", [&](Child const &c) { return c.size() == size ? nullptr : "size"; },
        [&] { return Vorn::make<Child>(key, size); });
  }
  // The key is read from the child itself through a reference, so a null pointer has to be refused
  // before the key is asked for.
  void refIs(Vorn::Ptr<Child> const &c) {
    Zel::insertRef(
        entry_, c, [](Child const &x) { return x.name(); }, "Owner", "entry");
  }

  bool hookSawFlag = false;
  bool flag_ = false;
  std::uint32_t count_ = 0;
  Vorn::Ptr<Child> child_;
  Zel::MapAttr<std::string, Vorn::Ptr<Child>> entry_{this, attrEntry_};
  Zel::SetAttr<int> member_{this, attrMember_};
};

// Records (attribute, key, previous?) of every change.
class Recorder : public Zel::NotifieeConst {
 public:
  explicit Recorder(Owner *o) : Zel::NotifieeConst(o), owner(o) { notificationActiveIs(true); }
  // The suffix follows the key's type, and a scalar has none. Replacing entry "a" and removing it
  // both log "entry:a(prev)", so only the position in the log tells them apart.
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    std::string s = a->name;
    if (c.keyIs<std::string>()) s += ":" + c.key<std::string>();
    if (c.keyIs<int>()) s += ":" + std::to_string(c.key<int>());
    if (c.hasPrevious()) s += "(prev)";
    if (a == Owner::attrFlag_) s += owner->hookSawFlag ? "(hook ran)" : "(hook not run)";
    log.push_back(s);
  }
  Owner *owner;
  std::vector<std::string> log;
};

// The owner is declared first because the recorder is built from its raw pointer; members are
// destroyed in reverse, so the recorder also goes first.
struct AttrTest : ::testing::Test {
  Vorn::Ptr<Owner> owner = Vorn::make<Owner>("o");
  Vorn::Ptr<Recorder> rec = Vorn::make<Recorder>(owner.get());
};

TEST_F(AttrTest, ScalarPublishesOnlyOnChangeAndAfterItsHook) {
  owner->flagIs(false);
  owner->flagIs(true);
  owner->flagIs(true);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"flag(hook ran)"}));
}

TEST_F(AttrTest, IncAndDecWrapAndAZeroStepIsSilent) {
  // Stored directly, without a notice, to start at the top of the range: adding 1 gives 0, and
  // taking 1 away gives 4294967295 again. The log holds just these two steps.
  owner->count_ = 4294967295u;
  EXPECT_EQ(owner->countInc(1), 0u);
  EXPECT_EQ(owner->countInc(0), 0u);
  EXPECT_EQ(owner->countDec(1), 4294967295u);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"count", "count"}));
}

TEST_F(AttrTest, MapCarriesPreviousValueAndIgnoresTheSameObject) {
  auto a = Vorn::make<Child>("a", 1);
  EXPECT_TRUE(owner->entry_.set("a", a));
  EXPECT_FALSE(owner->entry_.set("a", a));
  // Same key and name but another object, which is enough to count as a change.
  auto a2 = Vorn::make<Child>("a", 2);
  EXPECT_TRUE(owner->entry_.set("a", a2));
  EXPECT_EQ(owner->entry_.del("a"), a2);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"entry:a", "entry:a(prev)", "entry:a(prev)"}));
  EXPECT_FALSE(owner->entry_.del("a"));  // an absent key gives null, silently
  EXPECT_EQ(rec->log.size(), 3u);
}

// The one-look-up find-or-make: the maker runs only for an absent key, which is then published as
// new; a present key hands back its entry silently and leaves the map's version alone.
TEST_F(AttrTest, GetOrSetNewMakesAndPublishesOnlyAnAbsentKey) {
  int made = 0;
  auto const make = [&] {
    ++made;
    return Vorn::make<Child>("a", made);
  };
  bool created = false;
  auto const a = owner->entry_.getOrSetNew("a", make, &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(owner->entry_.get("a"), a);
  // Taken after the first insertion, so the second call must leave it as it is.
  auto const v = owner->entry_.version();
  EXPECT_EQ(owner->entry_.getOrSetNew("a", make, &created), a);
  EXPECT_FALSE(created);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(owner->entry_.version(), v);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"entry:a"}));
}

TEST_F(AttrTest, DelAllPublishesOneRemovalPerKeyInOrderOnlyWhenListenedTo) {
  // Inserted as b, a but removed as a, b: the notices follow key order, not insertion order.
  for (auto const *k : {"b", "a"}) owner->entry_.set(k, Vorn::make<Child>(k, 1));
  rec->log.clear();
  owner->entry_.delAll();
  EXPECT_EQ(rec->log, (std::vector<std::string>{"entry:a(prev)", "entry:b(prev)"}));

  owner->entry_.set("c", Vorn::make<Child>("c", 1));
  // With no active listener there is nothing to log, so the emptied map and its changed version
  // are the evidence that the removal took place.
  rec->notificationActiveIs(false);
  auto const v = owner->entry_.version();
  owner->entry_.delAll();
  EXPECT_TRUE(owner->entry_.empty());
  EXPECT_NE(owner->entry_.version(), v);
}

TEST_F(AttrTest, SetPublishesOnlyRealInsertionsAndRemovals) {
  EXPECT_TRUE(owner->member_.insert(3));
  EXPECT_FALSE(owner->member_.insert(3));
  EXPECT_TRUE(owner->member_.del(3));
  EXPECT_FALSE(owner->member_.del(3));
  EXPECT_EQ(rec->log, (std::vector<std::string>{"member:3", "member:3"}));
}

TEST_F(AttrTest, InstantiatingChildKeepsEqualArgumentsAndReplacesOtherwise) {
  auto c1 = owner->childIs(1);
  EXPECT_EQ(owner->childIs(1), c1);
  auto c2 = owner->childIs(2);
  EXPECT_NE(c2, c1);
  // The one reference left is the local c1.
  EXPECT_EQ(c1->refCount(), 1u);  // the old child was released by the owner
  EXPECT_EQ(rec->log, (std::vector<std::string>{"child", "child"}));
}

TEST_F(AttrTest, KeyedInstantiationRefusesDifferentArguments) {
  auto e = owner->entryIs("k", 1);
  EXPECT_EQ(owner->entryIs("k", 1), e);
  try {
    owner->entryIs("k", 2);
    FAIL() << "expected a re-instantiation error";
  } catch (Zel::ReinstantiationException const &x) {
    EXPECT_STREQ(x.what(), "re-instantiation of Owner::entry: size differs");
  }
  // The refused call leaves the first entry in place and adds nothing to the log.
  EXPECT_EQ(owner->entry_.get("k"), e);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"entry:k"}));
}

TEST_F(AttrTest, ReferenceInserterRefusesNullAndChangesNothing) {
  try {
    owner->refIs(nullptr);
    FAIL() << "expected a null-argument error";
  } catch (Zel::NullArgumentException const &x) {
    EXPECT_STREQ(x.what(), "null argument for Owner::entry");
  }
  EXPECT_TRUE(owner->entry_.empty());
  EXPECT_TRUE(rec->log.empty());
}

}  // namespace

// Removing by a reference to the entry's own key: the notice must carry a key that outlives the
// entry (ASan reports a read of the freed node otherwise).
class Names : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrByName_, "byName");
  ZEL_ATTR_ID(attrName_, "name");
  using Zel::Entity::Entity;
  Zel::MapAttr<std::string, int> byName_{this, attrByName_};
  Zel::SetAttr<std::string> name_{this, attrName_};
};

class KeyReader : public Zel::NotifieeConst {
 public:
  explicit KeyReader(Names *n) : Zel::NotifieeConst(n) { notificationActiveIs(true); }
  // The key is copied while the notice is being delivered, which is when a reference into an
  // erased entry would be read.
  void onAttribute(Zel::AttrId, Zel::Change const &c) override { keys.push_back(c.key<std::string>()); }
  std::vector<std::string> keys;
};

TEST(AttrRemoval, ByTheEntrysOwnKeyPublishesThatKey) {
  auto names = Vorn::make<Names>("n");
  auto reader = Vorn::make<KeyReader>(names.get());
  std::string const longKey(64, 'k');  // beyond the small-string buffer, so the key lives in the node
  names->byName_.set(longKey + "1", 1);
  names->name_.insert(longKey + "2");
  // Drops the keys of the two insertions, leaving those of the removals.
  reader->keys.clear();
  EXPECT_EQ(names->byName_.del(names->byName_.begin()->first), 1);
  EXPECT_TRUE(names->name_.del(*names->name_.begin()));
  EXPECT_EQ(reader->keys, (std::vector<std::string>{longKey + "1", longKey + "2"}));
}
