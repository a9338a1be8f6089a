#pragma once
// The trace handle of the asynchronous route programmer, "AsyncMrouteProgrammer".

#include "trace/DebugHandle.h"

namespace Fanorel::AsyncTrace {

inline Vorn::DebugHandle *debug() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("AsyncMrouteProgrammer");
  return h;
}

}  // namespace Fanorel::AsyncTrace
