/*
 * Forwards the Kordex completion callback, status and manager unchanged, to the derived class's
 * doMountsComplete.
 */
#include "kordex/Mounter.h"

#include "kordex/EntityManager.h"

namespace Hostkit {

void Mounter::doKordexMountsComplete(Kordex::MountStatus status, Vorn::Ptr<Kordex::EntityManager> const &em) {
  doMountsComplete(status, em);
}

}  // namespace Hostkit
