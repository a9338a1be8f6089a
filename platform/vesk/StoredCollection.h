#pragma once
// The read side that every keyed shared-memory collection (Vesk table, Pelgar value set or map)
// has over its HashOrderedStore, each read checked for injected corruption first, and delAll:
// one key at a time through the collection's own del while the publisher has notifiees,
// otherwise everything dropped silently.
//
// Coll derives from StoredCollection<Coll, Base, K, V> and provides del(k) and static
// deref(Entry), what an iteration step yields; Base is the kind's CollectionBase, with its
// corruption handler. get, first and next are protected: each kind makes public those it offers.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "vesk/CollectionBase.h"
#include "vesk/HashOrderedStore.h"

namespace ZelSharedMem {

template <class Coll, class Base, class K, class V>
class StoredCollection : public Base {
 public:
  using key_type = K;
  using Store = HashOrderedStore<K, V>;
  using Entry = typename Store::Entry;
  using iterator = ReadIterator<Coll, Store>;

  bool has(K const &k) const {
    this->checkRead(Read::lookup);
    return store_.find(k) != nullptr;
  }
  std::size_t size() const noexcept { return store_.size(); }
  bool empty() const noexcept { return store_.empty(); }
  // Moves on every change and never comes back to a value it had: while it stands, a value read
  // in place is still there, and a look-up would read what it read before.
  std::uint64_t generation() const noexcept { return store_.generation(); }

  iterator begin() const {
    this->checkRead(Read::iterStart);
    return iterator(self(), store_, Zel::Cursor<Store>(store_));
  }
  // At k when present, otherwise at the entry after it.
  iterator iterFrom(K const &k) const {
    this->checkRead(Read::iterStart);
    return iterator(self(), store_, Zel::Cursor<Store>(store_, k));
  }
  std::default_sentinel_t end() const noexcept { return {}; }

  void delAll() {
    if (!this->publisher()->hasNotifiees()) {
      store_.clear();
      return;
    }
    while (!store_.empty()) {
      K const k = store_.firstKey();
      static_cast<Coll *>(this)->del(k);
    }
  }

 protected:
  // `owner` publishes the changes under `attr`; a table entity owner is also the registry.
  template <class Owner>
  StoredCollection(Owner &owner, Zel::AttrId attr, std::string name)
      : Base(owner, registryOf(owner), attr, std::move(name)) {}

  // The value at k in place, or null; valid until the collection changes.
  V const *find(K const &k) const {
    this->checkRead(Read::lookup);
    return store_.find(k);
  }
  // The value at k, or V{}.
  V get(K const &k) const {
    this->checkRead(Read::lookup);
    auto const *v = store_.find(k);
    return v ? *v : V{};
  }
  // The first key, or none.
  std::optional<K> first() const {
    this->checkRead(Read::iterStart);
    if (store_.empty()) return std::nullopt;
    return store_.begin()->key;
  }
  // The key after k (present or not), or none.
  std::optional<K> next(K const &after) const {
    this->checkRead(Read::advance);
    auto it = store_.upperBound(after);
    return it == store_.end() ? std::nullopt : std::optional<K>(it->key);
  }

  // One change of k: the key alone, or with the previous value (null for a new key).
  void publish(K const &k) {
    ++this->notifyCount_;
    this->publisher()->notifyKey(this->attr(), k);
  }
  void publish(K const &k, V const *previous) {
    ++this->notifyCount_;
    this->publisher()->notifyKey(this->attr(), k, previous);
  }

  Store store_;

 private:
  Coll const *self() const noexcept { return static_cast<Coll const *>(this); }
};

}  // namespace ZelSharedMem
