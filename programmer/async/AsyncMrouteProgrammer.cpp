/*
 * Holds at most one current root and swaps it when an input object changes. rootSmIs builds the
 * new root while the old one still runs, then silences the old root, tells it its successor and
 * drops it. rootSmDel and the destructor only switch the root off and let go; its teardown runs
 * when the last reference goes.
 */
#include "programmer/async/AsyncMrouteProgrammer.h"

#include <utility>

#include "zel/Reflect.h"

ZEL_REGISTER_TYPE(Fanorel::AsyncMrouteProgrammer);

namespace Fanorel {

AsyncMrouteProgrammer::AsyncMrouteProgrammer(std::string const &name) : Zel::Entity(name) {}

AsyncMrouteProgrammer::~AsyncMrouteProgrammer() {
  if (auto root = std::exchange(rootSm_, nullptr)) root->hasNotificationActiveIs(false);
}

Vorn::Ptr<AsyncMrouteProgrammer> AsyncMrouteProgrammer::AsyncMrouteProgrammerIs(std::string const &name) {
  return Vorn::make<AsyncMrouteProgrammer>(name);
}

Vorn::Ptr<AsyncMrouteProgrammer> asyncMrouteProgrammerFactory(std::string const &name) {
  return AsyncMrouteProgrammer::AsyncMrouteProgrammerIs(name);
}

Vorn::Ptr<AsyncMrouteRootSm> AsyncMrouteProgrammer::rootSmIs(
    Vorn::PtrConst<Zel::Clock> clock, Vorn::Ptr<AsyncFabric> asyncFabric,
    Vorn::PtrConst<MrouteTableColl> mrouteTableColl, Vorn::Ptr<AsyncMrouteRootSm::HwStatus> mfib,
    Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, Vorn::Ptr<MrouteReviewConfig> reviewConfig,
    Vorn::Ptr<AsyncMrouteRootSm::PimIntfStatus> pimIntfStatus, Vorn::Ptr<Multicast::Group::Status> mcastGroupStatus) {
  // Inputs are compared by address, so a repeated call with the same eight objects returns the
  // running root and rebuilds nothing. One different object, even with equal contents, leads to a
  // new root.
  if (rootSm_ &&
      rootSm_->sameInputs(clock.get(), asyncFabric.get(), mrouteTableColl.get(), mfib.get(), intfVlanIdTable.get(),
                          reviewConfig.get(), pimIntfStatus.get(), mcastGroupStatus.get()))
    return rootSm_;
  auto fresh = AsyncMrouteRootSm::AsyncMrouteRootSmIs(clock, asyncFabric, mrouteTableColl, mfib, intfVlanIdTable,
                                                      reviewConfig, pimIntfStatus, mcastGroupStatus);
  Vorn::Ptr<AsyncMrouteRootSm> old = std::exchange(rootSm_, fresh);
  if (old) {
    // The old root reacts to nothing from here on and leaves what the new one holds.
    old->hasNotificationActiveIs(false);
    old->zelDoZombieReactors(true);
    // Must precede the release below: the old root's teardown spares a key's status only if it can
    // find a successor that holds it.
    old->successorIs(fresh.get());
  }
  old.reset();
  fresh->hasNotificationActiveIs(true);
  return fresh;
}

Vorn::Ptr<AsyncMrouteRootSm> AsyncMrouteProgrammer::rootSmDel() {
  auto root = std::exchange(rootSm_, nullptr);
  if (root) root->hasNotificationActiveIs(false);
  return root;
}

void AsyncMrouteProgrammer::initDirtyInfo(Vorn::Ptr<MrouteTable> mrouteTable) {
  if (mrouteTable) mrouteTable->dirtyInfoIs();
}

}  // namespace Fanorel
