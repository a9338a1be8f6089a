#pragma once
// Fanorel::PimEnabled: the PIM-enabled state of the VLANs of one address family, owned by the
// hosting agent and handed in through the feature configuration. Its per-VLAN maps are added
// with the roots that read them.

#include "zel/Notifier.h"

namespace Fanorel {

class PimEnabled : public Zel::Notifier {
 public:
  PimEnabled() = default;
};

}  // namespace Fanorel
