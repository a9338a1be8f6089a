/*
 * Builds the publication of the route tables in dependency order and takes it down again. The
 * constructor attaches the reload status, then creates the backlog, the de-duplication table, the
 * output-set writer and the IPv4 container, each step using what the earlier ones left in the
 * local state. Later stage changes arrive through onAttribute and end in the backlog's flag. The
 * base class's notifier doubles as storage for the reload status, so there is no separate field to
 * keep in step.
 */
#include "output/ProgrammerService.h"

#include "trace/DebugHandle.h"
#include "zel/Exception.h"
#include "zel/Reflect.h"

ZEL_REFLECT_OP(Fanorel::ProgrammerService, routeProgrammerIs, "af", "mount", "localStatus");

namespace Fanorel {

namespace {
// The handle is looked up on the first call only and kept in a function static, so a trace line
// costs no further lookup.
Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("McastService::Programmer");
  return h;
}
}  // namespace

ProgrammerService::ProgrammerService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
    : MulticastService(serviceName, std::move(mount), std::move(localStatus)) {
  // The parameter has been moved from by now and hides the accessor of the same name, hence
  // this->. A present status runs handleReloadStatus here already, possibly before there is a
  // backlog; handleInitialized therefore runs it again.
  reloadStatusIs(this->localStatus() ? this->localStatus()->reloadStatus() : nullptr);
  handleInitialized();
}

// Notifications stop and the zombie mark is set before anything is dismantled, because onAttribute
// and reloadStatusIs test that mark and must not start work on half-removed members.
ProgrammerService::~ProgrammerService() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  notifierIs(nullptr);
  oifSetSmDel();
  routeProgrammerDelAll();
}

Vorn::Ptr<ProgrammerService> ProgrammerService::ProgrammerServiceIs(Vorn::Ptr<MiraMount> mount,
                                                                    Vorn::Ptr<LocalStatus> localStatus) {
  return switchedOn(Vorn::make<ProgrammerService>(std::move(mount), std::move(localStatus)));
}

Vorn::Ptr<ProgrammerService> programmerServiceFactory(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
  return ProgrammerService::ProgrammerServiceIs(std::move(mount), std::move(localStatus));
}

void ProgrammerService::cascadeNotificationActive(bool on) {
  if (oifSetSm_) oifSetSm_->hasNotificationActiveIs(on);
  for (auto const &[af, c] : routeProgrammer_) c->hasNotificationActiveIs(on);
}

void ProgrammerService::cascadeZombie(bool zombie) {
  for (auto const &[af, c] : routeProgrammer_) c->zelDoZombieReactors(zombie);
}

void ProgrammerService::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie()) return;
  if (attr == MrouteReloadStatus::attrStage_) handleReloadStatus();
}

// Setting the same status again does nothing, not even a rerun of the handler. Null ends the
// watching and leaves the backlog's flag as it is.
void ProgrammerService::reloadStatusIs(Vorn::PtrConst<MrouteReloadStatus> const &status) {
  if (status.get() == reloadStatus()) return;
  notifierIs(status.get());
  if (status && !isZombie()) handleReloadStatus();
}

Vorn::PtrConst<MrouteReloadStatus> ProgrammerService::reloadStatusDel() {
  // Read before the notifier is cleared, since reloadStatus() is only a view of the notifier.
  Vorn::PtrConst<MrouteReloadStatus> old(reloadStatus());
  notifierIs(nullptr);
  return old;
}

void ProgrammerService::handleInitialized() {
  DTRACE(th(), 8, "handleInitialized");
  Vorn::Ptr<LocalStatus> const &ls = localStatus();
  if (!ls) return;
  // The order matters: the de-duplication table is built on the backlog, and the container created
  // below makes no writer as long as the local state has no de-duplication table.
  ls->oifSetBacklogIs();
  ls->oifSetDedupTableIs(mount() ? mount()->oifSetConfig() : nullptr, ls->oifSetBacklog());
  oifSetSmIs(ls->schedulerRoot(), ls->oifSetDedupTable());
  // IPv4 only: IPv6 route tables are not published.
  routeProgrammerIs(Nivo::AddressFamily::ipv4, mount(), ls);
  handleReloadStatus();
}

