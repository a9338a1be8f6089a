#pragma once
// Irb::Multicast::McastTunnelPolicy: which multicast tunnels are allowed, kept in the local shared
// state. Its collection comes with the tunnel policy machine.

#include "zel/Notifier.h"

namespace Irb::Multicast {

class McastTunnelPolicy : public Zel::Notifier {
 public:
  McastTunnelPolicy() = default;
};

}  // namespace Irb::Multicast
