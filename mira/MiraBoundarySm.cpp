// Fanorel::MiraBoundarySm: construction and life, the reactors on the boundary fastdrop status,
// the interface-to-VLAN table and the change set, the dirty marks and the trie query. The refresh,
// removal, review and ageing of boundary fastdrops are in MiraBoundaryReview.cpp.

#include "mira/MiraBoundarySm.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "mira/Mira.h"
#include "mira/MiraBoundaryReactors.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *th() { return MiraBoundaryTrace::handle(); }
// The source used for a flow that stands for a whole group. Refresh, removal and clearing all take
// it from here, so the route key built for such a flow is the same each time and a removal finds
// what a refresh made.
Nivo::IpGenAddr const &zeroSource() {
  static Nivo::IpGenAddr const zero{Nivo::IpAddr()};
  return zero;
}
}  // namespace

// --- The per-interface and per-group reactors ---

MiraBoundarySm::NestedSm_BoundaryFastdrop::NestedSm_BoundaryFastdrop(MiraBoundarySm *owner,
                                                                     Vorn::Ptr<BoundaryFastdrop::Fastdrop> const &fd)
    : Zel::NotifieeConst(fd.get()), owner_(owner), intfId_(fd->intfId()) {
  // Groups already in the entry get their reactors here, because no change will be announced for
  // them. This only sets up listening; their flows are programmed by refreshRecorded.
  for (auto const &[g, info] : fd->group()) groupIs(info);
}

// Makes sure the group has one reactor bound to the given info. A known group keeps its reactor,
// which is pointed at the new info; a null info throws.
void MiraBoundarySm::NestedSm_BoundaryFastdrop::groupIs(Vorn::Ptr<BoundaryFastdrop::GroupInfo> const &info) {
  if (!info) throw Zel::NullArgumentException("MiraBoundarySm::NestedSm_BoundaryFastdrop", "group");
  if (auto const *r = group_.find(info->ipAddr())) {
    (*r)->notifierIs(info.get());
    return;
  }
  auto r = Vorn::make<NestedSm_Group>(this, info);
  // A group that arrives late starts in the interface reactor's state; cascadeNotificationActive
  // carries later switches to it.
  r->notificationActiveIs(notificationActive());
  group_.put(info->ipAddr(), r);
}

// Takes the reactor out of the map before shutting it down, so no lookup finds one that is half
// stopped. The local pointer keeps it alive through the steps below and goes back to the caller;
// an unknown group gives null.
Vorn::Ptr<MiraBoundarySm::NestedSm_Group> MiraBoundarySm::NestedSm_BoundaryFastdrop::groupDel(
    Nivo::IpGenAddr const &g) {
  Vorn::Ptr<NestedSm_Group> r;
  if (!group_.take(g, &r)) return nullptr;
  r->zelDoZombieReactors(true);
  r->ownerDel();
  r->notificationActiveIs(false);
  return r;
}

void MiraBoundarySm::NestedSm_BoundaryFastdrop::groupDelAll() {
  // groupDel erases from group_, so the keys are copied before the first removal instead of
  // iterating over a map that shrinks.
  std::vector<Nivo::IpGenAddr> keys;
  for (auto const &[g, r] : group_) keys.push_back(g);
  for (auto const &g : keys) groupDel(g);
}

void MiraBoundarySm::NestedSm_BoundaryFastdrop::cascadeNotificationActive(bool on) {
  for (auto const &[g, r] : group_) r->notificationActiveIs(on);
}

// Ends in doDelBoundaryIntf, which needs owner_. That is why the machine marks the reactor as a
// zombie before it calls ownerDel.
void MiraBoundarySm::NestedSm_BoundaryFastdrop::handleZombieChange(bool z) {
  if (z) doDelBoundaryIntf();
}

// Copies the interface's VLAN into the machine's local map. vlanOfIntf falls back on that copy
// when the table no longer has the mapping, so the interface's flows can still be addressed for
// removal.
void MiraBoundarySm::NestedSm_BoundaryFastdrop::handleInitialized() {
  if (!owner_) return;
  if (auto const &t = owner_->intfVlanIdTable_) {
    Bridging::VlanIdOrNone const vlan = t->intfIdToVlanId(intfId_);
    if (!vlan.isNone()) owner_->localIntfVlanId_.put(intfId_, vlan);
  }
  initialized_ = true;
}

