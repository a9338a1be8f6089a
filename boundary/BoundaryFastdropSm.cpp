// Fanorel::BoundaryFastdrop::BoundaryFastdropSm: construction and initialisation, the interface
// reactors with their deny-prefix tries and marks, and the scheduling of the deletion review. The
// upcall intake and the deletion walk are in BoundaryFastdropIntake.cpp and
// BoundaryFastdropReview.cpp.

#include "boundary/BoundaryFastdropSm.h"

#include "boundary/BoundaryFastdropRootSm.h"
#include "boundary/FastdropReactors.h"
#include "boundary/FastdropTrace.h"
#include "nivo/Pkt.h"

namespace Fanorel::BoundaryFastdrop {

namespace {
Vorn::DebugHandle *th() { return Trace::debug(); }
}  // namespace

BoundaryFastdropSm::BoundaryFastdropSm(L3::VrfName vrfName, Vorn::Ptr<MrtPam> mrtPam, Vorn::Ptr<Status> status,
                                       Vorn::PtrConst<MfibStatus> mfibStatus,
                                       Vorn::PtrConst<Routing::KernelMfib::Status> vifStatus,
                                       Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus, BoundarySmMode mode,
                                       BoundaryFastdropRootSm *root)
    : vrfName_(std::move(vrfName)),
      mrtPam_(std::move(mrtPam)),
      status_(std::move(status)),
      mfibStatus_(std::move(mfibStatus)),
      vifStatus_(std::move(vifStatus)),
      routingHwStatus_(std::move(routingHwStatus)),
      mode_(mode),
      root_(root) {
  // Both are dereferenced without a check further on, mfibStatus_ already in the loop below. The
  // endpoint may be null: the machine then runs without one.
  if (!status_) throw Zel::NullArgumentException("Fanorel::BoundaryFastdrop::BoundaryFastdropSm", "status");
  if (!mfibStatus_) throw Zel::NullArgumentException("Fanorel::BoundaryFastdrop::BoundaryFastdropSm", "mfibStatus");
  if (mrtPam_) mrtPamReactor_ = Vorn::make<ZelMrtPam>(this, mrtPam_.get());
  mfibReactor_ =
      Vorn::make<Zel::Subscription<BoundaryFastdropSm>>(this, &BoundaryFastdropSm::mfibDispatch, mfibStatus_.get());
  hwReactor_ = Vorn::make<Zel::Subscription<BoundaryFastdropSm>>(this, &BoundaryFastdropSm::hwDispatch,
                                                                  routingHwStatus_.get());
  // The interface reactors must exist before handleInitialized, which fills their tries and then
  // matches the recorded groups.
  for (auto const &[name, s] : mfibStatus_->intfBoundaryStatus()) intfBoundaryStatusIs(name, s);
  handleInitialized();
  // Made last, once handleInitialized has configured and enabled the endpoint.
  // hasNotificationActiveIs uses this reactor unchecked, so it must not be called before this
  // point.
  pamInReactor_ = Vorn::make<ZelPamIn>(this, mrtPam_ ? mrtPam_->pam().get() : nullptr);
}

BoundaryFastdropSm::~BoundaryFastdropSm() {
  // The marks the retiring interfaces would make die with the machine; only their tries go.
  zombie_ = true;
  // Still effective after zombie_ is set, as only switching on is refused then.
  hasNotificationActiveIs(false);
  for (auto *r : {mfibReactor_.get(), hwReactor_.get()}) {
    static_cast<Zel::Subscription<BoundaryFastdropSm> *>(r)->ownerDel();
    r->notifierIs(nullptr);
  }
  if (mrtPamReactor_) {
    mrtPamReactor_->ownerDel();
    mrtPamReactor_->notifierIs(nullptr);
  }
  pamInReactor_->ownerDel();
  pamInReactor_->notifierIs(nullptr);
  intfBoundaryStatusDelAll();
  // The timer was built on a plain pointer to boundaryDelClock_, so it goes before that clock is
  // taken down.
  boundaryDelReviewTimer_ = nullptr;
  for (auto const &c : {boundaryDelClock_, rxClock_}) {
    if (!c) continue;
    c->ownerDel();
    c->zelDoZombieReactors(true);
    c->notifierIs(nullptr);
  }
}

Vorn::Ptr<BoundaryFastdropSm> BoundaryFastdropSm::BoundaryFastdropSmIs(
    L3::VrfName const &vrfName, Vorn::Ptr<MrtPam> mrtPam, Vorn::Ptr<Status> status,
    Vorn::PtrConst<MfibStatus> mfibStatus, Vorn::PtrConst<Routing::KernelMfib::Status> vifStatus,
    Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus, BoundarySmMode mode, BoundaryFastdropRootSm *root) {
  // For use without a root's map: the machine is switched on at once, whereas
  // BoundaryFastdropRootSm::boundaryFastdropSmIs gives it the root's own state.
  auto sm = Vorn::make<BoundaryFastdropSm>(vrfName, std::move(mrtPam), std::move(status), std::move(mfibStatus),
                                           std::move(vifStatus), std::move(routingHwStatus), mode, root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void BoundaryFastdropSm::hasNotificationActiveIs(bool on) {
  if (on && zombie_) return;
  // Interface reactors added later by intfBoundaryStatusIs, and a changed endpoint in pamChanged,
  // take their state from this.
  active_ = on;
  mfibReactor_->notificationActiveIs(on && mfibStatus_);
  hwReactor_->notificationActiveIs(on && routingHwStatus_);
  if (mrtPamReactor_) mrtPamReactor_->notificationActiveIs(on);
  // The endpoint can be missing or change later, so the reactor is switched on only while it has a
  // notifier.
  pamInReactor_->notificationActiveIs(on && pamInReactor_->notifier());
  for (auto const &c : {boundaryDelClock_, rxClock_})
    if (c) c->notificationActiveIs(on);
  for (auto const &[name, r] : intfBoundaryStatus_) r->notificationActiveIs(on);
}

double BoundaryFastdropSm::boundaryDelReviewTime() const noexcept {
  // The earliest time set on the deletion clock, or Zel::Clock::never while there is no clock.
  return boundaryDelClock_ ? boundaryDelClock_->timeMin() : Zel::Clock::never;
}

// --- Initialisation ---

void BoundaryFastdropSm::handleInitialized() {
  DTRACE(th(), 4, "handleInitialized, boundaryFastdropSm, vrf: {}", vrfName_);
  if (initialized_) {
    DTRACE(th(), 4, ", already initialized.");
    return;
  }
  Zel::Clock const *const clock = Zel::ActivityFacility::clock().get();
  // Deletion review and packet intake get separate clock reactors on the same activity clock, so
  // each can be scheduled without moving the other.
  boundaryDelClock_ = Vorn::make<ZelClock>(this, &BoundaryFastdropSm::handleBoundaryDelClock, clock);
  rxClock_ = Vorn::make<ZelClock>(this, &BoundaryFastdropSm::rxPkt, clock);
  boundaryDelReviewTimer_ =
      Vorn::make<Tumo::ReviewTimer>(boundaryDelClock_.get(), fillInterval, maxCredits, minDelay, maxDelay);
  // Must exist before rebuildTrieUserMaps, which puts its marks there.
  boundaryDelPendingSet_ = Vorn::make<DelSet>();
  status_->hwMulticastStarGSupportedIs(false);
  // The tries are filled before the rebuild. Otherwise recorded groups would be compared with
  // missing or empty tries and marked for deletion although a prefix still denies them.
  for (auto const &[name, r] : intfBoundaryStatus_) r->fillTrie();
  // Records an earlier machine of the VRF left: which prefix each group matched, and what went.
  bool const marked = rebuildTrieUserMaps();
  initialized_ = true;
  if (auto const &pam = mrtPam_ ? mrtPam_->pam() : nullptr) {
    // Buffer size, options and the receive limit are set before the endpoint is enabled, so that
    // no packet is taken in under other settings.
    Nivo::globalPktManager().bufferSizeIs(pktMgrBuffSize);
    DTRACE(th(), 9, "setting pam options for vrf: {}", vrfName_);
    pam->optionsIs(pamOptions);
    pam->maxRxPktDataIs(maxRxPktDataSize);
    pam->enabledIs(true);
  }
  // Kept until here because doKickBoundaryDelReview returns without scheduling while initialized_
  // is false, and the marks would wait for some later kick.
  if (marked) doKickBoundaryDelReview();
}

bool BoundaryFastdropSm::rebuildTrieUserMaps() {
  bool marked = false;
  for (auto const &[intf, f] : status_->fastdrop()) {
    // An interface without groups has nothing to file or delete, so it gets neither a user map nor
    // a mark.
    if (f->groupCount() == 0) continue;
    auto const &trie = f->denyPrefixTrie();
    if (!trie) {
      // No boundary status any more: the whole interface goes, as its retirement would have said.
      auto const d = boundaryDelPendingSet_->intfIs(intf);
      // The interface is marked as a whole and each of its groups is listed as well.
      d->allGroupsDelIs(true);
      for (auto const &[g, info] : f->group()) d->groupIs(g, true);
      DTRACE(th(), 6, "rebuild: intf {} lost its boundary, {} groups marked", intf, f->groupCount());
      marked = true;
      continue;
    }
    for (auto const &[g, info] : f->group()) {
      Nivo::IpGenPrefix const match = trie->longestMatch(Nivo::IpGenPrefix(g, 32));
      if (isNoMatch(match)) {
        boundaryDelPendingSet_->intfIs(intf)->groupIs(g, true);
        DTRACE(th(), 6, "rebuild: group {} on {} matches no deny prefix, marked", g, intf);
        marked = true;
      } else {
        trieUserMapIs(intf)->trieEntryInfoIs(match)->groupIs(g, true);
      }
    }
  }
  return marked;
}

bool BoundaryFastdropSm::isNoMatch(Nivo::IpGenPrefix const &match) noexcept {
  for (auto const b : match.addr().bytes())
    if (b) return false;
  return true;
}

// --- Inputs ---

void BoundaryFastdropSm::mfibDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != MfibStatus::attrIntfBoundaryStatus_ || !change.keyIs<std::string>() || zombie_) return;
  // Keeps the machine alive until the reaction ends, even if its last outside reference is dropped
  // on the way.
  Vorn::Hold const keep(this);
  std::string const name = change.key<std::string>();
  // On removal this drops the trie and the user map before intfBoundaryStatusDel retires the
  // reactor. For an interface that still has a boundary it does nothing.
  handleIntfBoundary(name);
  if (auto const s = mfibStatus_->intfBoundaryStatus(name))
    intfBoundaryStatusIs(name, s);
  else
    intfBoundaryStatusDel(name);
}

void BoundaryFastdropSm::hwDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Routing::Hardware::Status::attrMulticastStarGSupported_ && !zombie_) handleMulticastStarGSupported();
}

