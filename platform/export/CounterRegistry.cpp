/*
 * Keeps a two-level map from owner to counter name to the address of the owner's integer, and
 * dereferences that address on each read. ExportedCounters forwards registrations to the single
 * registry and remembers the names, so that its destructor can withdraw them. A stored address
 * must stay valid until its name is withdrawn or re-pointed.
 */
#include "export/CounterRegistry.h"

#include <algorithm>

namespace Export {

CounterRegistry &CounterRegistry::instance() {
  static auto *const registry = new CounterRegistry;
  return *registry;
}

void CounterRegistry::counterIs(Vorn::Node const *owner, std::string_view name, std::uint64_t const *value) {
  // Handled before operator[] below, which would otherwise leave an empty map for an owner that
  // exports nothing.
  if (!value) {
    counterDel(owner, name);
    return;
  }
  auto &names = byOwner_[owner];
  if (auto it = names.find(name); it != names.end())
    it->second = value;
  else
    names.emplace(std::string(name), value);
}

bool CounterRegistry::counterDel(Vorn::Node const *owner, std::string_view name) {
  auto o = byOwner_.find(owner);
  if (o == byOwner_.end()) return false;
  auto it = o->second.find(name);
  if (it == o->second.end()) return false;
  o->second.erase(it);
  // An owner leaves with its last name, since ownerCount() is just the size of this map.
  if (o->second.empty()) byOwner_.erase(o);
  return true;
}

std::optional<std::uint64_t> CounterRegistry::counter(Vorn::Node const *owner, std::string_view name) const {
  auto o = byOwner_.find(owner);
  if (o == byOwner_.end()) return std::nullopt;
  auto it = o->second.find(name);
  if (it == o->second.end()) return std::nullopt;
  return *it->second;
}

std::map<std::string, std::uint64_t, std::less<>> CounterRegistry::counters(Vorn::Node const *owner) const {
  std::map<std::string, std::uint64_t, std::less<>> out;
  if (auto o = byOwner_.find(owner); o != byOwner_.end())
    for (auto const &[name, value] : o->second) out.emplace(name, *value);
  return out;
}

ExportedCounters::~ExportedCounters() {
  auto &registry = CounterRegistry::instance();
  for (auto const &name : names_) registry.counterDel(owner_, name);
}

void ExportedCounters::counterIs(std::string name, std::uint64_t const *value) {
  // Must run before `name` is moved into names_ below.
  CounterRegistry::instance().counterIs(owner_, name, value);
  auto const at = std::find(names_.begin(), names_.end(), name);
  if (value && at == names_.end())
    names_.push_back(std::move(name));
  else if (!value && at != names_.end())
    names_.erase(at);
}

}  // namespace Export
