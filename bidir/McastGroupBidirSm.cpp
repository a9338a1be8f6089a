/*
 * Mirrors the range keys of one VRF's status table into the chips of the fabric, all or nothing
 * per range. Status changes reach handleBidirGroup, which checks a range against the status as it
 * stands now and adds or deletes it; a refused add puts the range in unprogrammedPrefix_. Free
 * flags and joining chips signal clock_, whose deadline runs handleClock and feeds the waiting
 * ranges back through handleBidirGroup. The add and delete steps do nothing until initialized_ is
 * set, so the constructor attaches the chips first and then calls handleInitialized.
 */
#include "bidir/McastGroupBidirSm.h"

#include "bidir/BidirStatusRead.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("McastGroupBidir");
}  // namespace

RouteHandle McastGroupBidirSm::GroupInfo::bidirGroupHandle(BidirGroupChip const *chip) const {
  for (auto const &[c, h] : handles_)
    if (c.get() == chip) return h;
  return RouteHandle();
}

void McastGroupBidirSm::GroupInfo::bidirGroupHandleIs(Vorn::Ptr<BidirGroupChip> const &chip, RouteHandle h) {
  for (auto &[c, old] : handles_)
    if (c == chip) {
      old = h;
      return;
    }
  handles_.emplace_back(chip, h);
}

void McastGroupBidirSm::NestedSm_Chip::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == BidirGroupChip::attrMcastGroupTcamFree_ && sm_) sm_->handleTcamFree();
}
// A replacement chip object may have room where the old one had none, and no flag change would
// report that, so the repoint itself counts as a signal.
void McastGroupBidirSm::NestedSm_Chip::postRepoint() {
  if (sm_) sm_->handleTcamFree();
}

void McastGroupBidirSm::ZelClock::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Zel::Clock::attrTimeMin_ && sm_) sm_->handleClock();
}

McastGroupBidirSm::McastGroupBidirSm(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                     Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<Fabric> fabric,
                                     Vorn::PtrConst<Zel::Clock> clock)
    : vrfName_(vrfName),
      em_(std::move(em)),
      bidirStatus_(std::move(bidirStatus)),
      fabric_(std::move(fabric)),
      clockSource_(std::move(clock)) {
  ZEL_ASSERT(bidirStatus_ && fabric_ && clockSource_);
  // Must exist before the first chipIs, which signals clock_ through handleTcamFree.
  clock_ = Vorn::make<ZelClock>(this, clockSource_.get());
  statusSub_ = Vorn::make<Zel::Subscription<McastGroupBidirSm>>(this, &McastGroupBidirSm::statusDispatch,
                                                                 bidirStatus_.get());
  fabricSub_ =
      Vorn::make<Zel::Subscription<McastGroupBidirSm>>(this, &McastGroupBidirSm::fabricDispatch, fabric_.get());
  for (auto const &[name, c] : fabric_->bidirGroupChipColl()) chipIs(c.get());
  handleInitialized();
}

McastGroupBidirSm::~McastGroupBidirSm() {
  // Off first: deleting entries could flip a chip's free flag, and that must not start a retry
  // during teardown.
  hasNotificationActiveIs(false);
  handleDel();
  clock_->disarm();
  clock_->zelDoZombieReactors(true);
  clock_->ownerDel();
  statusSub_->ownerDel();
  fabricSub_->ownerDel();
  // Each reactor holds a plain pointer to this machine; cutting it keeps a surviving reactor from
  // calling a destroyed object.
  for (auto const &[name, r] : chip_) r->ownerDel();
  chip_.clear();
  groupInfo_.clear();
  unprogrammedPrefix_.clear();
}

Vorn::Ptr<McastGroupBidirSm> McastGroupBidirSm::McastGroupBidirSmIs(L3::VrfName const &vrfName,
                                                                    Vorn::Ptr<Kordex::EntityManager> em,
                                                                    Vorn::PtrConst<Status> bidirStatus,
                                                                    Vorn::Ptr<Fabric> fabric,
                                                                    Vorn::PtrConst<Zel::Clock> clock) {
  auto sm = Vorn::make<McastGroupBidirSm>(vrfName, std::move(em), std::move(bidirStatus), std::move(fabric),
                                          std::move(clock));
  sm->hasNotificationActiveIs(true);
  return sm;
}