void MiraBoundarySm::NestedSm_BoundaryFastdrop::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (!owner_ || isZombie() || attr != BoundaryFastdrop::Fastdrop::attrGroup_ ||
      !change.keyIs<Nivo::IpGenAddr>())
    return;
  Nivo::IpGenAddr const g = change.key<Nivo::IpGenAddr>();
  // The flows are handled before the reactor is updated: for a group that went,
  // handleBoundaryGroup reads the old sources through the reactor that groupDel discards below.
  handleBoundaryGroup(g);
  // Handling the group changes routes, and what reacts to that may detach this reactor, so the
  // owner is tested again.
  if (!owner_) return;
  // The entry's present content decides, not the kind of change, so a group removed and added
  // again before this runs ends up with a reactor on its new info.
  if (auto const info = fastdrop() ? fastdrop()->group(g) : nullptr)
    groupIs(info);
  else
    groupDel(g);
}

// Brings the route entries in line with one group of this interface. With star-G support the group
// is a single flow under zeroSource(). Without it the group reactors handle each source, and only
// a group that disappeared is dealt with here.
void MiraBoundarySm::NestedSm_BoundaryFastdrop::handleBoundaryGroup(Nivo::IpGenAddr const &g) {
  DTRACE(th(), 4, "{}{}handleBoundaryGroup {}", owner_->tracePrefix(), tracePrefix(), g);
  MiraBoundarySm &sm = *owner_;
  auto const fd = fastdrop();
  bool const present = fd && fd->group(g);
  if (sm.fastdropStatus_ && sm.fastdropStatus_->hwMulticastStarGSupported()) {
    Bridging::VlanIdOrNone const vlan = sm.vlanOfIntf(intfId_);
    // Entries are keyed by VLAN, so without one there is nothing to program or remove; the counter
    // records that the change was passed over.
    if (vlan.isNone()) {
      ++sm.noVlanSkips_;
      DTRACE(th(), 6, "{}{}no VLAN for the interface, group {} skipped", sm.tracePrefix(), tracePrefix(), g);
      return;
    }
    if (present)
      sm.doRefreshBoundaryFastdrop(zeroSource(), g, Bridging::VlanId(vlan.value()));
    else
      sm.doDelBoundaryFastdrop(zeroSource(), g, Bridging::VlanId(vlan.value()));
    return;
  }
  DTRACE(th(), 6, "{}{}starG not supported, wait for source to process fastdrop", sm.tracePrefix(), tracePrefix());
  // A group that went with its sources still in it: their fastdrops go with it.
  if (present) return;
  // The status no longer has the group, but its reactor is still in group_ and holds the last
  // info, the one place left here to learn which sources had entries.
  auto const *r = group_.find(g);
  auto const info = r ? (*r)->groupInfo() : nullptr;
  if (!info || info->sourceCount() == 0) return;
  Bridging::VlanIdOrNone const vlan = sm.vlanOfIntf(intfId_);
  if (vlan.isNone()) return;
  // The sources are copied first, so the loop does not depend on an info that the removals' side
  // effects could alter.
  std::vector<Nivo::IpGenAddr> sources;
  for (auto const &[s, si] : info->source()) sources.push_back(s);
  for (auto const &s : sources) sm.doDelBoundaryFastdrop(s, g, Bridging::VlanId(vlan.value()));
}

// The interface's flows leave with its reactor: the entry went from the status (a whole removal
// keeps nothing behind), or the machine goes, which keeps its routes.
void MiraBoundarySm::NestedSm_BoundaryFastdrop::doDelFlows() {
  if (!owner_) return;
  MiraBoundarySm &sm = *owner_;
  Bridging::VlanIdOrNone const vlan = sm.vlanOfIntf(intfId_);
  if (vlan.isNone()) return;
  Bridging::VlanId const v(vlan.value());
  // The mode decides which keys to remove. A group with sources s1 and s2 gives one zeroSource()
  // flow with star-G support, and the two flows (s1, g) and (s2, g) without it.
  bool const starG = sm.fastdropStatus_ && sm.fastdropStatus_->hwMulticastStarGSupported();
  std::vector<std::pair<Nivo::IpGenAddr, Nivo::IpGenAddr>> flows;
  for (auto const &[g, r] : group_) {
    auto const info = r->groupInfo();
    // A reactor that has lost its info can no longer name its sources, so the group-wide flow is
    // the one that can still be asked for.
    if (starG || !info) {
      flows.emplace_back(zeroSource(), g);
      continue;
    }
    for (auto const &[s, si] : info->source()) flows.emplace_back(s, g);
  }
  // Each flow goes through doDelBoundaryFastdrop, which also keeps the VLAN index, the entry count
  // and the set of waiting flows in step. A flow without an entry is harmless there.
  for (auto const &[s, g] : flows) sm.doDelBoundaryFastdrop(s, g, v);
}

