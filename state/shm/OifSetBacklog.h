#pragma once
// Pelgar::Multicast::OifSetBacklog: the output-interface sets whose publication is not done yet,
// kept in the local shared state so that it outlives the programmer service:
//
// - toWrite: sets that routes use and that are not in the configuration table yet (the output-set
//   writer was not running, or the table was full);
// - toRemove: published sets that no route uses any more, withdrawn once routesInitialized is set
//   (until the route tables are initialised after a start, a set may be used again any moment);
// - routesInitialized: set once by the programmer service, never cleared by it.
//
// The de-duplication table fills both lists; the output-set writer empties them.

#include "state/shm/OifSetConfig.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Pelgar::Multicast {

class OifSetBacklog : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrRoutesInitialized_, "routesInitialized");
  ZEL_ATTR_ID(attrToWrite_, "toWrite");
  ZEL_ATTR_ID(attrToRemove_, "toRemove");
  using Ids = Zel::SetAttr<OifSetId>;

  OifSetBacklog() = default;

  bool routesInitialized() const noexcept { return routesInitialized_; }
  void routesInitializedIs(bool v) { Zel::assignAttr(*this, routesInitialized_, v, attrRoutesInitialized_); }

  // Each change publishes the id.
  Ids const &toWrite() const noexcept { return toWrite_; }
  bool toWriteHas(OifSetId id) const { return toWrite_.has(id); }
  void toWriteIs(OifSetId id) { toWrite_.insert(id); }
  void toWriteDel(OifSetId id) { toWrite_.del(id); }
  Ids const &toRemove() const noexcept { return toRemove_; }
  bool toRemoveHas(OifSetId id) const { return toRemove_.has(id); }
  void toRemoveIs(OifSetId id) { toRemove_.insert(id); }
  void toRemoveDel(OifSetId id) { toRemove_.del(id); }

 private:
  bool routesInitialized_ = false;
  Ids toWrite_{this, attrToWrite_};
  Ids toRemove_{this, attrToRemove_};
};

}  // namespace Pelgar::Multicast
