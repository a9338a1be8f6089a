/*
 * Runs a reactor that owns a keyed collection of child reactors through creation, re-pointing,
 * switching, zombie changes, removal and teardown. A change made through membersIs reaches a
 * child's onAttribute, which appends to one shared log. The owner lends the collection its own
 * zombie and active state and passes its later changes down through the cascade overrides. Tests
 * compare the whole log, so they pin the order of events and the absence of extra ones as well as
 * the events themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/NestedColl.h"

namespace {

// Shared by all reactors, so entries show the order across them; it outlives a test, hence the
// clear in SetUp.
std::vector<std::string> gLog;

class Group : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMembers_, "members");
  Group(std::string name, int members) : Zel::Entity(std::move(name)), members_(members) {}
  int members() const { return members_; }
  void membersIs(int m) { Zel::assignAttr(*this, members_, m, attrMembers_); }

 private:
  int members_;
};

class Owner;

// One group's reactor: logs what it sees, and can remove itself from its owner's collection.
class ZelGroup : public Zel::NotifieeConst {
 public:
  // Only attaches the source and keeps its own copy of the key; switching on is left to the
  // collection, which follows the owner's state.
  ZelGroup(Owner *owner, std::string key, Group const *g)
      : Zel::NotifieeConst(g), owner_(owner), key_(std::move(key)) {}
  void ownerDel() { owner_ = nullptr; }
  Owner *owner() const { return owner_; }
  // The cast holds because the constructor and groupIs accept nothing but a Group as the source.
  Group const *group() const { return static_cast<Group const *>(notifier()); }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override;
  bool removeSelfOnChange = false;

 protected:
  // Runs once the new source is in place, so the count logged is the new group's: re-pointing from
  // a to a2 gives "repoint a 2".
  void postRepoint() override { gLog.push_back("repoint " + key_ + " " + std::to_string(group()->members())); }
  void handleZombieChange(bool z) override {
    // The suffix tells whether ownerDel had already run when the zombie change arrived.
    gLog.push_back((z ? "zombie " : "alive ") + key_ + (owner_ ? " owned" : " orphan"));
  }

 private:
  Owner *owner_;
  std::string key_;
};

// A reactor owning a nested collection, as a VLAN status reactor owns its groups' reactors.
class Owner : public Zel::NotifieeConst {
 public:
  using Groups = Zel::NestedColl<std::string, ZelGroup>;
  // Both lambdas read the owner's state when called, not when built, so a reactor added later gets
  // the state of that moment. They capture this and so are tied to this one Owner object.
  Groups groups{{.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};

  // For a key already present the same reactor comes back, re-pointed to g. The raw pointer adds
  // no reference: it is good only while the collection, or another holder, keeps the reactor.
  ZelGroup *groupIs(std::string const &k, Vorn::PtrConst<Group> const &g) {
    return groups.is(k, g.get(), [&] { return Vorn::make<ZelGroup>(this, k, g.get()); });
  }

 protected:
  // Without these two overrides the children would keep their old state when the owner turns
  // zombie or is switched.
  void cascadeZombie(bool z) override { groups.cascadeZombie(z); }
  void cascadeNotificationActive(bool on) override { groups.cascadeActive(on); }
};

void ZelGroup::onAttribute(Zel::AttrId a, Zel::Change const &) {
  if (a != Group::attrMembers_) return;
  gLog.push_back("members " + key_ + " " + std::to_string(group()->members()));
  // Stays last: removal clears owner_ and gives up the collection's reference, so no member is
  // read after it.
  if (removeSelfOnChange && owner_) owner_->groups.del(key_);
}

struct NestedCollTest : ::testing::Test {
  void SetUp() override {
    gLog.clear();
    owner = Vorn::make<Owner>();
    owner->notificationActiveIs(true);
  }
  Vorn::Ptr<Owner> owner;
  // Both groups have the same name and differ in count, so a logged number tells which source was
  // followed.
  Vorn::Ptr<Group> a = Vorn::make<Group>("a", 1);
  Vorn::Ptr<Group> a2 = Vorn::make<Group>("a", 2);
};

TEST_F(NestedCollTest, ANewReactorTakesTheOwnersSwitchAndReacts) {
  ZelGroup *r = owner->groupIs("a", a);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->notificationActive());
  EXPECT_FALSE(r->isZombie());
  a->membersIs(5);
  // Creation itself logs nothing: neither a repoint nor the initial count of 1.
  EXPECT_EQ(gLog, (std::vector<std::string>{"members a 5"}));
}

TEST_F(NestedCollTest, ASwitchedOffOwnerMakesSwitchedOffReactorsUntilItSwitchesOn) {
  owner->notificationActiveIs(false);
  ZelGroup *r = owner->groupIs("a", a);
  EXPECT_FALSE(r->notificationActive());
  a->membersIs(5);
  EXPECT_TRUE(gLog.empty());
  owner->notificationActiveIs(true);
  EXPECT_TRUE(r->notificationActive());
  a->membersIs(6);
  // The change to 5 is not replayed on switching on; only changes made afterwards are seen.
  EXPECT_EQ(gLog, (std::vector<std::string>{"members a 6"}));
}

TEST_F(NestedCollTest, SettingANewSourceForAKeyRepointsThePresentReactor) {
  ZelGroup *r = owner->groupIs("a", a);
  EXPECT_EQ(owner->groupIs("a", a2), r);
  EXPECT_EQ(r->group(), a2.get());
  EXPECT_EQ(gLog, (std::vector<std::string>{"repoint a 2"}));
  gLog.clear();
  a->membersIs(7);  // the old source is no longer followed
  a2->membersIs(8);
  EXPECT_EQ(gLog, (std::vector<std::string>{"members a 8"}));
  EXPECT_EQ(owner->groups.size(), 1u);
}

TEST_F(NestedCollTest, ReactorsFollowTheOwnersZombieStateBothWays) {
  ZelGroup *r = owner->groupIs("a", a);
  owner->zelDoZombieReactors(true);
  EXPECT_TRUE(r->isZombie());
  // Leaves no entry, now or after the revival, since "a" is a zombie here.
  a->membersIs(3);
  // A reactor created under a zombie owner is a zombie from the start and never reacts.
  ZelGroup *b = owner->groupIs("b", Vorn::make<Group>("b", 1));
  EXPECT_TRUE(b->isZombie());
  EXPECT_FALSE(b->notificationActive());
  owner->zelDoZombieReactors(false);
  EXPECT_FALSE(r->isZombie());
  EXPECT_TRUE(r->notificationActive());
  EXPECT_FALSE(b->isZombie());
  a->membersIs(4);
  EXPECT_EQ(gLog, (std::vector<std::string>{"zombie a owned", "zombie b owned", "alive a owned", "alive b owned",
                                           "members a 4"}));
}

TEST_F(NestedCollTest, RemovalMakesAZombieWhileOwnedThenDropsTheOwnerAndSwitchesOff) {
  owner->groupIs("a", a);
  // The returned handle keeps the removed reactor alive for the checks below.
  auto const r = owner->groups.del("a");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->group(), a.get());  // the caller can still read what it followed
  EXPECT_EQ(r->owner(), nullptr);
  EXPECT_FALSE(r->notificationActive());
  EXPECT_EQ(owner->groups.find("a"), nullptr);
  EXPECT_EQ(owner->groups.del("a"), nullptr);  // no key: nothing
  a->membersIs(9);
  EXPECT_EQ(gLog, (std::vector<std::string>{"zombie a owned"}));
}

TEST_F(NestedCollTest, AReactorMayRemoveItselfInsideItsHandler) {
  auto const b = Vorn::make<Group>("b", 1);
  ZelGroup *ra = owner->groupIs("a", a);
  owner->groupIs("b", b);
  ra->removeSelfOnChange = true;
  a->membersIs(2);  // removes "a" during its own delivery
  EXPECT_EQ(owner->groups.find("a"), nullptr);
  EXPECT_NE(owner->groups.find("b"), nullptr);
  b->membersIs(3);
  // The handler logs before it removes itself, so "members a 2" precedes the zombie entry; "b"
  // still gets its later change.
  EXPECT_EQ(gLog, (std::vector<std::string>{"members a 2", "zombie a owned", "members b 3"}));
}

TEST_F(NestedCollTest, DelAllRemovesEveryReactorInKeyOrder) {
  // Added before "a" so that key order and insertion order differ.
  owner->groupIs("b", Vorn::make<Group>("b", 1));
  owner->groupIs("a", a);
  owner->groups.delAll();
  EXPECT_TRUE(owner->groups.empty());
  EXPECT_EQ(gLog, (std::vector<std::string>{"zombie a owned", "zombie b owned"}));
}

TEST_F(NestedCollTest, TheOwnersTeardownSwitchesTheReactorsOffWithoutReactions) {
  // This extra reference lets the reactor outlive its owner so it can be inspected. The log stays
  // empty, so teardown, unlike del, brings no zombie change.
  Vorn::Ptr<ZelGroup> kept(owner->groupIs("a", a));
  owner = nullptr;
  EXPECT_EQ(kept->owner(), nullptr);
  EXPECT_FALSE(kept->notificationActive());
  a->membersIs(4);
  EXPECT_TRUE(gLog.empty());
}

TEST_F(NestedCollTest, AMakeThatBuildsNothingAddsNothing) {
  // A null result from the maker is returned as null and leaves no entry under the key.
  EXPECT_EQ(owner->groups.isWith("a", [] { return Vorn::Ptr<ZelGroup>(); }), nullptr);
  EXPECT_TRUE(owner->groups.empty());
}

}  // namespace
