#pragma once
// The trace handles of the boundary machines of one chip kind: the debug trace and the ring
// buffer, both named after the kind ("MrouteBoundary", "AsyncMrouteBoundary"). The owner machines
// trace at level 9, the interface machines at level 8, failures at level 2.

#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"

namespace Fanorel::BoundaryTrace {

template <class Kind>
Vorn::DebugHandle *debug() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler(Kind::traceName);
  return h;
}

template <class Kind>
Flitlog::TraceHandle *ring() {
  static Flitlog::TraceHandle *const h = Flitlog::handle(Kind::traceName);
  return h;
}

}  // namespace Fanorel::BoundaryTrace
