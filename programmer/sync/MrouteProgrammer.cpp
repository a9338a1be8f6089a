/*
 * Holds at most one root machine and swaps it when its inputs change. A swap builds the new root
 * in full, then silences the old one, names the new one as its successor, settles the resource
 * flag and only then drops the old reference. The registrations above the class code make the same
 * methods callable by name.
 */
#include "programmer/sync/MrouteProgrammer.h"

#include <utility>

#include "zel/Reflect.h"

ZEL_REGISTER_TYPE(Fanorel::MrouteProgrammer);
ZEL_REFLECT_OP(Fanorel::MrouteProgrammer, rootSmIs, "clock", "fabric", "mrouteTableColl", "mfib", "intfVlanIdTable",
               "noLoggingForOifFailures", "mcastGroupResponseStatus", "hwProgrammerPublishVxlanFilteredOifSet");
ZEL_REFLECT_OP(Fanorel::MrouteProgrammer, rootSmDel);
ZEL_REFLECT_OP(Fanorel::MrouteProgrammer, initDirtyInfo, "mrouteTable");

namespace Fanorel {

MrouteProgrammer::MrouteProgrammer(std::string const &name) : Zel::Entity(name) {}

MrouteProgrammer::~MrouteProgrammer() {
  // Another holder may keep the root alive after this entry is gone, so it is silenced here and
  // not left to its own destructor.
  if (auto root = std::exchange(rootSm_, nullptr)) root->hasNotificationActiveIs(false);
}

Vorn::Ptr<MrouteProgrammer> MrouteProgrammer::MrouteProgrammerIs(std::string const &name) {
  return Vorn::make<MrouteProgrammer>(name);
}

Vorn::Ptr<MrouteProgrammer> mrouteProgrammerFactory(std::string const &name) {
  return MrouteProgrammer::MrouteProgrammerIs(name);
}

Vorn::Ptr<MrouteRootSm> MrouteProgrammer::rootSmIs(Vorn::PtrConst<Zel::Clock> clock, Vorn::Ptr<Fabric> fabric,
                                                   Vorn::PtrConst<MrouteTableColl> mrouteTableColl,
                                                   Vorn::Ptr<MrouteRootSm::HwStatus> mfib,
                                                   Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                                   bool noLoggingForOifFailures,
                                                   Vorn::Ptr<Multicast::Group::Status> mcastGroupResponseStatus,
                                                   bool hwProgrammerPublishVxlanFilteredOifSet) {
  if (rootSm_ && rootSm_->sameInputs(clock.get(), fabric.get(), mrouteTableColl.get(), mfib.get(),
                                     intfVlanIdTable.get(), noLoggingForOifFailures, mcastGroupResponseStatus.get(),
                                     hwProgrammerPublishVxlanFilteredOifSet))
    return rootSm_;
  // Every programmer of the new root exists, and has programmed its routes, before the old root
  // is let go; the old one reacts to nothing from here on.
  auto fresh =
      MrouteRootSm::MrouteRootSmIs(clock, fabric, mrouteTableColl, mfib, intfVlanIdTable, noLoggingForOifFailures,
                                   mcastGroupResponseStatus, hwProgrammerPublishVxlanFilteredOifSet);
  // If building the new root throws, this line is not reached and rootSm_ still holds the old
  // root.
  Vorn::Ptr<MrouteRootSm> old = std::exchange(rootSm_, fresh);
  if (old) {
    old->hasNotificationActiveIs(false);
    // Must come before old.reset(): the old root's teardown asks its successor which route
    // statuses to leave in place. Without the link it would delete statuses that the new root has
    // just written.
    old->successorIs(fresh.get());
    fresh->handleResourceFull();
  }
  old.reset();
  fresh->hasNotificationActiveIs(true);
  return fresh;
}

// Names no successor, unlike a swap in rootSmIs, so the root is not retired and its teardown keeps
// no status on another root's behalf.
Vorn::Ptr<MrouteRootSm> MrouteProgrammer::rootSmDel() {
  auto root = std::exchange(rootSm_, nullptr);
  if (root) root->hasNotificationActiveIs(false);
  return root;
}

void MrouteProgrammer::initDirtyInfo(Vorn::Ptr<MrouteTable> mrouteTable) {
  if (mrouteTable) mrouteTable->dirtyInfoIs();
}

}  // namespace Fanorel
