#pragma once
// The storage behind every shared-memory collection: entries ordered by (key.hash(0), key), the
// order all participants of a shared table agree on, with positions that survive changes.
//
// A reader pins the entry it hands out (ReadIterator does): removing or replacing a pinned entry
// takes it out of the order at once but keeps it, as it was, until its last reader lets go, so a
// visitor may change the collection and still read the entry it was given.

#include <concepts>
#include <cstdint>
#include <iterator>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vesk/CollectionBase.h"
#include "zel/Collections.h"
#include "zel/Hash.h"
#include "zel/HashSlots.h"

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
 public:
  struct Entry {
    K key;
    V value;
  };

 private:
  struct Node : Entry {
    Node(std::uint32_t h, K const &k, V v) : Entry{k, std::move(v)}, hash(h) {}
    // A copy is nobody's pin.
    Node(Node const &o) : Entry(o), hash(o.hash) {}
    Node &operator=(Node const &o) {
      static_cast<Entry &>(*this) = o;
      hash = o.hash;
      return *this;
    }
    std::uint32_t hash;
    mutable std::uint32_t pins = 0;
    mutable bool retired = false;  // out of the order, kept for its readers
  };
  struct Probe {
    std::uint32_t hash;
    K const &key;
  };
  struct Less {
    using is_transparent = void;
    static bool less(std::uint32_t ha, K const &a, std::uint32_t hb, K const &b) {
      if (ha != hb) return ha < hb;
      return a < b;
    }
    bool operator()(Node const &a, Node const &b) const { return less(a.hash, a.key, b.hash, b.key); }
    bool operator()(Node const &a, Probe const &b) const { return less(a.hash, a.key, b.hash, b.key); }
    bool operator()(Probe const &a, Node const &b) const { return less(a.hash, a.key, b.hash, b.key); }
  };
  using Set = std::set<Node, Less>;
  // Pinned entries taken out of the order; one key may be there more than once.
  using Retired = std::multiset<Node, Less>;
  static_assert(std::is_same_v<typename Set::node_type, typename Retired::node_type>);
  // Point look-ups of a larger store go through a hash index of the set's nodes (whose positions
  // are stable), keeping each key's table hash: a read costs one probe instead of a walk down the
  // ordered tree, and an operation hashes its key once. A small store (a route's interface map)
  // has no index: its tree is as short as a probe and the index would outweigh its entries.
  static constexpr bool indexable = std::equality_comparable<K>;
  static constexpr std::size_t indexFrom = 16;
  using Index = Zel::detail::HashSlots<typename Set::const_iterator>;

 public:
  using key_type = K;
  using const_iterator = typename Set::const_iterator;

  HashOrderedStore() = default;
  // A copy indexes its own nodes; a move keeps them, and with them the index.
  HashOrderedStore(HashOrderedStore const &o) : set_(o.set_), gen_(o.gen_) { reindex(); }
  HashOrderedStore &operator=(HashOrderedStore const &o) {
    if (this != &o) {
      set_ = o.set_;
      gen_ = o.gen_;
      reindex();
    }
    return *this;
  }
  HashOrderedStore(HashOrderedStore &&) noexcept = default;
  HashOrderedStore &operator=(HashOrderedStore &&) noexcept = default;

  std::size_t size() const noexcept { return set_.size(); }
  bool empty() const noexcept { return set_.empty(); }
  V const *find(K const &k) const {
    auto it = locate(k, keyHash(k));
    return it == set_.end() ? nullptr : &it->value;
  }
  // Inserts or replaces; the displaced value goes to *old when there was one.
  bool put(K const &k, V v, V *old) {
    std::uint32_t const h = keyHash(k);
    auto it = locate(k, h);
    ++gen_;
    if (it == set_.end()) {
      add(h, k, std::move(v));
      return true;
    }
    if (it->pins) {
      // Its readers keep the entry as it was; the new value takes its place in a new node.
      *old = it->value;
      unindex(h, it);
      retire(it);
      add(h, k, std::move(v));
      return false;
    }
    // The value takes no part in the order.
    *old = std::exchange(const_cast<Node &>(*it).value, std::move(v));
    return false;
  }
  bool take(K const &k, V *out) {
    std::uint32_t const h = keyHash(k);
    auto it = locate(k, h);
    if (it == set_.end()) return false;
    ++gen_;
    unindex(h, it);
    if (it->pins) {
      *out = it->value;
      retire(it);
    } else {
      *out = std::move(const_cast<Node &>(*it).value);
      set_.erase(it);
    }
    return true;
  }
  void clear() {
    ++gen_;
    index_.clear();
    if (!pinned_) {
      set_.clear();
      return;
    }
    for (auto it = set_.begin(); it != set_.end();) {
      auto const at = it++;
      if (at->pins)
        retire(at);
      else
        set_.erase(at);
    }
  }
  K const &firstKey() const { return set_.begin()->key; }

  // What Zel::Cursor walks with: a generation that moves on every change, the entries in
  // (hash, key) order, and the position of a key or of the entry after it.
  std::uint64_t generation() const noexcept { return gen_; }
  const_iterator begin() const noexcept { return set_.begin(); }
  const_iterator end() const noexcept { return set_.end(); }
  // A present key is found through the index (a resumed walk's one look-up); an absent one by its position.
  const_iterator lowerBound(K const &k) const {
    std::uint32_t const h = keyHash(k);
    if constexpr (indexable) {
      if (indexed()) {
        if (auto const *it = index_.find(h, [&](const_iterator n) { return n->key == k; })) return *it;
      }
    }
    return set_.lower_bound(Probe{h, k});
  }
  const_iterator upperBound(K const &k) const { return set_.upper_bound(probe(k)); }
  static K const &keyOf(Entry const &e) noexcept { return e.key; }

  // A reader's hold on an entry it reads in place (an entry of this store).
  void pin(Entry const &e) const noexcept {
    if (node(e).pins++ == 0) ++pinned_;
  }
  // The last reader of a retired entry frees it.
  void unpin(Entry const &e) const {
    Node const &n = node(e);
    if (--n.pins) return;
    --pinned_;
    if (!n.retired) return;
    auto [it, end] = retired_.equal_range(Probe{n.hash, n.key});
    while (it != end && &*it != &n) ++it;
    if (it != end) retired_.erase(it);
  }

 private:
  static Node const &node(Entry const &e) noexcept { return static_cast<Node const &>(e); }
  // Out of the order, alive until its last reader lets go.
  void retire(const_iterator it) {
    it->retired = true;
    retired_.insert(set_.extract(it));
  }
  static Probe probe(K const &k) { return Probe{keyHash(k), k}; }
  bool indexed() const noexcept { return indexable && index_.capacity() != 0; }
  // A new node for k, of hash h, which is absent.
  void add(std::uint32_t h, K const &k, V &&v) {
    auto const added = set_.emplace(h, k, std::move(v)).first;
    if (indexed()) {
      try {
        index_.insert(h, added);
      } catch (...) {
        set_.erase(added);
        throw;
      }
    } else if (set_.size() >= indexFrom) {
      reindex();  // all or nothing: without its room the store stays unindexed
    }
  }
  void unindex(std::uint32_t h, const_iterator it) {
    const_iterator gone;
    if (indexed()) index_.take(h, [&](const_iterator n) { return n == it; }, &gone);
  }
  void reindex() {
    index_.clear();
    if constexpr (indexable) {
      if (set_.size() < indexFrom) return;
      index_.reserve(set_.size());
      for (auto it = set_.begin(); it != set_.end(); ++it) index_.insert(it->hash, it);
    }
  }
  const_iterator locate(K const &k, std::uint32_t h) const {
    if constexpr (indexable) {
      if (indexed()) {
        auto const *it = index_.find(h, [&](const_iterator n) { return n->key == k; });
        return it ? *it : set_.end();
      }
    }
    return set_.find(Probe{h, k});
  }

  Set set_;
  Index index_;
  std::uint64_t gen_ = 0;  // moves on every change; not a collection version
  mutable Retired retired_;
  mutable std::size_t pinned_ = 0;  // entries with readers
};

