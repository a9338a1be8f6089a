#pragma once
// Quorx::Children<K, Child>: an input machine's child machines, one per element of its watched
// collection, keyed by the element's key.
//
// is(k, element, make): a child that watches this element stays (its parent link set again); a
// child that watches another object (the element was replaced under its key) first withdraws
// (doDeleteAll), is detached and removed; otherwise `make` creates the child (constructed and
// switched on, which runs its scan) and it is inserted. A null element is refused with
// Zel::NullArgumentException. del(k): the child withdraws, is detached and removed.

#include <functional>
#include <vector>

#include "quorx/InputSm.h"
#include "zel/Collections.h"
#include "zel/Exception.h"

namespace Quorx {

template <class K, class Child>
class Children {
 public:
  explicit Children(InputSm &owner) : owner_(owner) {}
  Children(Children const &) = delete;
  Children &operator=(Children const &) = delete;
  ~Children() {
    for (auto const &[k, c] : map_) {
      c->hasNotificationActiveIs(false);
      c->parentIs(nullptr);
    }
  }

  Child *get(K const &k) const {
    auto const *c = map_.find(k);
    return c ? c->get() : nullptr;
  }
  std::size_t size() const noexcept { return map_.size(); }
  Zel::OrderedMap<K, Vorn::Ptr<Child>> const &coll() const noexcept { return map_; }

  Child *is(K const &k, Vorn::Node const *element, std::function<Vorn::Ptr<Child>()> const &make) {
    if (!element) throw Zel::NullArgumentException(owner_.traceClass(), "childSm", "en");
    if (Child *c = get(k)) {
      if (c->enNode() == element) {
        c->parentIs(&owner_);
        return c;
      }
      del(k);
    }
    Vorn::Ptr<Child> fresh = make();
    map_.put(k, fresh);
    return fresh.get();
  }

  void del(K const &k) {
    Vorn::Ptr<Child> c;
    if (auto const *p = map_.find(k)) c = *p;
    if (!c) return;
    c->doDeleteAll();
    c->parentIs(nullptr);
    map_.erase(k);
    c->hasNotificationActiveIs(false);
  }
  void delAll() {
    while (!map_.empty()) del(map_.begin()->first);
  }

  // Switching a child on runs its scan, which may touch the collection: switch a snapshot.
  void activeIs(bool on) {
    std::vector<Vorn::Ptr<Child>> all;
    all.reserve(map_.size());
    for (auto const &[k, c] : map_) all.push_back(c);
    for (auto const &c : all) c->hasNotificationActiveIs(on);
  }
  void forEach(std::function<void(InputSm &)> const &fn) const {
    for (auto const &[k, c] : map_) fn(*c);
  }

 private:
  InputSm &owner_;
  Zel::OrderedMap<K, Vorn::Ptr<Child>> map_;
};

}  // namespace Quorx
