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

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "vesk/Entity.h"
#include "vesk/HashOrderedStore.h"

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
class ValueSet : public PelgarValueMapBase {
 public:
  using key_type = K;
  using Store = ZelSharedMem::HashOrderedStore<K, detail::Unit>;
  using iterator = ZelSharedMem::ReadIterator<ValueSet, Store>;

  template <class Owner>
  ValueSet(Owner &owner, Zel::AttrId attr, std::string name)
      : PelgarValueMapBase(owner, ZelSharedMem::registryOf(owner), attr, std::move(name)) {}

  bool has(K const &k) const {
    checkRead(ZelSharedMem::Read::lookup);
    return store_.find(k) != nullptr;
  }
  std::size_t size() const noexcept { return store_.size(); }
  bool empty() const noexcept { return store_.empty(); }
  // The first element, or none.
  std::optional<K> first() const {
    checkRead(ZelSharedMem::Read::iterStart);
    auto c = store_.first();
    return c.atEnd() ? std::nullopt : std::optional<K>(c.entry().key);
  }
  // The element after k (present or not), or none.
  std::optional<K> next(K const &after) const {
    checkRead(ZelSharedMem::Read::advance);
    auto c = store_.after(after);
    return c.atEnd() ? std::nullopt : std::optional<K>(c.entry().key);
  }
  iterator begin() const {
    checkRead(ZelSharedMem::Read::iterStart);
    return iterator(this, store_.first());
  }
  iterator iterFrom(K const &k) const {
    checkRead(ZelSharedMem::Read::iterStart);
    return iterator(this, store_.from(k));
  }
  std::default_sentinel_t end() const noexcept { return {}; }
  static K const &deref(typename Store::Entry const &e) noexcept { return e.key; }

  // Publishes only when k was absent; false when it was present or refused for capacity.
  bool insert(K const &k) {
    if (store_.find(k)) return false;
    if (!admits(true, store_.size())) return false;
    detail::Unit u;
    store_.put(k, u, &u);
    ++isCount_;
    publish(k);
    return true;
  }
  // Publishes only when k was present; returns whether it was.
  bool del(K const &k) {
    detail::Unit u;
    if (!store_.take(k, &u)) return false;
    ++delCount_;
    publish(k);
    return true;
  }
  void delAll() {
    if (!publisher()->hasNotifiees()) {
      store_.clear();
      return;
    }
    while (!store_.empty()) {
      K const k = store_.firstKey();
      del(k);
    }
  }

 private:
  void publish(K const &k) {
    ++notifyCount_;
    publisher()->notifyKey(attr(), k);
  }
  Store store_;
};

template <class K, class V>
class ValueMap : public PelgarValueMapBase {
 public:
  using key_type = K;
  using mapped_type = V;
  using Store = ZelSharedMem::HashOrderedStore<K, V>;
  using Entry = typename Store::Entry;
  using iterator = ZelSharedMem::ReadIterator<ValueMap, Store>;

  template <class Owner>
  ValueMap(Owner &owner, Zel::AttrId attr, std::string name)
      : PelgarValueMapBase(owner, ZelSharedMem::registryOf(owner), attr, std::move(name)) {}

  V get(K const &k) const {
    checkRead(ZelSharedMem::Read::lookup);
    auto const *v = store_.find(k);
    return v ? *v : V{};
  }
  bool has(K const &k) const {
    checkRead(ZelSharedMem::Read::lookup);
    return store_.find(k) != nullptr;
  }
  std::size_t size() const noexcept { return store_.size(); }
  bool empty() const noexcept { return store_.empty(); }
  std::optional<K> first() const {
    checkRead(ZelSharedMem::Read::iterStart);
    auto c = store_.first();
    return c.atEnd() ? std::nullopt : std::optional<K>(c.entry().key);
  }
  std::optional<K> next(K const &after) const {
    checkRead(ZelSharedMem::Read::advance);
    auto c = store_.after(after);
    return c.atEnd() ? std::nullopt : std::optional<K>(c.entry().key);
  }
  iterator begin() const {
    checkRead(ZelSharedMem::Read::iterStart);
    return iterator(this, store_.first());
  }
  iterator iterFrom(K const &k) const {
    checkRead(ZelSharedMem::Read::iterStart);
    return iterator(this, store_.from(k));
  }
  std::default_sentinel_t end() const noexcept { return {}; }
  static Entry const &deref(Entry const &e) noexcept { return e; }

  // Inserts or replaces; an equal value changes nothing. False only when refused for capacity.
  bool set(K const &k, V v) {
    auto const *cur = store_.find(k);
    if (cur && detail::same(*cur, v)) return true;
    if (!admits(cur == nullptr, store_.size())) return false;
    V old{};
    bool const inserted = store_.put(k, std::move(v), &old);
    ++isCount_;
    publish(k, inserted ? nullptr : &old);
    return true;
  }
  // The removed value, or V{}; publishes only on a removal.
  V del(K const &k) {
    V old{};
    if (!store_.take(k, &old)) return old;
    ++delCount_;
    publish(k, &old);
    return old;
  }
  void delAll() {
    if (!publisher()->hasNotifiees()) {
      store_.clear();
      return;
    }
    while (!store_.empty()) {
      K const k = store_.firstKey();
      del(k);
    }
  }

 private:
  void publish(K const &k, V const *previous) {
    ++notifyCount_;
    publisher()->notifyKey(attr(), k, previous);
  }
  Store store_;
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
