#pragma once
// Fanorel::StaticNatInfo: the static NAT information of one address family. The hosting agent
// hands it in through the feature configuration; each family's local state holds an empty one.
// Its entries are added with the route computation that reads them.

#include "zel/Notifier.h"

namespace Fanorel {

class StaticNatInfo : public Zel::Notifier {
 public:
  StaticNatInfo() = default;
};

}  // namespace Fanorel
