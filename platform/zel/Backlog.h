#pragma once
// Zel::Backlog<K>: ids waiting for a cooperative walk. An id is queued at most once, so a burst of changes to one
// object costs one visit; ids come out in insertion order. A pass hands the queued ids to a per-id operation,
// yields when told to and resumes at its bookmark on the next pass.
//
//   Zel::Backlog<TunnelId> backlog_{"backlog"};
//   backlog_.insert(id);                                       // from any handler, also during a pass
//   auto done = backlog_.process([&](TunnelId const &t) { walkTunnel(t); }, [&] { return taskShouldYield(); });
//
// A pass moves the queued ids aside, so an id inserted while it runs (the one being visited included) waits for a
// later pass. Never: read or remove ids during a pass (has, size, empty, del and delAll throw
// Zel::BacklogProcessingException naming the attribute), or start a pass from inside a pass (throws the same).

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "zel/Exception.h"
#include "zel/Hash.h"
#include "zel/Optional.h"

namespace Zel {

template <class K>
class Backlog {
 public:
  // `attr` is the owner's attribute name, for the processing exception.
  explicit Backlog(std::string attr) : attr_(std::move(attr)) {}
  Backlog(Backlog const &) = delete;
  Backlog &operator=(Backlog const &) = delete;

  std::string const &attr() const noexcept { return attr_; }
  bool processing() const noexcept { return processing_; }

  // Queues k unless it is queued already. Always allowed; during a pass k joins the next one.
  void insert(K const &k) { ids_.insert(k); }

  bool has(K const &k) const {
    checkIdle();
    return ids_.has(k);
  }
  std::size_t size() const {
    checkIdle();
    return ids_.size();
  }
  bool empty() const { return size() == 0; }

  // Removes k; false when it was not queued. Removing the bookmarked id moves the bookmark to the next id.
  bool del(K const &k) {
    checkIdle();
    if (bookmark_ && **bookmark_ == k) {
      auto next = std::next(*bookmark_);
      bookmark_ = next == ids_.order.end() ? std::nullopt : std::optional(next);
    }
    return ids_.erase(k);
  }
  void delAll() {
    checkIdle();
    ids_.clear();
    bookmark_.reset();
  }

  // Where an interrupted pass resumes: the first id it did not visit; empty when no pass is interrupted.
  Optional<K> bookmark() const { return bookmark_ ? Optional<K>(**bookmark_) : Optional<K>(); }

  // One pass: from the bookmark (or the first id) on, asks shouldYield() before every id but the first and runs
  // fn(id) on each. The visited ids are dropped, the bookmark is set to the id where the pass stopped (cleared
  // when it reached the end) and the ids inserted meanwhile are merged back. Returns the number visited. An
  // exception from fn or shouldYield leaves the id at hand queued and bookmarked, and propagates.
  template <class Fn, class ShouldYield>
  std::size_t process(Fn &&fn, ShouldYield &&shouldYield) {
    checkIdle();
    Ids pass = std::move(ids_);
    ids_ = Ids();
    processing_ = true;
    auto it = bookmark_ ? *bookmark_ : pass.order.begin();
    bookmark_.reset();
    std::size_t count = 0;
    struct Finish {
      Backlog *self;
      Ids *pass;
      typename std::list<K>::iterator *at;
      // Runs on the way out, also when fn throws: the pass's leftovers first, then what arrived meanwhile.
      ~Finish() {
        if (*at != pass->order.end()) self->bookmark_ = *at;
        for (auto const &k : self->ids_.order) pass->insert(k);
        self->ids_ = std::move(*pass);
        self->processing_ = false;
      }
    } finish{this, &pass, &it};
    while (it != pass.order.end()) {
      if (count > 0 && shouldYield()) break;
      fn(static_cast<K const &>(*it));
      ++count;
      it = pass.eraseAt(it);
    }
    return count;
  }

 private:
  // Insertion order over a hash index; list nodes stay put, so the bookmark survives moves and merges.
  struct Ids {
    std::list<K> order;
    std::unordered_map<K, typename std::list<K>::iterator, KeyHash<K>> index;

    bool has(K const &k) const { return index.find(k) != index.end(); }
    std::size_t size() const noexcept { return index.size(); }
    void insert(K const &k) {
      if (has(k)) return;
      order.push_back(k);
      index.emplace(k, std::prev(order.end()));
    }
    bool erase(K const &k) {
      auto f = index.find(k);
      if (f == index.end()) return false;
      order.erase(f->second);
      index.erase(f);
      return true;
    }
    typename std::list<K>::iterator eraseAt(typename std::list<K>::iterator it) {
      index.erase(*it);
      return order.erase(it);
    }
    void clear() {
      order.clear();
      index.clear();
    }
  };

  void checkIdle() const {
    if (processing_) throw BacklogProcessingException(attr_);
  }

  std::string attr_;
  Ids ids_;
  std::optional<typename std::list<K>::iterator> bookmark_;
  bool processing_ = false;
};

}  // namespace Zel
