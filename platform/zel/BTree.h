#pragma once
// Zel::BTreeMap / Zel::BTreeSet: ordered containers over an in-memory B+-tree, made to sit behind the
// ordered collections. Entries live in leaves of about 512 bytes (the entry count follows from the
// entry's size; the only leaf of a small tree is smaller and grows with it), leaves are linked in key order, and inner nodes hold only separator keys and child
// pointers. A look-up touches a handful of nodes instead of one node per level of a binary tree, and a
// walk reads leaves front to back.
//
// Usage, as std::map / std::set:
//   Zel::BTreeMap<RouteKey, Vorn::Ptr<Route>> routes;
//   routes.try_emplace(key, route);
//   for (auto it = routes.lower_bound(from); it != routes.end(); ++it) use(it->first, it->second);
//
// Never:
// - keep an iterator, pointer or reference to an entry across an insert or an erase, even of another key:
//   both move entries between and inside nodes. erase(iterator) returns the valid next iterator; a walk
//   that changes the container on the way uses a cursor that re-seeks by key (Zel::Cursor).
// - change a key through const_cast, or use a comparison that is not a strict weak order.
// - give it keys whose copy, or values whose move, throws other than by allocation failure: entries
//   move between nodes inside noexcept code, so such an exception, like a failed node allocation during
//   a split or a merge, ends the process. An exception from building the new entry itself (try_emplace,
//   insert_or_assign, insert) leaves the container unchanged.
//
// A map entry's key is const, as in std::map, so moving an entry copies its key and moves its value:
// free for the value-type keys of the system, a copy for strings.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Zel {
namespace detail {

// What the tree stores and how an entry moves: the map's entries are pairs with a const key, the set's
// entries are the keys. An entry is built outside the tree first ("staged"), so that an exception while
// building it happens before any node changes.
template <class K, class V, class C>
struct BTreeMapPolicy {
  using Key = K;
  using Slot = std::pair<K const, V>;
  using Staged = std::pair<K, V>;
  using Compare = C;
  static K const &keyOf(Slot const &s) noexcept { return s.first; }
  static Staged stage(Slot const &s) { return Staged(s.first, s.second); }
  static void place(Slot *dst, Staged &&s) noexcept {
    ::new (static_cast<void *>(dst)) Slot(std::move(s.first), std::move(s.second));
  }
  static void relocate(Slot *dst, Slot *src) noexcept {
    ::new (static_cast<void *>(dst)) Slot(src->first, std::move(src->second));
    src->~Slot();
  }
};

template <class K, class C>
struct BTreeSetPolicy {
  using Key = K;
  using Slot = K;
  using Staged = K;
  using Compare = C;
  static K const &keyOf(Slot const &s) noexcept { return s; }
  static Staged stage(Slot const &s) { return s; }
  static void place(Slot *dst, Staged &&s) noexcept { ::new (static_cast<void *>(dst)) Slot(std::move(s)); }
  static void relocate(Slot *dst, Slot *src) noexcept {
    ::new (static_cast<void *>(dst)) Slot(std::move(*src));
    src->~Slot();
  }
};

// A few cache lines: a binary search inside a node touches about four of them.
inline constexpr std::size_t kBTreeNodeBytes = 512;

// Entries that fit in `room`; at least 4, so that a node just under its minimum (kCap / 2) still holds one.
constexpr int bTreeCapacity(std::size_t room, std::size_t perEntry) {
  std::size_t const n = room / perEntry;
  return n < 4 ? 4 : n > 255 ? 255 : static_cast<int>(n);
}

// The tree both containers share. Invariants:
// - every leaf is at the same depth; an inner node with n keys has n + 1 children, and for its key i
//   every key under child i is less than key i and every key under child i + 1 is not;
// - nodes other than the root are at least half full (a leaf that an append at the end of the tree
//   split may hold fewer until it fills); an inner root has at least one key;
// - an empty tree has no node at all, so an empty container allocates nothing.
// Separators are copies of keys and may outlive the key they were copied from: they only bound.
template <class Policy>
class BTreeCore {
 public:
  using Key = typename Policy::Key;
  using Slot = typename Policy::Slot;
  using Staged = typename Policy::Staged;
  using Compare = typename Policy::Compare;

