#pragma once
// Quorx::CollectionScan<K>: the resumable, yielding scan of a keyed collection.
//
// The walk starts at the bookmark (state 1; the bookmarked key, or the key after it when it was
// deleted meanwhile) or at the first key. For each key it runs the per-key handler (exactly what
// a change of that key does). A level with child machines then runs the key's child level of the
// same number; a child that did not complete makes this walk yield at the same key with the mark
// "child", so that the child resumes first. Then it counts the key and, when the task says so
// (never inside a reaction, never without a task), yields at the next key, or completes when no
// key is left. A yield traces "{} {} yielding after {} iterations ({} total items)", sets state
// 1 and the bookmark and, at level 0, reports the work and schedules the task.
//
// The per-key handler traces "k: {}" at level 8 and, for a collection of values, records the
// collection's version. doDeleteAll of a collection of values checks that version (a difference
// means notifications were lost: dropped, counted, traced, and a reconciling machine rescans),
// then sends the removal of every key the collection still holds.

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "quorx/InputSm.h"
#include "quorx/Root.h"
#include "quorx/ScanLevel.h"
#include "quorx/View.h"
#include "zel/Exception.h"

namespace Quorx {

template <class K>
class CollectionScan : public ScanLevel {
 public:
  struct Hooks {
    View<K> view;
    std::function<void(K const &)> onKey;         // the per-key handler's body
    std::function<ScanLevel *(K const &)> child;  // levels with children: the key's child level
    std::function<void(K const &)> onRemove;      // collections of values: the removal event
    std::string attrName;                         // the watched collection, for the lost-notification check
    bool yieldNamesKey = true;                    // a child's yield trace names the last key it handled
  };

  CollectionScan(InputSm &sm, unsigned number, std::optional<std::size_t> stream, Hooks hooks)
      : ScanLevel(sm, number, stream), hooks_(std::move(hooks)) {}

  std::optional<K> const &inputScanBookmark() const noexcept { return bookmark_; }
  View<K> const &view() const noexcept { return hooks_.view; }

  // The per-key handler (a change of key k, or the scan reaching it).
  void handleKey(K const &k) {
    if (!sm_.initialized()) return;
    QUORX_TRACE(sm_.traceHandle(), sm_.traceClass(), 8, "k: {}", k);
    if (!hooks_.child) version_ = hooks_.view.currentVersion();
    if (hooks_.onKey) hooks_.onKey(k);
  }

  void deleteAll() override {
    if (hooks_.child || !hooks_.onRemove || !sm_.initialScanDone() || !sm_.root()) return;
    Root &r = root();
    if (hooks_.view.currentVersion() != version_) {
      r.drops().drop("lost notifications",
                     fmt::format("We missed notifications that happened to {} before the enclosing entity got deleted",
                                 hooks_.attrName));
      r.handleMissedNotifications();
    }
    auto walk = read([&] { return hooks_.view.walk(); });
    if (!walk) return;
    KeyWalk<K> *w = walk->get();
    while (!read([&] { return w->done(); }, true)) {
      K const k = w->key();
      hooks_.onRemove(k);
      if (!read([&] {
            w->advance();
            return true;
          }))
        break;
    }
  }

 protected:
  bool scanLine() const override { return sm_.isTop(); }
  void bookmarkReset() override { bookmark_.reset(); }

  void traceComplete(std::string const &name, std::size_t handled) override {
    if (sm_.isTop())
      ScanLevel::traceComplete(name, handled);
    else
      QUORX_TRACE(sm_.traceHandle(), sm_.traceClass(), 9, "{} scan complete. Processed {} children. ", name, handled);
  }

  void walk() override {
    View<K> const &v = hooks_.view;
    std::uint64_t const corruptions = v.corruptionCount();
    auto walk = read([&] { return state_ == yielded && bookmark_ ? v.walk(*bookmark_) : v.walk(); });
    if (!walk) return corruptionMet();
    KeyWalk<K> *w = walk->get();
    std::size_t iterations = 0;
    for (;;) {
      std::optional<bool> const end = read([&] { return w->done(); });
      if (!end) return corruptionMet();
      if (*end) break;
      K const k = w->key();
      handleKey(k);
      if (hooks_.child) {
        if (ScanLevel *c = hooks_.child(k)) {
          c->doInputScan();
          if (c->corrupted()) {
            bookmark_ = k;
            return corruptionMet();
          }
          if (!c->inputScanComplete()) {
            bookmark_ = k;
            yieldAt(first(), sm_.isTop() ? "child" : "", iterations, v.size());
            return;
          }
        }
      }
      if (v.corruptionCount() != corruptions) {
        bookmark_ = k;
        return corruptionMet();
      }
      ++iterations;
      if (!read([&] {
            w->advance();
            return true;
          })) {
        bookmark_ = k;
        return corruptionMet();
      }
      if (shouldYield()) {
        std::optional<bool> const atEnd = read([&] { return w->done(); });
        if (!atEnd) {
          bookmark_ = k;
          return corruptionMet();
        }
        if (*atEnd) break;
        bookmark_ = w->key();
        yieldAt(first(), sm_.isTop() || !hooks_.yieldNamesKey ? std::string() : fmt::format("{}", k), iterations,
                v.size());
        if (!sm_.isTop()) version_ = v.currentVersion();
        return;
      }
    }
    if (!hooks_.child) version_ = v.currentVersion();
    bookmark_.reset();
    finish(iterations);
  }

 private:
  std::string first() const { return sm_.isTop() ? std::string() : sm_.smKeyText(); }

  // A read of the collection; a corrupted shared-memory read goes to the collection's handler
  // and reads as nothing (as `dflt`, in the second form).
  template <class F>
  auto read(F &&f) -> std::optional<std::invoke_result_t<F>> {
    try {
      return f();
    } catch (Vorn::CorruptionDetectedException const &e) {
      if (hooks_.view.reportCorruption) hooks_.view.reportCorruption(e.what());
      return std::nullopt;
    }
  }
  template <class F>
  bool read(F &&f, bool dflt) {
    auto r = read(std::forward<F>(f));
    return r ? *r : dflt;
  }

  Hooks hooks_;
  std::optional<K> bookmark_;
};

}  // namespace Quorx
