#pragma once
// Quorx::View<K>: how the runtime walks a keyed collection, an input's or an output's, by key.
//
// Walks go by key, never by position: from(k) is k when present, otherwise the entry after it,
// and after(k) is the entry after k whether k is present or not. So a walk that pauses at a
// bookmarked key resumes at that key, or at the entry after it when it was deleted meanwhile,
// and every entry present for the whole walk is visited once. A collection kept in process
// memory gives its modification version; a shared-memory table reads 0 and reports corruption.
//
//   Quorx::orderedView<VrfName>([this] { return en() ? &en()->vrfMrouteTableColl() : nullptr; });
//   Quorx::tableView<ExtendedVlanId>([this] { return en() ? &en()->vlanStatusColl() : nullptr; });

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Quorx {

template <class K>
struct View {
  std::function<std::optional<K>()> first;
  std::function<std::optional<K>(K const &)> from;
  std::function<std::optional<K>(K const &)> after;
  std::function<std::size_t()> size;
  std::function<std::uint32_t()> version;  // null: the collection has none (reads 0)
  // Shared-memory collections: the count of corruptions the collection's handler has seen,
  // and the handler itself. Null for collections in process memory.
  std::function<std::uint64_t()> corruptions;
  std::function<void(std::string const &)> reportCorruption;

  std::uint32_t currentVersion() const { return version ? version() : 0; }
  std::uint64_t corruptionCount() const { return corruptions ? corruptions() : 0; }
};

namespace detail {
template <class C>
decltype(auto) orderedContainer(C const &c) {
  if constexpr (requires { c.container(); })
    return c.container();
  else
    return (c);
}
template <class It>
decltype(auto) iterKey(It const &it) {
  if constexpr (requires { it->first; })
    return (it->first);
  else
    return (*it);
}
}  // namespace detail

// A view of an ordered collection (Zel::OrderedMap / OrderedSet, or a Zel::MapAttr / SetAttr
// over one). `get` returns the collection or null; an absent collection reads as empty.
template <class K, class Get>
View<K> orderedView(Get get) {
  View<K> v;
  v.first = [get]() -> std::optional<K> {
    auto const *c = get();
    if (!c) return std::nullopt;
    auto const &m = detail::orderedContainer(*c);
    if (m.begin() == m.end()) return std::nullopt;
    return K(detail::iterKey(m.begin()));
  };
  v.from = [get](K const &k) -> std::optional<K> {
    auto const *c = get();
    if (!c) return std::nullopt;
    auto const &m = detail::orderedContainer(*c);
    auto it = m.lowerBound(k);
    if (it == m.end()) return std::nullopt;
    return K(detail::iterKey(it));
  };
  v.after = [get](K const &k) -> std::optional<K> {
    auto const *c = get();
    if (!c) return std::nullopt;
    auto const &m = detail::orderedContainer(*c);
    auto it = m.upperBound(k);
    if (it == m.end()) return std::nullopt;
    return K(detail::iterKey(it));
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
  v.first = [get]() -> std::optional<K> {
    auto const *c = get();
    if (!c) return std::nullopt;
    auto it = c->begin();
    if (it.atEnd()) return std::nullopt;
    return K(it->key);
  };
  v.from = [get](K const &k) -> std::optional<K> {
    auto const *c = get();
    if (!c) return std::nullopt;
    auto it = c->iterFrom(k);
    if (it.atEnd()) return std::nullopt;
    return K(it->key);
  };
  v.after = [get](K const &k) -> std::optional<K> {
    auto const *c = get();
    if (!c) return std::nullopt;
    auto it = c->iterFrom(k);
    if (!it.atEnd() && !(k < it->key) && !(it->key < k)) ++it;
    if (it.atEnd()) return std::nullopt;
    return K(it->key);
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
