#pragma once
// Keyed-collection outputs that reconcile at start.
//
// The output key type is the machine's own value type (ZEL_VALUE_FIELDS) with one key field per
// level of the output path and one valid flag per field: k0, k0Valid (one level) or k0, k1,
// k0Valid, k1Valid (two levels), and validate(), which sets every flag. Seen keys always have
// every flag set; the bookmark uses the flags to say which levels it holds.
//
//   using OutKey = ConfiguredLagMemberSm::StatusLagMemberOutputKeyType;
//   out_ = outputIs<Quorx::NestedKeyedOutput<OutKey>>("statusLagMemberOutput", Quorx::Feeds::all(),
//            Quorx::NestedKeyedOutput<OutKey>::View{...});
//   // in the into step, before the write or the deletion:
//   out_->markSeen(lagIntf, phyIntf);
//
// FlatKeyedOutput walks the output's keys and deletes each key not seen. NestedKeyedOutput walks
// the outer entries and their members: a member not seen is deleted, and an outer entry left
// without members is deleted after its members, counted as one more deletion. A resumed walk
// starts at the bookmarked key (or the key after it when it was deleted meanwhile); an outer
// entry other than the bookmarked one is walked from its first member.

#include <functional>
#include <optional>
#include <type_traits>

#include "quorx/ReconcilingOutput.h"
#include "quorx/SeenKeys.h"
#include "quorx/View.h"
#include "zel/Collections.h"

namespace Quorx {

template <class KeyType>
class FlatKeyedOutput : public ReconcilingOutput {
 public:
  using K0 = std::remove_cvref_t<decltype(std::declval<KeyType &>().k0)>;
  struct Hooks {
    View<K0> keys;                        // the output collection's keys
    std::function<void(K0 const &)> del;  // deletes one entry of the output
  };

  FlatKeyedOutput(Root &root, std::string name, Feeds feeds, Hooks hooks)
      : ReconcilingOutput(root, std::move(name), std::move(feeds)), hooks_(std::move(hooks)) {}

  static KeyType key(K0 const &k0) { return flatKey<KeyType>(k0); }
  // The into step names a key, for a write and a deletion alike.
  void markSeen(K0 const &k0) {
    if (reconciling_) seen_.insert(key(k0));
  }
  bool seenHas(K0 const &k0) const { return seen_.has(key(k0)); }
  SeenKeys<KeyType> const &seen() const noexcept { return seen_; }
  KeyType const &bookmark() const noexcept { return bookmark_; }

 protected:
  bool outputEmpty() const override { return hooks_.keys.size() == 0; }
  void seenClear() override { seen_.clear(); }

  bool walk() override { return deleteUnseen(hooks_.keys, seen_, hooks_.del, bookmark_); }

 private:
  Hooks hooks_;
  SeenKeys<KeyType> seen_;
  KeyType bookmark_{};
};

template <class KeyType>
class NestedKeyedOutput : public ReconcilingOutput {
 public:
  using K0 = std::remove_cvref_t<decltype(std::declval<KeyType &>().k0)>;
  using K1 = std::remove_cvref_t<decltype(std::declval<KeyType &>().k1)>;
  struct Hooks {
    View<K0> outer;                             // the outer entries
    std::function<View<K1>(K0 const &)> inner;  // one outer entry's members
    std::function<void(K0 const &, K1 const &)> delInner;
    std::function<void(K0 const &)> delOuter;
  };

  NestedKeyedOutput(Root &root, std::string name, Feeds feeds, Hooks hooks)
      : ReconcilingOutput(root, std::move(name), std::move(feeds)), hooks_(std::move(hooks)) {}

  static KeyType key(K0 const &k0, K1 const &k1) {
    KeyType k;
    k.k0 = k0;
    k.k1 = k1;
    k.validate();
    return k;
  }
  void markSeen(K0 const &k0, K1 const &k1) {
    if (reconciling_) seen_.insert(key(k0, k1));
  }
  bool seenHas(K0 const &k0, K1 const &k1) const { return seen_.has(key(k0, k1)); }
  SeenKeys<KeyType> const &seen() const noexcept { return seen_; }
  KeyType const &bookmark() const noexcept { return bookmark_; }

 protected:
  bool outputEmpty() const override { return hooks_.outer.size() == 0; }
  void seenClear() override { seen_.clear(); }

  bool walk() override {
    std::size_t processed = 0, deletions = 0;
    bool resuming = useBookmark_ && bookmark_.k0Valid;
    auto outer = resuming ? hooks_.outer.walk(bookmark_.k0) : hooks_.outer.walk();
    for (; !outer->done(); outer->advance()) {
      K0 const l = outer->key();
      if (resuming && !(l == bookmark_.k0)) {
        resuming = false;
        bookmark_.k1Valid = false;
      }
      bookmark_.k0 = l;
      bookmark_.k0Valid = true;
      if (mustStop(processed)) {
        stopScan(processed, deletions);
        return false;
      }
      View<K1> members = hooks_.inner(l);
      auto m = resuming && bookmark_.k1Valid ? members.walk(bookmark_.k1) : members.walk();
      resuming = false;
      while (!m->done()) {
        K1 const k1 = m->key();
        bookmark_.k1 = k1;
        bookmark_.k1Valid = true;
        if (mustStop(processed)) {
          stopScan(processed, deletions);
          return false;
        }
        ++processed;
        if (seen_.has(key(l, k1))) {
          m->advance();
          continue;
        }
        ++deletions;
        hooks_.delInner(l, k1);
        // The deletion may have taken the member collection with it: walk on from a fresh look.
        m = hooks_.inner(l).walk(k1);
      }
      // Asked in this order so that only an emptied entry costs the look-up of its presence.
      if (hooks_.inner(l).size() == 0 && hooks_.outer.from(l) == l) {
        ++deletions;
        hooks_.delOuter(l);
      }
      ++processed;
      bookmark_.k1Valid = false;
    }
    deletionScanDone(processed, deletions);
    bookmark_ = KeyType();
    return true;
  }

 private:
  Hooks hooks_;
  SeenKeys<KeyType> seen_;
  KeyType bookmark_{};
};

}  // namespace Quorx