Vorn::Ptr<McastGroupBidirSm> mcastGroupBidirSmFactory(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                                      Vorn::PtrConst<McastGroupBidirSm::Status> bidirStatus,
                                                      Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock) {
  return McastGroupBidirSm::McastGroupBidirSmIs(vrfName, std::move(em), std::move(bidirStatus), std::move(fabric),
                                                std::move(clock));
}

void McastGroupBidirSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  statusSub_->notificationActiveIs(on);
  fabricSub_->notificationActiveIs(on);
  for (auto const &[name, r] : chip_) r->notificationActiveIs(on);
  clock_->notificationActiveIs(on);
}

Vorn::Ptr<McastGroupBidirSm::GroupInfo> McastGroupBidirSm::groupInfo(Nivo::IpGenPrefix const &p) const {
  auto const it = groupInfo_.find(p);
  return it == groupInfo_.end() ? nullptr : it->second;
}

McastGroupBidirSm::NestedSm_Chip const *McastGroupBidirSm::chip(std::string const &name) const {
  auto const it = chip_.find(name);
  return it == chip_.end() ? nullptr : it->second.get();
}

void McastGroupBidirSm::statusDispatch(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == Status::attrBidirGroup_ && c.keyIs<Nivo::IpGenPrefix>()) handleBidirGroup(c.key<Nivo::IpGenPrefix>());
}

void McastGroupBidirSm::fabricDispatch(Zel::AttrId attr, Zel::Change const &c) {
  if (attr != Fabric::attrBidirGroupChip_ || !c.keyIs<std::string>()) return;
  std::string const name = c.key<std::string>();
  if (auto const chip = fabric_->bidirGroupChip(name))
    chipIs(chip.get());
  else
    chipDel(name);
}

void McastGroupBidirSm::handleInitialized() {
  DTRACE(th, 9, "handleInitialized vrf {}", vrfName_);
  clock_->disarm();
  // Set before the walk, because handleBidirGroup returns at once without it.
  initialized_ = true;
  handleBidirGroup();
}

void McastGroupBidirSm::handleBidirGroup() {
  if (!initialized_) return;
  for (auto const &prefix : BidirStatusRead::keys(bidirStatus_->bidirGroupColl())) handleBidirGroup(prefix);
}

void McastGroupBidirSm::handleBidirGroup(Nivo::IpGenPrefix const &prefix) {
  DTRACE(th, 9, "handleBidirGroup for {} {}", vrfName_, prefix);
  if (!initialized_) return;
  if (!BidirStatusRead::groupPresent(*bidirStatus_, prefix)) {
    delGroupPrefix(prefix);
    // A withdrawn range must stop waiting too, or its entry would let freeSignal arm the clock for
    // nothing.
    unprogrammedPrefix_.erase(prefix);
    return;
  }
  addGroupPrefix(prefix);
}

// Asks the chips one after another and stops at the first null handle. With chips A, B and C where
// C refuses, the handles of A and B are already in info, delGroupPrefix deletes both, and the
// range is left waiting with no record.
void McastGroupBidirSm::addGroupPrefix(Nivo::IpGenPrefix const &prefix) {
  DTRACE(th, 9, "addGroupPrefix {}", prefix);
  if (!initialized_ || groupInfo_.count(prefix)) return;
  auto const info = Vorn::make<GroupInfo>(prefix);
  // Recorded before the first chip call, since the rollback finds the collected handles through
  // groupInfo_; a nested add of the same prefix also stops at the check above.
  groupInfo_.emplace(prefix, info);
  // A chip list copy: a chip may leave the fabric inside its own call.
  std::vector<Vorn::Ptr<BidirGroupChip>> chips;
  for (auto const &[name, c] : fabric_->bidirGroupChipColl()) chips.push_back(c);
  for (auto const &c : chips) {
    c->doAddBidirGroup(vrfName_, prefix);
    RouteHandle const h = c->bidirGroupHandle();
    if (!h.isNull()) {
      info->bidirGroupHandleIs(c, h);
      continue;
    }
    // A flag that still reads free may not change again, so the clock has to bring this range
    // back; with the flag down, its next change is the signal.
    if (c->mcastGroupTcamFree()) {
      DTRACE(th, 1, "addGroupPrefix needs to retry ");
      delGroupPrefix(prefix);
      unprogrammedPrefix_[prefix] = true;
      // Outside a pass the delay stays as it is. Inside, 0.0001 s becomes 0.0002 s, then 0.0004 s;
      // the thirteenth doubling gives 0.8192 s and the fourteenth is capped at 1 s.
      clock_->refusedWhileFree(inRetryPass_);
    } else {
      DTRACE(th, 1, "Failed to allocate mcast tcam entry in chip {}", c->index());
      delGroupPrefix(prefix);
      unprogrammedPrefix_[prefix] = true;
    }
    return;
  }
  verifyGroupPrefix(prefix);
}

