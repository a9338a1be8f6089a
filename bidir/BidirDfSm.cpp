/*
 * Programs one VRF's designated-forwarder profiles into the fabric's chips by direct calls, with
 * no transactions to wait for. Status, VLAN and chip changes arrive through the dispatch methods;
 * the first two lead to addDfProfile or delDfProfile. An interface that has no VLAN, or whose
 * profile a chip refused, waits in unprogrammedDf_ until handleClock tries it again;
 * handleDfTblFree tells the clock whether anything waits. Each chip's reactor keeps a programmed()
 * map of VLAN to bitmap, which separates updates from new entries and guides the final removal.
 */
#include "bidir/BidirDfSm.h"

#include <vector>

#include "bidir/BidirStatusRead.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("BidirDfSm");
}  // namespace

void BidirDfSm::NestedSm_Chip::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == BidirDfChip::attrDfProfileTblFree_ && sm_) sm_->handleDfTblFree();
}
void BidirDfSm::NestedSm_Chip::postRepoint() {
  programmed_.clear();  // another chip object: it holds nothing of ours
  if (sm_) sm_->handleDfTblFree();
}

void BidirDfSm::ZelClock::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Zel::Clock::attrTimeMin_ && sm_) sm_->handleClock();
}

BidirDfSm::BidirDfSm(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                     Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                     Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable)
    : vrfName_(vrfName),
      em_(std::move(em)),
      bidirStatus_(std::move(bidirStatus)),
      fabric_(std::move(fabric)),
      clockSource_(std::move(clock)),
      intfVlanIdTable_(std::move(intfVlanIdTable)) {
  ZEL_ASSERT(bidirStatus_ && fabric_ && clockSource_);
  clock_ = Vorn::make<ZelClock>(this, clockSource_.get());
  statusSub_ = Vorn::make<Zel::Subscription<BidirDfSm>>(this, &BidirDfSm::statusDispatch, bidirStatus_.get());
  fabricSub_ = Vorn::make<Zel::Subscription<BidirDfSm>>(this, &BidirDfSm::fabricDispatch, fabric_.get());
  vlanSub_ = Vorn::make<Zel::Subscription<BidirDfSm>>(this, &BidirDfSm::vlanDispatch, intfVlanIdTable_.get());
  // Reactors come before handleInitialized, because addDfProfile records accepted bitmaps in them.
  // Their notifications follow active_, which is still false here.
  for (auto const &[name, c] : fabric_->bidirDfChipColl()) chipIs(c.get());
  handleInitialized();
}

// handleDel comes before the reactors are released, because it reads their programmed() maps. The
// reactors are then detached, since they point back at this machine.
BidirDfSm::~BidirDfSm() {
  hasNotificationActiveIs(false);
  handleDel();
  clock_->disarm();
  clock_->zelDoZombieReactors(true);
  clock_->ownerDel();
  statusSub_->ownerDel();
  fabricSub_->ownerDel();
  vlanSub_->ownerDel();
  for (auto const &[name, r] : chip_) r->ownerDel();
  chip_.clear();
  unprogrammedDf_.clear();
  internalVlanId_.clear();
}

Vorn::Ptr<BidirDfSm> BidirDfSm::BidirDfSmIs(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                            Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<Fabric> fabric,
                                            Vorn::PtrConst<Zel::Clock> clock,
                                            Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  auto sm = Vorn::make<BidirDfSm>(vrfName, std::move(em), std::move(bidirStatus), std::move(fabric), std::move(clock),
                                  std::move(intfVlanIdTable));
  sm->hasNotificationActiveIs(true);
  return sm;
}

Vorn::Ptr<BidirDfSm> bidirDfSmFactory(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                      Vorn::PtrConst<BidirDfSm::Status> bidirStatus, Vorn::Ptr<Fabric> fabric,
                                      Vorn::PtrConst<Zel::Clock> clock,
                                      Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  return BidirDfSm::BidirDfSmIs(vrfName, std::move(em), std::move(bidirStatus), std::move(fabric), std::move(clock),
                                std::move(intfVlanIdTable));
}

void BidirDfSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  statusSub_->notificationActiveIs(on);
  fabricSub_->notificationActiveIs(on);
  vlanSub_->notificationActiveIs(on);
  for (auto const &[name, r] : chip_) r->notificationActiveIs(on);
  clock_->notificationActiveIs(on);
}

Bridging::VlanIdOrNone BidirDfSm::internalVlanId(Nivo::IntfId intf) const {
  auto const it = internalVlanId_.find(intf);
  return it == internalVlanId_.end() ? Bridging::VlanIdOrNone() : it->second;
}

BidirDfSm::NestedSm_Chip const *BidirDfSm::chip(std::string const &name) const {
  auto const it = chip_.find(name);
  return it == chip_.end() ? nullptr : it->second.get();
}

// Null when the reactor under this name is bound to a different object, so one chip's programmed()
// map is not used for another of the same name.
BidirDfSm::NestedSm_Chip *BidirDfSm::chipReactor(BidirDfChip const *chip) const {
  auto const it = chip_.find(chip->name());
  return it != chip_.end() && it->second->chip() == chip ? it->second.get() : nullptr;
}

void BidirDfSm::statusDispatch(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == Status::attrDfProfile_ && c.keyIs<Nivo::IntfId>()) handleDfProfile(c.key<Nivo::IntfId>());
}

void BidirDfSm::fabricDispatch(Zel::AttrId attr, Zel::Change const &c) {
  if (attr != Fabric::attrBidirDfChip_ || !c.keyIs<std::string>()) return;
  std::string const name = c.key<std::string>();
  // The fabric's present content decides, not the kind of change, so a replaced chip also takes
  // the chipIs path.
  if (auto const chip = fabric_->bidirDfChip(name))
    chipIs(chip.get());
  else
    chipDel(name);
}

void BidirDfSm::vlanDispatch(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == IntfVlanId::Table::attrInternalVlanId_ && c.keyIs<Nivo::IntfId>())
    handleInternalVlanId(c.key<Nivo::IntfId>());
}

void BidirDfSm::handleInitialized() {
  DTRACE(th, 9, "handleInitialized vrf {}", vrfName_);
  clock_->disarm();
  initialized_ = true;
  if (intfVlanIdTable_) {
    DTRACE(th, 9, " Num of vlans {}", intfVlanIdTable_->internalVlanIdCount());
    for (auto const &[intf, vlan] : intfVlanIdTable_->internalVlanId()) internalVlanId_[intf] = vlan;
  }
  handleDfProfile();
}

void BidirDfSm::handleDfProfile() {
  if (!initialized_) return;
  for (auto const intf : BidirStatusRead::keys(bidirStatus_->dfProfileColl())) handleDfProfile(intf);
}

// A profile with a non-zero bitmap is added and then verified, or the interface is marked as
// waiting when it has no VLAN or a chip refused. A missing profile or a zero bitmap removes it and
// ends the waiting.
void BidirDfSm::handleDfProfile(Nivo::IntfId intf) {
  DTRACE(th, 9, "handleDfProfile vrf {} intf {}", vrfName_, intf);
  if (!initialized_) return;
  auto const entry = BidirStatusRead::profile(*bidirStatus_, intf);
  auto const vlan = intfVlanIdTable_ ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
  if (BidirStatusRead::profilePresent(entry) && entry.bitmap != 0) {
    if (vlan.isNone()) {
      DTRACE(th, 9, " No vlanId for intf {}", intf);
      unprogrammedDf_[intf] = true;
    } else if (addDfProfile(vlan, entry.bitmap)) {
      unprogrammedDf_[intf] = true;
    } else {
      verifyDfProfile(intf);
    }
    return;
  }
  delDfProfile(vlan);
  unprogrammedDf_.erase(intf);
}

