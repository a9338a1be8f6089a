#include "trace/NotifyTrace.h"

#include <string>

#include "trace/DebugHandle.h"
#include "zel/Notifier.h"

namespace Vorn {

namespace {

DebugHandle const *gHandle = nullptr;

void traceDelivery(Zel::Notifier const &n, Zel::NotifieeConst const &r, Zel::AttrId attr, Zel::Change const &c) {
  // Keys are type-erased; only text keys are shown.
  std::string key;
  if (c.keyIs<std::string>()) key = " " + c.key<std::string>();
  DTRACE(gHandle, NotifyTrace::level, "{} -> {}: {}{}", n.describe(), r.reactorName(), attr ? attr->name : "", key);
}

[[maybe_unused]] bool const gCreated = [] {
  gHandle = Platform::getDebugHandler(NotifyTrace::handleName);
  NotifyTrace::refresh();
  return true;
}();

}  // namespace

void NotifyTrace::refresh() {
  if (!gHandle) return;  // still being created; the creator refreshes
  Zel::Notifier::deliveryHookIs(gHandle->enabled(level) ? &traceDelivery : nullptr);
}

}  // namespace Vorn
