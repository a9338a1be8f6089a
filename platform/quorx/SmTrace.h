#pragma once
// Frame traces of the dataflow machines. Every record goes to the machine's debug trace handle
// and names the machine's own class (the root or the input machine), not the runtime class that
// wrote it.
//
//   QUORX_TRACE(traceHandle(), traceClass(), 9, "Input scans for {} complete", name);
//
// Inside a root machine or an input machine, QTRACE(level, format, ...) is the short form.

#include <string>
#include <string_view>

#include "trace/DebugHandle.h"

namespace Quorx {

// A machine's class name: the last part of its full name ("A::B::CopySm" gives "CopySm").
std::string shortClassName(std::string const &fullName);

// "<className>::<function>(" with process lifetime, for the record's class name. Made only when
// the level is enabled.
char const *traceScope(std::string_view className, char const *function);

}  // namespace Quorx

#define QUORX_TRACE(handle, className, level, format, ...)                                         \
  do {                                                                                             \
    ::Vorn::DebugHandle const *const quorxHandle_ = (handle);                                      \
    if (quorxHandle_->enabled(level)) [[unlikely]]                                                 \
      quorxHandle_->write((level), __func__, __LINE__, ::Quorx::traceScope((className), __func__), \
                          format __VA_OPT__(, ) __VA_ARGS__);                                      \
  } while (0)

#define QTRACE(level, format, ...) \
  QUORX_TRACE(this->traceHandle(), this->traceClass(), level, format __VA_OPT__(, ) __VA_ARGS__)