void MiraBoundarySm::NestedSm_BoundaryFastdrop::doDelBoundaryIntf() {
  if (!owner_) return;
  DTRACE(th(), 4, "{}{}doDelBoundaryIntf", owner_->tracePrefix(), tracePrefix());
  owner_->localIntfVlanId_.erase(intfId_);
}

// Both links are tested because the group reactor reaches the machine through the interface
// reactor, and either may have been detached already.
void MiraBoundarySm::NestedSm_Group::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (!owner_ || !owner_->owner_ || isZombie() || attr != BoundaryFastdrop::GroupInfo::attrSource_ ||
      !change.keyIs<Nivo::IpGenAddr>())
    return;
  handleBoundarySource(change.key<Nivo::IpGenAddr>());
}

// Programs or removes one (S, G) flow when the hardware has no star-G support. With support the
// group's single entry covers its sources, so a source change needs no work.
void MiraBoundarySm::NestedSm_Group::handleBoundarySource(Nivo::IpGenAddr const &s) {
  MiraBoundarySm &sm = *owner_->owner_;
  auto const info = groupInfo();
  if (!info) return;
  DTRACE(th(), 4, "{}{}Group({})::handleBoundarySource {}", sm.tracePrefix(), owner_->tracePrefix(), info->ipAddr(), s);
  if (sm.fastdropStatus_ && sm.fastdropStatus_->hwMulticastStarGSupported()) {
    DTRACE(th(), 6, "starG supported, not processing sg fastdrop");
    return;
  }
  Bridging::VlanIdOrNone const vlan = sm.vlanOfIntf(owner_->intfId());
  if (vlan.isNone()) {
    ++sm.noVlanSkips_;
    DTRACE(th(), 6, "{}{}no VLAN for the interface, source {} skipped", sm.tracePrefix(), owner_->tracePrefix(), s);
    return;
  }
  // Presence now decides. A source reported again while present leads to a refresh, which returns
  // early when the computed port set equals the stored one.
  if (info->source(s))
    sm.doRefreshBoundaryFastdrop(s, info->ipAddr(), Bridging::VlanId(vlan.value()));
  else
    sm.doDelBoundaryFastdrop(s, info->ipAddr(), Bridging::VlanId(vlan.value()));
}

// The change set's reports pass through this reactor to the machine's mark methods. They are
// dropped once the reactor is a zombie or has lost its owner, so a late report cannot reach a
// machine being destroyed.
void MiraBoundarySm::ChangeSetReactor::handleVlanDirty(Bridging::VlanIdOrNone vlan) {
  if (owner_ && !isZombie()) owner_->handleMarkVlanDirty(vlan);
}
void MiraBoundarySm::ChangeSetReactor::handleVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) {
  if (owner_ && !isZombie()) owner_->handleMarkVlanPortDirty(vlan, port);
}
void MiraBoundarySm::ChangeSetReactor::handleVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &g) {
  if (owner_ && !isZombie()) owner_->handleMarkVlanGroupDirty(vlan, g);
}
void MiraBoundarySm::ChangeSetReactor::handleLagDirty(Nivo::IntfId lag) {
  if (owner_ && !isZombie()) owner_->handleMarkLagDirty(lag);
}
void MiraBoundarySm::ChangeSetReactor::handleAllVlansDirty() {
  if (owner_ && !isZombie()) owner_->handleMarkAllVlansDirty();
}

// --- The machine ---

