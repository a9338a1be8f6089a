#pragma once
// The accessor pattern, written once: scalar setters that publish only on a change, Inc/Dec,
// notifying keyed collections and sets, instantiating and reference setters.
//
//   bool l2Enabled() const { return l2Enabled_; }
//   void l2EnabledIs(bool v) { Zel::assignAttr(*this, l2Enabled_, v, attrL2Enabled_); }
//   Zel::MapAttr<VrfName, Vorn::Ptr<Table>> table_{this, attrTable_};

#include <concepts>
#include <limits>
#include <type_traits>
#include <utility>

#include "zel/Collections.h"
#include "zel/Exception.h"
#include "zel/Notifier.h"

namespace Zel {

namespace detail {
template <class T>
bool sameValue(T const &a, T const &b) {
  if constexpr (std::equality_comparable<T>)
    return a == b;
  else
    return false;
}
template <class P>
void switchOn(P const &p, bool on) {
  if constexpr (requires { p->notificationActiveIs(on); }) {
    if (p) p->notificationActiveIs(on);
  }
}
}  // namespace detail

// Stores v and publishes attr when it differs (pointers compare by identity). True on a change.
template <class T, class U>
bool assignAttr(Notifier const &owner, T &field, U &&v, AttrId attr) {
  if (detail::sameValue<T>(field, v)) return false;
  field = std::forward<U>(v);
  owner.notify(attr);
  return true;
}
// The hook variant: store, run hook (its effects are then visible to subscribers), publish.
template <class T, class U, class Hook>
bool assignAttr(Notifier const &owner, T &field, U &&v, AttrId attr, Hook &&hook) {
  if (detail::sameValue<T>(field, v)) return false;
  field = std::forward<U>(v);
  std::forward<Hook>(hook)();
  owner.notify(attr);
  return true;
}

// Add / subtract modulo the unsigned width; publish only on a change; return the new value.
// clang-format off
template <class T>
  requires std::is_unsigned_v<T>
T incAttr(Notifier const &owner, T &field, T n, AttrId attr) {
  // clang-format on
  T const v = static_cast<T>(field + n);
  assignAttr(owner, field, v, attr);
  return field;
}
// clang-format off
template <class T>
  requires std::is_unsigned_v<T>
T decAttr(Notifier const &owner, T &field, T n, AttrId attr) {
  // clang-format on
  T const v = static_cast<T>(field - n);
  assignAttr(owner, field, v, attr);
  return field;
}

// Clears the attribute, publishing when it held something, and returns the old value.
template <class T>
T delAttr(Notifier const &owner, T &field, AttrId attr) {
  T old = std::exchange(field, T{});
  if (!detail::sameValue<T>(old, field)) owner.notify(attr);
  return old;
}

// A notifying keyed collection attribute. Changes publish (attr, key, previous value or null).
template <class K, class V, class Map = OrderedMap<K, V>>
class MapAttr {
 public:
  using key_type = K;
  using mapped_type = V;
  using container_type = Map;
  using const_iterator = typename Map::const_iterator;

  MapAttr(Notifier const *owner, AttrId attr) : owner_(owner), attr_(attr) {}
  MapAttr(MapAttr const &) = delete;
  MapAttr &operator=(MapAttr const &) = delete;

  std::size_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }
  bool has(K const &k) const { return map_.has(k); }
  V const *find(K const &k) const { return map_.find(k); }
  // The entry, or V{} (null for pointers) when absent; never creates.
  V get(K const &k) const {
    auto const *v = map_.find(k);
    return v ? *v : V{};
  }
  const_iterator begin() const noexcept { return map_.begin(); }
  const_iterator end() const noexcept { return map_.end(); }
  Map const &container() const noexcept { return map_; }
  std::uint32_t version() const noexcept { return map_.version(); }
  AttrId attr() const noexcept { return attr_; }

