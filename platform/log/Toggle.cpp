/*
 * Resolves a toggle by override first, then by the outcome kept from its first read, then by the
 * caller's default. What was read, or nullopt for nothing usable, stays in one process-wide State
 * until reset(). Overrides and resets advance a generation number, which tells Toggle::Cached
 * objects to ask again.
 */
#include "log/Toggle.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "log/Env.h"

namespace Toggle {

namespace {

struct State {
  std::string directory;
  std::map<std::string, std::optional<bool>, std::less<>> read;  // nullopt: not found, use the default
  std::map<std::string, bool, std::less<>> overrides;
  std::uint64_t errors = 0;
};

State &state() {
  static auto *s = new State;
  return *s;
}

std::optional<bool> readToggle(State &s, std::string_view name, std::string_view file) {
  std::string dir = s.directory;
  // The variable is read at each attempt, not cached, and an empty value counts as no directory.
  if (dir.empty()) dir = Zel::Env::now("MCAST_TOGGLE_DIR").value_or("");
  if (dir.empty()) return std::nullopt;
  std::ifstream in(dir + "/" + std::string(file));
  if (!in) return std::nullopt;
  nlohmann::json const doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    ++s.errors;
    return std::nullopt;
  }
  auto const it = doc.find(name);
  if (it == doc.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  // The lowest bit decides: 2 is false, 3 is true.
  if (it->is_number_unsigned()) return (it->get<std::uint64_t>() & 1u) != 0;
  if (it->is_number_integer()) return (it->get<std::int64_t>() & 1) != 0;
  ++s.errors;
  return std::nullopt;
}

}  // namespace

bool enabled(std::string_view name, std::string_view file, bool defaultValue) {
  State &s = state();
  if (auto o = s.overrides.find(name); o != s.overrides.end()) return o->second;
  auto it = s.read.find(name);
  // Kept by name alone: the file given at the first read counts, and later calls with another file
  // get the same outcome. The default is not stored, so each caller's own applies.
  if (it == s.read.end()) it = s.read.emplace(std::string(name), readToggle(s, name, file)).first;
  return it->second.value_or(defaultValue);
}

// Affects names not read yet; those in State::read keep their outcome until reset().
void directoryIs(std::string path) { state().directory = std::move(path); }

std::uint64_t readErrors() { return state().errors; }

namespace {
std::uint64_t generation_ = 0;
}  // namespace

std::uint64_t generation() noexcept { return generation_; }

void overrideIs(std::string_view name, bool value) {
  state().overrides[std::string(name)] = value;
  ++generation_;
}

void reset() {
  State &s = state();
  s.read.clear();
  s.overrides.clear();
  ++generation_;
}

}  // namespace Toggle