MiraBoundarySm::MiraBoundarySm(L3::VrfName const &vrfName, Vorn::Ptr<MrouteTable> mrouteTable, Mira *mira,
                               Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status,
                               Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                               Vorn::Ptr<BoundaryFastdrop::Status> boundaryFastdropStatus,
                               Vorn::PtrConst<DirtyChangeSet> dirtyChangeSet)
    : vrfName_(vrfName),
      mrouteTable_(std::move(mrouteTable)),
      mira_(mira),
      status_(std::move(status)),
      intfVlanIdTable_(std::move(intfVlanIdTable)),
      fastdropStatus_(std::move(boundaryFastdropStatus)),
      dirtyChangeSet_(std::move(dirtyChangeSet)) {
  // Both subscriptions are made even if their table or status is null, so later code may use the
  // pointers untested; hasNotificationActiveIs leaves one without a notifier switched off.
  tableReactor_ = Vorn::make<Zel::Subscription<MiraBoundarySm>>(this, &MiraBoundarySm::tableDispatch,
                                                                 intfVlanIdTable_.get());
  statusReactor_ = Vorn::make<Zel::Subscription<MiraBoundarySm>>(this, &MiraBoundarySm::statusDispatch,
                                                                  fastdropStatus_.get());
  if (dirtyChangeSet_) changeSetReactor_ = Vorn::make<ChangeSetReactor>(this, dirtyChangeSet_);
  doReview();
  // Interfaces already in the status get their reactors before initialized_ is set.
  // refreshRecorded does nothing yet, and handleInitialized refreshes these flows once the count
  // and the index are ready.
  if (fastdropStatus_)
    for (auto const &[intf, fd] : fastdropStatus_->fastdrop()) boundaryFastdropIs(fd);
  doReviewFastdropPollTime();
  handleInitialized();
}

// Notifications stop first, so nothing calls into the machine while it comes apart. zombie_ must
// be set before boundaryFastdropDelAll: with it, boundaryFastdropDel skips doDelFlows and the
// programmed routes survive the machine.
MiraBoundarySm::~MiraBoundarySm() {
  hasNotificationActiveIs(false);
  zombie_ = true;
  for (auto const &r : {tableReactor_, statusReactor_}) {
    r->ownerDel();
    r->notifierIs(nullptr);
  }
  if (changeSetReactor_) {
    changeSetReactor_->zelDoZombieReactors(true);
    changeSetReactor_->ownerDel();
    changeSetReactor_->notifierIs(nullptr);
  }
  // The routes made stay in the table and the status keeps its entries.
  boundaryFastdropDelAll();
  // The review timers were given raw pointers to the clock reactors, so they are dropped before
  // the clocks are detached.
  reviewTimer_ = nullptr;
  fastdropPollReviewTimer_ = nullptr;
  for (auto const &c : {clock_, fastdropPollClock_}) {
    if (!c) continue;
    c->ownerDel();
    c->zelDoZombieReactors(true);
    c->notifierIs(nullptr);
  }
}