  // Inserts or replaces; an equal value changes nothing. True on a change.
  bool set(K const &k, V v) {
    if (auto const *cur = map_.find(k); cur && detail::sameValue<V>(*cur, v)) return false;
    ++changes_;
    bool hadOld = false;
    if (!owner_->hasNotifiees()) {
      map_.exchange(k, std::move(v), &hadOld);
      return true;
    }
    V const stored = v;  // the notice carries it; the map's own copy may move
    V old = map_.exchange(k, std::move(v), &hadOld);
    owner_->notifyKey(attr_, k, hadOld ? &old : static_cast<V const *>(nullptr), &stored, &changes_);
    return true;
  }
  // Inserts k when absent and publishes it as new; false, changing nothing, when k is present.
  // One look-up where find and set take two each.
  bool setNew(K const &k, V v) {
    V const stored = v;  // the notice carries it
    if (!map_.putNew(k, std::move(v))) return false;
    ++changes_;
    owner_->notifyKey(attr_, k, static_cast<V const *>(nullptr), &stored, &changes_);
    return true;
  }
  // The entry of k, or, when k is absent, the value make() returns, inserted in the same look-up
  // and published as new; make runs only then and must not change the map. *made tells which.
  template <class Make>
  V getOrSetNew(K const &k, Make &&make, bool *made) {
    auto const [v, inserted] = map_.putNewWith(k, std::forward<Make>(make));
    V const value = *v;  // the notice may change the map
    *made = inserted;
    if (inserted) {
      ++changes_;
      owner_->notifyKey(attr_, k, static_cast<V const *>(nullptr), &value, &changes_);
    }
    return value;
  }
  // Removes the entry and returns it (V{} when absent); publishes only on a removal. The key is
  // copied first: the caller's reference may be the entry's own key, freed by the removal.
  V del(K const &key) {
    K const k = key;
    V old{};
    if (!map_.take(k, &old)) return old;
    ++changes_;
    owner_->notifyKey(attr_, k, &old);
    return old;
  }
  // One removal notice per key in collection order when someone listens, else a silent clear.
  void delAll() {
    if (!owner_->hasNotifiees()) {
      ++changes_;
      map_.clear();
      return;
    }
    while (!map_.empty()) {
      K const k = map_.begin()->first;
      del(k);
    }
  }
  // In-place edits: change through findMutable, then publish. A value handed out for editing is
  // no longer the one an earlier notice carries.
  V *findMutable(K const &k) {
    ++changes_;
    return map_.findMutable(k);
  }
  void notify(K const &k) const { owner_->notifyKey(attr_, k); }

 private:
  Notifier const *owner_;
  AttrId attr_;
  Map map_;
  std::uint64_t changes_ = 0;  // every change and every in-place edit: what Change::stored checks
};

template <class K, class Set = OrderedSet<K>>
class SetAttr {
 public:
  using key_type = K;
  using container_type = Set;
  using const_iterator = typename Set::const_iterator;

  SetAttr(Notifier const *owner, AttrId attr) : owner_(owner), attr_(attr) {}
  SetAttr(SetAttr const &) = delete;
  SetAttr &operator=(SetAttr const &) = delete;

  std::size_t size() const noexcept { return set_.size(); }
  bool empty() const noexcept { return set_.empty(); }
  bool has(K const &k) const { return set_.has(k); }
  const_iterator begin() const noexcept { return set_.begin(); }
  const_iterator end() const noexcept { return set_.end(); }
  Set const &container() const noexcept { return set_; }
  std::uint32_t version() const noexcept { return set_.version(); }

  // Publishes only when k was absent.
  bool insert(K const &k) {
    if (!set_.insert(k)) return false;
    owner_->notifyKey(attr_, k);
    return true;
  }
  // Publishes only when k was present; returns whether it was. The key is copied first, as in
  // MapAttr::del.
  bool del(K const &key) {
    K const k = key;
    if (!set_.erase(k)) return false;
    owner_->notifyKey(attr_, k);
    return true;
  }
  void delAll() {
    if (!owner_->hasNotifiees()) {
      set_.clear();
      return;
    }
    while (!set_.empty()) {
      K const k = *set_.begin();
      del(k);
    }
  }

 private:
  Notifier const *owner_;
  AttrId attr_;
  Set set_;
};

// Keyed instantiating inserter `fooIs(key, args...)`: a new key creates, inserts and publishes;
// an existing entry built from equal arguments is returned silently; different arguments throw
// ReinstantiationException naming the differing argument. `differs(existing)` returns that name
// or null; `make()` builds the new entry.
template <class Coll, class Differs, class Make>
typename Coll::mapped_type instantiateIn(Coll &coll, typename Coll::key_type const &key, char const *cls,
                                         char const *attr, Differs &&differs, Make &&make) {
  if (auto const *cur = coll.find(key)) {
    if (char const *d = differs(**cur)) throw ReinstantiationException(cls, attr, d);
    return *cur;
  }
  typename Coll::mapped_type fresh = make();
  detail::switchOn(fresh, true);
  coll.set(key, fresh);
  return fresh;
}

// Single-child instantiating setter `fooIs(args...)`: keeps the child built from equal arguments
// (`same(existing)`); otherwise builds and switches on the new one, stores it, switches the old
// one off and releases it last, then publishes.
template <class T, class Same, class Make>
Vorn::Ptr<T> instantiateChild(Notifier const &owner, Vorn::Ptr<T> &field, AttrId attr, Same &&same, Make &&make) {
  if (field && same(*field)) return field;
  Vorn::Ptr<T> fresh = make();
  detail::switchOn(fresh, true);
  Vorn::Ptr<T> old = std::exchange(field, fresh);
  detail::switchOn(old, false);
  old.reset();
  owner.notify(attr);
  return fresh;
}

// Reference collection inserter `fooIs(ptr)`, keyed by the object's own key: null throws and
// changes nothing, the same object is a no-op, another object under that key replaces it.
// `keyOf(*p)` gives the key.
template <class Coll, class P, class KeyOf>
bool insertRef(Coll &coll, P const &p, KeyOf &&keyOf, char const *cls, char const *attr) {
  if (!p) throw NullArgumentException(cls, attr);
  return coll.set(keyOf(*p), p);
}

}  // namespace Zel
