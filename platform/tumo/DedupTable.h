#pragma once
// Tumo::DedupTable<V>: one shared, constant object per distinct value.
//
// dedup(v) returns the entry equal to v, creating it when new. The table holds its entries
// weakly: when the last user releases an entry, the entry's lastUserGone() takes it out of the
// table (onErase) and deletes it, so a later dedup of an equal value builds a new one. onInsert
// and onErase let a table keep use counts elsewhere. Entries that outlive their table are simply
// deleted by their last user; the table's destruction calls no hook.
//
// V needs equality and a hash H (by default its own hash() or std::hash). A custom entry type E
// derives from DedupEntry<V> and is constructible from V const&.

#include <cstddef>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "vorn/Ptr.h"
#include "zel/Hash.h"

namespace Tumo {

template <class V>
class DedupEntry;

namespace detail {
template <class V>
class DedupOwner {
 public:
  virtual void entryGone(DedupEntry<V> *e) = 0;

 protected:
  ~DedupOwner() = default;
};
}  // namespace detail

template <class V>
class DedupEntry : public Vorn::Node {
 public:
  explicit DedupEntry(V const &v) : value_(v) {}
  V const &value() const noexcept { return value_; }
  // False once the table is gone.
  bool inTable() const noexcept { return owner_ != nullptr; }

 protected:
  void lastUserGone() override {
    if (auto *o = std::exchange(owner_, nullptr)) o->entryGone(this);
    delete this;
  }

 private:
  template <class, class, class>
  friend class DedupTable;
  V const value_;
  detail::DedupOwner<V> *owner_ = nullptr;
};

template <class V, class E = DedupEntry<V>, class H = Zel::KeyHash<V>>
class DedupTable : public Vorn::Node, private detail::DedupOwner<V> {
  static_assert(std::is_base_of_v<DedupEntry<V>, E>, "entries derive from Tumo::DedupEntry<V>");

 public:
  using Entry = E;
  using EntryPtr = Vorn::PtrConst<E>;

  DedupTable() = default;
  ~DedupTable() override {
    for (auto *e : entries_) e->owner_ = nullptr;
  }

  EntryPtr dedup(V const &v) {
    if (auto it = entries_.find(v); it != entries_.end()) return EntryPtr(static_cast<E const *>(*it));
    auto *e = new E(v);
    e->owner_ = this;
    entries_.insert(e);
    EntryPtr p(e);
    onInsert(*e);
    return p;
  }
  // dedup for a key of another type that hashes (H) and compares equal as the value it stands for;
  // make() builds that value only when no entry has it.
  template <class K, class Make>
  EntryPtr dedupAs(K const &k, Make &&make) {
    if (auto it = entries_.find(k); it != entries_.end()) return EntryPtr(static_cast<E const *>(*it));
    return dedup(make());
  }
  // The entry equal to v, or null; creates nothing.
  EntryPtr find(V const &v) const {
    auto it = entries_.find(v);
    return it == entries_.end() ? EntryPtr() : EntryPtr(static_cast<E const *>(*it));
  }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

 protected:
  virtual void onInsert(E const &) {}
  virtual void onErase(E const &) {}

 private:
  void entryGone(DedupEntry<V> *e) override {
    auto it = entries_.find(e);
    if (it == entries_.end() || *it != e) return;
    entries_.erase(it);
    onErase(static_cast<E const &>(*e));
  }

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(V const &v) const noexcept { return H{}(v); }
    std::size_t operator()(DedupEntry<V> const *e) const noexcept { return (*this)(e->value()); }
    template <class K>
    requires(!std::is_pointer_v<K> && !std::is_same_v<K, V>) std::size_t operator()(K const &k) const noexcept {
      return H{}(k);
    }
  };
  struct Eq {
    using is_transparent = void;
    static V const &val(V const &v) noexcept { return v; }
    static V const &val(DedupEntry<V> const *e) noexcept { return e->value(); }
    template <class K>
    requires(!std::is_pointer_v<K> && !std::is_same_v<K, V>) static K const &val(K const &k) noexcept { return k; }
    template <class A, class B>
    bool operator()(A const &a, B const &b) const {
      return val(a) == val(b);
    }
  };
  std::unordered_set<DedupEntry<V> *, Hash, Eq> entries_;
};

}  // namespace Tumo
