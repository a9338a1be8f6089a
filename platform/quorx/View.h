#pragma once
// Quorx::View<K>: how the runtime walks a keyed collection, an input's or an output's, by key.
//
// A walk is a Zel::Cursor over the collection behind a small interface: it steps the
// collection's own iterator while nothing changed and re-seeks its key only after a change, so
// a walk costs what walking the container costs. walk(from) starts at `from` when present,
// otherwise at the entry after it (or at the first entry without one); when the entry it stands
// on is removed (by the reaction it triggered, say), advance() moves to the entry after it. So a
// walk that pauses at a bookmarked key resumes at that key, or at the entry after it when it was
// deleted meanwhile, and every entry present for the whole walk is visited once. A collection
// kept in process memory gives its modification version; a shared-memory table reads 0 and
// reports corruption (its reads may throw Vorn::CorruptionDetectedException).
//
//   Quorx::orderedView<VrfName>([this] { return en() ? &en()->vrfMrouteTableColl() : nullptr; });
//   Quorx::tableView<ExtendedVlanId>([this] { return en() ? &en()->vlanStatusColl() : nullptr; });
//   for (auto w = view.walk(); !w->done(); w->advance()) use(w->key());

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "zel/Collections.h"

namespace Quorx {

template <class K>
class KeyWalk {
 public:
  virtual ~KeyWalk() = default;
  virtual bool done() = 0;
  // The key the walk stands on (not done()).
  virtual K const &key() = 0;
  virtual void advance() = 0;
};

template <class K>
struct View {
  // A walk from `from` (null: the first entry). Never null; an absent collection walks nothing.
  std::function<std::unique_ptr<KeyWalk<K>>(K const *from)> walkFrom;
  std::function<std::size_t()> size;
  std::function<std::uint32_t()> version;  // null: the collection has none (reads 0)
  // Shared-memory collections: the count of corruptions the collection's handler has seen,
  // and the handler itself. Null for collections in process memory.
  std::function<std::uint64_t()> corruptions;
  std::function<void(std::string const &)> reportCorruption;

  std::unique_ptr<KeyWalk<K>> walk() const { return walkFrom(nullptr); }
  std::unique_ptr<KeyWalk<K>> walk(K const &from) const { return walkFrom(&from); }
  std::unique_ptr<KeyWalk<K>> walk(std::optional<K> const &from) const { return walkFrom(from ? &*from : nullptr); }
  // A single look-up: the key at or after k.
  std::optional<K> from(K const &k) const { return keyOf(walk(k)); }

  std::uint32_t currentVersion() const { return version ? version() : 0; }
  std::uint64_t corruptionCount() const { return corruptions ? corruptions() : 0; }

 private:
  static std::optional<K> keyOf(std::unique_ptr<KeyWalk<K>> w) {
    if (w->done()) return std::nullopt;
    return w->key();
  }
};

namespace detail {
template <class C>
decltype(auto) orderedContainer(C const &c) {
  if constexpr (requires { c.container(); })
    return c.container();
  else
    return (c);
}

template <class K>
class EmptyWalk final : public KeyWalk<K> {
 public:
  bool done() override { return true; }
  K const &key() override { return none_; }
  void advance() override {}

 private:
  K none_{};
};

// A walk over an in-process ordered collection.
template <class K, class Container>
class CursorWalk final : public KeyWalk<K> {
 public:
  CursorWalk(Container const &c, K const *from)
      : cursor_(from ? Zel::Cursor<Container>(c, *from) : Zel::Cursor<Container>(c)) {}
  bool done() override { return cursor_.done(); }
  K const &key() override {
    auto const &e = cursor_.entry();
    if constexpr (requires { e.first; })
      return e.first;
    else
      return e;
  }
  void advance() override { cursor_.advance(); }

 private:
  Zel::Cursor<Container> cursor_;
};

// A walk over a shared-memory table: its read iterator, whose steps are checked reads. A value
// set's iterator yields the key itself, a table's or a map's an entry with its key.
template <class K, class Iterator>
class TableWalk final : public KeyWalk<K> {
 public:
  explicit TableWalk(Iterator it) : it_(std::move(it)) {}
  bool done() override { return it_.atEnd(); }
  K const &key() override {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*it_)>, K>)
      return *it_;
    else
      return it_->key;
  }
  void advance() override { ++it_; }

 private:
  Iterator it_;
};
}  // namespace detail

// A view of an ordered collection (Zel::OrderedMap / OrderedSet, or a Zel::MapAttr / SetAttr
// over one). `get` returns the collection or null; an absent collection reads as empty.
template <class K, class Get>
View<K> orderedView(Get get) {
  View<K> v;
  v.walkFrom = [get](K const *from) -> std::unique_ptr<KeyWalk<K>> {
    auto const *c = get();
    if (!c) return std::make_unique<detail::EmptyWalk<K>>();
    auto const &m = detail::orderedContainer(*c);
    using Container = std::remove_cvref_t<decltype(m)>;
    return std::make_unique<detail::CursorWalk<K, Container>>(m, from);
  };
  v.size = [get]() -> std::size_t {
    auto const *c = get();
    return c ? c->size() : 0;
  };
  v.version = [get]() -> std::uint32_t {
    auto const *c = get();
    return c ? c->version() : 0;
  };
  return v;
}

// A view of a shared-memory table (ZelVesk::Table and the like: begin, iterFrom, size, entries
// with a key, reads that may throw Vorn::CorruptionDetectedException). The walk in the runtime
// catches the corruption and hands it to the table's handler.
template <class K, class Get>
View<K> tableView(Get get) {
  View<K> v;
  v.walkFrom = [get](K const *from) -> std::unique_ptr<KeyWalk<K>> {
    auto const *c = get();
    if (!c) return std::make_unique<detail::EmptyWalk<K>>();
    auto it = from ? c->iterFrom(*from) : c->begin();
    return std::make_unique<detail::TableWalk<K, decltype(it)>>(std::move(it));
  };
  v.size = [get]() -> std::size_t {
    auto const *c = get();
    return c ? c->size() : 0;
  };
  v.corruptions = [get]() -> std::uint64_t {
    auto const *c = get();
    return c ? c->corruptionCount() : 0;
  };
  v.reportCorruption = [get](std::string const &msg) {
    if (auto const *c = get()) c->reportCorruption(msg);
  };
  return v;
}

}  // namespace Quorx