void McastGroupBidirSm::delGroupPrefix(Nivo::IpGenPrefix const &prefix) {
  DTRACE(th, 9, "delGroupPrefix {}", prefix);
  if (!initialized_) return;
  auto const it = groupInfo_.find(prefix);
  if (it == groupInfo_.end()) return;
  auto const info = it->second;
  // The record goes before the chips are called, so anything that runs inside those calls sees the
  // range as gone and a nested delete returns early.
  groupInfo_.erase(it);
  auto const handles = info->bidirGroupHandleColl();
  info->bidirGroupHandleDelAll();
  for (auto const &[c, h] : handles) c->doDelBidirGroup(h);
}

void McastGroupBidirSm::verifyGroupPrefix(Nivo::IpGenPrefix const &prefix) {
  DTRACE(th, 9, "verifyGroupPrefix {}", prefix);
  if (!initialized_) return;
  auto const info = groupInfo(prefix);
  if (!info) return;
  std::vector<Vorn::Ptr<BidirGroupChip>> chips;
  for (auto const &[name, c] : fabric_->bidirGroupChipColl()) chips.push_back(c);
  for (auto const &c : chips) c->doVerifyBidirGroup(info->bidirGroupHandle(c.get()), vrfName_, prefix);
}

void McastGroupBidirSm::handleTcamFree() {
  DTRACE(th, 9, "handleTcamFree");
  // The back-off resets even when nothing waits; with ranges waiting, a pending deadline 0.8 s
  // away is pulled in to 0.0001 s from now.
  clock_->freeSignal(!unprogrammedPrefix_.empty());
}

void McastGroupBidirSm::handleClock() {
  DTRACE(th, 9, "handleClock");
  if (!initialized_) return;
  // The retry clock arms only from the disarmed state after a refusal, so without this a refusal
  // in this pass could not set the next deadline.
  clock_->disarm();
  inRetryPass_ = true;
  while (!unprogrammedPrefix_.empty()) {
    Nivo::IpGenPrefix const prefix = unprogrammedPrefix_.begin()->first;
    // Taken out before the attempt, so finding the prefix again afterwards means it was refused.
    // The copy above outlives the erased key.
    unprogrammedPrefix_.erase(unprogrammedPrefix_.begin());
    handleBidirGroup(prefix);
    if (unprogrammedPrefix_.count(prefix)) {
      DTRACE(th, 9, "Failed to add mcast group {}", prefix);
      // The ranges behind it stay queued; one refusal ends the pass, so a full chip is not asked
      // for each of them.
      break;
    }
  }
  inRetryPass_ = false;
}

void McastGroupBidirSm::handleDel() {
  DTRACE(th, 9, "handleDel vrf {}", vrfName_);
  for (auto const &prefix : BidirStatusRead::keys(bidirStatus_->bidirGroupColl())) delGroupPrefix(prefix);
  // Ranges a corrupted walk did not reach leave the chips too.
  while (!groupInfo_.empty()) delGroupPrefix(groupInfo_.begin()->first);
}

void McastGroupBidirSm::chipIs(BidirGroupChip const *chip) {
  DTRACE(th, 9, "chipIs {}", chip->name());
  auto &r = chip_[chip->name()];
  if (!r) {
    r = Vorn::make<NestedSm_Chip>(this, chip);
    r->notificationActiveIs(active_);
    handleTcamFree();
  } else {
    r->notifierIs(chip);  // another chip object under the name: runs the retry step
  }
}

void McastGroupBidirSm::chipDel(std::string const &name) {
  DTRACE(th, 9, "chipDel {}", name);
  auto const it = chip_.find(name);
  if (it == chip_.end()) return;
  auto const r = it->second;
  chip_.erase(it);
  r->ownerDel();
  r->notificationActiveIs(false);
}

}  // namespace Fanorel
