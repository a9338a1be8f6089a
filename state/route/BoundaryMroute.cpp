/*
 * Stores fastdrop sets under the unchecked VLAN number and describes the route by key.
 */
#include "state/route/BoundaryMroute.h"

namespace Fanorel {

void BoundaryMroute::fastdropValueIs(std::uint16_t vlan, OifSetPtr set) { fastdrop_.set(vlan, std::move(set)); }

std::string BoundaryMroute::describe() const { return "BoundaryMroute " + key_.pretty(); }

}  // namespace Fanorel