 private:
  struct Inner;
  struct Node {
    explicit Node(bool isLeaf) noexcept : leaf(isLeaf) {}
    Inner *parent = nullptr;
    std::uint16_t count = 0;  // entries of a leaf, keys of an inner node
    std::uint16_t index = 0;  // position among the parent's children
    std::uint16_t cap = 0;    // entries a leaf has room for
    bool leaf;
  };

  // A leaf's entries follow it in the same allocation. Every leaf has room for kCap entries but
  // the root leaf of a small tree, which starts with room for a few and doubles as it fills: a
  // map of three entries takes a small block, not a node of 512 bytes.
  struct Leaf : Node {
    static constexpr int kCap = bTreeCapacity(kBTreeNodeBytes - sizeof(Node) - 2 * sizeof(void *), sizeof(Slot));
    static constexpr int kMin = kCap / 2;
    static constexpr int kFirstCap = kCap < 4 ? kCap : 4;
    static constexpr std::size_t kAlign = alignof(Node) > alignof(Slot) ? alignof(Node) : alignof(Slot);
    static constexpr std::size_t kSlotsAt = (sizeof(Node) + 2 * sizeof(void *) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);
    static std::size_t bytes(int cap) noexcept { return kSlotsAt + static_cast<std::size_t>(cap) * sizeof(Slot); }
    explicit Leaf(int room) noexcept : Node(true) { this->cap = static_cast<std::uint16_t>(room); }
    Slot *slot(int i) noexcept {
      return std::launder(reinterpret_cast<Slot *>(reinterpret_cast<unsigned char *>(this) + kSlotsAt) + i);
    }
    Leaf *prev = nullptr;
    Leaf *next = nullptr;
  };
  static_assert(sizeof(Leaf) <= Leaf::kSlotsAt);

