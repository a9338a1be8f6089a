/*
 * Answers environment look-ups either straight from getenv or through a process-wide map that
 * atLoad() fills. The map stores an unset variable as nullopt, so absence is cached as well as a
 * value.
 */
#include "log/Env.h"

#include <cstdlib>
#include <map>

namespace Zel {

namespace {

using Cache = std::map<std::string, std::optional<std::string>, std::less<>>;

Cache &cache() {
  static auto *c = [] {
    auto *m = new Cache;
    for (char const *name : Env::loadTimeNames) (*m)[name] = Env::now(name);
    return m;
  }();
  return *c;
}

// Forces the first cache() call during static initialization; without it the loadTimeNames would
// be read only at the first look-up.
[[maybe_unused]] bool const gLoaded = (cache(), true);

}  // namespace

std::optional<std::string> Env::now(std::string_view name) {
  std::string const n(name);  // getenv needs a terminated name
  char const *v = std::getenv(n.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> Env::atLoad(std::string_view name) {
  Cache &c = cache();
  auto it = c.find(name);
  if (it == c.end()) it = c.emplace(std::string(name), now(name)).first;
  return it->second;
}

void Env::reloadForTest() {
  for (auto &[name, value] : cache()) value = now(name);
}

}  // namespace Zel
