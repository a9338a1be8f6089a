#include "quorx/SmTrace.h"

#include <set>
#include <string>

namespace Quorx {

char const *traceScope(std::string_view className, char const *function) {
  static auto *const scopes = new std::set<std::string, std::less<>>;
  std::string key;
  key.reserve(className.size() + 32);
  key.append(className).append("::").append(function).append("(");
  auto it = scopes->find(key);
  if (it == scopes->end()) it = scopes->insert(std::move(key)).first;
  return it->c_str();
}

}  // namespace Quorx
