#pragma once
// The storage behind every shared-memory collection: entries ordered by (key.hash(0), key), the
// order all participants of a shared table agree on, with positions that survive changes.
//
// A reader pins the entry it hands out (ReadIterator does): removing or replacing a pinned entry
// takes it out of the order at once but keeps it, as it was, until its last reader lets go, so a
// visitor may change the collection and still read the entry it was given.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk/CollectionBase.h"
#include "vorn/RecordPool.h"
#include "zel/BTree.h"
#include "zel/Collections.h"
#include "zel/Hash.h"
#include "zel/HashSlots.h"

namespace ZelSharedMem {

namespace detail {
// Where a store's nodes live: the heap, or a record pool for a value type that says
// `static constexpr bool storeNodesPooled = true` (one entry per route, made and released on its
// agent's loop, as Vorn::RecordPool asks).
template <class N, bool pooled>
struct StoreNodeMemory {};
template <class N>
struct StoreNodeMemory<N, true> {
  static void *operator new(std::size_t n) { return Vorn::RecordPool<N>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<N>::give(p, n); }
};
template <class V>
inline constexpr bool storeNodesPooled = requires { requires V::storeNodesPooled; };
}  // namespace detail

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
  // Every entry is a node of its own, whose address never changes while it lives: readers pin
  // nodes, and the point index keeps them.
  struct Node : Entry, detail::StoreNodeMemory<Node, detail::storeNodesPooled<V>> {
    Node(std::uint32_t h, K const &k, V v) : Entry{k, std::move(v)}, hash(h) {}
    // A copy is nobody's pin and in no chain.
    Node(Node const &o) : Entry(o), hash(o.hash) {}
    Node &operator=(Node const &) = delete;
    std::uint32_t hash;
    mutable std::uint32_t pins = 0;
    mutable bool retired = false;      // out of the order, kept for its readers
    std::uint32_t waiting = notWaiting;  // its place among the nodes not yet in the order
    Node *sameHash = nullptr;          // the next node of this hash, in key order
  };
  static constexpr std::uint32_t notWaiting = ~std::uint32_t{0};
  // The order: a B-tree from each hash present to the first node of that hash, the rest of its
  // nodes chained behind it in key order. The tree's keys are plain hashes, so a descent compares
  // words packed in a few cache lines and never reads a node; a walk reads the leaves in turn.
  // Equal hashes are rare, and their chains short.
  using Order = Zel::BTreeMap<std::uint32_t, Node *>;
  // Point look-ups of a larger store go through a hash index of the nodes, keeping each key's
  // table hash: a read costs one probe instead of a descent, and an operation hashes its key
  // once. A small store (a route's interface map) has no index: its tree is as short as a probe
  // and the index would outweigh its entries.
  //
  // An indexed store puts a new node into the order only when somebody next asks for the order
  // (a walk, a bound, the first key, a copy): until then it waits, with its hash, in a list that
  // the first such question sorts and merges, so that a run of inserts in random hash order costs
  // one sort and an insert in ascending order each instead of a descent to a cold leaf each. Every
  // insert moves the generation, so no position taken before it is used after the merge.
  static constexpr bool indexable = std::equality_comparable<K>;
  static constexpr std::size_t indexFrom = 16;
  using Index = Zel::detail::HashSlots<Node *>;

  static bool same(K const &a, K const &b) {
    if constexpr (std::equality_comparable<K>)
      return a == b;
    else
      return !(a < b) && !(b < a);
  }

 public:
  using key_type = K;

  // A position in (hash, key) order: a node and the tree entry of its hash. Like every position
  // in a tree it does not survive a change of the store; Zel::Cursor re-seeks by key.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry const *;
    using reference = Entry const &;

    const_iterator() = default;
    reference operator*() const noexcept { return *node_; }
    pointer operator->() const noexcept { return node_; }
    const_iterator &operator++() {
      node_ = node_->sameHash;
      if (!node_ && ++at_ != order_->end()) node_ = at_->second;
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const_iterator const &a, const_iterator const &b) noexcept { return a.node_ == b.node_; }

