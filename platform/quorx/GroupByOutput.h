#pragma once
// Quorx::GroupByOutput: a keyed-collection output filled through a group-by, reconciled in three
// states.
//
// The output is always reconciled. While the machine starts, every value the group-by produces
// is recorded in the seen map (a present value under its key, an absent one removes the key),
// and the reconciliation state tells the into step which output writes to leave out:
//   3 skip both (the first and the second pass write nothing);
//   2 skip deletions (the insertion scan writes every seen value, new values reach the output);
//   0 skip nothing (the deletion scan removes every entry the seen map does not name).
// The into step asks gate(key, value) before it writes or deletes.

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

#include "quorx/ReconcilingOutput.h"
#include "quorx/Root.h"
#include "quorx/View.h"
#include "zel/Collections.h"
#include "zel/Optional.h"

namespace Quorx {

template <class KeyType, class V>
class GroupByOutput : public ReconcilingOutput {
 public:
  using K0 = std::remove_cvref_t<decltype(std::declval<KeyType &>().k0)>;
  enum : std::uint8_t { skipNothing = 0, skipInsertions = 1, skipDeletions = 2, skipBoth = 3 };
  struct Hooks {
    View<K0> keys;
    std::function<void(K0 const &, V const &)> write;  // the into step's write, traced like it
    std::function<void(K0 const &)> del;
  };
  struct Gate {
    bool write;
    bool del;
  };

  GroupByOutput(Root &root, std::string name, Feeds feeds, Hooks hooks)
      : ReconcilingOutput(root, std::move(name), std::move(feeds)), hooks_(std::move(hooks)) {}

  static KeyType key(K0 const &k0) { return flatKey<KeyType>(k0); }
  std::uint8_t reconciliationState() const noexcept { return state_; }
  Zel::OrderedMap<KeyType, V> const &seen() const noexcept { return seen_; }
  KeyType const &bookmark() const noexcept { return bookmark_; }

  // Records the group-by's value for `k` while reconciling and says whether its write (a present
  // value) or its deletion (an absent one) reaches the output now.
  Gate gate(K0 const &k, Zel::Optional<V> const &v) {
    if (!reconciling_) return {true, true};
    if (v.has_value())
      seen_.put(key(k), v.value());
    else
      seen_.erase(key(k));
    return {state_ == skipNothing || state_ == skipDeletions, state_ == skipNothing || state_ == skipInsertions};
  }

 protected:
  bool outputEmpty() const override { return hooks_.keys.size() == 0; }
  void seenClear() override { seen_.clear(); }
  void initializeReconciling() override {
    reconciling_ = true;
    state_ = skipBoth;
    QUORX_TRACE(root_.traceHandle(), root_.traceClass(), 9, "Reconciling {}: {:}", name_, true);
  }

  bool walk() override {
    std::size_t handled = 0;  // keys handled in this run, for the stop rule
    if (state_ == skipBoth) {
      QUORX_TRACE(root_.traceHandle(), root_.traceClass(), 9, "Setting reconciliationState to skip deletions for {}",
                  name_);
      state_ = skipDeletions;
      useBookmark_ = false;
    }
    if (state_ == skipDeletions) {
      std::size_t processed = 0;
      using Seen = Zel::OrderedMap<KeyType, V>;
      for (auto c = useBookmark_ ? Zel::Cursor<Seen>(seen_, bookmark_) : Zel::Cursor<Seen>(seen_); !c.done();
           c.advance()) {
        if (mustStop(handled)) {
          bookmark_ = c.entry().first;
          stopScan(processed, 0);
          return false;
        }
        KeyType const k = c.entry().first;
        V const v = c.entry().second;
        hooks_.write(k.k0, v);
        ++processed;
        ++handled;
      }
      QUORX_TRACE(root_.traceHandle(), root_.traceClass(), 9,
                  "Insertion scan for reconciliation is done after processing {} items in last run. Total seen: {}",
                  processed, seen_.size());
      bookmark_ = KeyType();
      useBookmark_ = false;
      QUORX_TRACE(root_.traceHandle(), root_.traceClass(), 9, "Setting reconciliationState to skip nothing for {} ",
                  name_);
      state_ = skipNothing;
    }
    return deleteUnseen(hooks_.keys, seen_, hooks_.del, bookmark_, handled);
  }

 private:
  Hooks hooks_;
  Zel::OrderedMap<KeyType, V> seen_;
  KeyType bookmark_{};
  std::uint8_t state_ = skipNothing;
};

}  // namespace Quorx
