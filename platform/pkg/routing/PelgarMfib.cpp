#include "pkg/routing/PelgarMfib.h"

#include "vesk/SafeRead.h"

ZEL_REGISTER_TYPE(Pelgar::Multicast::Fib::Status);

namespace Pelgar::Multicast::Fib {

std::uint8_t Route::getIntfFlags(Nivo::IntfId intf) const { return ZelSharedMem::lookup(intfColl(), intf); }

RouteIntfIteratorConst::RouteIntfIteratorConst(Status const &, Route const &route,
                                               std::vector<Nivo::IntfId> const &only) {
  auto const &list = route.intfColl();
  if (only.empty()) {
    intfs_.reserve(list.size());  // one block for the walk, not one per doubling
    auto const end = ZelSharedMem::walk(list, [this](auto const &e) { intfs_.push_back(Intf{e.key, e.value}); });
    error_ = end == ZelSharedMem::WalkEnd::corrupted;
    return;
  }
  intfs_.reserve(only.size());
  for (Nivo::IntfId const intf : only) {
    try {
      if (list.has(intf)) intfs_.push_back(Intf{intf, list.get(intf)});
    } catch (Vorn::CorruptionDetectedException const &e) {
      list.reportCorruption(e.what());
      error_ = true;
      return;
    }
  }
}

}  // namespace Pelgar::Multicast::Fib