// Returns true when a chip refused the profile, and false on success or before initialization.
bool BidirDfSm::addDfProfile(Bridging::VlanIdOrNone vlanId, std::uint64_t profile) {
  DTRACE(th, 9, "addDfProfile vrf {} vlanId {} profile {:#x}", vrfName_, vlanId.value(), profile);
  if (!initialized_) return false;
  // A chip list copy: a chip may leave the fabric inside its own call.
  std::vector<Vorn::Ptr<BidirDfChip>> chips;
  for (auto const &[name, c] : fabric_->bidirDfChipColl()) chips.push_back(c);
  std::vector<Vorn::Ptr<BidirDfChip>> addedNew;
  for (auto const &c : chips) {
    auto *const r = chipReactor(c.get());
    bool const wasFree = c->dfProfileTblFree();
    bool const isNew = !r || !r->programmed().count(vlanId);
    c->doAddDfProfile(vlanId, profile);
    if (isNew) addedNew.push_back(c);
    // The chip call's result is not used here, so refusal is read from the free flag. A table that
    // was free and no longer is after the call counts as a refusal; one that was already full
    // refuses a new VLAN but is taken to update a known one in place.
    bool const refused = wasFree ? !c->dfProfileTblFree() : isNew;
    if (!refused) {
      // Looked up again, since the reactor found before the call may be gone.
      if (auto *const now = chipReactor(c.get())) now->programmed()[vlanId] = profile;
      continue;
    }
    DTRACE(th, 1, "Failed to allocate dfProfile entry in chip {}", c->index());
    // Undoes this call's new entries, so a new VLAN is not left on part of the chips. If A accepts
    // and B refuses, both get the delete and A's record is erased. Chips that had the VLAN before
    // are not touched.
    for (auto const &added : addedNew) {
      added->doDelDfProfile(vlanId);
      if (auto *const ra = chipReactor(added.get())) ra->programmed().erase(vlanId);
    }
    return true;
  }
  return false;
}

void BidirDfSm::delDfProfile(Bridging::VlanIdOrNone vlanId) {
  DTRACE(th, 9, "delDfProfile vrf {} from vlanId {}", vrfName_, vlanId.value());
  if (!initialized_) return;
  std::vector<Vorn::Ptr<BidirDfChip>> chips;
  for (auto const &[name, c] : fabric_->bidirDfChipColl()) chips.push_back(c);
  for (auto const &c : chips) {
    // The record goes before the chip call, because that call may remove the reactor r points to.
    if (auto *const r = chipReactor(c.get())) r->programmed().erase(vlanId);
    c->doDelDfProfile(vlanId);
  }
}

void BidirDfSm::verifyDfProfile(Nivo::IntfId intf) {
  DTRACE(th, 9, "verifyDfProfile for intf {}", intf);
  if (!initialized_) return;
  // Reads the status again, so the chips are checked against its present bitmap.
  auto const entry = BidirStatusRead::profile(*bidirStatus_, intf);
  if (!BidirStatusRead::profilePresent(entry)) return;
  auto const vlan = intfVlanIdTable_ ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
  std::vector<Vorn::Ptr<BidirDfChip>> chips;
  for (auto const &[name, c] : fabric_->bidirDfChipColl()) chips.push_back(c);
  for (auto const &c : chips) c->doVerifyDfProfile(vlan, entry.bitmap);
}