void BoundaryFastdropSm::handleMulticastStarGSupported() {
  // The attribute is settled before the machine starts; a later change keeps the recording as it
  // is (the status's flag is this machine's, and it records sources).
  DTRACE(th(), 4, "handleMulticastStarGSupported");
}

void BoundaryFastdropSm::handleIntfBoundary(std::string const &name) {
  DTRACE(th(), 4, "handleIntfBoundary, intf: {}", name);
  if (mfibStatus_->intfBoundaryStatus(name)) return;
  Nivo::IntfId const intf(name);
  DTRACE(th(), 6, "deleting denyPrefixTrie, trieUserMap for intf {}", intf);
  // Only the trie is dropped; the fastdrop records stay in the status. An interface that never
  // recorded anything has no entry here.
  if (auto const f = status_->fastdrop(intf)) f->denyPrefixTrieIs(nullptr);
  trieUserMapDel(intf);
}

void BoundaryFastdropSm::handleIntfBoundary() {
  if (!initialized_) return;
  std::vector<std::string> names;
  for (auto const &[name, s] : mfibStatus_->intfBoundaryStatus()) names.push_back(name);
  for (auto const &name : names) handleIntfBoundary(name);
}

void BoundaryFastdropSm::intfBoundaryStatusIs(std::string const &name,
                                              Vorn::PtrConst<Nivo::IntfBoundaryStatus> const &s) {
  if (auto const *present = intfBoundaryStatus_.find(name)) {
    // A boundary published anew: the reactor takes the new object's prefixes (postRepoint).
    Vorn::Ptr<NestedSm_IntfBoundaryStatus> const r = *present;
    // Repointing keeps one reactor per interface name; the map entry and its active state stay as
    // they are.
    r->notifierIs(s.get());
    return;
  }
  auto r = Vorn::make<NestedSm_IntfBoundaryStatus>(this, name, s.get());
  intfBoundaryStatus_.put(name, r);
  r->notificationActiveIs(active_);
  // Comes after the reactor is in the map, and also runs from the machine's constructor, before
  // initialized_ is set.
  r->handleInitialized();
}

