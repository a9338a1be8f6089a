/*
 * Matches the set of writers to the tables the collection holds at the moment. Each notification
 * leads to a handler that looks up the current table instead of trusting the change itself, then
 * creates, keeps, replaces or removes the writer, so running a handler twice with nothing changed
 * only refreshes a control block. The handlers decide about replacement; the Is and Del methods
 * below them own the writer members. The de-duplication table must be in the local state before
 * construction, or no writer is made.
 */
#include "output/RouteProgrammerAfContainer.h"

#include <vector>

#include "trace/DebugHandle.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("McastService::Programmer");
  return h;
}

// Passes its argument through, null included, so the Del methods can return the removed writer,
// already off, in one expression.
template <class W>
Vorn::Ptr<W> switchedOff(Vorn::Ptr<W> w) {
  if (w) w->hasNotificationActiveIs(false);
  return w;
}

}  // namespace

Vorn::Ptr<RouteProgrammerAfContainer> RouteProgrammerAfContainer::RouteProgrammerAfContainerIs(
    Nivo::AddressFamily af, Vorn::Ptr<MiraMount> const &mount, Vorn::Ptr<LocalStatus> const &localStatus) {
  // The constructor has already created the writers for the tables present; switching on comes
  // after it, when the object is complete.
  auto c = Vorn::make<RouteProgrammerAfContainer>(af, mount, localStatus);
  c->hasNotificationActiveIs(true);
  return c;
}

Vorn::Ptr<RouteProgrammerAfContainer> routeProgrammerAfContainerFactory(Nivo::AddressFamily af,
                                                                        Vorn::Ptr<MiraMount> const &mount,
                                                                        Vorn::Ptr<LocalStatus> const &localStatus) {
  return RouteProgrammerAfContainer::RouteProgrammerAfContainerIs(af, mount, localStatus);
}

// The last two initialisers read the members mount_ and localStatus_, as the parameters are moved
// from by then. This relies on the declaration order in the class, which puts both members before
// afMount_ and afLocal_.
RouteProgrammerAfContainer::RouteProgrammerAfContainer(Nivo::AddressFamily af, Vorn::Ptr<MiraMount> mount,
                                                       Vorn::Ptr<LocalStatus> localStatus)
    : af_(af),
      mount_(std::move(mount)),
      localStatus_(std::move(localStatus)),
      afMount_(mount_ ? mount_->afMount(af) : nullptr),
      afLocal_(localStatus_ ? localStatus_->afStatus(af) : nullptr) {
  // With a collection present this already runs handleFloodsetTable; the run inside
  // handleInitialized then finds the same table and configuration and keeps the writer.
  mrouteTableCollIs(afLocal_ ? afLocal_->mrouteTableColl() : nullptr);
  handleInitialized();
}

// Reactions are cut off first, so no table change can create a writer while the writers are being
// removed. The entries in the L3 configuration are not deleted here, unlike in handleVrf for a
// table that is gone.
RouteProgrammerAfContainer::~RouteProgrammerAfContainer() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  notifierIs(nullptr);
  l2MrouteShmemCfgWriterSmDel();
  l3MrouteShmemCfgWriterSmDelAll();
}

Quorx::SmControl RouteProgrammerAfContainer::writerControl() {
  Quorx::SmControl c;
  c.priority = 3;
  return c;
}

// VRF writers are neither created nor removed here; a caller that changes the collection later has
// to run handleVrf() for them. Null ends the watching and leaves the flood-set writer in place.
void RouteProgrammerAfContainer::mrouteTableCollIs(Vorn::Ptr<MrouteTableColl> coll) {
  if (coll == mrouteTableColl_) return;
  mrouteTableColl_ = std::move(coll);
  notifierIs(mrouteTableColl_.get());
  if (mrouteTableColl_ && !isZombie()) handleFloodsetTable();
}

Vorn::Ptr<MrouteTableColl> RouteProgrammerAfContainer::mrouteTableCollDel() {
  // Watching ends while the member still holds its reference to the collection; only then is that
  // reference handed to the caller.
  notifierIs(nullptr);
  return std::exchange(mrouteTableColl_, nullptr);
}

void RouteProgrammerAfContainer::cascadeNotificationActive(bool on) {
  if (l2Writer_) l2Writer_->hasNotificationActiveIs(on);
  for (auto const &[name, w] : l3Writers_) w->hasNotificationActiveIs(on);
}

