#include "pkg/routing/VeskMfib.h"

#include <algorithm>

#include "zel/Exception.h"

ZEL_REGISTER_TYPE(Vesk::Multicast::Fib::Status);

namespace Vesk::Multicast::Fib {

namespace {
template <class V>
auto findIntf(V &v, OifIndex index) {
  return std::lower_bound(v.begin(), v.end(), index, [](RouteIntf const &e, OifIndex i) { return e.oifIndex < i; });
}
}  // namespace

std::uint8_t Route::intfFlags(OifIndex index) const noexcept {
  auto it = findIntf(intfs, index);
  return it != intfs.end() && it->oifIndex == index ? it->flags : 0;
}

void Route::intfFlagsIs(OifIndex index, std::uint8_t flags) {
  auto it = findIntf(intfs, index);
  bool const present = it != intfs.end() && it->oifIndex == index;
  if (!flags) {
    if (present) intfs.erase(it);
    return;
  }
  if (present)
    it->flags = flags;
  else
    intfs.insert(it, RouteIntf{index, flags});
}

void Route::oifIs(OifIndex index, bool forward) {
  std::uint8_t const f = intfFlags(index);
  intfFlagsIs(index, forward ? f | Routing::Multicast::Fib::IntfFlag::forward
                             : f & ~Routing::Multicast::Fib::IntfFlag::forward);
}

RouteIntfIteratorConst::RouteIntfIteratorConst(Status const &status, Route const &route) {
  auto const &table = status.oifIndexIntfColl();
  intfs_.reserve(route.intfs.size());
  for (RouteIntf const &e : route.intfs) {
    OifIndexIntf entry;
    try {
      entry = table.get(e.oifIndex);
    } catch (Vorn::CorruptionDetectedException const &ex) {
      table.reportCorruption(ex.what());
      error_ = true;
      return;
    }
    intfs_.push_back(Intf{entry.intfId, e.flags, e.oifIndex});
  }
}

}  // namespace Vesk::Multicast::Fib