void BoundaryFastdropSm::intfBoundaryStatusDel(std::string const &name) {
  Vorn::Ptr<NestedSm_IntfBoundaryStatus> r;
  // Taken out of the map before it retires, so a lookup during retirement no longer finds it. An
  // unknown name is ignored.
  if (!intfBoundaryStatus_.take(name, &r)) return;
  r->retire();
}

void BoundaryFastdropSm::intfBoundaryStatusDelAll() {
  while (!intfBoundaryStatus_.empty()) intfBoundaryStatusDel(intfBoundaryStatus_.firstKey());
}

void BoundaryFastdropSm::pamChanged() {
  auto const *pam = mrtPam_ ? mrtPam_->pam().get() : nullptr;
  // The reactor is moved to the current endpoint, which may be null, and then switched on only if
  // there is one and the machine is active.
  pamInReactor_->notifierIs(pam);
  pamInReactor_->notificationActiveIs(active_ && pam);
}

// --- Trie user maps ---

Vorn::Ptr<TrieUserMap> BoundaryFastdropSm::trieUserMapIs(Nivo::IntfId intf) {
  // Returns the present map if there is one, so groups filed earlier for the interface are kept.
  if (auto const *m = trieUserMap_.find(intf)) return *m;
  auto m = Vorn::make<TrieUserMap>(intf);
  trieUserMap_.put(intf, m);
  return m;
}

Vorn::Ptr<TrieUserMap> BoundaryFastdropSm::trieUserMapDel(Nivo::IntfId intf) {
  Vorn::Ptr<TrieUserMap> m;
  // The result is null if the interface had no map; otherwise the caller holds the removed map.
  trieUserMap_.take(intf, &m);
  return m;
}

// --- Review scheduling ---

void BoundaryFastdropSm::doKickBoundaryDelReview() {
  DTRACE(th(), 4, "BoundaryFastdropSm::doKickBoundaryDelReview");
  if (zombie_) return;
  if (!initialized_) {
    DTRACE(th(), 4, ", not initialized yet");
    return;
  }
  // One pending review serves later kicks too: if ten groups are marked in a row, the first kick
  // schedules it and the other nine return here.
  if (boundaryDelReviewTimer_->reviewPending()) {
    DTRACE(th(), 4, ", review already pending");
    return;
  }
  boundaryDelReviewTimer_->doUpdateNextReview();
}

}  // namespace Fanorel::BoundaryFastdrop
