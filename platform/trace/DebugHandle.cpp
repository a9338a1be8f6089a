/*
 * Turns formatted trace text into a record and passes it to the installed sink, or to standard
 * error when there is none. emit() takes the class name from the function's signature through
 * enclosingScope(). The sink and the table of handles are created on first use and never freed, so
 * traces during static initialization or shutdown still find them.
 */
#include "trace/DebugHandle.h"

#include <fmt/format.h>

#include <cstdio>
#include <map>
#include <memory>

#include "trace/TraceLevels.h"

namespace Vorn {

namespace {

DebugSink &sink() {
  static auto *s = new DebugSink;
  return *s;
}

void writeStderr(DebugRecord const &r) {
  if (r.className.empty()) {
    fmt::print(stderr, "{:.6f} {}/{} {}:{} {}\n", r.time, r.handle->name(), r.level, r.function, r.line, r.text);
  } else {
    fmt::print(stderr, "{:.6f} {}/{} {}::{}:{} {}\n", r.time, r.handle->name(), r.level, r.className, r.function,
               r.line, r.text);
  }
}

}  // namespace

void DebugHandle::emit(int level, char const *function, int line, char const *prettyFunction, std::string text) const {
  DebugRecord const r{Zel::System::currentTime(),
                      this,
                      level,
                      function,
                      line,
                      enclosingScope(prettyFunction, function),
                      std::move(text)};
  DebugSink const &s = sink();
  if (s) {
    s(r);
  } else {
    writeStderr(r);
  }
}

// For "void Mira::MiraRoot::scan(int)" and "scan", "::scan(" is found at 19, the walk back stops
// at the space with begin 5, and the result is "Mira::MiraRoot". The result is a view into
// prettyFunction, not a copy.
std::string_view enclosingScope(char const *prettyFunction, char const *function) noexcept {
  if (!prettyFunction || !function) return {};
  std::string_view const pretty(prettyFunction);
  std::string needle = "::";
  needle += function;
  needle += '(';
  std::size_t const at = pretty.find(needle);
  if (at == std::string_view::npos) return {};
  // Walk back over the qualified scope; brackets nest template arguments and "(anonymous namespace)".
  std::size_t begin = at;
  int depth = 0;
  while (begin > 0) {
    char const c = pretty[begin - 1];
    // Read backwards, a closing bracket comes first and so raises the depth; the space in
    // "Map<int, long>" is then at depth 1 and does not end the scope.
    if (c == '>' || c == ')') {
      ++depth;
    } else if (c == '<' || c == '(') {
      // An opening bracket whose partner was not passed lies outside the scope, so the scope
      // starts after it.
      if (depth == 0) break;
      --depth;
    } else if (depth == 0 && (c == ' ' || c == '*' || c == '&')) {
      break;
    }
    --begin;
  }
  return pretty.substr(begin, at - begin);
}

namespace Platform {

DebugHandle *getDebugHandler(std::string_view name, bool) {
  static auto *handles = new std::map<std::string, std::unique_ptr<DebugHandle>, std::less<>>;
  auto it = handles->find(name);
  if (it != handles->end()) return it->second.get();
  auto *h = handles->emplace(std::string(name), std::make_unique<DebugHandle>(name)).first->second.get();
  // Reached only when the name is new, so each handle is adopted once; later calls return the same
  // pointer.
  TraceLevels::adopt(*h);
  return h;
}

void debugSinkIs(DebugSink s) { sink() = std::move(s); }

}  // namespace Platform

}  // namespace Vorn