// Construction takes in the existing state with notifications off; switching them on afterwards
// lets later changes and the clocks armed in handleInitialized reach the machine.
Vorn::Ptr<MiraBoundarySm> MiraBoundarySm::MiraBoundarySmIs(
    L3::VrfName const &vrfName, Vorn::Ptr<MrouteTable> const &mrouteTable, Mira *mira,
    Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &status,
    Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, Vorn::Ptr<BoundaryFastdrop::Status> const &fastdropStatus,
    Vorn::PtrConst<DirtyChangeSet> const &dirtyChangeSet) {
  auto sm = Vorn::make<MiraBoundarySm>(vrfName, mrouteTable, mira, status, intfVlanIdTable, fastdropStatus,
                                       dirtyChangeSet);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Created on first use and then kept, because it carries the marks of a lap that was suspended and
// must be there when doReview resumes.
Vorn::Ptr<DirtyInfo> const &MiraBoundarySm::dirtyInfoIs() {
  if (!dirtyInfo_) dirtyInfo_ = Vorn::make<DirtyInfo>();
  return dirtyInfo_;
}

namespace {
// A timer already bound to the same reactor only takes the new parameters and stays the same
// object. For a different reactor a new timer replaces it, since a timer serves the reactor it was
// made with.
Tumo::ReviewTimer *timerIs(Vorn::Ptr<Tumo::ReviewTimer> &timer, Zel::Clock::NotifieeConst *reactor, double fillInterval,
                           std::uint32_t maxCredits, double minDelay, double maxDelay) {
  if (timer && timer->reactor() == reactor)
    timer->parametersIs(fillInterval, maxCredits, minDelay, maxDelay);
  else
    timer = Vorn::make<Tumo::ReviewTimer>(reactor, fillInterval, maxCredits, minDelay, maxDelay);
  return timer.get();
}
}  // namespace

Tumo::ReviewTimer *MiraBoundarySm::reviewTimerIs(Zel::Clock::NotifieeConst *reactor, double fillInterval,
                                                 std::uint32_t maxCredits, double minDelay, double maxDelay) {
  return timerIs(reviewTimer_, reactor, fillInterval, maxCredits, minDelay, maxDelay);
}

Tumo::ReviewTimer *MiraBoundarySm::fastdropPollReviewTimerIs(Zel::Clock::NotifieeConst *reactor, double fillInterval,
                                                             std::uint32_t maxCredits, double minDelay,
                                                             double maxDelay) {
  return timerIs(fastdropPollReviewTimer_, reactor, fillInterval, maxCredits, minDelay, maxDelay);
}

// Leaves reviewTimer_ set, so a caller may use the member directly afterwards, as doKickReview
// does.
Tumo::ReviewTimer &MiraBoundarySm::reviewTimerOrDefault() {
  if (!reviewTimer_) reviewTimerIs(clock_.get(), fillInterval, maxCredits, minDelay, maxDelay);
  return *reviewTimer_;
}

Tumo::ReviewTimer &MiraBoundarySm::fastdropPollReviewTimerOrDefault() {
  if (!fastdropPollReviewTimer_)
    fastdropPollReviewTimerIs(fastdropPollClock_.get(), fillInterval, maxCredits, fastdropPollReviewMinDelay,
                              fastdropPollReviewMaxDelay);
  return *fastdropPollReviewTimer_;
}

// Switches every reactor of the machine together. A zombie cannot be switched on again, and
// repeating the current state does nothing. active_ is also the state that interface reactors
// created later start with.
void MiraBoundarySm::hasNotificationActiveIs(bool on) {
  if (on && zombie_) return;
  if (active_ == on) return;
  active_ = on;
  tableReactor_->notificationActiveIs(on && intfVlanIdTable_);
  statusReactor_->notificationActiveIs(on && fastdropStatus_);
  if (changeSetReactor_) changeSetReactor_->notificationActiveIs(on);
  for (auto const &c : {clock_, fastdropPollClock_})
    if (c) c->notificationActiveIs(on);
  for (auto const &[intf, r] : boundaryFastdrop_) r->notificationActiveIs(on);
}

double MiraBoundarySm::reviewTime() const noexcept { return clock_ ? clock_->timeMin() : Zel::Clock::never; }
double MiraBoundarySm::fastdropPollTime() const noexcept {
  return fastdropPollClock_ ? fastdropPollClock_->timeMin() : Zel::Clock::never;
}

// Runs once, and its order matters: mappings, entry count and index must be complete before
// initialized_ lets refreshes through, because a refresh checks the limit against the count and
// adds to the index.
void MiraBoundarySm::handleInitialized() {
  DTRACE(th(), 4, "{}handleInitialized", tracePrefix());
  if (initialized_) return;
  Zel::Clock const *const clock = Zel::ActivityFacility::clock().get();
  clock_ = Vorn::make<ZelClock>(this, &MiraBoundarySm::doReview, clock);
  reviewTimerIs(clock_.get(), fillInterval, maxCredits, minDelay, maxDelay);
  fastdropPollClock_ = Vorn::make<ZelClock>(this, &MiraBoundarySm::doReviewFastdropPollTime, clock);
  fastdropPollReviewTimerIs(fastdropPollClock_.get(), fillInterval, maxCredits, fastdropPollReviewMinDelay,
                            fastdropPollReviewMaxDelay);
  dirtyInfoIs();
  if (intfVlanIdTable_)
    for (auto const &[intf, vlan] : intfVlanIdTable_->internalVlanId())
      if (!vlan.isNone()) localIntfVlanId_.put(intf, vlan);
  // Entries of boundary routes already in the table count against the limit.
  if (mrouteTable_)
    for (auto const &[key, route] : mrouteTable_->boundaryMroute())
      fastdropCountInc(static_cast<std::uint16_t>(route->fastdropCount()));
  // The index must list the entries just counted, or a lap over it would miss them. The rebuild
  // also stores the collection's generation, by which indexSynced later detects other writers.
  indexRebuild();
  // Set before the recorded flows are refreshed, since refreshRecorded and
  // doRefreshBoundaryFastdrop return at once without it.
  initialized_ = true;
  // Flows the status held before this machine existed are enforced now, not at their next change.
  std::vector<Vorn::Ptr<BoundaryFastdrop::Fastdrop>> recorded;
  for (auto const &[intf, r] : boundaryFastdrop_)
    if (auto const fd = r->fastdrop()) recorded.emplace_back(fd);
  // A flow whose entry was already in the table is found present, so its refresh does not count it
  // a second time.
  for (auto const &fd : recorded) refreshRecorded(*fd);
  // The loop's clock wakes no reactor that starts due: the first review and ageing are armed here.
  double const now = Zel::System::currentTime();
  clock_->timeMinIs(now);
  fastdropPollClock_->timeMinIs(now);
}

// Programs what an entry already holds. For two groups with three sources and none, that is two
// flows with star-G support and three without it, where a group lacking sources yields nothing. An
// entry with no VLAN counts as one skip, however many flows it has.
void MiraBoundarySm::refreshRecorded(BoundaryFastdrop::Fastdrop const &fd) {
  if (!initialized_ || fd.groupCount() == 0) return;
  Bridging::VlanIdOrNone const vlan = vlanOfIntf(fd.intfId());
  if (vlan.isNone()) {
    ++noVlanSkips_;
    DTRACE(th(), 6, "{}no VLAN for {}, its recorded flows wait for a change", tracePrefix(), fd.intfId());
    return;
  }
  Bridging::VlanId const v(vlan.value());
  bool const starG = fastdropStatus_ && fastdropStatus_->hwMulticastStarGSupported();
  // Collected before the first refresh, so that nothing a refresh sets off can disturb the walk
  // over the entry's groups.
  std::vector<std::pair<Nivo::IpGenAddr, Nivo::IpGenAddr>> flows;
  for (auto const &[g, info] : fd.group()) {
    if (starG) {
      flows.emplace_back(zeroSource(), g);
      continue;
    }
    for (auto const &[s, si] : info->source()) flows.emplace_back(s, g);
  }
  DTRACE(th(), 6, "{}refreshing {} recorded flows of {}", tracePrefix(), flows.size(), fd.intfId());
  for (auto const &[s, g] : flows) doRefreshBoundaryFastdrop(s, g, v);
}

void MiraBoundarySm::statusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (zombie_) return;
  if (attr == BoundaryFastdrop::Status::attrHwMulticastStarGSupported_) {
    DTRACE(th(), 6, "{}hwMulticastStarGSupported now {}", tracePrefix(), fastdropStatus_->hwMulticastStarGSupported());
    return;
  }
  if (attr != BoundaryFastdrop::Status::attrFastdrop_ || !change.keyIs<Nivo::IntfId>()) return;
  Nivo::IntfId const intf = change.key<Nivo::IntfId>();
  // The status is read again instead of trusting the kind of change: an entry that is there now is
  // taken in, and one that is gone has its reactor and flows removed.
  if (auto const fd = fastdropStatus_->fastdrop(intf))
    boundaryFastdropIs(fd);
  else
    boundaryFastdropDel(intf);
}

