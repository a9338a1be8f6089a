#pragma once
// The trace handles of the asynchronous route programmer: the debug trace and the ring buffer,
// both named "AsyncMrouteProgrammer".

#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"

namespace Fanorel::AsyncTrace {

inline Vorn::DebugHandle *debug() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("AsyncMrouteProgrammer");
  return h;
}

inline Flitlog::TraceHandle *ring() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("AsyncMrouteProgrammer");
  return h;
}

}  // namespace Fanorel::AsyncTrace