// A missing status counts as tablesNotInitialized. Example: a change to stage 1 sets the flag; a
// later return to stage 0 leaves at the early return and the flag stays true.
void ProgrammerService::handleReloadStatus() {
  auto const stage = reloadStatus() ? reloadStatus()->stage() : MrouteReloadStage::tablesNotInitialized;
  DTRACE(th(), 8, "handleReloadStatus:{}", Zel::enumText(stage));
  if (stage == MrouteReloadStage::tablesNotInitialized) return;
  // Never cleared here; on the very first start the backlog comes with handleInitialized.
  if (auto const &backlog = localStatus() ? localStatus()->oifSetBacklog() : nullptr)
    backlog->routesInitializedIs(true);
}

Vorn::Ptr<Pelgar::Multicast::OifSetSm> ProgrammerService::oifSetSmIs(
    Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
    Vorn::Ptr<Pelgar::Multicast::OifSetDedupTable> const &oifSetDedupTable) {
  // Tables are compared by identity. A null table never matches a running writer, so it removes
  // that writer and the result is null.
  if (oifSetSm_ && oifSetSm_->oifSetDedupTable() == oifSetDedupTable.get()) return oifSetSm_;
  oifSetSmDel();
  if (oifSetDedupTable) oifSetSm_ = Pelgar::Multicast::OifSetSm::OifSetSmIs(scheduler, oifSetDedupTable);
  return oifSetSm_;
}

Vorn::Ptr<Pelgar::Multicast::OifSetSm> ProgrammerService::oifSetSmDel() {
  // The member is emptied first, so cascadeNotificationActive no longer finds the writer while it
  // is being switched off.
  auto old = std::exchange(oifSetSm_, nullptr);
  if (old) old->hasNotificationActiveIs(false);
  return old;
}

Vorn::Ptr<RouteProgrammerAfContainer> ProgrammerService::routeProgrammerIs(Nivo::AddressFamily af,
                                                                           Vorn::Ptr<MiraMount> mount,
                                                                           Vorn::Ptr<LocalStatus> localStatus) {
  // Inputs are compared by pointer, not by content: a second mount object with equal contents
  // still throws. The container present stays untouched in that case.
  if (auto const *cur = routeProgrammer_.find(af)) {
    if ((*cur)->mount() != mount) throw Zel::ReinstantiationException("ProgrammerService", "routeProgrammer", "mount");
    if ((*cur)->localStatus() != localStatus)
      throw Zel::ReinstantiationException("ProgrammerService", "routeProgrammer", "localStatus");
    return *cur;
  }
  auto c = RouteProgrammerAfContainer::RouteProgrammerAfContainerIs(af, mount, localStatus);
  routeProgrammer_.put(af, c);
  return c;
}

// Only takes the container out of the map and hands it over; its own destructor switches it off
// and removes its writers when the last reference goes.
Vorn::Ptr<RouteProgrammerAfContainer> ProgrammerService::routeProgrammerDel(Nivo::AddressFamily af) {
  Vorn::Ptr<RouteProgrammerAfContainer> c;
  routeProgrammer_.take(af, &c);
  return c;
}

// Starts from the first entry each round, so no iterator is held across a removal. The key is
// passed by value and outlives its map entry.
void ProgrammerService::routeProgrammerDelAll() {
  while (!routeProgrammer_.empty()) routeProgrammerDel(routeProgrammer_.begin()->first);
}

Vorn::Ptr<RouteProgrammerAfContainer> ProgrammerService::routeProgrammer(Nivo::AddressFamily af) const {
  auto const *c = routeProgrammer_.find(af);
  return c ? *c : nullptr;
}

}  // namespace Fanorel