void MiraBoundarySm::tableDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (zombie_ || attr != IntfVlanId::Table::attrInternalVlanId_ || !change.keyIs<Nivo::IntfId>()) return;
  handleIntfVlanIdTable(change.key<Nivo::IntfId>());
}

// Binds the interface to the given entry. The same entry again is a no-op, while a different one
// first takes the old flows and reactor away. A null entry throws.
void MiraBoundarySm::boundaryFastdropIs(Vorn::Ptr<BoundaryFastdrop::Fastdrop> const &fd) {
  if (!fd) throw Zel::NullArgumentException("MiraBoundarySm", "boundaryFastdrop");
  if (auto const *r = boundaryFastdrop_.find(fd->intfId())) {
    if ((*r)->fastdrop() == fd) return;
    // Another entry for the interface: what the old one recorded goes, the new one's comes.
    (*r)->doDelFlows();
    boundaryFastdropDel(fd->intfId());
  }
  auto r = Vorn::make<NestedSm_BoundaryFastdrop>(this, fd);
  boundaryFastdrop_.put(fd->intfId(), r);
  // Comes before the refresh because removing a previous reactor erased the interface's local VLAN
  // mapping; this puts it back if the table still knows it.
  r->handleInitialized();
  r->notificationActiveIs(active_);
  refreshRecorded(*fd);
}

// The flows must go first: marking the reactor as a zombie erases the local VLAN mapping that
// doDelFlows may need, and ownerDel cuts the link it works through.
void MiraBoundarySm::boundaryFastdropDel(Nivo::IntfId intf) {
  Vorn::Ptr<NestedSm_BoundaryFastdrop> r;
  if (!boundaryFastdrop_.take(intf, &r)) return;
  // An entry removed with flows still in it leaves no fastdrop behind.
  if (!zombie_) r->doDelFlows();
  r->zelDoZombieReactors(true);
  r->ownerDel();
  r->notificationActiveIs(false);
}

void MiraBoundarySm::boundaryFastdropDelAll() {
  std::vector<Nivo::IntfId> keys;
  for (auto const &[intf, r] : boundaryFastdrop_) keys.push_back(intf);
  for (auto const intf : keys) boundaryFastdropDel(intf);
}