// The read iterator of a shared-memory collection: a Zel::Cursor over the store, where every step
// is a read that may report corruption. Coll provides checkRead(Read) and static deref(Entry) for
// what a step yields. The entry is read in place and pinned until the iterator reads again, moves
// on or goes, so what it handed out stays readable whatever the reader changes meanwhile. When the
// store changed since the last step the iterator re-seeks its key and, if that entry went, stands
// on the one after it. A copy stands at the same place and pins what it reads itself.
template <class Coll, class Store>
class ReadIterator {
  using Entry = typename Store::Entry;

 public:
  using difference_type = std::ptrdiff_t;
  using value_type = std::remove_cvref_t<decltype(Coll::deref(std::declval<Entry const &>()))>;

  ReadIterator() = default;
  ReadIterator(Coll const *c, Store const &s, Zel::Cursor<Store> cur) : c_(c), store_(&s), cur_(std::move(cur)) {}
  ReadIterator(ReadIterator const &o) : c_(o.c_), store_(o.store_), cur_(o.cur_) {}
  ReadIterator &operator=(ReadIterator const &o) {
    if (this != &o) {
      release();
      c_ = o.c_;
      store_ = o.store_;
      cur_ = o.cur_;
    }
    return *this;
  }
  ~ReadIterator() { release(); }

  // Past the end (the last entry went under the reader) reads as the blank entry.
  value_type const &operator*() const {
    static value_type const blank{};
    if (cur_.done()) {
      release();
      return blank;
    }
    Entry const &e = cur_.entry();
    if (&e != pinned_) {
      release();
      store_->pin(e);
      pinned_ = &e;
    }
    return Coll::deref(e);
  }
  value_type const *operator->() const { return &**this; }
  ReadIterator &operator++() {
    release();
    c_->checkRead(Read::advance);
    cur_.advance();
    return *this;
  }
  bool atEnd() const { return cur_.done(); }
  friend bool operator==(ReadIterator const &it, std::default_sentinel_t) { return it.atEnd(); }

 private:
  void release() const {
    if (pinned_) store_->unpin(*std::exchange(pinned_, nullptr));
  }

  Coll const *c_ = nullptr;
  Store const *store_ = nullptr;
  mutable Zel::Cursor<Store> cur_;
  mutable Entry const *pinned_ = nullptr;
};

}  // namespace ZelSharedMem
