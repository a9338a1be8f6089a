#pragma once
// Routing::Multicast::Fib::Hardware::AppendingOrderedMap<K, V>: the ordered map behind a VRF
// status's route collection (the Map of its Zel::MapAttr). Same contract as Zel::OrderedMap: entries
// in ascending key order, one look-up per operation, the version moves on every change.
//
// The programmers write a route's status when they first program it, and a review programs the
// table in key order, so nearly every new key is above all others. Those keys go to a sorted run
// behind the tree (a vector: an append, no descent); every tree key is below every run key, so a
// walk is the tree, then the run. A new key inside the run's range, or a removal from the run,
// first moves the run into the tree (each entry moves at most once); a key below the run goes to
// the tree directly. Iterators and value pointers are invalidated by any insertion or removal,
// as the tree's are.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "zel/BTree.h"
#include "zel/Collections.h"

namespace Routing::Multicast::Fib::Hardware {

template <class K, class V>
class AppendingOrderedMap : public Zel::Versioned {
  using Tree = Zel::BTreeMap<K, V>;

 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K const, V>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = AppendingOrderedMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = value_type const *;
    using reference = value_type const &;

    const_iterator() = default;
    reference operator*() const noexcept { return tree_ != treeEnd_ ? *tree_ : *run_; }
    pointer operator->() const noexcept { return &**this; }
    const_iterator &operator++() noexcept {
      if (tree_ != treeEnd_)
        ++tree_;
      else
        ++run_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const_iterator const &a, const_iterator const &b) noexcept {
      return a.tree_ == b.tree_ && a.run_ == b.run_;
    }

   private:
    friend class AppendingOrderedMap;
    using TreeIt = typename Tree::const_iterator;
    const_iterator(TreeIt tree, TreeIt treeEnd, value_type const *run) noexcept
        : tree_(tree), treeEnd_(treeEnd), run_(run) {}
    TreeIt tree_{};
    TreeIt treeEnd_{};
    value_type const *run_ = nullptr;  // meaningful once tree_ is at the tree's end
  };

  AppendingOrderedMap() = default;
  AppendingOrderedMap(AppendingOrderedMap const &) = delete;
  AppendingOrderedMap &operator=(AppendingOrderedMap const &) = delete;

  std::size_t size() const noexcept { return tree_.size() + run_.size(); }
  bool empty() const noexcept { return tree_.empty() && run_.empty(); }
  bool has(K const &k) const { return find(k) != nullptr; }
  V const *find(K const &k) const {
    if (inRun(k)) {
      value_type const *e = runEntry(k);
      return e ? &e->second : nullptr;
    }
    auto it = tree_.find(k);
    return it == tree_.end() ? nullptr : &it->second;
  }
  V *findMutable(K const &k) { return const_cast<V *>(std::as_const(*this).find(k)); }

  // Inserts k when absent, in one look-up; changes nothing (and keeps v) when k is present.
  bool putNew(K const &k, V &&v) {
    return putNewWith(k, [&]() -> V && { return std::move(v); }).second;
  }
  // The value of k, inserting the one make() returns when k is absent; make runs only then and
  // must not change the map. The value and whether it is new.
  template <class Make>
  std::pair<V *, bool> putNewWith(K const &k, Make &&make) {
    if (appends(k)) {
      run_.emplace_back(k, std::forward<Make>(make)());
      bump();
      return {&run_.back().second, true};
    }
    if (inRun(k)) {
      if (value_type *e = runEntry(k)) return {&e->second, false};
      flush();
    }
    auto const [it, inserted] = tree_.tryEmplaceWith(k, std::forward<Make>(make));
    if (inserted) bump();
    return {&it->second, inserted};
  }
  // Inserts or replaces, handing back the displaced value; *hadOld tells whether there was one.
  V exchange(K const &k, V v, bool *hadOld) {
    bump();
    if (value_type *e = inRun(k) ? runEntry(k) : nullptr) {
      *hadOld = true;
      return std::exchange(e->second, std::move(v));
    }
    if (appends(k)) {
      *hadOld = false;
      run_.emplace_back(k, std::move(v));
      return V{};
    }
    if (inRun(k)) flush();
    auto [it, inserted] = tree_.try_emplace(k, std::move(v));
    *hadOld = !inserted;
    if (inserted) return V{};
    return std::exchange(it->second, std::move(v));
  }
  bool erase(K const &k) { return take(k, nullptr); }
  // Removes the key, moving its value to *out when given. False when absent. The run's last entry
  // goes at once; any other run entry moves the run into the tree first.
  bool take(K const &k, V *out) {
    if (inRun(k)) {
      value_type *e = runEntry(k);
      if (!e) return false;
      bump();
      if (e == &run_.back()) {
        V old = std::move(e->second);
        run_.pop_back();
        if (out) *out = std::move(old);
        return true;
      }
      flush();
    }
    auto it = tree_.find(k);
    if (it == tree_.end()) return false;
    bump();
    if (out) *out = std::move(it->second);
    tree_.erase(it);
    return true;
  }
  void clear() {
    if (empty()) return;
    bump();
    tree_.clear();
    std::vector<value_type>().swap(run_);
  }

  const_iterator begin() const noexcept { return const_iterator(tree_.begin(), tree_.end(), run_.data()); }
  const_iterator end() const noexcept {
    return const_iterator(tree_.end(), tree_.end(), run_.data() + run_.size());
  }

  // Test aid: the entries in the run behind the tree.
  std::size_t runSize() const noexcept { return run_.size(); }

 private:
  // k is above every key: it extends the run (or starts one above the tree).
  bool appends(K const &k) const {
    if (!run_.empty()) return run_.back().first < k;
    return tree_.empty() || std::prev(tree_.end())->first < k;
  }
  bool inRun(K const &k) const { return !run_.empty() && !(k < run_.front().first); }
  // The run's entry of k (k not below the run), null when absent.
  value_type *runEntry(K const &k) const {
    auto const it = std::lower_bound(run_.begin(), run_.end(), k,
                                     [](value_type const &e, K const &key) { return e.first < key; });
    if (it == run_.end() || k < it->first) return nullptr;
    return const_cast<value_type *>(&*it);
  }
  // Moves the run into the tree, in order; every run key is above every tree key.
  void flush() {
    std::vector<value_type> run;
    run.swap(run_);
    for (auto &e : run) tree_.try_emplace(e.first, std::move(e.second));
  }

  Tree tree_;
  std::vector<value_type> run_;  // ascending, above every tree key
};

}  // namespace Routing::Multicast::Fib::Hardware
