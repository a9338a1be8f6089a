#pragma once
// Pelgar collections: value sets (Pelgar::ValueSet<K>) and value maps (Pelgar::ValueMap<K, V>,
// V often a counted pointer to a shared object), kept in (K::hash(0), key) order.
//
// Reads: membership / lookup, iteration from the first element or from any key, next(after)
// for any key, size. Writes publish one change per key: a set publishes the key, a map the key
// and the previous value (null for a new key); unchanged writes publish nothing. Capacity and
// corruption work as for every shared-memory collection (vesk/CollectionBase.h); the corruption
// handler is handleCorruptionDetected(msg, manager), the manager being the collection's owner.
//
// Declared in an owner with ZEL_PELGAR_SET(vtep, Vtep, Nivo::IpGenAddr) or
// ZEL_PELGAR_MAP(route, Route, RouteKey, Vorn::PtrConst<Route>): attrVtep_, vtepHas(k),
// vtepIs(k), vtepDel(k), vtepDelAll(), vtepCount(), vtepFirst(), vtepNext(k), vtepColl();
// maps also route(k) -> V{} when absent, routeIs(k, v), routeDel(k) -> removed or V{}.

#include <optional>
#include <string>
#include <utility>

#include "vesk/Entity.h"
#include "vesk/StoredCollection.h"

namespace Pelgar {

class PelgarValueMapBase : public ZelSharedMem::CollectionBase {
 public:
  using ZelSharedMem::CollectionBase::CollectionBase;

  // The object that owns the collection.
  Zel::Notifier const *manager() const noexcept { return publisher(); }
  // Counts the corruption, keeps its message and traces it.
  virtual void handleCorruptionDetected(std::string const &msg, Zel::Notifier const *manager) const;
  void reportCorruption(std::string const &msg) const override { handleCorruptionDetected(msg, manager()); }
};

namespace detail {
struct Unit {};
// Equal values publish nothing; pointers compare by identity, like every setter.
template <class V>
bool same(V const &a, V const &b) {
  if constexpr (requires { a == b; })
    return a == b;
  else
    return false;
}
}  // namespace detail

template <class K>
class ValueSet : public ZelSharedMem::StoredCollection<ValueSet<K>, PelgarValueMapBase, K, detail::Unit> {
  using Base = ZelSharedMem::StoredCollection<ValueSet<K>, PelgarValueMapBase, K, detail::Unit>;

 public:
  template <class Owner>
  ValueSet(Owner &owner, Zel::AttrId attr, std::string name) : Base(owner, attr, std::move(name)) {}

  using Base::first;
  using Base::next;
  static K const &deref(typename Base::Entry const &e) noexcept { return e.key; }

  // Publishes only when k was absent; false when it was present or refused for capacity.
  bool insert(K const &k) {
    std::uint32_t const h = Base::Store::hashOf(k);  // once for the look-up and the store
    if (store_.find(k, h)) return false;
    if (!this->admits(true, store_.size())) return false;
    store_.putNew(k, h, detail::Unit{});
    ++this->isCount_;
    publish(k);
    return true;
  }
  // Publishes only when k was present; returns whether it was.
  bool del(K const &key) {
    K const k = key;  // may be the removed entry's own key
    detail::Unit u;
    if (!store_.take(k, &u)) return false;
    ++this->delCount_;
    publish(k);
    return true;
  }

 private:
  using Base::publish;
  using Base::store_;
};

template <class K, class V>
class ValueMap : public ZelSharedMem::StoredCollection<ValueMap<K, V>, PelgarValueMapBase, K, V> {
  using Base = ZelSharedMem::StoredCollection<ValueMap<K, V>, PelgarValueMapBase, K, V>;

 public:
  using mapped_type = V;
  using Entry = typename Base::Entry;

  template <class Owner>
  ValueMap(Owner &owner, Zel::AttrId attr, std::string name) : Base(owner, attr, std::move(name)) {}

  using Base::first;
  using Base::get;
  using Base::next;
  static Entry const &deref(Entry const &e) noexcept { return e; }

  // Inserts or replaces; an equal value changes nothing. False only when refused for capacity.
  bool set(K const &k, V v) { return update(k, std::move(v)) != ZelSharedMem::WriteResult::refused; }
  // set, telling an equal value (unchanged) from a stored one, in one look-up.
  ZelSharedMem::WriteResult update(K const &k, V v) {
    std::uint32_t const h = Base::Store::hashOf(k);  // once for the look-up and the store
    auto const *cur = store_.find(k, h);
    if (cur && detail::same(*cur, v)) return ZelSharedMem::WriteResult::unchanged;
    if (!this->admits(cur == nullptr, store_.size())) return ZelSharedMem::WriteResult::refused;
    if (!cur) {
      store_.putNew(k, h, std::move(v));  // no second look-up of a key just found absent
      ++this->isCount_;
      publish(k, nullptr);
      return ZelSharedMem::WriteResult::written;
    }
    V old{};
    store_.put(k, h, std::move(v), &old);
    ++this->isCount_;
    publish(k, &old);
    return ZelSharedMem::WriteResult::written;
  }
  // The removed value, or V{}; publishes only on a removal.
  V del(K const &key) {
    K const k = key;  // may be the removed entry's own key
    V old{};
    if (!store_.take(k, &old)) return old;
    ++this->delCount_;
    publish(k, &old);
    return old;
  }

 private:
  using Base::publish;
  using Base::store_;
};

}  // namespace Pelgar

#define ZEL_PELGAR_COMMON_(name, Name, K)                                   \
  bool name##Has(K const &k) const { return name##_.has(k); }               \
  std::size_t name##Count() const noexcept { return name##_.size(); }       \
  std::optional<K> name##First() const { return name##_.first(); }          \
  std::optional<K> name##Next(K const &k) const { return name##_.next(k); } \
  void name##DelAll() { name##_.delAll(); }                                 \
  Name##Coll const &name##Coll() const noexcept { return name##_; }         \
  Name##Coll &name##Coll() noexcept { return name##_; }

// Declares a Pelgar value set and its accessors; leaves the access at public.
#define ZEL_PELGAR_SET(name, Name, K)                     \
 public:                                                  \
  ZEL_ATTR_ID(attr##Name##_, #name);                      \
  using Name##Coll = ::Pelgar::ValueSet<K>;               \
  ZEL_PELGAR_COMMON_(name, Name, K)                       \
  bool name##Is(K const &k) { return name##_.insert(k); } \
  bool name##Del(K const &k) { return name##_.del(k); }   \
                                                          \
 private:                                                 \
  Name##Coll name##_{*this, attr##Name##_, #name};        \
                                                          \
 public:

// Declares a Pelgar value map and its accessors; leaves the access at public.
#define ZEL_PELGAR_MAP(name, Name, K, V)                                  \
 public:                                                                  \
  ZEL_ATTR_ID(attr##Name##_, #name);                                      \
  using Name##Coll = ::Pelgar::ValueMap<K, V>;                            \
  ZEL_PELGAR_COMMON_(name, Name, K)                                       \
  V name(K const &k) const { return name##_.get(k); }                     \
  bool name##Is(K const &k, V v) { return name##_.set(k, std::move(v)); } \
  V name##Del(K const &k) { return name##_.del(k); }                      \
                                                                          \
 private:                                                                 \
  Name##Coll name##_{*this, attr##Name##_, #name};                        \
                                                                          \
 public:
