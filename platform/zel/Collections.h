#pragma once
// The framework's collections. Ordered ones iterate in ascending key order ("collection order")
// and sit on a B+-tree; hash ones keep insertion order over a hash index, for places where order
// does not matter but tests still want determinism. Every collection advances a modification
// version on each insert, replace or remove, so walks and cursors can tell that it changed under
// them.
//
// Never keep an iterator, or a pointer from find(), of an ordered collection across an insert or a
// removal (even of another key, even one made by a reaction the call triggered): entries move
// between tree nodes. Walk with a Zel::Cursor where the walk may change the collection.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <utility>

#include "zel/BTree.h"
#include "zel/Hash.h"
#include "zel/HashSlots.h"

namespace Zel {

// Every change moves a 64-bit generation on; the collection's version is that generation modulo
// 2^23 (only equality matters). Cursors compare generations, which never wrap in practice, so a
// cursor cannot mistake 2^23 changes for none.
class Versioned {
 public:
  std::uint32_t version() const noexcept { return static_cast<std::uint32_t>(generation_ & 0x7fffffu); }
  std::uint64_t generation() const noexcept { return generation_; }

 protected:
  void bump() noexcept { ++generation_; }

 private:
  std::uint64_t generation_ = 0;
};

template <class K, class V>
class OrderedMap : public Versioned {
  using Map = BTreeMap<K, V>;

 public:
  using key_type = K;
  using mapped_type = V;
  using const_iterator = typename Map::const_iterator;

  std::size_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }
  bool has(K const &k) const { return map_.find(k) != map_.end(); }
  V const *find(K const &k) const {
    auto it = map_.find(k);
    return it == map_.end() ? nullptr : &it->second;
  }
  V *findMutable(K const &k) {
    auto it = map_.find(k);
    return it == map_.end() ? nullptr : &it->second;
  }

  // Inserts or replaces. Returns true when the key was new.
  bool put(K const &k, V v) {
    bump();
    auto [it, inserted] = map_.try_emplace(k, std::move(v));
    if (!inserted) it->second = std::move(v);
    return inserted;
  }
  // Inserts k when absent, in one descent; changes nothing (and keeps v) when k is present.
  bool putNew(K const &k, V &&v) {
    auto const inserted = map_.try_emplace(k, std::move(v)).second;
    if (inserted) bump();
    return inserted;
  }
  // The value of k, inserting the one make() returns when k is absent, in one descent; make runs
  // only then and must not change the map. The value and whether it is new.
  template <class Make>
  std::pair<V *, bool> putNewWith(K const &k, Make &&make) {
    auto const [it, inserted] = map_.tryEmplaceWith(k, std::forward<Make>(make));
    if (inserted) bump();
    return {&it->second, inserted};
  }
  // Inserts or replaces, handing back the displaced value; *hadOld tells whether there was one.
  V exchange(K const &k, V v, bool *hadOld) {
    bump();
    auto [it, inserted] = map_.try_emplace(k, std::move(v));
    *hadOld = !inserted;
    if (inserted) return V{};
    return std::exchange(it->second, std::move(v));
  }
  bool erase(K const &k) { return take(k, nullptr); }
  // Removes the key, moving its value to *out when given. False when absent.
  bool take(K const &k, V *out) {
    auto it = map_.find(k);
    if (it == map_.end()) return false;
    bump();
    if (out) *out = std::move(it->second);
    map_.erase(it);
    return true;
  }
  void clear() {
    if (map_.empty()) return;
    bump();
    map_.clear();
  }

  const_iterator begin() const noexcept { return map_.begin(); }
  const_iterator end() const noexcept { return map_.end(); }
  const_iterator lowerBound(K const &k) const { return map_.lower_bound(k); }
  const_iterator upperBound(K const &k) const { return map_.upper_bound(k); }
  K const &firstKey() const { return map_.begin()->first; }

 private:
  Map map_;
};

template <class K>
class OrderedSet : public Versioned {
  using Set = BTreeSet<K>;

 public:
  using key_type = K;
  using const_iterator = typename Set::const_iterator;

  std::size_t size() const noexcept { return set_.size(); }
  bool empty() const noexcept { return set_.empty(); }
  bool has(K const &k) const { return set_.find(k) != set_.end(); }
  // True when k was absent.
  bool insert(K const &k) {
    bool const added = set_.insert(k).second;
    if (added) bump();
    return added;
  }
  bool erase(K const &k) {
    bool const removed = set_.erase(k) != 0;
    if (removed) bump();
    return removed;
  }
  void clear() {
    if (set_.empty()) return;
    bump();
    set_.clear();
  }
  const_iterator begin() const noexcept { return set_.begin(); }
  const_iterator end() const noexcept { return set_.end(); }
  const_iterator lowerBound(K const &k) const { return set_.lower_bound(k); }
  const_iterator upperBound(K const &k) const { return set_.upper_bound(k); }

 private:
  Set set_;
};

namespace detail {

// Insertion-ordered entries (a key, or a key with its value) over a hash index from key to list
// node, which keeps each key's hash: an operation hashes its key once, and growing the index
// hashes nothing. A cursor pins the node it stands on: removing a pinned entry takes it out of the index
// and of every walk but keeps the node until the last cursor leaves it, so the cursor moves on
// from there. Plain iterators skip such nodes; like every iterator they must not be held across
// a removal of the entry they point at.
template <class K, class Entry>
class HashIndex : public Versioned {
 protected:
  struct Node {
    template <class... Args>
    explicit Node(Args &&...args) : entry(std::forward<Args>(args)...) {}
    Entry entry;
    mutable std::uint32_t pins = 0;
    bool removed = false;
  };
  using List = std::list<Node>;
  using NodeIt = typename List::const_iterator;

 public:
  using key_type = K;
  static constexpr bool pinnedCursor = true;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry const *;
    using reference = Entry const &;

    const_iterator() = default;
    reference operator*() const noexcept { return it_->entry; }
    pointer operator->() const noexcept { return &it_->entry; }
    const_iterator &operator++() {
      ++it_;
      skip();
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const_iterator const &a, const_iterator const &b) noexcept { return a.it_ == b.it_; }

   private:
    friend class HashIndex;
    const_iterator(NodeIt it, NodeIt end) : it_(it), end_(end) { skip(); }
    void skip() {
      while (it_ != end_ && it_->removed) ++it_;
    }
    NodeIt it_{};
    NodeIt end_{};
  };

  HashIndex() = default;
  HashIndex(HashIndex const &o) : Versioned(o) {
    index_.reserve(o.size());
    for (auto const &e : o) {
      list_.emplace_back(e);
      index_.insert(keyHash(keyOf(e)), std::prev(list_.end()));
    }
  }
  HashIndex &operator=(HashIndex const &o) {
    if (this != &o) {
      HashIndex copy(o);
      swap(copy);
    }
    return *this;
  }
  ~HashIndex() = default;

  std::size_t size() const noexcept { return index_.size(); }
  bool empty() const noexcept { return index_.empty(); }
  bool has(K const &k) const { return slot(k, keyHash(k)) != nullptr; }
  // Room for n entries in the index, so filling a collection of known size does not rehash.
  void reserve(std::size_t n) { index_.reserve(n); }
  void clear() {
    if (index_.empty()) return;
    bump();
    index_.clear();
    for (auto it = list_.begin(); it != list_.end();) {
      if (it->pins) {
        it->removed = true;
        ++it;
      } else {
        it = list_.erase(it);
      }
    }
  }
  const_iterator begin() const noexcept { return const_iterator(list_.begin(), list_.end()); }
  const_iterator end() const noexcept { return const_iterator(list_.end(), list_.end()); }

  static K const &keyOf(Entry const &e) noexcept {
    if constexpr (requires { e.first; })
      return e.first;
    else
      return e;
  }
  // The hash the index keeps for k; the hashed overloads of a collection take it, so that a caller
  // that looks a key up and then inserts it hashes it once.
  static std::uint32_t keyHash(K const &k) noexcept { return static_cast<std::uint32_t>(KeyHash<K>{}(k)); }

  // The cursor's side: the live node at or after `it`, pinning and unpinning.
  NodeIt firstNode() const noexcept { return liveFrom(list_.begin()); }
  NodeIt endNode() const noexcept { return list_.end(); }
  NodeIt liveFrom(NodeIt it) const noexcept {
    while (it != list_.end() && it->removed) ++it;
    return it;
  }
  static void pin(NodeIt it) noexcept { ++it->pins; }
  void unpin(NodeIt it) const noexcept {
    if (--it->pins == 0 && it->removed) const_cast<List &>(list_).erase(it);
  }