// The table's answer wins over the local copy. If the table once mapped an interface to VLAN 100
// and has since dropped it, the local map still gives 100. The result is none when neither knows
// the interface.
Bridging::VlanIdOrNone MiraBoundarySm::vlanOfIntf(Nivo::IntfId intf) const {
  Bridging::VlanIdOrNone vlan = intfVlanIdTable_ ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
  if (vlan.isNone()) {
    DTRACE(th(), 8, "{}looking up intfIdToVlanId mapping from local collection", tracePrefix());
    vlan = localIntfVlanId(intf);
  }
  return vlan;
}

void MiraBoundarySm::handleIntfVlanIdTable(Nivo::IntfId intf) {
  Bridging::VlanIdOrNone const vlan = intfVlanIdTable_ ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
  // A mapping that disappeared leaves the local copy in place for vlanOfIntf; only a real VLAN
  // overwrites it.
  if (vlan.isNone()) return;
  DTRACE(th(), 6, "{}handleIntfVlanIdTable {}, add mapping, vlan {}", tracePrefix(), intf, vlan);
  localIntfVlanId_.put(intf, vlan);
}

// --- Marks: into the table's boundary record, which only this machine's review consumes ---

Vorn::Ptr<DirtyInfo> const &MiraBoundarySm::tableMarks() const {
  // The record belongs to the route table and is made on first use, so a caller gets a usable one
  // even before the first mark. It needs a route table to be present.
  if (!mrouteTable_->boundaryDirtyInfo()) mrouteTable_->boundaryDirtyInfoIs();
  return mrouteTable_->boundaryDirtyInfo();
}

// Records the mark and asks for a review only when the record changed, since an unchanged record
// has nothing new for a lap to pick up.
void MiraBoundarySm::handleMarkVlanDirty(Bridging::VlanIdOrNone vlan) {
  auto const &di = tableMarks();
  std::uint64_t const old = di->dirtyVlan();
  bool const changed = di->markVlanDirty(vlan);
  DTRACE(th(), 6, "{}handleMarkVlanDirty {} newDirty: {:x}, oldDirty: {:x}", tracePrefix(), vlan, di->dirtyVlan(), old);
  if (changed) doKickReview();
}

void MiraBoundarySm::handleMarkVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) {
  auto const &di = tableMarks();
  std::uint64_t const old = di->dirtyVlanPort();
  bool const changed = di->markVlanPortDirty(vlan, port);
  // A new VLAN under a bit already recorded needs no kick: the record is dirty, so a run is due.
  markedPortVlans_.vlanIs(vlan, true);
  DTRACE(th(), 6, "{}handleMarkVlanPortDirty {} {} newDirty: {:x}, oldDirty: {:x}", tracePrefix(), vlan, port,
         di->dirtyVlanPort(), old);
  if (changed) doKickReview();
}

// The mark is by group address alone and the VLAN is only traced, so entries on other VLANs whose
// group maps to that address are reviewed as well. Such a mark makes indexServes false, which
// sends the lap over the whole table.
void MiraBoundarySm::handleMarkVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &g) {
  DTRACE(th(), 6, "{}handleMarkVlanGroupDirty vlan {}", tracePrefix(), vlan);
  tableMarks()->dirtyEthGroupIs(g);
  doKickReview();
}

// While a LAG mark is set, entryDirty accepts an entry whatever LAG it uses, and the lap runs over
// the table because the index is arranged by VLAN and cannot narrow it.
void MiraBoundarySm::handleMarkLagDirty(Nivo::IntfId lag) {
  auto const &di = tableMarks();
  std::uint32_t const old = di->dirtyLag();
  bool const changed = di->markLagDirty(lag);
  DTRACE(th(), 6, "{}handleMarkLagDirty {} newDirty: {:x}, oldDirty: {:x}", tracePrefix(), lag, di->dirtyLag(), old);
  if (changed) doKickReview();
}

void MiraBoundarySm::handleMarkAllVlansDirty() {
  auto const &di = tableMarks();
  std::uint64_t const old = di->dirtyVlan();
  // All bits set is the value that indexServes and entryDirty test for: the lap then walks the
  // table and takes entries on any VLAN.
  di->dirtyVlanIs(DirtyInfo::allBits);
  DTRACE(th(), 6, "{}handleMarkAllVlansDirty newDirty: {:x}, oldDirty: {:x}", tracePrefix(), di->dirtyVlan(), old);
  if (old != DirtyInfo::allBits) doKickReview();
}

