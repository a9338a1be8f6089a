#pragma once
// Nivo::NamespaceName: a network namespace name of at most 150 bytes.

#include "zel/BoundedString.h"

namespace Nivo {

class NamespaceName : public Zel::BoundedString<150> {
 public:
  using Zel::BoundedString<150>::BoundedString;
  NamespaceName() = default;
  NamespaceName(Zel::BoundedString<150> const &s) : Zel::BoundedString<150>(s) {}

  static NamespaceName defaultNamespace() { return NamespaceName("default"); }
};

}  // namespace Nivo
