#pragma once
// Pipeline steps of the dataflow machines that carry state or a fixed trace: the per-stream cache
// of last values, the filter, the foreach flattening. The steps that are one line of the
// program (from, merge, into) are the machine's own QTRACE lines.
//
//   if (!Quorx::filter(*this, lagIntf.has_value(), "lagIntfId")) return;
//   auto old = cache_.old(*this, phyIntf);        // "Got value {} with key {} from cache"
//   cache_.store(*this, phyIntf, lag);            // inserting or deleting, traced
//   QTRACE(6, " foreach( [ ... ] ) flattening {} elements", items.size());
//   Quorx::foreach(*this, items, [&](auto const &e) { eventToQuorx_pipeline0(e); });

#include <string_view>

#include "quorx/Root.h"
#include "zel/Collections.h"
#include "zel/Optional.h"

namespace Quorx {

// A failed filter stops this element: traced at level 6 as "filter( <expression> ) failed,
// terminating pipeline".
inline bool filter(Root const &r, bool passes, std::string_view expression) {
  if (!passes) QUORX_TRACE(r.traceHandle(), r.traceClass(), 6, "filter( {} ) failed, terminating pipeline", expression);
  return passes;
}

// Passes each element on in list order, each traced at level 9 "Flattening element: {}".
template <class List, class F>
void foreach (Root const &r, List const &elements, F && fn) {
  for (auto const &e : elements) {
    QUORX_TRACE(r.traceHandle(), r.traceClass(), 9, "Flattening element: {}", e);
    fn(e);
  }
}

// The last value of a stream per key, for programs that compare old and new values.
template <class K, class V>
class StreamCache {
 public:
  Zel::Optional<V> old(Root const &r, K const &k) const {
    Zel::Optional<V> v;
    if (auto const *p = map_.find(k)) v = *p;
    QUORX_TRACE(r.traceHandle(), r.traceClass(), 6, "Got value {} with key {} from cache", v, k);
    return v;
  }
  void store(Root const &r, K const &k, Zel::Optional<V> const &v) {
    if (v.has_value()) {
      QUORX_TRACE(r.traceHandle(), r.traceClass(), 6, "Inserting value {} with key {} into cache", v.value(), k);
      map_.put(k, v.value());
    } else {
      QUORX_TRACE(r.traceHandle(), r.traceClass(), 6, "Deleting key {} from cache", k);
      map_.erase(k);
    }
  }
  std::size_t size() const noexcept { return map_.size(); }
  Zel::OrderedMap<K, V> const &coll() const noexcept { return map_; }

 private:
  Zel::OrderedMap<K, V> map_;
};

}  // namespace Quorx
