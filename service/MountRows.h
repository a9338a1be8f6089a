#pragma once
// The rows of the mount catalogue. A row names one mounted entity: its path, how it is mounted
// and when, and the attribute its look-up fills. The mount profile, the shared-memory
// registration and the look-ups all walk the same rows, so each mount is written once.
//
//   std::vector<KordexRow<MiraMount>> const rows = {read<&MiraMount::ipStatusIs>("ip/status")};
//   Kordex::mountProfileIs(name, profileEntries(rows));   // at load
//   lookUp(*this, rows, em);                              // once the mounts are complete
//
// A row takes its entity type from the attribute's setter; `read` and `write` refuse, at compile
// time, an attribute held otherwise than the row says. Rows never hold state: build them anew.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "kordex/EntityManager.h"
#include "kordex/MountGroup.h"
#include "service/FeatureToggles.h"
#include "service/MountLookup.h"
#include "vesk/EntityManager.h"

namespace Fanorel::MountRows {

// What the setter of a catalogue attribute stores.
template <class>
struct Setter;
template <class O, class P>
struct Setter<void (O::*)(P const &)> {
  using Owner = O;
  using Entity = std::remove_const_t<typename P::element_type>;
  static constexpr bool writable = !std::is_const_v<typename P::element_type>;
};

// A feature toggle (read once per process); null always holds.
using Toggle = bool (*)();
inline bool holds(Toggle t) { return !t || t(); }

// The families a row of the per-family part exists for.
enum class Families : std::uint8_t { both, ipv4Only };

// A state-database entity: an entry of the mount profile and a look-up. `lookUpWhen` gates only
// the look-up (the profile names the path whatever it says); a skipped look-up leaves the
// attribute as it is.
template <class Owner>
struct KordexRow {
  std::string path;
  bool writable = false;
  std::function<void(Owner &, Kordex::EntityManager const *, std::string const &)> fill;
  Toggle lookUpWhen = nullptr;
  Families families = Families::both;
};

template <auto Set, bool Writable>
auto kordexRow(std::string path, Toggle lookUpWhen, Families families) {
  using S = Setter<decltype(Set)>;
  static_assert(S::writable == Writable, "the row's access differs from how the attribute is held");
  return KordexRow<typename S::Owner>{std::move(path), Writable,
                                      [](typename S::Owner &o, Kordex::EntityManager const *em, std::string const &p) {
                                        (o.*Set)(MountLookup::kordex<typename S::Entity>(em, p));
                                      },
                                      lookUpWhen, families};
}
template <auto Set>
auto read(std::string path, Toggle lookUpWhen = nullptr, Families families = Families::both) {
  return kordexRow<Set, false>(std::move(path), lookUpWhen, families);
}
template <auto Set>
auto write(std::string path, Toggle lookUpWhen = nullptr, Families families = Families::both) {
  return kordexRow<Set, true>(std::move(path), lookUpWhen, families);
}

// The rows of one family, in order.
template <class Owner>
std::vector<KordexRow<Owner>> forFamily(std::vector<KordexRow<Owner>> rows, Nivo::AddressFamily af) {
  if (af != Nivo::AddressFamily::ipv4) std::erase_if(rows, [](auto const &r) { return r.families != Families::both; });
  return rows;
}

template <class Owner>
std::vector<Kordex::MountEntry> profileEntries(std::vector<KordexRow<Owner>> const &rows) {
  std::vector<Kordex::MountEntry> out;
  for (auto const &r : rows) out.push_back({r.path, r.writable});
  return out;
}

template <class Owner>
void lookUp(Owner &owner, std::vector<KordexRow<Owner>> const &rows, Kordex::EntityManager const *em) {
  for (auto const &r : rows)
    if (holds(r.lookUpWhen)) r.fill(owner, em, r.path);
}

// Who mounts a shared-memory table.
enum class Mounted : std::uint8_t {
  always,
  withPublishedTables,  // only when the tables this side publishes are asked for
  byHost,               // the hosting agent; only looked up here
};

// When a shared-memory table is mounted and looked up: `toggle` gates both.
struct When {
  Mounted mounted = Mounted::always;
  Toggle toggle = nullptr;
};
inline constexpr When always{};
inline constexpr When withPublishedTables{Mounted::withPublishedTables};
inline constexpr When withIngressCounters{Mounted::always, &FeatureToggles::mvpnTunnelIngressCounters};

// A shared-memory table: a mount (path, type name, mount information) and a look-up. Tables of
// the Pelgar kind pass the access check before their look-up. Rows are looked up in order of
// `lookUpStep` (stable), for where that order differs from the mount order.
template <class Owner>
struct ShmemRow {
  std::string path;
  char const *typeName = "";
  std::optional<ZelSharedMem::AnyMountInfo> info;  // none for a table mounted by the host
  When when;
  int lookUpStep = 0;
  void (*fill)(Owner &, ZelSharedMem::EntityManager const *, std::string const &) = nullptr;
};

template <auto Set, bool Pelgar>
void shmemFill(typename Setter<decltype(Set)>::Owner &o, ZelSharedMem::EntityManager const *em,
               std::string const &path) {
  using T = typename Setter<decltype(Set)>::Entity;
  (o.*Set)(Pelgar ? MountLookup::pelgar<T>(em, path) : MountLookup::vesk<T>(em, path));
}

template <auto Set>
auto table(std::string path, char const *typeName, ZelSharedMem::AnyMountInfo const &info, When when = always,
           int lookUpStep = 0) {
  auto const fill = std::holds_alternative<ZelPelgar::MountInfo>(info) ? &shmemFill<Set, true> : &shmemFill<Set, false>;
  return ShmemRow<typename Setter<decltype(Set)>::Owner>{std::move(path), typeName, info, when, lookUpStep, fill};
}
// A Vesk table that the hosting agent mounts.
template <auto Set>
auto hostTable(std::string path, char const *typeName) {
  return ShmemRow<typename Setter<decltype(Set)>::Owner>{std::move(path),   typeName, std::nullopt,
                                                         {Mounted::byHost}, 0,        &shmemFill<Set, false>};
}

template <class Owner>
void mount(ZelSharedMem::MountGroup &group, std::vector<ShmemRow<Owner>> const &rows, bool publishedTables) {
  for (auto const &r : rows) {
    auto const m = r.when.mounted;
    if (m == Mounted::byHost || (m == Mounted::withPublishedTables && !publishedTables)) continue;
    if (holds(r.when.toggle)) group.mount(r.path, r.typeName, *r.info);
  }
}

// A table that was not mounted (published tables off) is looked up all the same and gives null.
template <class Owner>
void lookUp(Owner &owner, std::vector<ShmemRow<Owner>> rows, ZelSharedMem::EntityManager const *em) {
  std::ranges::stable_sort(rows, {}, &ShmemRow<Owner>::lookUpStep);
  for (auto const &r : rows)
    if (holds(r.when.toggle)) r.fill(owner, em, r.path);
}

// Mount information.
inline ZelSharedMem::AnyMountInfo veskReader() { return ZelVesk::MountInfo(ZelVesk::ZelVeskType::reader); }
inline ZelSharedMem::AnyMountInfo veskCollectionReader(char const *collection, std::uint32_t capacity, bool flag) {
  return ZelVesk::MountInfo(ZelVesk::ZelVeskType::collectionReader,
                            ZelVesk::CollectionInfo(collection, capacity, flag));
}
inline ZelSharedMem::AnyMountInfo veskWriter(char const *collection, std::uint32_t capacity, bool flag) {
  return ZelVesk::MountInfo(ZelVesk::ZelVeskType::writer, ZelVesk::CollectionInfo(collection, capacity, flag));
}
inline ZelSharedMem::AnyMountInfo pelgarReader() { return ZelPelgar::MountInfo::reader(); }
inline ZelSharedMem::AnyMountInfo pelgarWriter() { return ZelPelgar::MountInfo::writer(); }

}  // namespace Fanorel::MountRows
