#pragma once
// Inputs and outputs of the runtime's test machines: keyed collections in process memory (with
// a way to change one without notifying, as a platform that lost a notification would), a
// shared-memory table, and output collections.

#include <cstdint>
#include <string>

#include "vesk/SafeRead.h"
#include "vesk/Table.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Optional.h"

namespace QuorxTest {

// int -> int, publishing (attr, key, previous value) per change.
class Values : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrValue_, "value");
  using Zel::Entity::Entity;

  Zel::OrderedMap<int, int> const &valueColl() const noexcept { return map_; }
  Zel::Optional<int> valueOf(int k) const {
    if (auto const *v = map_.find(k)) return *v;
    return {};
  }
  void valueIs(int k, int v) {
    bool had = false;
    int old = map_.exchange(k, v, &had);
    notifyKey(attrValue_, k, had ? &old : static_cast<int const *>(nullptr));
  }
  void valueDel(int k) {
    int old = 0;
    if (map_.take(k, &old)) notifyKey(attrValue_, k, &old);
  }
  // A change the platform failed to deliver.
  void valueIsUnnotified(int k, int v) { map_.put(k, v); }

 private:
  Zel::OrderedMap<int, int> map_;
};

// A group of members, the element of a GroupDir.
class Group : public Values {
 public:
  using Values::Values;
};

class GroupDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrGroup_, "group");
  using Zel::Entity::Entity;

  Zel::MapAttr<int, Vorn::Ptr<Group>> const &groupColl() const noexcept { return group_; }
  Vorn::Ptr<Group> group(int k) const { return group_.get(k); }
  Vorn::Ptr<Group> groupIs(int k) {
    if (auto g = group_.get(k)) return g;
    auto g = Vorn::make<Group>("group" + std::to_string(k));
    group_.set(k, g);
    return g;
  }
  // Inserts a filled group, or replaces the element object under its key, in one change.
  void groupIs(int k, Vorn::Ptr<Group> g) { group_.set(k, std::move(g)); }
  void groupDel(int k) { group_.del(k); }

 private:
  Zel::MapAttr<int, Vorn::Ptr<Group>> group_{this, attrGroup_};
};

// A shared-memory table int -> int.
struct Row {
  int key = 0;
  int v = 0;
  bool operator==(Row const &) const = default;
};

class ValueTable : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  ZEL_VESK_TABLE(value, Value, int, Row)

  Zel::Optional<int> valueOf(int k) const {
    return ZelSharedMem::readOr<Zel::Optional<int>>(valueColl(), {}, [&]() -> Zel::Optional<int> {
      if (!valueColl().has(k)) return {};
      return valueColl().get(k).v;
    });
  }
};

// Output: int -> int.
class OutMap : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrEntry_, "entry");
  using Zel::Entity::Entity;

  Zel::MapAttr<int, int> const &entryColl() const noexcept { return entry_; }
  void entryIs(int k, int v) { entry_.set(k, v); }
  void entryDel(int k) { entry_.del(k); }
  std::size_t deletions = 0;  // counted by entryDelCounted
  void entryDelCounted(int k) {
    if (entry_.has(k)) ++deletions;
    entry_.del(k);
  }

 private:
  Zel::MapAttr<int, int> entry_{this, attrEntry_};
};

// Output: int -> (int -> int), an outer entry per group with its members.
class OutTree : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrLag_, "lag");
  using Zel::Entity::Entity;

  Zel::MapAttr<int, Vorn::Ptr<OutMap>> const &lagColl() const noexcept { return lag_; }
  Vorn::Ptr<OutMap> lag(int k) const { return lag_.get(k); }
  void memberIs(int l, int m, int v) {
    auto e = lag_.get(l);
    if (!e) {
      e = Vorn::make<OutMap>("lag" + std::to_string(l));
      lag_.set(l, e);
    }
    e->entryIs(m, v);
  }
  void memberDel(int l, int m) {
    auto e = lag_.get(l);
    if (!e) return;
    e->entryDel(m);
    if (e->entryColl().empty()) lag_.del(l);
  }
  // Reconciliation removes members first and an emptied entry after them.
  void memberErase(int l, int m) {
    if (auto e = lag_.get(l)) e->entryDel(m);
  }
  void lagDel(int l) { lag_.del(l); }
  std::size_t members() const {
    std::size_t n = 0;
    for (auto const &[k, e] : lag_) n += e->entryColl().size();
    return n;
  }

 private:
  Zel::MapAttr<int, Vorn::Ptr<OutMap>> lag_{this, attrLag_};
};

}  // namespace QuorxTest
