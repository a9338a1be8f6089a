#pragma once
// Fanorel::MiraRoot: the root of route computation of one address family, built and owned by
// the family's routing service. Only its identity is used so far; it is built with the routing
// service.

#include "vorn/Ptr.h"

namespace Fanorel {

class MiraRoot : public Vorn::Node {
 public:
  MiraRoot() = default;
};

}  // namespace Fanorel
