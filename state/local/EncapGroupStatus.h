#pragma once
// Fanorel::EncapGroupStatus: the underlay multicast groups in use, each with the domain that uses
// it. The local shared state holds the merged status, each family's local state the groups of its
// overlay. Its collection comes with the underlay group machines.

#include "zel/Notifier.h"

namespace Fanorel {

class EncapGroupStatus : public Zel::Notifier {
 public:
  EncapGroupStatus() = default;
};

}  // namespace Fanorel
