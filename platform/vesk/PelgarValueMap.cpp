/*
 * Passes a Pelgar collection's corruption report to recordCorruption unless a subclass overrides
 * it.
 */
#include "vesk/PelgarValueMap.h"

namespace Pelgar {

void PelgarValueMapBase::handleCorruptionDetected(std::string const &msg, Zel::Notifier const *manager) const {
  recordCorruption(msg, manager);
}

}  // namespace Pelgar