void BidirDfSm::handleInternalVlanId(Nivo::IntfId intf) {
  auto const old = internalVlanId(intf);
  auto const now = intfVlanIdTable_ ? intfVlanIdTable_->internalVlanId(intf) : Bridging::VlanIdOrNone();
  DTRACE(th, 9, "handleInternalVlanId intf {} new VlanId {} oldVlanId {}, vrf {}", intf, now.value(), old.value(),
         vrfName_);
  if (old == now) return;
  if (now.isNone())
    internalVlanId_.erase(intf);
  else
    internalVlanId_[intf] = now;
  // The remembered VLAN is already updated at this point, so it stays right even when there is no
  // profile to move.
  auto const entry = BidirStatusRead::profile(*bidirStatus_, intf);
  if (!BidirStatusRead::profilePresent(entry)) return;
  // The new VLAN is programmed before the old one is deleted. On a move from 10 to 20 a refusal at
  // 20 makes the interface wait, and 10 is still removed.
  if (!now.isNone()) {
    if (addDfProfile(now, entry.bitmap))
      unprogrammedDf_[intf] = true;
    else
      unprogrammedDf_.erase(intf);
  }
  if (!old.isNone()) delDfProfile(old);
}

void BidirDfSm::handleDfTblFree() {
  DTRACE(th, 9, "handleDfTblFree");
  clock_->freeSignal(!unprogrammedDf_.empty());
}

void BidirDfSm::handleClock() {
  DTRACE(th, 9, "handleClock vrf {}", vrfName_);
  if (!initialized_) return;
  clock_->disarm();
  std::vector<Nivo::IntfId> waiting;
  // Copied because handleDfProfile changes the map during the loop.
  for (auto const &[intf, on] : unprogrammedDf_) waiting.push_back(intf);
  for (auto const intf : waiting) {
    // Taken off the list before the attempt, so finding it there again afterwards means that it
    // still could not be programmed.
    if (!unprogrammedDf_.erase(intf)) continue;
    handleDfProfile(intf);
    if (!unprogrammedDf_.count(intf)) continue;
    // An interface that only waits for its VLAN is programmed when the VLAN comes; it must not
    // hold back the interfaces after it.
    if (!intfVlanIdTable_ || intfVlanIdTable_->intfIdToVlanId(intf).isNone()) continue;
    DTRACE(th, 9, "Failed to add dfProfile to intf {}", intf);
    // The chips refused it, so the rest keep waiting too. With 3, 5 and 9 waiting, if 3 fits and 5
    // is refused, 5 is back in the map and 9 was never removed.
    break;
  }
}

void BidirDfSm::handleDel() {
  DTRACE(th, 9, "handleDel vrf {}", vrfName_);
  // Uses the remembered VLANs, the same ones that moves are tracked by.
  for (auto const intf : BidirStatusRead::keys(bidirStatus_->dfProfileColl())) delDfProfile(internalVlanId(intf));
  // VLANs a corrupted walk did not reach leave the chips too.
  for (auto const &[name, r] : chip_) {
    // The map is copied and emptied before the chip calls, so the loop does not depend on it.
    auto const left = r->programmed();
    r->programmed().clear();
    for (auto const &[vlan, bitmap] : left) r->chip()->doDelDfProfile(vlan);
  }
}

void BidirDfSm::chipIs(BidirDfChip const *chip) {
  DTRACE(th, 9, "chipIs {}", chip->name());
  // Creates an empty slot for an unknown name. A new reactor takes over the machine's notification
  // state and signals possible room for waiting interfaces; an existing one is pointed at the
  // given chip instead.
  auto &r = chip_[chip->name()];
  if (!r) {
    r = Vorn::make<NestedSm_Chip>(this, chip);
    r->notificationActiveIs(active_);
    handleDfTblFree();
  } else {
    r->notifierIs(chip);
  }
}

void BidirDfSm::chipDel(std::string const &name) {
  DTRACE(th, 9, "chipDel {}", name);
  auto const it = chip_.find(name);
  if (it == chip_.end()) return;
  // Keeps the reactor alive past the erase. It is detached before its notifications go off, and
  // nothing is deleted from the chip here.
  auto const r = it->second;
  chip_.erase(it);
  r->ownerDel();
  r->notificationActiveIs(false);
}

}  // namespace Fanorel
