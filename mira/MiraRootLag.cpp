// Fanorel::MiraRoot: the LAG and MLAG reactions. Routes whose output sets hold port-channels or
// MLAG interfaces are recomputed through LAG marks in the family's local change set; the
// configured-LAG-members switch hands LAG membership to the glue service's machines. The MACsec
// machine is in mira/MacSecSm.cpp.

#include <set>
#include <vector>

#include "mira/MiraRoot.h"
#include "mira/MiraRootReactors.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "trace/Flitlog.h"
#include "zel/Assert.h"

namespace Fanorel {

// --- The LAG interface status reactor ---

void MiraRoot::ZelLagStatusReactor::init() {
  auto const *d = dir();
  if (!d) return;
  std::vector<std::pair<Nivo::IntfId, Vorn::PtrConst<Interface::EthLagIntfStatus>>> present;
  for (auto const &[lag, status] : d->intfStatus()) present.emplace_back(lag, status);
  for (auto const &[lag, status] : present) lagIntfStatusIs(lag, status);
}

void MiraRoot::ZelLagStatusReactor::lagIntfStatusIs(Nivo::IntfId lag,
                                                    Vorn::PtrConst<Interface::EthLagIntfStatus> const &status) {
  lagIntfStatus_.is(lag, status.get(), [&] { return Vorn::make<NestedSm_LagIntfStatus>(this, lag, status.get()); });
}

void MiraRoot::ZelLagStatusReactor::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Interface::EthLagIntfStatusDir::attrIntfStatus_ || !change.keyIs<Nivo::IntfId>() || isZombie() ||
      !dir())
    return;
  Nivo::IntfId const lag = change.key<Nivo::IntfId>();
  if (auto const status = dir()->intfStatus(lag))
    lagIntfStatusIs(lag, status);
  else
    lagIntfStatusDel(lag);
}

void MiraRoot::ZelLagStatusReactor::NestedSm_LagIntfStatus::onAttribute(Zel::AttrId attr,
                                                                        Zel::Change const &change) {
  if (attr != Interface::EthLagIntfStatus::attrMember_ || isZombie() || !change.keyIs<Nivo::IntfId>()) return;
  handleMember(change.key<Nivo::IntfId>());
}

void MiraRoot::ZelLagStatusReactor::NestedSm_LagIntfStatus::handleMember(Nivo::IntfId) {
  DTRACE(MiraRootTrace::root(), 8, "handleMember {}", lag_);
  if (auto *r = root()) markLagDirty(*r, lag_);
}

void MiraRoot::ZelLagStatusReactor::NestedSm_LagIntfStatus::handleDel() {
  DTRACE(MiraRootTrace::root(), 8, "handleDel {}", lag_);
  auto *r = root();
  if (r && status() && !status()->member().empty()) markLagDirty(*r, lag_);
}

MiraRoot::ZelLagStatusReactor *MiraRoot::lagStatusReactorIs(Vorn::PtrConst<Interface::EthLagIntfStatusDir> const &dir) {
  if (lagStatusReactor_ && lagStatusReactor_->dir() == dir.get()) return lagStatusReactor_.get();
  if (!dir) {
    lagStatusReactorDel();
    return nullptr;
  }
  auto fresh = Vorn::make<ZelLagStatusReactor>(this, dir.get());
  fresh->init();
  if (zombie_) fresh->zelDoZombieReactors(true);
  fresh->notificationActiveIs(reacting());
  Vorn::Ptr<ZelLagStatusReactor> const old = std::exchange(lagStatusReactor_, fresh);
  if (old) {
    old->zelDoZombieReactors(true);
    old->rootDel();
    old->notificationActiveIs(false);
  }
  return lagStatusReactor_.get();
}

Vorn::Ptr<MiraRoot::ZelLagStatusReactor> MiraRoot::lagStatusReactorDel() {
  // Detached first, so every port-channel that still lists members is marked.
  Vorn::Ptr<ZelLagStatusReactor> old = std::exchange(lagStatusReactor_, nullptr);
  if (old) {
    old->zelDoZombieReactors(true);
    old->rootDel();
    old->notificationActiveIs(false);
  }
  return old;
}

// --- LAG marks ---

void markLagDirty(MiraRoot &root, Nivo::IntfId lag) {
  DTRACE(MiraRootTrace::root(), 8, "markLagDirty af: {}", root.af());
  root.markLagDirtyInChangeSet(lag);
  auto const &subIntfs = root.parentIntfToSubIntfDir();
  if (!subIntfs || subIntfs->subIntf().empty()) return;
  // A copy: marking runs the change road, which may change the mapping.
  std::set<Nivo::IntfId> const subs = subIntfs->subIntf(lag);
  for (Nivo::IntfId const sub : subs) root.markLagDirtyInChangeSet(sub);
}

void markLagDirty(Vorn::Ptr<MiraRoot> const &root, Nivo::IntfId lag) {
  if (root) markLagDirty(*root, lag);
}

void MiraRoot::markLagDirtyInChangeSet(Nivo::IntfId lag) {
  FLTRACE(MiraTrace::miraRing(), 8,
          "void Fanorel::MiraRoot::markLagDirtyInChangeSet(Nivo::IntfId): Mark lag: %s dirty in localChangeSet for af %s",
          lag.shortName(), af());
  DTRACE(MiraTrace::mira(), 8,
         "void Fanorel::MiraRoot::markLagDirtyInChangeSet(Nivo::IntfId): Mark lag: {} dirty in localChangeSet for af {}",
         lag.shortName(), af());
  if (auto const cs = localChangeSet()) cs->markLagDirty(lag);
}

// --- MLAG ---

void MiraRoot::mlagStatusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Mlag::Status::attrIntfStatus_ || !change.keyIs<Nivo::IntfId>() || deleting_) return;
  handleMlagIntfStatus(change.key<Nivo::IntfId>());
}

// Only the interface itself: its sub-interfaces are not MLAG interfaces of their own.
void MiraRoot::handleMlagIntfStatus(Nivo::IntfId intf) {
  DTRACE(MiraTrace::mira(), 9, "handleMlagIntfStatus");
  if (!initialized_) return;
  markLagDirtyInChangeSet(intf);
}

void MiraRoot::handleMlagIntfStatus() { DTRACE(MiraTrace::mira(), 9, "handleMlagIntfStatus"); }

// --- Configured LAG members in the output set ---

void MiraRoot::handleConfiguredLagMembersInOifSet() {
  DTRACE(MiraRootTrace::root(), 8, "handleConfiguredLagMembersInOifSet af: {}", af());
  if (!initialized_ || !config_) return;
  if (config_->configuredLagMembersInOifSet()) {
    ZEL_ASSERT_TEXT(config_->lagOperation() == expandLag(),
                    "config()->lagOperation() == Fanorel::expandLag(): Feature works only with expandLag");
    // From now on the glue service's machines mark LAG membership changes.
    lagStatusReactorDel();
  } else {
    configuredLagMembersSmDel();
  }
  std::vector<Vorn::Ptr<Mira>> all;
  for (auto const &[vrf, m] : mira_) all.push_back(m);
  for (auto const &m : all) m->doMarkAllVlansDirty();
}

}  // namespace Fanorel