// Marks made before initialization are not lost by the early return: they stay in the table's
// record, and the first review armed by handleInitialized merges them. A pending review likewise
// picks up whatever was marked before it runs.
void MiraBoundarySm::doKickReview() {
  if (!initialized_) return;
  if (reviewTimerOrDefault().reviewPending()) {
    DTRACE(th(), 6, "{}doKickReview, review already pending", tracePrefix());
    return;
  }
  reviewTimer_->doUpdateNextReview();
}

void MiraBoundarySm::handleClearFastdrop() {
  if (!initialized_) {
    DTRACE(th(), 4, "{}handleClearFastdrop: Not initialized yet", tracePrefix());
    return;
  }
  // The flows leave the status as expired ones do, which removes their entries; left in it, a flow
  // reported again would change nothing and its drop would never come back.
  if (fastdropStatus_) {
    // The flows are listed first because doDelFastdropInfo deletes sources, groups and whole
    // interface entries from the collections walked here.
    std::vector<std::pair<RouteKey, Nivo::IntfId>> flows;
    for (auto const &[intf, fd] : fastdropStatus_->fastdrop())
      for (auto const &[g, info] : fd->group()) {
        // A group without sources is listed under zeroSource(). doDelFastdropInfo then finds its
        // source count at zero and deletes the group, which the source loop alone would leave
        // behind.
        if (info->sourceCount() == 0) flows.emplace_back(boundaryRouteKey(zeroSource(), g), intf);
        for (auto const &[s, si] : info->source()) flows.emplace_back(boundaryRouteKey(s, g), intf);
      }
    DTRACE(th(), 6, "{}handleClearFastdrop, {} recorded flows leave the status", tracePrefix(), flows.size());
    for (auto const &[sg, intf] : flows) doDelFastdropInfo(sg, intf);
  }
  // Entries no recorded flow backs (routes the table held before this machine started) go directly.
  for (auto const &[key, route] : mrouteTable_->boundaryMroute()) {
    // The subtraction is capped at the current count so that the unsigned counter cannot wrap: a
    // route with 5 entries against a count of 3 takes off 3 and ends at 0.
    fastdropCountDec(static_cast<std::uint16_t>(std::min<std::size_t>(route->fastdropCount(), fastdropCount_)));
    route->doClearFastdrop();
  }
  // The index goes with the entries it listed. Waiting flows are forgotten too, otherwise
  // retryRefused would program them at the next review although the clear was meant to cover them.
  vlanIndex_.clear();
  refused_.clear();
  fastdropLimitReached_ = false;
}

// Tells whether the interface's deny prefixes cover an address. False also stands for not being
// able to tell: before initialization, or without a status, an entry for the interface or a trie.
bool MiraBoundarySm::isAddrInTrie(Nivo::IpAddr const &addr, Nivo::IntfId intf) const {
  if (!initialized_) {
    DTRACE(th(), 8, "{}isAddrInTrie, not initialized yet", tracePrefix());
    return false;
  }
  if (!fastdropStatus_) {
    DTRACE(th(), 8, "{}isAddrInTrie, fastdropStatus is null", tracePrefix());
    return false;
  }
  auto const fd = fastdropStatus_->fastdrop(intf);
  if (!fd) {
    DTRACE(th(), 8, "{}isAddrInTrie, fastdrop is null", tracePrefix());
    return false;
  }
  auto const &trie = fd->denyPrefixTrie();
  if (!trie) {
    DTRACE(th(), 8, "{}isAddrInTrie, trie is null", tracePrefix());
    return false;
  }
  Nivo::IpGenPrefix const match = trie->longestMatch(Nivo::IpGenPrefix(Nivo::IpGenAddr(addr), 32));
  return match.addr().v4Addr() != Nivo::IpAddr();
}

std::string MiraBoundarySm::tracePrefix() const { return fmt::format("MiraBoundarySm({})::", vrfName_); }

// Built from the interface alone, without owner_, so it still works on a detached reactor. Traces
// put the machine's prefix in front of it to show the VRF as well.
std::string MiraBoundarySm::NestedSm_BoundaryFastdrop::tracePrefix() const {
  return fmt::format("ZelBoundaryFastdrop({})::", intfId_);
}

std::ostream &operator<<(std::ostream &os, MiraBoundarySm const &sm) { return os << sm.tracePrefix(); }

std::ostream &operator<<(std::ostream &os, MiraBoundarySm::NestedSm_BoundaryFastdrop const &r) {
  return os << r.tracePrefix();
}

}  // namespace Fanorel
