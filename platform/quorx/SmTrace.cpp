/*
 * Makes the class-name strings of frame traces and interns the scopes in a set that is never
 * freed.
 */
#include "quorx/SmTrace.h"

#include <set>
#include <string>

namespace Quorx {

std::string shortClassName(std::string const &fullName) {
  auto const at = fullName.rfind("::");
  return at == std::string::npos ? fullName : fullName.substr(at + 2);
}

char const *traceScope(std::string_view className, char const *function) {
  static auto *const scopes = new std::set<std::string, std::less<>>;
  std::string key;
  key.reserve(className.size() + 32);
  // The form enclosingScope() searches: "CopySm::walk(" contains "::walk(", which leaves "CopySm"
  // as the record's class name.
  key.append(className).append("::").append(function).append("(");
  auto it = scopes->find(key);
  if (it == scopes->end()) it = scopes->insert(std::move(key)).first;
  return it->c_str();
}

}  // namespace Quorx
