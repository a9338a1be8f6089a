#include "nivo/Pkt.h"

namespace Nivo {

PktManager &globalPktManager() {
  static PktManager manager;
  return manager;
}

}  // namespace Nivo