  static Leaf *newLeaf(int cap) {
    void *raw = Leaf::kAlign > __STDCPP_DEFAULT_NEW_ALIGNMENT__
                    ? ::operator new(Leaf::bytes(cap), std::align_val_t{Leaf::kAlign})
                    : ::operator new(Leaf::bytes(cap));
    return ::new (raw) Leaf(cap);
  }
  // The leaf's entries are gone already.
  static void freeLeaf(Leaf *leaf) noexcept {
    std::size_t const n = Leaf::bytes(leaf->cap);
    leaf->~Leaf();
    if constexpr (Leaf::kAlign > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      ::operator delete(static_cast<void *>(leaf), n, std::align_val_t{Leaf::kAlign});
    else
      ::operator delete(static_cast<void *>(leaf), n);
  }

  struct Inner : Node {
    // Room for kCap keys and kCap + 1 children besides the spare ones.
    static constexpr int kCap =
        bTreeCapacity(kBTreeNodeBytes - sizeof(Node) - sizeof(Key) - 2 * sizeof(void *), sizeof(Key) + sizeof(void *));
    static constexpr int kMin = kCap / 2;
    Inner() noexcept : Node(false) {}
    Key *key(int i) noexcept { return std::launder(reinterpret_cast<Key *>(raw + i * sizeof(Key))); }
    // One spare key and child: a full node takes the insert first and then splits in two.
    alignas(Key) unsigned char raw[(kCap + 1) * sizeof(Key)];
    Node *child[kCap + 2];
  };

 public:
  template <bool Const>
  class Iter {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::remove_const_t<Slot>;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, Slot const &, Slot &>;
    using pointer = std::conditional_t<Const, Slot const *, Slot *>;

    Iter() noexcept = default;
    // clang-format off
    template <bool C = Const>
      requires C
    Iter(Iter<false> const &o) noexcept : leaf_(o.leaf_), index_(o.index_) {}
    // clang-format on

    reference operator*() const noexcept { return *leaf_->slot(index_); }
    pointer operator->() const noexcept { return leaf_->slot(index_); }
    Iter &operator++() noexcept {
      // The end is one past the last entry of the last leaf; every other position is an entry.
      if (++index_ == leaf_->count && leaf_->next) {
        leaf_ = leaf_->next;
        index_ = 0;
      }
      return *this;
    }
    Iter operator++(int) noexcept {
      Iter old = *this;
      ++*this;
      return old;
    }
    Iter &operator--() noexcept {
      if (index_ == 0) {
        leaf_ = leaf_->prev;
        index_ = leaf_->count;
      }
      --index_;
      return *this;
    }
    Iter operator--(int) noexcept {
      Iter old = *this;
      --*this;
      return old;
    }
    friend bool operator==(Iter const &a, Iter const &b) noexcept { return a.leaf_ == b.leaf_ && a.index_ == b.index_; }

   private:
    friend class BTreeCore;
    template <bool>
    friend class Iter;
    Iter(Leaf *leaf, int index) noexcept : leaf_(leaf), index_(index) {}

    Leaf *leaf_ = nullptr;
    int index_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  BTreeCore() = default;
  explicit BTreeCore(Compare const &comp) : comp_(comp) {}
  // Appends in order, so the copy's leaves come out full. Delegating makes a throwing copy of an entry
  // run the destructor on what was built so far.
  BTreeCore(BTreeCore const &o) : BTreeCore(o.comp_) {
    for (Leaf *l = o.first_; l; l = l->next)
      for (int i = 0; i < l->count; ++i) append(Policy::stage(*l->slot(i)));
  }
  BTreeCore(BTreeCore &&o) noexcept
      : comp_(o.comp_),
        root_(std::exchange(o.root_, nullptr)),
        first_(std::exchange(o.first_, nullptr)),
        last_(std::exchange(o.last_, nullptr)),
        size_(std::exchange(o.size_, 0)) {}
  BTreeCore &operator=(BTreeCore const &o) {
    if (this != &o) {
      BTreeCore copy(o);
      swap(copy);
    }
    return *this;
  }
  BTreeCore &operator=(BTreeCore &&o) noexcept {
    if (this != &o) {
      clear();
      swap(o);
    }
    return *this;
  }
  ~BTreeCore() { clear(); }

  void swap(BTreeCore &o) noexcept {
    using std::swap;
    swap(comp_, o.comp_);
    swap(root_, o.root_);
    swap(first_, o.first_);
    swap(last_, o.last_);
    swap(size_, o.size_);
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  Compare const &comp() const noexcept { return comp_; }

  // The container owns the entries a const iterator points at; a non-const container may change them.
  static iterator unconst(const_iterator it) noexcept { return iterator(it.leaf_, it.index_); }

  iterator begin() const noexcept { return root_ ? iterator(first_, 0) : iterator(); }
  iterator end() const noexcept { return root_ ? iterator(last_, last_->count) : iterator(); }

  iterator find(Key const &k) const {
    if (!root_) return end();
    Leaf *leaf = leafFor(k);
    int const i = lowerIndex(leaf, k);
    return i < leaf->count && !comp_(k, keyAt(leaf, i)) ? iterator(leaf, i) : end();
  }
  iterator lowerBound(Key const &k) const {
    if (!root_) return end();
    Leaf *leaf = leafFor(k);
    return normalized(leaf, lowerIndex(leaf, k));
  }
  iterator upperBound(Key const &k) const {
    if (!root_) return end();
    Leaf *leaf = leafFor(k);
    return normalized(leaf, upperIndex(leaf, k));
  }

  // Inserts the entry stage() builds when k is absent; returns the entry of k and whether it was new.
  // A key equal to k can only be in the leaf k descends to, so one descent answers both.
  template <class Stage>
  std::pair<iterator, bool> insertUnique(Key const &k, Stage &&stage) {
    if (!root_) return {makeRoot(stage()), true};
    Leaf *leaf = leafFor(k);
    int const i = lowerIndex(leaf, k);
    if (i < leaf->count && !comp_(k, keyAt(leaf, i))) return {iterator(leaf, i), false};
    return {insertAt(leaf, i, stage()), true};
  }

  std::size_t erase(Key const &k) {
    iterator it = find(k);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }
  // Removes the entry at it (not the end); returns the entry that followed it.
  iterator erase(iterator it) noexcept {
    Leaf *leaf = it.leaf_;
    int const i = it.index_;
    leaf->slot(i)->~Slot();
    for (int j = i + 1; j < leaf->count; ++j) Policy::relocate(leaf->slot(j - 1), leaf->slot(j));
    --leaf->count;
    --size_;
    if (leaf == root_) {
      if (leaf->count > 0) return normalized(leaf, i);
      freeLeaf(leaf);
      root_ = first_ = last_ = nullptr;
      return end();
    }
    if (leaf->count >= Leaf::kMin) return normalized(leaf, i);
    return rebalanceLeaf(leaf, i);
  }

  void clear() noexcept {
    if (root_) destroy(root_);
    root_ = nullptr;
    first_ = last_ = nullptr;
    size_ = 0;
  }

 private:
  Key const &keyAt(Leaf *leaf, int i) const noexcept { return Policy::keyOf(*leaf->slot(i)); }

  // The first entry at or after i in key order: the end of a leaf is the start of the next one.
  iterator normalized(Leaf *leaf, int i) const noexcept {
    if (i == leaf->count && leaf->next) return iterator(leaf->next, 0);
    return iterator(leaf, i);
  }

  Leaf *leafFor(Key const &k) const {
    Node *n = root_;
    while (!n->leaf) {
      auto *in = static_cast<Inner *>(n);
      n = in->child[childIndex(in, k)];
    }
    return static_cast<Leaf *>(n);
  }
  // The child that holds k: the number of separators not greater than k.
  int childIndex(Inner *in, Key const &k) const {
    return partitionPoint(in->count, [&](int i) { return !comp_(k, *in->key(i)); });
  }
  int lowerIndex(Leaf *leaf, Key const &k) const {
    return partitionPoint(leaf->count, [&](int i) { return comp_(keyAt(leaf, i), k); });
  }
  int upperIndex(Leaf *leaf, Key const &k) const {
    return partitionPoint(leaf->count, [&](int i) { return !comp_(k, keyAt(leaf, i)); });
  }

  // Keys of a machine word compare in one instruction: choosing the half by a select beats a branch
  // that random keys mispredict half the time. Wider keys compare in steps, and there a branch, which
  // lets the processor run ahead into the next probe, is faster (measured on route keys).
  static constexpr bool kSelectSearch = std::is_trivially_copyable_v<Key> && sizeof(Key) <= sizeof(std::uint64_t);

  // The number of leading positions in [0, count) for which before(i) holds; before is true then false.
  // Nodes are never empty.
  template <class Before>
  static int partitionPoint(int count, Before const &before) {
    if constexpr (kSelectSearch) {
      int base = 0;
      for (int n = count; n > 1; n -= n / 2) base = before(base + n / 2) ? base + n / 2 : base;
      return base + before(base);
    } else {
      int lo = 0, hi = count;
      while (lo < hi) {
        int const mid = (lo + hi) / 2;
        if (before(mid))
          lo = mid + 1;
        else
          hi = mid;
      }
      return lo;
    }
  }

  // --- insertion

  void append(Staged &&s) {
    if (!root_)
      makeRoot(std::move(s));
    else
      insertAt(last_, last_->count, std::move(s));
  }

  iterator makeRoot(Staged &&s) {
    Leaf *leaf = newLeaf(Leaf::kFirstCap);
    Policy::place(leaf->slot(0), std::move(s));
    leaf->count = 1;
    root_ = first_ = last_ = leaf;
    size_ = 1;
    return iterator(leaf, 0);
  }

  // Opens a gap at i in a leaf that has room.
  static void openGap(Leaf *leaf, int i) noexcept {
    for (int j = leaf->count; j > i; --j) Policy::relocate(leaf->slot(j), leaf->slot(j - 1));
  }
  // Moves the entries from `from` on to the empty leaf `to`.
  static void moveTail(Leaf *leaf, int from, Leaf *to) noexcept {
    for (int j = from; j < leaf->count; ++j) Policy::relocate(to->slot(j - from), leaf->slot(j));
    to->count = static_cast<std::uint16_t>(leaf->count - from);
    leaf->count = static_cast<std::uint16_t>(from);
  }

  // The root leaf, full below kCap, moved to a block of twice the room (kCap at most).
  Leaf *growRoot(Leaf *leaf) noexcept {
    Leaf *grown = newLeaf(leaf->cap * 2 < Leaf::kCap ? leaf->cap * 2 : Leaf::kCap);
    for (int j = 0; j < leaf->count; ++j) Policy::relocate(grown->slot(j), leaf->slot(j));
    grown->count = leaf->count;
    freeLeaf(leaf);
    root_ = first_ = last_ = grown;
    return grown;
  }

  iterator insertAt(Leaf *leaf, int i, Staged &&s) noexcept {
    ++size_;
    if (leaf->count == leaf->cap && leaf->cap < Leaf::kCap) leaf = growRoot(leaf);
    if (leaf->count < leaf->cap) {
      openGap(leaf, i);
      Policy::place(leaf->slot(i), std::move(s));
      ++leaf->count;
      return iterator(leaf, i);
    }
    // Full: split so that both halves end up about half full. An append at the end of the tree
    // starts a new leaf instead and leaves this one full, so ascending inserts (copying, mirroring
    // another ordered collection) fill every leaf.
    bool const appending = i == leaf->count && !leaf->next;
    Leaf *right = newLeaf(Leaf::kCap);
    Leaf *target = right;
    int at = 0;
    if (!appending) {
      int const leftSize = (Leaf::kCap + 1) / 2;
      if (i < leftSize) {
        moveTail(leaf, leftSize - 1, right);
        target = leaf;
        at = i;
      } else {
        moveTail(leaf, leftSize, right);
        at = i - leftSize;
      }
    }
    openGap(target, at);
    Policy::place(target->slot(at), std::move(s));
    ++target->count;
    right->prev = leaf;
    right->next = leaf->next;
    (leaf->next ? leaf->next->prev : last_) = right;
    leaf->next = right;
    insertInParent(leaf, Key(keyAt(right, 0)), right);
    return iterator(target, at);
  }

  static void setChild(Inner *in, int i, Node *child) noexcept {
    in->child[i] = child;
    child->parent = in;
    child->index = static_cast<std::uint16_t>(i);
  }

  // Hangs `right` after `left` under separator sep, splitting full ancestors on the way up.
  void insertInParent(Node *left, Key &&sep, Node *right) noexcept {
    Inner *in = left->parent;
    if (!in) {
      in = new Inner;
      ::new (static_cast<void *>(in->key(0))) Key(std::move(sep));
      in->count = 1;
      setChild(in, 0, left);
      setChild(in, 1, right);
      root_ = in;
      return;
    }
    int const i = left->index;
    int const n = in->count;
    if (i < n) {
      ::new (static_cast<void *>(in->key(n))) Key(std::move(*in->key(n - 1)));
      for (int j = n - 1; j > i; --j) *in->key(j) = std::move(*in->key(j - 1));
      *in->key(i) = std::move(sep);
    } else {
      ::new (static_cast<void *>(in->key(n))) Key(std::move(sep));
    }
    for (int j = n + 1; j > i + 1; --j) setChild(in, j, in->child[j - 1]);
    setChild(in, i + 1, right);
    in->count = static_cast<std::uint16_t>(n + 1);
    if (in->count > Inner::kCap) splitInner(in);
  }

  // An inner node one key over capacity: the middle key goes up, the keys after it to a new node.
  void splitInner(Inner *in) noexcept {
    int const mid = (Inner::kCap + 1) / 2;
    auto *right = new Inner;
    Key up(std::move(*in->key(mid)));
    in->key(mid)->~Key();
    for (int j = mid + 1; j < in->count; ++j) {
      ::new (static_cast<void *>(right->key(j - mid - 1))) Key(std::move(*in->key(j)));
      in->key(j)->~Key();
    }
    for (int j = mid + 1; j <= in->count; ++j) setChild(right, j - mid - 1, in->child[j]);
    right->count = static_cast<std::uint16_t>(in->count - mid - 1);
    in->count = static_cast<std::uint16_t>(mid);
    insertInParent(in, std::move(up), right);
  }

  // --- removal

  // A non-root leaf under its minimum after removing entry i: borrow one entry from a sibling that
  // can spare it, or merge with a sibling. Returns the position of the entry that followed the
  // removed one, which borrowing and merging move.
  iterator rebalanceLeaf(Leaf *leaf, int i) noexcept {
    Inner *parent = leaf->parent;
    int const at = leaf->index;
    auto *left = at > 0 ? static_cast<Leaf *>(parent->child[at - 1]) : nullptr;
    auto *right = at < parent->count ? static_cast<Leaf *>(parent->child[at + 1]) : nullptr;
    if (left && left->count > Leaf::kMin) {
      openGap(leaf, 0);
      Policy::relocate(leaf->slot(0), left->slot(left->count - 1));
      --left->count;
      ++leaf->count;
      *parent->key(at - 1) = keyAt(leaf, 0);
      return normalized(leaf, i + 1);
    }
    if (right && right->count > Leaf::kMin) {
      Policy::relocate(leaf->slot(leaf->count), right->slot(0));
      for (int j = 1; j < right->count; ++j) Policy::relocate(right->slot(j - 1), right->slot(j));
      --right->count;
      ++leaf->count;
      *parent->key(at) = keyAt(right, 0);
      return normalized(leaf, i);
    }
    if (left) {
      int const base = left->count;
      mergeLeaves(left, leaf);
      return normalized(left, base + i);
    }
    mergeLeaves(leaf, right);
    return normalized(leaf, i);
  }

  // Moves every entry of `right` to the end of its left sibling and drops it from the tree.
  void mergeLeaves(Leaf *left, Leaf *right) noexcept {
    for (int j = 0; j < right->count; ++j) Policy::relocate(left->slot(left->count + j), right->slot(j));
    left->count = static_cast<std::uint16_t>(left->count + right->count);
    right->count = 0;
    left->next = right->next;
    (right->next ? right->next->prev : last_) = left;
    Inner *parent = right->parent;
    removeFromInner(parent, right->index - 1);
    freeLeaf(right);
    rebalanceInner(parent);
  }

  // Drops key ki and child ki + 1 of an inner node.
  static void removeFromInner(Inner *in, int ki) noexcept {
    int const n = in->count;
    for (int j = ki + 1; j < n; ++j) *in->key(j - 1) = std::move(*in->key(j));
    in->key(n - 1)->~Key();
    for (int j = ki + 2; j <= n; ++j) setChild(in, j - 1, in->child[j]);
    in->count = static_cast<std::uint16_t>(n - 1);
  }

  // Restores the minimum of an inner node after it lost a key, up to the root; a root left with a
  // single child hands the root to it.
  void rebalanceInner(Inner *in) noexcept {
    while (in != root_) {
      if (in->count >= Inner::kMin) return;
      Inner *parent = in->parent;
      int const at = in->index;
      auto *left = at > 0 ? static_cast<Inner *>(parent->child[at - 1]) : nullptr;
      auto *right = at < parent->count ? static_cast<Inner *>(parent->child[at + 1]) : nullptr;
      if (left && left->count > Inner::kMin) return rotateRight(parent, at - 1, left, in);
      if (right && right->count > Inner::kMin) return rotateLeft(parent, at, in, right);
      if (left)
        mergeInner(parent, at - 1, left, in);
      else
        mergeInner(parent, at, in, right);
      in = parent;
    }
    if (in->count == 0) {
      root_ = in->child[0];
      root_->parent = nullptr;
      root_->index = 0;
      delete in;
    }
  }

  // Moves the last child of `left` to the front of `in` through separator ki of the parent.
  static void rotateRight(Inner *parent, int ki, Inner *left, Inner *in) noexcept {
    int const n = in->count;  // at least one: a non-root inner node never drops below kMin - 1 >= 1
    ::new (static_cast<void *>(in->key(n))) Key(std::move(*in->key(n - 1)));
    for (int j = n - 1; j > 0; --j) *in->key(j) = std::move(*in->key(j - 1));
    *in->key(0) = std::move(*parent->key(ki));
    for (int j = n + 1; j > 0; --j) setChild(in, j, in->child[j - 1]);
    setChild(in, 0, left->child[left->count]);
    *parent->key(ki) = std::move(*left->key(left->count - 1));
    left->key(left->count - 1)->~Key();
    --left->count;
    in->count = static_cast<std::uint16_t>(n + 1);
  }

  // Moves the first child of `right` to the end of `in` through separator ki of the parent.
  static void rotateLeft(Inner *parent, int ki, Inner *in, Inner *right) noexcept {
    int const n = in->count;
    ::new (static_cast<void *>(in->key(n))) Key(std::move(*parent->key(ki)));
    setChild(in, n + 1, right->child[0]);
    *parent->key(ki) = std::move(*right->key(0));
    in->count = static_cast<std::uint16_t>(n + 1);
    int const m = right->count;
    for (int j = 1; j < m; ++j) *right->key(j - 1) = std::move(*right->key(j));
    right->key(m - 1)->~Key();
    for (int j = 1; j <= m; ++j) setChild(right, j - 1, right->child[j]);
    right->count = static_cast<std::uint16_t>(m - 1);
  }

  // Appends separator ki of the parent and all of `right` to `left`, and drops `right`.
  void mergeInner(Inner *parent, int ki, Inner *left, Inner *right) noexcept {
    int const n = left->count;
    int const m = right->count;
    ::new (static_cast<void *>(left->key(n))) Key(std::move(*parent->key(ki)));
    for (int j = 0; j < m; ++j) {
      ::new (static_cast<void *>(left->key(n + 1 + j))) Key(std::move(*right->key(j)));
      right->key(j)->~Key();
    }
    for (int j = 0; j <= m; ++j) setChild(left, n + 1 + j, right->child[j]);
    left->count = static_cast<std::uint16_t>(n + 1 + m);
    right->count = 0;
    removeFromInner(parent, ki);
    delete right;
  }

  void destroy(Node *n) noexcept {
    if (n->leaf) {
      auto *leaf = static_cast<Leaf *>(n);
      for (int i = 0; i < leaf->count; ++i) leaf->slot(i)->~Slot();
      freeLeaf(leaf);
      return;
    }
    auto *in = static_cast<Inner *>(n);
    for (int i = 0; i <= in->count; ++i) destroy(in->child[i]);
    for (int i = 0; i < in->count; ++i) in->key(i)->~Key();
    delete in;
  }

  [[no_unique_address]] Compare comp_{};
  Node *root_ = nullptr;
  Leaf *first_ = nullptr;
  Leaf *last_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace detail

template <class K, class V, class Compare = std::less<K>>
class BTreeMap {
  using Core = detail::BTreeCore<detail::BTreeMapPolicy<K, V, Compare>>;

 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K const, V>;
  using size_type = std::size_t;
  using key_compare = Compare;
  using iterator = typename Core::iterator;
  using const_iterator = typename Core::const_iterator;

  BTreeMap() = default;
  explicit BTreeMap(Compare const &comp) : core_(comp) {}

  size_type size() const noexcept { return core_.size(); }
  bool empty() const noexcept { return core_.empty(); }
  key_compare key_comp() const { return core_.comp(); }

  iterator begin() noexcept { return core_.begin(); }
  iterator end() noexcept { return core_.end(); }
  const_iterator begin() const noexcept { return core_.begin(); }
  const_iterator end() const noexcept { return core_.end(); }

  iterator find(K const &k) { return core_.find(k); }
  const_iterator find(K const &k) const { return core_.find(k); }
  iterator lower_bound(K const &k) { return core_.lowerBound(k); }
  const_iterator lower_bound(K const &k) const { return core_.lowerBound(k); }
  iterator upper_bound(K const &k) { return core_.upperBound(k); }
  const_iterator upper_bound(K const &k) const { return core_.upperBound(k); }

  // The arguments are used only when k is absent.
  template <class... Args>
  std::pair<iterator, bool> try_emplace(K const &k, Args &&...args) {
    return core_.insertUnique(k, [&] { return staged(k, std::forward<Args>(args)...); });
  }
  template <class... Args>
  std::pair<iterator, bool> try_emplace(K &&k, Args &&...args) {
    return core_.insertUnique(k, [&] { return staged(std::move(k), std::forward<Args>(args)...); });
  }
  // Inserts the value make() returns when k is absent, in the descent that looked k up; make runs
  // only then and must not change the map.
  template <class Make>
  std::pair<iterator, bool> tryEmplaceWith(K const &k, Make &&make) {
    return core_.insertUnique(k, [&] { return std::pair<K, V>(k, std::forward<Make>(make)()); });
  }
  template <class M>
  std::pair<iterator, bool> insert_or_assign(K const &k, M &&v) {
    auto r = try_emplace(k, std::forward<M>(v));
    if (!r.second) r.first->second = std::forward<M>(v);
    return r;
  }
  template <class M>
  std::pair<iterator, bool> insert_or_assign(K &&k, M &&v) {
    auto r = try_emplace(std::move(k), std::forward<M>(v));
    if (!r.second) r.first->second = std::forward<M>(v);
    return r;
  }

  size_type erase(K const &k) { return core_.erase(k); }
  iterator erase(iterator it) noexcept { return core_.erase(it); }
  iterator erase(const_iterator it) noexcept { return core_.erase(Core::unconst(it)); }
  void clear() noexcept { core_.clear(); }
  void swap(BTreeMap &o) noexcept { core_.swap(o.core_); }

 private:
  template <class KK, class... Args>
  static std::pair<K, V> staged(KK &&k, Args &&...args) {
    return std::pair<K, V>(std::piecewise_construct, std::forward_as_tuple(std::forward<KK>(k)),
                           std::forward_as_tuple(std::forward<Args>(args)...));
  }
  Core core_;
};

template <class K, class Compare = std::less<K>>
class BTreeSet {
  using Core = detail::BTreeCore<detail::BTreeSetPolicy<K, Compare>>;

 public:
  using key_type = K;
  using value_type = K;
  using size_type = std::size_t;
  using key_compare = Compare;
  // Keys never change in place, so both iterators are const ones.
  using iterator = typename Core::const_iterator;
  using const_iterator = typename Core::const_iterator;

  BTreeSet() = default;
  explicit BTreeSet(Compare const &comp) : core_(comp) {}

  size_type size() const noexcept { return core_.size(); }
  bool empty() const noexcept { return core_.empty(); }
  key_compare key_comp() const { return core_.comp(); }

  const_iterator begin() const noexcept { return core_.begin(); }
  const_iterator end() const noexcept { return core_.end(); }
  const_iterator find(K const &k) const { return core_.find(k); }
  const_iterator lower_bound(K const &k) const { return core_.lowerBound(k); }
  const_iterator upper_bound(K const &k) const { return core_.upperBound(k); }

  std::pair<const_iterator, bool> insert(K const &k) {
    auto r = core_.insertUnique(k, [&] { return K(k); });
    return {r.first, r.second};
  }
  std::pair<const_iterator, bool> insert(K &&k) {
    auto r = core_.insertUnique(k, [&] { return K(std::move(k)); });
    return {r.first, r.second};
  }

  size_type erase(K const &k) { return core_.erase(k); }
  const_iterator erase(const_iterator it) noexcept { return core_.erase(Core::unconst(it)); }
  void clear() noexcept { core_.clear(); }
  void swap(BTreeSet &o) noexcept { core_.swap(o.core_); }

 private:
  Core core_;
};

}  // namespace Zel
