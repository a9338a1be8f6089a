#pragma once
// The framework's collections. Ordered ones iterate in ascending key order ("collection order");
// hash ones keep insertion order over a hash index, for places where order does not matter but
// tests still want determinism. Every collection advances a modification version on each
// insert, replace or remove, so walks and cursors can tell that it changed under them.

#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "zel/Hash.h"

namespace Zel {

// Versions count modulo 2^23; only equality matters.
class Versioned {
 public:
  std::uint32_t version() const noexcept { return version_; }

 protected:
  void bump() noexcept { version_ = (version_ + 1) & 0x7fffffu; }

 private:
  std::uint32_t version_ = 0;
};

template <class K, class V>
class OrderedMap : public Versioned {
  using Map = std::map<K, V>;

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
  using Set = std::set<K>;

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
// node. List nodes are stable, so a walk survives the removal of the entry it stands on when it
// steps past the entry before removing it.
template <class K, class Entry>
class HashIndex : public Versioned {
 protected:
  using List = std::list<Entry>;

 public:
  using key_type = K;
  using const_iterator = typename List::const_iterator;

  std::size_t size() const noexcept { return list_.size(); }
  bool empty() const noexcept { return list_.empty(); }
  bool has(K const &k) const { return index_.find(k) != index_.end(); }
  void clear() {
    if (list_.empty()) return;
    bump();
    index_.clear();
    list_.clear();
  }
  const_iterator begin() const noexcept { return list_.begin(); }
  const_iterator end() const noexcept { return list_.end(); }

 protected:
  Entry const *entry(K const &k) const {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &*it->second;
  }
  Entry *entry(K const &k) {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &*it->second;
  }
  // Appends the entry built from k and args; k must be absent. Does not bump the version.
  template <class... Args>
  void append(K const &k, Args &&...args) {
    list_.emplace_back(k, std::forward<Args>(args)...);
    index_.emplace(k, std::prev(list_.end()));
  }
  // Removes k's entry after handing it to onRemove (which may move out of it); bumps the version.
  // False when absent.
  template <class OnRemove>
  bool remove(K const &k, OnRemove &&onRemove) {
    auto it = index_.find(k);
    if (it == index_.end()) return false;
    bump();
    auto node = it->second;
    index_.erase(it);
    onRemove(*node);
    list_.erase(node);
    return true;
  }

 private:
  List list_;
  std::unordered_map<K, typename List::iterator, KeyHash<K>> index_;
};

}  // namespace detail

template <class K, class V>
class HashMap : public detail::HashIndex<K, std::pair<K const, V>> {
 public:
  using mapped_type = V;

  V const *find(K const &k) const {
    auto const *e = this->entry(k);
    return e ? &e->second : nullptr;
  }
  V *findMutable(K const &k) {
    auto *e = this->entry(k);
    return e ? &e->second : nullptr;
  }
  bool put(K const &k, V v) {
    this->bump();
    if (auto *e = this->entry(k)) {
      e->second = std::move(v);
      return false;
    }
    this->append(k, std::move(v));
    return true;
  }
  V exchange(K const &k, V v, bool *hadOld) {
    this->bump();
    if (auto *e = this->entry(k)) {
      *hadOld = true;
      return std::exchange(e->second, std::move(v));
    }
    *hadOld = false;
    this->append(k, std::move(v));
    return V{};
  }
  bool erase(K const &k) { return take(k, nullptr); }
  bool take(K const &k, V *out) {
    return this->remove(k, [out](auto &e) {
      if (out) *out = std::move(e.second);
    });
  }
};

template <class K>
class HashSet : public detail::HashIndex<K, K> {
 public:
  bool insert(K const &k) {
    if (this->has(k)) return false;
    this->bump();
    this->append(k);
    return true;
  }
  bool erase(K const &k) { return this->remove(k, [](K const &) {}); }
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

// A resumable position in an ordered collection. It remembers its key and the collection's
// version; when the collection changed it re-seeks, so it survives deletion of its own entry
// (advancing then moves to the entry after the old key) and inserts or removals anywhere.
template <class C>
class Cursor {
 public:
  using K = typename C::key_type;
  using It = typename C::const_iterator;

  Cursor() = default;
  // At the first entry.
  explicit Cursor(C const &c) : c_(&c), it_(c.begin()), version_(c.version()) { remember(); }
  // At k when present, otherwise at the entry after it.
  Cursor(C const &c, K const &k) : c_(&c), it_(c.lowerBound(k)), version_(c.version()) { remember(); }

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
    bool const endA = !has_, endB = !o.has_;
    if (endA || endB) return endA == endB;
    return !(key_ < o.key_) && !(o.key_ < key_);
  }

 private:
  static K const &keyOf(It it) {
    if constexpr (requires { it->first; })
      return it->first;
    else
      return *it;
  }
  void remember() {
    has_ = it_ != c_->end();
    if (has_) key_ = keyOf(it_);
  }
  void refresh() {
    if (!c_ || c_->version() == version_) return;
    version_ = c_->version();
    if (!has_) {
      it_ = c_->end();
      return;
    }
    it_ = c_->lowerBound(key_);
    // Standing after the old key means the entry went; advance() must not skip the next one.
    atNext_ = it_ == c_->end() || key_ < keyOf(it_);
  }

  C const *c_ = nullptr;
  It it_{};
  std::uint32_t version_ = 0;
  K key_{};
  bool has_ = false;
  bool atNext_ = false;
};

}  // namespace Zel
