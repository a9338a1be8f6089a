#pragma once
// Pelgar::Multicast::OifSetBacklog: the output-interface sets waiting to be published to the
// shared-memory configuration table. The programmer service creates it in the local shared state;
// its content comes with that service.

#include "zel/Notifier.h"

namespace Pelgar::Multicast {

class OifSetBacklog : public Zel::Notifier {
 public:
  OifSetBacklog() = default;
};

}  // namespace Pelgar::Multicast