 protected:
  Entry const *entry(K const &k, std::uint32_t h) const {
    auto const *it = slot(k, h);
    return it ? &(*it)->entry : nullptr;
  }
  Entry *entry(K const &k, std::uint32_t h) {
    auto const *it = slot(k, h);
    return it ? &(*it)->entry : nullptr;
  }
  // k's entry, or (entry null) where its index slot goes: a look-up an insert of k then uses.
  struct Look {
    Entry *entry;
    std::size_t free;
  };
  Look look(K const &k, std::uint32_t h) {
    auto const at = index_.lookUp(h, [&](typename List::iterator it) { return keyOf(it->entry) == k; });
    return {at.found ? &(*at.found)->entry : nullptr, at.free};
  }
  // Appends the entry built from k and args; k, of hash h, must be absent, and `at` its look-up
  // with nothing inserted or removed since. Does not bump the version.
  template <class... Args>
  void append(Look const &at, K const &k, std::uint32_t h, Args &&...args) {
    list_.emplace_back(k, std::forward<Args>(args)...);
    try {
      index_.insertAt(at.free, h, std::prev(list_.end()));
    } catch (...) {
      list_.pop_back();
      throw;
    }
  }
  // Removes k's entry after handing it to onRemove (which may move out of it); bumps the version.
  // False when absent.
  template <class OnRemove>
  bool remove(K const &k, OnRemove &&onRemove) {
    typename List::iterator node;
    if (!index_.take(keyHash(k), [&](typename List::iterator it) { return keyOf(it->entry) == k; }, &node))
      return false;
    bump();
    onRemove(node->entry);
    if (node->pins)
      node->removed = true;
    else
      list_.erase(node);
    return true;
  }

 private:
  void swap(HashIndex &o) noexcept {
    std::swap(static_cast<Versioned &>(*this), static_cast<Versioned &>(o));
    list_.swap(o.list_);
    index_.swap(o.index_);
  }

  typename List::iterator const *slot(K const &k, std::uint32_t h) const {
    return index_.find(h, [&](typename List::iterator it) { return keyOf(it->entry) == k; });
  }

  List list_;
  HashSlots<typename List::iterator> index_;
};

}  // namespace detail

template <class K, class V>
class HashMap : public detail::HashIndex<K, std::pair<K const, V>> {
 public:
  using mapped_type = V;

  V const *find(K const &k) const { return find(k, this->keyHash(k)); }
  V const *find(K const &k, std::uint32_t h) const {
    auto const *e = this->entry(k, h);
    return e ? &e->second : nullptr;
  }
  V *findMutable(K const &k) {
    auto *e = this->entry(k, this->keyHash(k));
    return e ? &e->second : nullptr;
  }
  bool put(K const &k, V v) { return put(k, this->keyHash(k), std::move(v)); }
  // h is keyHash(k).
  bool put(K const &k, std::uint32_t h, V v) {
    this->bump();
    auto const at = this->look(k, h);
    if (at.entry) {
      at.entry->second = std::move(v);
      return false;
    }
    this->append(at, k, h, std::move(v));
    return true;
  }
  // Inserts k when absent; changes nothing (and keeps v) when k is present.
  bool putNew(K const &k, V &&v) {
    std::uint32_t const h = this->keyHash(k);
    auto const at = this->look(k, h);
    if (at.entry) return false;
    this->bump();
    this->append(at, k, h, std::move(v));
    return true;
  }
  V exchange(K const &k, V v, bool *hadOld) {
    this->bump();
    std::uint32_t const h = this->keyHash(k);
    auto const at = this->look(k, h);
    if (at.entry) {
      *hadOld = true;
      return std::exchange(at.entry->second, std::move(v));
    }
    *hadOld = false;
    this->append(at, k, h, std::move(v));
    return V{};
  }
  bool erase(K const &k) { return take(k, nullptr); }
  // A removed entry that a cursor still pins keeps a moved-from value, so what the entry held
  // (a reactor, say) is released now, not when the cursor moves on.
  bool take(K const &k, V *out) {
    return this->remove(k, [out](auto &e) {
      if (out)
        *out = std::move(e.second);
      else
        e.second = V{};
    });
  }
};

template <class K>
class HashSet : public detail::HashIndex<K, K> {
 public:
  bool insert(K const &k) {
    std::uint32_t const h = this->keyHash(k);
    auto const at = this->look(k, h);
    if (at.entry) return false;
    this->bump();
    this->append(at, k, h);
    return true;
  }
  bool erase(K const &k) {
    return this->remove(k, [](K const &) {});
  }
};

// An ordered map whose absent keys read as the map's default value.
template <class K, class V>
class ValueMap : public OrderedMap<K, V> {
 public:
  explicit ValueMap(V dflt = V{}) : default_(std::move(dflt)) {}
  V const &get(K const &k) const {
    auto const *v = this->find(k);
    return v ? *v : default_;
  }
  V const &defaultValue() const noexcept { return default_; }

 private:
  V default_;
};

// The one way to walk any collection while changes may happen under the walk: ordered maps and
// sets, hash maps and sets, and (through the same type) the shared-memory tables.
//
//   for (Zel::Cursor<Map> c(map); !c.done(); c.advance()) use(c.entry());
//
// It steps an iterator while the collection's generation is unchanged and hands the entry out by
// reference, without copying it. After a change an ordered cursor re-seeks its key: it survives
// the removal of its own entry (it then stands on the entry after the old key, and advance() does
// not skip that one), and inserts or removals anywhere. A hash cursor pins its node instead, so
// the removal of its own entry leaves it able to move on, in insertion order. A cursor reports
// the end, and compares equal to another at the same entry. Never keep a reference from entry()
// across a change, nor a cursor past the collection's life.
// clang-format off
template <class C, bool Pinned = requires { C::pinnedCursor; }>
class Cursor;
// clang-format on