// A VRF change that carries no key is ignored, as it does not say which table to look up.
// Additions and removals take the same path: the handler tells them apart by whether the table is
// there.
void RouteProgrammerAfContainer::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (isZombie()) return;
  if (attr == MrouteTableColl::attrVrfMrouteTable_ && change.hasKey())
    handleVrf(change.key<L3::VrfName>());
  else if (attr == MrouteTableColl::attrL2FloodsetTable_)
    handleFloodsetTable();
}

Pelgar::Multicast::L3MrouteConfig *RouteProgrammerAfContainer::l3MrouteConfig() const {
  return afMount_ ? afMount_->l3MrouteConfig().get() : nullptr;
}

Vorn::Ptr<Vesk::Multicast::L2MrouteConfig> RouteProgrammerAfContainer::l2MrouteConfig() const {
  return afMount_ ? afMount_->l2MrouteConfig() : nullptr;
}

Vorn::Ptr<Pelgar::Multicast::OifSetDedupTable> RouteProgrammerAfContainer::oifSetDedupTable() const {
  return localStatus_ ? localStatus_->oifSetDedupTable() : nullptr;
}

// The collection gets its switches and the de-duplication table before the VRF writers start to
// follow its tables. Without a collection both handlers still run: the first clears the flood-set
// writer, the second does nothing.
void RouteProgrammerAfContainer::handleInitialized() {
  DTRACE(th(), 8, "handleInitialized");
  if (mrouteTableColl_ && localStatus_) {
    // Copied once: later changes of the two switches are not followed.
    if (auto const &config = localStatus_->config()) {
      mrouteTableColl_->computeFilteredEdgeOifSetIs(config->computeFilteredEdgeOifSet());
      mrouteTableColl_->setFilteredEdgeInOifSetIs(config->setFilteredEdgeInOifSet());
    }
    mrouteTableColl_->oifSetDedupTableIs(localStatus_->oifSetDedupTable());
  }
  handleFloodsetTable();
  handleVrf();
}

void RouteProgrammerAfContainer::handleVrf() {
  if (!mrouteTableColl_) return;
  // The names are copied out first, so the second loop does not depend on the collection's map
  // staying unchanged while writers are created.
  std::vector<L3::VrfName> names;
  for (auto const &[name, table] : mrouteTableColl_->vrfMrouteTable()) names.push_back(name);
  for (auto const &name : names) handleVrf(name);
}

// Brings one VRF in line with the collection. Example: a new table gets an entry and a writer; the
// same table again keeps both; another table under the same name keeps the entry key but gets a
// new writer; no table removes the writer, then the entry.
void RouteProgrammerAfContainer::handleVrf(L3::VrfName const &vrfName) {
  auto const table = mrouteTableColl_ ? mrouteTableColl_->vrfMrouteTable(vrfName) : nullptr;
  DTRACE(th(), 8, "handleVrf VRF: {} add: {}", vrfName, table != nullptr);
  Pelgar::Multicast::Fib::MfibVrfName const key(vrfName);
  auto *const l3Config = l3MrouteConfig();
  if (!table) {
    // The writer must be off before its entry goes, otherwise it would still hold an entry that
    // has been deleted.
    l3MrouteShmemCfgWriterSmDel(vrfName);
    if (l3Config) l3Config->vrfConfigDel(key);
    return;
  }
  if (!l3Config || !oifSetDedupTable()) {
    DTRACE(th(), 1, "handleVrf VRF: {} not published: no L3 route configuration", vrfName);
    return;
  }
  auto const entry = l3Config->vrfConfigIs(key);
  if (!entry) {
    DTRACE(th(), 1, "handleVrf VRF: {} not published: the L3 route configuration is full", vrfName);
    // A writer left from before has no entry to write to any more, so it goes too.
    l3MrouteShmemCfgWriterSmDel(vrfName);
    return;
  }
  // Checked here because l3MrouteShmemCfgWriterSmIs throws when the name exists with a different
  // table or entry. Once the old writer is out of the map, the call below takes its path for a new
  // name.
  if (auto const w = l3MrouteShmemCfgWriterSm(vrfName);
      w && (w->mrouteTable() != table.get() || w->mrouteVrfConfig() != entry.get())) {
    // Removal and addition: the writer follows the table that is there now.
    DTRACE(th(), 8, "handleVrf VRF: {} table replaced: new writer", vrfName);
    l3MrouteShmemCfgWriterSmDel(vrfName);
  }
  l3MrouteShmemCfgWriterSmIs(vrfName, table, entry, writerControl());
}

