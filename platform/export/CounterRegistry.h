#pragma once
// Export::CounterRegistry: the process's exported counters, what a counter dump or another agent
// reads. An owner registers its 64-bit counters by name; the registry reads each one live from where
// the owner keeps it, so counting costs the owner nothing more than its own increment. Reading back
// is by owner and name. The owner holds an Export::ExportedCounters, which unregisters the names it
// registered when the owner goes.
//
//   std::uint64_t isCount_ = 0;
//   Export::ExportedCounters exported_{this};   // declared after the counters it exports
//   exported_.counterIs("mplsDecapConfigIs", &isCount_);
//   Export::counter(table.get(), "mplsDecapConfigIs");   // the count, or none once the table is gone
//
// Owners are told apart by identity (one object, many counters); two owners may export the same
// names. Everything runs on the agent's event loop: no locking.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/Ptr.h"

namespace Export {

class CounterRegistry {
 public:
  // The process's registry; never destroyed, so owners that outlive static destruction may still
  // unregister.
  static CounterRegistry &instance();

  // Registers `name` of `owner`, read through `value`; a name the owner already exports is
  // re-pointed. A null value unregisters the name.
  void counterIs(Vorn::Node const *owner, std::string_view name, std::uint64_t const *value);
  // False when the owner exports no such name.
  bool counterDel(Vorn::Node const *owner, std::string_view name);

  // The counter's value now, or none when the owner exports no such name.
  std::optional<std::uint64_t> counter(Vorn::Node const *owner, std::string_view name) const;
  // Every counter of the owner with its value, by name; empty for an owner that exports nothing.
  std::map<std::string, std::uint64_t, std::less<>> counters(Vorn::Node const *owner) const;
  // The owners that export at least one counter.
  std::size_t ownerCount() const noexcept { return byOwner_.size(); }

 private:
  CounterRegistry() = default;
  std::map<Vorn::Node const *, std::map<std::string, std::uint64_t const *, std::less<>>> byOwner_;
};

inline std::optional<std::uint64_t> counter(Vorn::Node const *owner, std::string_view name) {
  return CounterRegistry::instance().counter(owner, name);
}

// The counters one owner exports, unregistered when it goes: a member of the owner (or of a part
// of it), declared after the counters, so that it goes first.
class ExportedCounters {
 public:
  explicit ExportedCounters(Vorn::Node const *owner) noexcept : owner_(owner) {}
  ExportedCounters(ExportedCounters const &) = delete;
  ExportedCounters &operator=(ExportedCounters const &) = delete;
  ~ExportedCounters();

  Vorn::Node const *owner() const noexcept { return owner_; }
  std::vector<std::string> const &names() const noexcept { return names_; }
  void counterIs(std::string name, std::uint64_t const *value);

 private:
  Vorn::Node const *const owner_;
  std::vector<std::string> names_;
};

}  // namespace Export
