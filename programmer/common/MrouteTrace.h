#pragma once
// The trace handles of the synchronous route programmer: the debug trace and the ring buffer,
// both named "MrouteProgrammer".

#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"

namespace Fanorel::MrouteTrace {

inline Vorn::DebugHandle *debug() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("MrouteProgrammer");
  return h;
}

inline Flitlog::TraceHandle *ring() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("MrouteProgrammer");
  return h;
}

}  // namespace Fanorel::MrouteTrace