Vorn::Ptr<L3MrouteShmemCfgWriterSm> RouteProgrammerAfContainer::l3MrouteShmemCfgWriterSmIs(
    L3::VrfName const &vrfName, Vorn::PtrConst<MrouteTable> const &mrouteTable,
    Vorn::Ptr<Pelgar::Multicast::MrouteVrfConfig> const &mrouteVrfConfig, Quorx::SmControl const &control) {
  // Table and entry are compared by pointer. The de-duplication table is not compared: a writer
  // receives it at creation and keeps its place if the local state later names another one.
  if (auto const *cur = l3Writers_.find(vrfName)) {
    auto const &w = *cur;
    if (w->mrouteTable() != mrouteTable.get())
      throw Zel::ReinstantiationException("RouteProgrammerAfContainer", "l3MrouteShmemCfgWriterSm", "mrouteTable");
    if (w->mrouteVrfConfig() != mrouteVrfConfig.get())
      throw Zel::ReinstantiationException("RouteProgrammerAfContainer", "l3MrouteShmemCfgWriterSm", "mrouteVrfConfig");
    w->controlIs(control);
    return w;
  }
  auto w = L3MrouteShmemCfgWriterSm::L3MrouteShmemCfgWriterSmIs(vrfName, mrouteTable, mrouteVrfConfig, control,
                                                                oifSetDedupTable());
  l3Writers_.put(vrfName, w);
  return w;
}

Vorn::Ptr<L3MrouteShmemCfgWriterSm> RouteProgrammerAfContainer::l3MrouteShmemCfgWriterSmDel(
    L3::VrfName const &vrfName) {
  // The local reference keeps the writer alive after it leaves the map, so it can still be
  // switched off and returned.
  Vorn::Ptr<L3MrouteShmemCfgWriterSm> w;
  l3Writers_.take(vrfName, &w);
  return switchedOff(std::move(w));
}

// The name is copied because the Del method takes it by reference, and the original sits in the
// very map entry that is being removed.
void RouteProgrammerAfContainer::l3MrouteShmemCfgWriterSmDelAll() {
  while (!l3Writers_.empty()) l3MrouteShmemCfgWriterSmDel(L3::VrfName(l3Writers_.begin()->first));
}

Vorn::Ptr<L3MrouteShmemCfgWriterSm> RouteProgrammerAfContainer::l3MrouteShmemCfgWriterSm(
    L3::VrfName const &vrfName) const {
  auto const *w = l3Writers_.find(vrfName);
  return w ? *w : nullptr;
}

// A writer needs the table, the L2 configuration and the de-duplication table together; if one is
// absent, the present writer is removed. Having no flood-set table is not traced.
void RouteProgrammerAfContainer::handleFloodsetTable() {
  DTRACE(th(), 8, "handleFloodsetTable");
  auto const table = mrouteTableColl_ ? mrouteTableColl_->l2FloodsetTable() : nullptr;
  auto const config = l2MrouteConfig();
  if (table && config && oifSetDedupTable()) {
    l2MrouteShmemCfgWriterSmIs(table, config, writerControl());
    return;
  }
  if (table) DTRACE(th(), 1, "handleFloodsetTable: not published: no L2 route configuration");
  l2MrouteShmemCfgWriterSmDel();
}

// Unlike the VRF counterpart this one replaces on different inputs instead of throwing, so
// handleFloodsetTable needs no check of its own.
Vorn::Ptr<L2MrouteShmemCfgWriterSm> RouteProgrammerAfContainer::l2MrouteShmemCfgWriterSmIs(
    Vorn::PtrConst<MrouteTable> const &mrouteTable, Vorn::Ptr<Vesk::Multicast::L2MrouteConfig> const &l2MrouteConfig,
    Quorx::SmControl const &control) {
  if (l2Writer_) {
    l2Writer_->controlIs(control);
    if (l2Writer_->mrouteTable() == mrouteTable.get() && l2Writer_->l2MrouteConfig() == l2MrouteConfig.get())
      return l2Writer_;
    // Removal and addition, as for a VRF table.
    DTRACE(th(), 8, "handleFloodsetTable: table replaced: new writer");
    // The old writer is off before the new one is created, so the two are not active on the same
    // configuration together.
    l2MrouteShmemCfgWriterSmDel();
  }
  l2Writer_ =
      L2MrouteShmemCfgWriterSm::L2MrouteShmemCfgWriterSmIs(mrouteTable, l2MrouteConfig, control, oifSetDedupTable());
  return l2Writer_;
}

Vorn::Ptr<L2MrouteShmemCfgWriterSm> RouteProgrammerAfContainer::l2MrouteShmemCfgWriterSmDel() {
  // Emptying the member first means a second call finds null and returns null.
  return switchedOff(std::exchange(l2Writer_, nullptr));
}

}  // namespace Fanorel