template <class C>
class Cursor<C, false> {
 public:
  using K = typename C::key_type;
  using It = typename C::const_iterator;

  Cursor() = default;
  // At the first entry.
  explicit Cursor(C const &c) : c_(&c), it_(c.begin()), gen_(c.generation()) { remember(); }
  // At k when present, otherwise at the entry after it.
  Cursor(C const &c, K const &k) : c_(&c), it_(c.lowerBound(k)), gen_(c.generation()) { remember(); }

  bool done() {
    refresh();
    return it_ == c_->end();
  }
  // The key the cursor stands on (valid unless done()).
  K const &key() const { return key_; }
  // The current entry; false when it was removed since the cursor reached it.
  bool valid() {
    refresh();
    return it_ != c_->end() && !atNext_;
  }
  // The entry the cursor stands on, or the one after it when its own went (not done()).
  auto const &entry() {
    refresh();
    return *it_;
  }
  void advance() {
    refresh();
    if (it_ == c_->end()) return;
    if (!atNext_) ++it_;
    atNext_ = false;
    remember();
  }
  bool operator==(Cursor const &o) const {
    if (c_ != o.c_) return false;
    if (!has_ || !o.has_) return has_ == o.has_;
    return sameKey(key_, o.key_);
  }

 private:
  static K const &keyOf(It const &it) {
    if constexpr (requires { C::keyOf(*it); })
      return C::keyOf(*it);
    else if constexpr (requires { it->first; })
      return it->first;
    else
      return *it;
  }
  static bool sameKey(K const &a, K const &b) {
    if constexpr (std::equality_comparable<K>)
      return a == b;
    else
      return !(a < b) && !(b < a);
  }
  void remember() {
    has_ = it_ != c_->end();
    if (has_) key_ = keyOf(it_);
  }
  // The unchanged collection is the common case of every step: keep it inline.
  void refresh() {
    if (!c_ || c_->generation() == gen_) [[likely]]
      return;
    reseek();
  }
  [[gnu::noinline]] void reseek() {
    gen_ = c_->generation();
    if (!has_) {
      it_ = c_->end();
      return;
    }
    it_ = c_->lowerBound(key_);
    // Standing after the old key means the entry went; advance() must not skip the next one.
    atNext_ = it_ == c_->end() || !sameKey(keyOf(it_), key_);
  }

  C const *c_ = nullptr;
  It it_{};
  std::uint64_t gen_ = 0;
  K key_{};
  bool has_ = false;
  bool atNext_ = false;
};

template <class C>
class Cursor<C, true> {
 public:
  using K = typename C::key_type;

  Cursor() = default;
  explicit Cursor(C const &c) : c_(&c), node_(c.firstNode()) { pinHere(); }
  Cursor(Cursor const &o) : c_(o.c_), node_(o.node_), atNext_(o.atNext_) { pinHere(); }
  Cursor &operator=(Cursor const &o) {
    if (this != &o) {
      unpinHere();
      c_ = o.c_;
      node_ = o.node_;
      atNext_ = o.atNext_;
      pinHere();
    }
    return *this;
  }
  ~Cursor() { unpinHere(); }

  bool done() const {
    refresh();
    return atEnd();
  }
  K const &key() const { return C::keyOf(node_->entry); }
  bool valid() const { return !done() && !atNext_; }
  auto const &entry() const {
    refresh();
    return node_->entry;
  }
  void advance() {
    if (done()) return;
    if (!atNext_) moveTo(c_->liveFrom(std::next(node_)));
    atNext_ = false;
  }
  bool operator==(Cursor const &o) const {
    refresh();
    o.refresh();
    return c_ == o.c_ && node_ == o.node_;
  }

 private:
  using NodeIt = decltype(std::declval<C const &>().firstNode());
  bool atEnd() const { return !c_ || node_ == c_->endNode(); }
  void pinHere() const {
    if (!atEnd()) C::pin(node_);
  }
  void unpinHere() const {
    if (!atEnd()) c_->unpin(node_);
  }
  void moveTo(NodeIt to) const {
    NodeIt const from = node_;
    node_ = to;
    pinHere();
    if (from != c_->endNode()) c_->unpin(from);
  }
  // The pinned node was removed: stand on the next live one.
  void refresh() const {
    if (atEnd() || !node_->removed) return;
    moveTo(c_->liveFrom(std::next(node_)));
    atNext_ = true;
  }

  C const *c_ = nullptr;
  mutable NodeIt node_{};
  mutable bool atNext_ = false;
};

}  // namespace Zel
