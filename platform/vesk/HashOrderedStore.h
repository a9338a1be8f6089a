#pragma once
// The storage behind every shared-memory collection: entries ordered by (key.hash(0), key), the
// order all participants of a shared table agree on, with positions that survive changes.

#include <concepts>
#include <cstdint>
#include <iterator>
#include <map>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vesk/CollectionBase.h"
#include "zel/Hash.h"

namespace ZelSharedMem {

// A key's table hash: its own hash with seed 0 (or its seedless hash()); integers, enums and
// strings hash their bytes from seed 0.
template <class K>
std::uint32_t keyHash(K const &k) {
  if constexpr (requires {
                  { k.hash(std::uint32_t{0}) } -> std::convertible_to<std::uint32_t>;
                }) {
    return static_cast<std::uint32_t>(k.hash(std::uint32_t{0}));
  } else if constexpr (requires {
                         { k.hash() } -> std::convertible_to<std::uint32_t>;
                       }) {
    return static_cast<std::uint32_t>(k.hash());
  } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
    Zel::Hash h(0);
    h.hashMix(k);
    return h.result();
  } else {
    static_assert(std::is_convertible_v<K const &, std::string_view>, "shared-memory keys need hash(seed)");
    Zel::Hash h(0);
    h.hashMix(std::string_view(k));
    return h.result();
  }
}

template <class K, class V>
class HashOrderedStore {
  struct Slot {
    std::uint32_t hash;
    K key;
    friend bool operator<(Slot const &a, Slot const &b) {
      if (a.hash != b.hash) return a.hash < b.hash;
      return a.key < b.key;
    }
  };
  using Map = std::map<Slot, V>;

 public:
  struct Entry {
    K key;
    V value;
  };

  // A position that caches its entry, so the entry stays readable when the store changes, and
  // that re-seeks after any removal: it then moves on to the entry after its key.
  class Cursor {
   public:
    Cursor() = default;
    bool atEnd() const noexcept { return !has_; }
    Entry const &entry() const noexcept { return cur_; }
    void advance() {
      if (!has_) return;
      if (gen_ != s_->gen_) {
        it_ = s_->map_.upper_bound(Slot{hash_, cur_.key});
        gen_ = s_->gen_;
      } else {
        ++it_;
      }
      load();
    }

   private:
    friend class HashOrderedStore;
    Cursor(HashOrderedStore const *s, typename Map::const_iterator it) : s_(s), it_(it), gen_(s->gen_) { load(); }
    void load() {
      has_ = it_ != s_->map_.end();
      if (!has_) return;
      hash_ = it_->first.hash;
      cur_ = Entry{it_->first.key, it_->second};
    }
    HashOrderedStore const *s_ = nullptr;
    typename Map::const_iterator it_{};
    std::uint64_t gen_ = 0;
    std::uint32_t hash_ = 0;
    Entry cur_{};
    bool has_ = false;
  };

  std::size_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }
  V const *find(K const &k) const {
    auto it = map_.find(Slot{keyHash(k), k});
    return it == map_.end() ? nullptr : &it->second;
  }
  // Inserts or replaces; the displaced value goes to *old when there was one.
  bool put(K const &k, V v, V *old) {
    auto [it, inserted] = map_.try_emplace(Slot{keyHash(k), k}, std::move(v));
    if (!inserted) {
      *old = std::exchange(it->second, std::move(v));
    }
    ++gen_;
    return inserted;
  }
  bool take(K const &k, V *out) {
    auto it = map_.find(Slot{keyHash(k), k});
    if (it == map_.end()) return false;
    *out = std::move(it->second);
    map_.erase(it);
    ++gen_;
    return true;
  }
  void clear() {
    map_.clear();
    ++gen_;
  }
  K const &firstKey() const { return map_.begin()->first.key; }

  Cursor first() const { return Cursor(this, map_.begin()); }
  // At k when present, otherwise at the entry after it.
  Cursor from(K const &k) const { return Cursor(this, map_.lower_bound(Slot{keyHash(k), k})); }
  // The entry after k, whether k is present or not.
  Cursor after(K const &k) const { return Cursor(this, map_.upper_bound(Slot{keyHash(k), k})); }

 private:
  Map map_;
  std::uint64_t gen_ = 0;  // moves on every change; not a collection version
};

// The read iterator of a shared-memory collection: every step is a read that may report
// corruption. Coll provides checkRead(Read) and static deref(Entry) for what a step yields.
template <class Coll, class Store>
class ReadIterator {
 public:
  using difference_type = std::ptrdiff_t;
  using value_type = std::remove_cvref_t<decltype(Coll::deref(std::declval<typename Store::Entry const &>()))>;

  ReadIterator() = default;
  ReadIterator(Coll const *c, typename Store::Cursor cur) : c_(c), cur_(std::move(cur)) {}

  value_type const &operator*() const noexcept { return Coll::deref(cur_.entry()); }
  value_type const *operator->() const noexcept { return &**this; }
  ReadIterator &operator++() {
    c_->checkRead(Read::advance);
    cur_.advance();
    return *this;
  }
  bool atEnd() const noexcept { return cur_.atEnd(); }
  friend bool operator==(ReadIterator const &it, std::default_sentinel_t) noexcept { return it.atEnd(); }

 private:
  Coll const *c_ = nullptr;
  typename Store::Cursor cur_;
};

}  // namespace ZelSharedMem
