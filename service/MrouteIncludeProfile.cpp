// The state-database mount profile "Mroute-include": every state-database path the mount
// catalogue looks up, writable where the library writes. The library ships it with the
// catalogue's own path list, so the two cannot drift apart; a hosting agent may redefine it.
#include "kordex/MountGroup.h"
#include "service/MiraMount.h"

namespace {
[[maybe_unused]] bool const gMrouteIncludeDefined = [] {
  Kordex::mountProfileIs(Fanorel::MiraMount::mountProfileName(), Fanorel::MiraMount::kordexMountEntries());
  return true;
}();
}  // namespace
