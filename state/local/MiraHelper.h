#pragma once
// Fanorel::MiraHelper: the platform hook object of one address family. The hosting agent creates
// it (or a platform subclass) and puts it into the feature configuration's miraHelper
// collection. Only its identity is used so far; its hooks come with the route review.

#include "vorn/Ptr.h"

namespace Fanorel {

class MiraHelper : public Vorn::Node {
 public:
  MiraHelper() = default;
};

}  // namespace Fanorel
