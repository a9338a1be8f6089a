/*
 * Reads a route's interface flags and reduces corruption to a plain result: flags of 0, or false
 * with the entries gathered so far.
 */
#include "pkg/routing/PelgarMfib.h"

#include "vesk/SafeRead.h"

ZEL_REGISTER_TYPE(Pelgar::Multicast::Fib::Status);

namespace Pelgar::Multicast::Fib {

std::uint8_t Route::getIntfFlags(Nivo::IntfId intf) const { return ZelSharedMem::lookup(intfColl(), intf); }

RouteIntfIteratorConst::RouteIntfIteratorConst(Status const &, Route const &route,
                                               std::vector<Nivo::IntfId> const &only)
    : error_(!read(route, only, intfs_)) {}

bool RouteIntfIteratorConst::read(Route const &route, std::vector<Nivo::IntfId> const &only, std::vector<Intf> &out) {
  out.clear();
  auto const &list = route.intfColl();
  if (only.empty()) {
    out.reserve(list.size());  // one block for the walk, not one per doubling
    return ZelSharedMem::walk(list, [&out](auto const &e) {
             out.push_back(Intf{e.key, e.value});
           }) != ZelSharedMem::WalkEnd::corrupted;
  }
  out.reserve(only.size());
  for (Nivo::IntfId const intf : only) {
    // Both has() and get() read the list, so either can meet corruption.
    try {
      if (list.has(intf)) out.push_back(Intf{intf, list.get(intf)});
    } catch (Vorn::CorruptionDetectedException const &e) {
      list.reportCorruption(e.what());
      return false;
    }
  }
  return true;
}

}  // namespace Pelgar::Multicast::Fib
