#pragma once
// The debug trace: named handles with levels 0 to 9 whose records are formatted with {fmt}.
//
//   static Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("Mira", false);
//   DTRACE(th, 8, "Mark Vlan: {} dirty for VRF: {}", vlan, vrfName);
//
// The format string is checked against the argument types at compile time. A disabled trace
// tests one bit and neither evaluates its arguments nor formats anything.

#include <fmt/core.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "trace/TraceMask.h"
#include "zel/System.h"

namespace Vorn {

class DebugHandle;

struct DebugRecord {
  Zel::Seconds time;
  DebugHandle const *handle;
  int level;
  char const *function;
  int line;
  std::string_view className;  // the enclosing scope of the function; empty when there is none
  std::string text;
};

using DebugSink = std::function<void(DebugRecord const &)>;

class DebugHandle : public TraceMask {
 public:
  explicit DebugHandle(std::string_view name) : TraceMask(name) {}

  // Formats and emits one record; DTRACE calls it only when the level is enabled. Cold and out of
  // line, so that the formatting code of every trace point is laid out away from the code around it.
  template <class... T>
  [[gnu::cold, gnu::noinline]] void write(int level, char const *function, int line, char const *prettyFunction,
                                          fmt::format_string<T...> f, T &&...args) const {
    emit(level, function, line, prettyFunction, fmt::vformat(f, fmt::make_format_args(args...)));
  }
  // `prettyFunction` (__PRETTY_FUNCTION__) gives the class name; it must have static storage.
  void emit(int level, char const *function, int line, char const *prettyFunction, std::string text) const;
};

// The scope (class, or namespace for a free function) of `function` in its __PRETTY_FUNCTION__.
std::string_view enclosingScope(char const *prettyFunction, char const *function) noexcept;

namespace Platform {
// The process-lifetime handle of that name, created on first use; the flag is not used.
DebugHandle *getDebugHandler(std::string_view name, bool unused = false);
// Where records go; an empty sink restores standard error.
void debugSinkIs(DebugSink sink);
}  // namespace Platform

}  // namespace Vorn

#define DTRACE(handle, level, format, ...)                                                                       \
  do {                                                                                                           \
    ::Vorn::DebugHandle const *const dtraceHandle_ = (handle);                                                   \
    if (dtraceHandle_->enabled(level)) [[unlikely]]                                                              \
      dtraceHandle_->write((level), __func__, __LINE__, __PRETTY_FUNCTION__, format __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)