   private:
    friend class HashOrderedStore;
    const_iterator(Order const *order, typename Order::const_iterator at, Node const *node)
        : order_(order), at_(at), node_(node) {}
    Order const *order_ = nullptr;
    typename Order::const_iterator at_{};
    Node const *node_ = nullptr;  // null at the end
  };

  HashOrderedStore() = default;
  // A copy has nodes and an index of its own; a move keeps them. A store whose content an
  // assignment or a move replaces moves its generation past both stores' own (see generation()).
  HashOrderedStore(HashOrderedStore const &o) : gen_(o.gen_) { copyFrom(o); }
  HashOrderedStore &operator=(HashOrderedStore const &o) {
    if (this != &o) {
      HashOrderedStore copy(o);
      std::uint64_t const past = std::max(gen_, o.gen_) + 1;
      swap(copy);
      gen_ = past;
    }
    return *this;
  }
  HashOrderedStore(HashOrderedStore &&o) noexcept
      : order_(std::move(o.order_)),
        index_(std::move(o.index_)),
        size_(std::exchange(o.size_, 0)),
        gen_(o.gen_++),
        retired_(std::move(o.retired_)),
        waiting_(std::move(o.waiting_)),
        pinned_(std::exchange(o.pinned_, 0)) {}
  HashOrderedStore &operator=(HashOrderedStore &&o) noexcept {
    if (this != &o) {
      std::uint64_t const past = std::max(gen_, o.gen_) + 1;
      HashOrderedStore gone(std::move(*this));
      swap(o);
      gen_ = past;
      o.gen_ = past;
    }
    return *this;
  }
  ~HashOrderedStore() {
    freeOrdered();
    freeWaiting();
    for (Node *n : retired_) delete n;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // The table hash of k, which the hashed overloads below take, so that a caller that looks a
  // key up and then stores it hashes it once.
  static std::uint32_t hashOf(K const &k) { return keyHash(k); }
  V const *find(K const &k) const { return find(k, keyHash(k)); }
  // h is hashOf(k).
  V const *find(K const &k, std::uint32_t h) const {
    Node *n = locate(k, h);
    return n ? &n->value : nullptr;
  }
  // Inserts or replaces; the displaced value goes to *old when there was one.
  bool put(K const &k, V v, V *old) { return put(k, keyHash(k), std::move(v), old); }
  // h is hashOf(k).
  bool put(K const &k, std::uint32_t h, V v, V *old) {
    Node *n = locate(k, h);
    ++gen_;
    if (!n) {
      add(h, k, std::move(v));
      return true;
    }
    if (n->pins) {
      // Its readers keep the entry as it was; the new value takes its place in a new node.
      *old = n->value;
      auto fresh = std::make_unique<Node>(h, k, std::move(v));
      retired_.reserve(retired_.size() + 1);
      if (indexed()) roomToWait();
      unindex(n);
      displace(n);
      retire(n);
      place(fresh.get());
      index(fresh.release());
      return false;
    }
    // The value takes no part in the order.
    *old = std::exchange(n->value, std::move(v));
    return false;
  }
  // Inserts k, which is absent: the caller has just looked it up under h (hashOf(k)) and changed
  // nothing since, so the store need not look again.
  void putNew(K const &k, std::uint32_t h, V v) {
    ++gen_;
    add(h, k, std::move(v));
  }
  bool take(K const &k, V *out) {
    Node *n = locate(k, keyHash(k));
    if (!n) return false;
    ++gen_;
    if (n->pins) retired_.reserve(retired_.size() + 1);
    unindex(n);
    displace(n);
    if (n->pins) {
      *out = n->value;
      retire(n);
    } else {
      *out = std::move(n->value);
      delete n;
    }
    return true;
  }
  void clear() {
    ++gen_;
    index_.clear();
    if (pinned_) {
      retired_.reserve(retired_.size() + pinned_);
      for (auto const &[h, n] : waiting_) {
        n->waiting = notWaiting;
        if (n->pins) {
          n->retired = true;
          retired_.push_back(n);
        } else {
          delete n;
        }
      }
      for (auto const &[h, first] : order_)
        for (Node *n = first; n;) {
          Node *const next = std::exchange(n->sameHash, nullptr);
          if (n->pins) {
            n->retired = true;
            retired_.push_back(n);
          } else {
            delete n;
          }
          n = next;
        }
    } else {
      freeOrdered();
      freeWaiting();
    }
    waiting_.clear();
    order_.clear();
    size_ = 0;
  }
  K const &firstKey() const {
    merge();
    return order_.begin()->second->key;
  }

  // What Zel::Cursor walks with: a generation that moves on every change, the entries in
  // (hash, key) order, and the position of a key or of the entry after it. A store's generation
  // never comes back to a value it had, so a reader that finds it unchanged may use the
  // positions and entries it took under it.
  std::uint64_t generation() const noexcept { return gen_; }
  const_iterator begin() const {
    merge();
    return at(order_.begin());
  }
  const_iterator end() const noexcept { return const_iterator(&order_, order_.end(), nullptr); }
  const_iterator lowerBound(K const &k) const {
    return bound(k, [&](Node const *n) { return !(n->key < k); });
  }
  const_iterator upperBound(K const &k) const {
    return bound(k, [&](Node const *n) { return k < n->key; });
  }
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
    for (std::size_t i = 0; i < retired_.size(); ++i) {
      if (retired_[i] != &n) continue;
      retired_[i] = retired_.back();
      retired_.pop_back();
      delete &n;
      return;
    }
  }

 private:
  static Node const &node(Entry const &e) noexcept { return static_cast<Node const &>(e); }

  void swap(HashOrderedStore &o) noexcept {
    order_.swap(o.order_);
    index_.swap(o.index_);
    std::swap(size_, o.size_);
    std::swap(gen_, o.gen_);
    retired_.swap(o.retired_);
    waiting_.swap(o.waiting_);
    std::swap(pinned_, o.pinned_);
  }
  // The entries of o in order, appended: the copy's leaves come out full.
  void copyFrom(HashOrderedStore const &o) {
    o.merge();
    try {
      for (auto const &[h, first] : o.order_) {
        auto head = std::make_unique<Node>(*first);
        Node *tail = head.get();
        order_.try_emplace(h, head.get());  // ascending: each goes at the end
        head.release();
        ++size_;
        for (Node const *n = first->sameHash; n; n = n->sameHash) {
          tail->sameHash = new Node(*n);
          tail = tail->sameHash;
          ++size_;
        }
      }
      reindex();
    } catch (...) {
      freeOrdered();
      throw;
    }
  }
  void freeOrdered() noexcept {
    for (auto const &[h, first] : order_)
      for (Node *n = first; n;) delete std::exchange(n, n->sameHash);
  }
  void freeWaiting() noexcept {
    for (auto const &[h, n] : waiting_) delete n;
  }

  const_iterator at(typename Order::const_iterator it) const noexcept {
    return const_iterator(&order_, it, it == order_.end() ? nullptr : it->second);
  }
  // The first node of k's hash for which from(node) holds, or the first node of a later hash.
  template <class From>
  const_iterator bound(K const &k, From const &from) const {
    merge();
    std::uint32_t const h = keyHash(k);
    auto it = order_.lower_bound(h);
    if (it == order_.end() || it->first != h) return at(it);
    for (Node const *n = it->second; n; n = n->sameHash)
      if (from(n)) return const_iterator(&order_, it, n);
    return at(++it);
  }

  // Out of the order and the index already, alive until its last reader lets go.
  void retire(Node *n) {
    n->retired = true;
    retired_.push_back(n);
  }
  // A new node for k, of hash h, which is absent.
  void add(std::uint32_t h, K const &k, V &&v) {
    auto n = std::make_unique<Node>(h, k, std::move(v));
    if (indexed()) {
      // The only steps that may fail come first.
      index_.reserve(size_ + 1);
      roomToWait();
    }
    place(n.get());
    Node *const added = n.release();
    if (indexed())
      index_.insert(h, added);
    else if (size_ >= indexFrom)
      reindex();  // all or nothing: without its room the store stays unindexed
  }
  // Room for one more waiting node, growing by doubling.
  void roomToWait() {
    if (waiting_.size() == waiting_.capacity()) waiting_.reserve(2 * waiting_.size() + 8);
  }
  // A node that is in no chain joins the store: an indexed store queues it for the order (room
  // reserved by the caller), a small one links it at once. Counts it.
  void place(Node *n) {
    if (indexed()) {
      n->waiting = static_cast<std::uint32_t>(waiting_.size());
      waiting_.emplace_back(n->hash, n);
    } else {
      link(n);
    }
    ++size_;
  }
  // The node leaves the order, or the queue for it. Uncounts it.
  void displace(Node *n) noexcept {
    --size_;
    if (n->waiting == notWaiting) {
      unlink(n);
      return;
    }
    auto const at = std::exchange(n->waiting, notWaiting);
    waiting_[at] = waiting_.back();
    waiting_[at].second->waiting = at;
    waiting_.pop_back();
  }
  // The waiting nodes join the order, in (hash, key) order: the tree's inserts then go to
  // neighbouring leaves in turn. The store's content, and so its generation, stay as they were.
  void merge() const {
    if (waiting_.empty()) return;
    std::sort(waiting_.begin(), waiting_.end(), [](Waiting const &a, Waiting const &b) {
      return a.first != b.first ? a.first < b.first : a.second->key < b.second->key;
    });
    auto &self = const_cast<HashOrderedStore &>(*this);
    std::size_t done = 0;
    try {
      for (; done < waiting_.size(); ++done) {
        Node *const n = waiting_[done].second;
        self.link(n);
        n->waiting = notWaiting;
      }
    } catch (...) {
      waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(done));
      for (std::size_t i = 0; i < waiting_.size(); ++i) waiting_[i].second->waiting = static_cast<std::uint32_t>(i);
      throw;
    }
    waiting_.clear();
  }
  // Puts a node that is in no chain into the order.
  void link(Node *n) {
    auto const [it, fresh] = order_.try_emplace(n->hash, n);
    if (fresh) return;
    Node *&first = it->second;
    if (n->key < first->key) {
      n->sameHash = first;
      first = n;
      return;
    }
    Node *prev = first;
    while (prev->sameHash && prev->sameHash->key < n->key) prev = prev->sameHash;
    n->sameHash = prev->sameHash;
    prev->sameHash = n;
  }
  // Takes a node out of the order and its chain.
  void unlink(Node *n) noexcept {
    auto it = order_.find(n->hash);
    if (it->second == n) {
      if (n->sameHash)
        it->second = n->sameHash;
      else
        order_.erase(it);
    } else {
      Node *prev = it->second;
      while (prev->sameHash != n) prev = prev->sameHash;
      prev->sameHash = n->sameHash;
    }
    n->sameHash = nullptr;
  }
  bool indexed() const noexcept { return indexable && index_.capacity() != 0; }
  void index(Node *n) {
    if (indexed()) index_.insert(n->hash, n);
  }
  void unindex(Node *n) noexcept {
    Node *gone = nullptr;
    if (indexed()) index_.take(n->hash, [&](Node *m) { return m == n; }, &gone);
  }
  void reindex() {
    merge();  // an index comes and goes with no node waiting
    index_.clear();
    if constexpr (indexable) {
      if (size_ < indexFrom) return;
      index_.reserve(size_);
      for (auto const &[h, first] : order_)
        for (Node *n = first; n; n = n->sameHash) index_.insert(h, n);
    }
  }
  Node *locate(K const &k, std::uint32_t h) const {
    if constexpr (indexable) {
      if (indexed()) {
        auto const *n = index_.find(h, [&](Node *m) { return m->key == k; });
        return n ? *n : nullptr;
      }
    }
    auto it = order_.find(h);
    if (it == order_.end()) return nullptr;
    for (Node *n = it->second; n; n = n->sameHash)
      if (same(n->key, k)) return n;
    return nullptr;
  }

  Order order_;
  Index index_;
  std::size_t size_ = 0;
  std::uint64_t gen_ = 0;                 // moves on every change; not a collection version
  mutable std::vector<Node *> retired_;  // out of the order, waiting for their last reader
  // Nodes of an indexed store not in the order yet, with their hashes: the order's first
  // reader merges them.
  using Waiting = std::pair<std::uint32_t, Node *>;
  mutable std::vector<Waiting> waiting_;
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
