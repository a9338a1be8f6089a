/*
 * Hashes a route handle and renders it as text; both read the two fields equality compares, so
 * equal handles hash alike.
 */
#include "chip/SimAsyncTypes.h"

#include <fmt/format.h>

#include "tumo/HashMix.h"

namespace Fanorel {

std::uint32_t SimRouteHandle::hash() const noexcept {
  Tumo::HashMix h;
  h.hashMix(routeKey.hash());
  h.hashMix(vlan);
  return h.result();
}

std::string SimRouteHandle::stringValue() const {
  return fmt::format("Value('Fanorel::SimRouteHandle', ** {{'routeKey': '{}', 'vlan': {}}})", routeKey.pretty(), vlan);
}

}  // namespace Fanorel
