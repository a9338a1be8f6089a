/*
 * Decides, from the hardware epoch status of the linecards, whether multicast boundaries are
 * handled by the TCAM machine or by the fastdrop machine, and starts and stops the two. Changes of
 * a card, of its features or of a feature's mode travel up through nested reactors to
 * handleLinecard, which updates fastdropLinecards_, resolves the two run states and applies them.
 * Resolving only records what is wanted and applying acts on it, so they must run in that order. A
 * machine whose inputs are unchanged is left running, so a repeated evaluation does not restart
 * it.
 */
#include "boundary/BoundaryConfigSm.h"

#include "boundary/FastdropTrace.h"
#include "log/Env.h"
#include "zel/Assert.h"
#include "zel/Construct.h"

namespace Fanorel {

namespace {
// By type name the selection takes the ten inputs of its factory; the shared fastdrop status
// collection is left to the factory's callers.
Vorn::Ptr<BoundaryConfigSm> boundaryConfigSmByName(Vorn::PtrConst<HwEpoch::Status> epochStatus,
                                                   std::string const &myLinecardName,
                                                   Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig> mfibVrfConfig,
                                                   Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus,
                                                   Vorn::PtrConst<BoundaryConfigSm::PimStatus> prefixMrouteStatus,
                                                   Vorn::Ptr<Fabric> fabric,
                                                   Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                                   Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal,
                                                   Vorn::PtrConst<Routing::KernelMfib::StatusColl> vifStatusColl,
                                                   Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus) {
  return BoundaryConfigSm::BoundaryConfigSmIs(std::move(epochStatus), myLinecardName, std::move(mfibVrfConfig),
                                              std::move(mfibStatus), std::move(prefixMrouteStatus), std::move(fabric),
                                              std::move(intfVlanIdTable), std::move(allVrfStatusLocal),
                                              std::move(vifStatusColl), std::move(routingHwStatus));
}
}  // namespace

ZEL_REGISTER_CONSTRUCT(Fanorel::BoundaryConfigSm, &boundaryConfigSmByName);

namespace {
Vorn::DebugHandle *th() { return BoundaryFastdrop::Trace::selection(); }
std::string const &tcamFeatureName() {
  static std::string const name = HwEpoch::stringValue(HwEpoch::EpochFeature::multicastBoundaryTcam);
  return name;
}
}  // namespace

// --- Reactors on the cards ---

// One restriction feature of a card: a change of its mode re-evaluates the card.
class NestedSm_Feature : public Zel::NotifieeConst {
 public:
  NestedSm_Feature(BoundaryConfigSm::NestedSm_CardStatus *card, HwEpoch::RestrictionStatus const *f)
      : Zel::NotifieeConst(f), card_(card) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == HwEpoch::RestrictionStatus::attrMode_ && !isZombie()) handleMode();
  }
  void handleMode();
  void ownerDel() noexcept { card_ = nullptr; }

 protected:
  // Pointed at a replaced restriction status: its mode may differ.
  void postRepoint() override {
    if (!isZombie() && notifier()) handleMode();
  }

 private:
  BoundaryConfigSm::NestedSm_CardStatus *card_;
};

// Follows one card and owns a reactor for each of its features. All features are followed, not
// just the TCAM one, so a mode change of an unrelated feature re-evaluates the card too.
class BoundaryConfigSm::NestedSm_CardStatus : public Zel::NotifieeConst {
 public:
  NestedSm_CardStatus(BoundaryConfigSm *owner, std::string name, HwEpoch::CardStatus const *card)
      : Zel::NotifieeConst(card), owner_(owner), name_(std::move(name)) {
    syncFeatures();
  }
  HwEpoch::CardStatus const *card() const noexcept { return static_cast<HwEpoch::CardStatus const *>(notifier()); }
  BoundaryConfigSm *owner() const noexcept { return owner_; }
  std::string const &name() const noexcept { return name_; }
  void ownerDel() noexcept { owner_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr != HwEpoch::StatusBase::attrFeature_ || !change.keyIs<std::string>() || isZombie() || !owner_) return;
    // handleLinecard can stop or start whole machines; the hold keeps the owner alive until the
    // feature map is updated as well.
    Vorn::Hold const keep(owner_);
    std::string const f = change.key<std::string>();
    owner_->handleLinecard(name_);
    if (auto const status = card() ? card()->feature(f) : nullptr)
      featureIs(f, status.get());
    else
      featureDel(f);
  }

  void featureIs(std::string const &f, HwEpoch::RestrictionStatus const *status) {
    if (auto const *r = feature_.find(f)) {
      // Repointing can run handleMode and so the owner's whole evaluation; the extra reference
      // keeps the reactor alive should that change feature_.
      Vorn::Ptr<NestedSm_Feature> const keep = *r;
      keep->notifierIs(status);
      return;
    }
    auto r = Vorn::make<NestedSm_Feature>(this, status);
    feature_.put(f, r);
    r->notificationActiveIs(notificationActive());
  }
  void featureDel(std::string const &f) {
    Vorn::Ptr<NestedSm_Feature> r;
    if (!feature_.take(f, &r)) return;
    // Marked zombie first, because notifierIs(nullptr) can run postRepoint, and removing a feature
    // here must not evaluate the card.
    r->zelDoZombieReactors(true);
    r->ownerDel();
    r->notifierIs(nullptr);
  }
  void featureDelAll() {
    while (!feature_.empty()) featureDel(feature_.firstKey());
  }
  std::size_t featureCount() const noexcept { return feature_.size(); }

  // Final shutdown of a card's reactor. The zombie mark comes first so that nothing below reaches
  // the owner, and the features go while the card is still attached; the last step then finds no
  // card and nothing left to remove.
  void retire() {
    zelDoZombieReactors(true);
    featureDelAll();
    owner_ = nullptr;
    notifierIs(nullptr);
  }

 protected:
  // A replaced card status: the feature reactors follow the new one's features.
  void postRepoint() override { syncFeatures(); }
  void cascadeNotificationActive(bool on) override {
    for (auto const &[f, r] : feature_) r->notificationActiveIs(on);
  }
  void cascadeZombie(bool z) override {
    for (auto const &[f, r] : feature_) r->zelDoZombieReactors(z);
  }

 private:
  // Makes feature_ match the current card. With features A and B followed and a new card status
  // holding B and C, A is removed, B is repointed and C gets a new reactor; with no card all are
  // removed.
  void syncFeatures() {
    auto const *c = card();
    // Collected first, since featureDel changes the map being walked.
    std::vector<std::string> gone;
    for (auto const &[f, r] : feature_)
      if (!c || !c->feature(f)) gone.push_back(f);
    for (auto const &f : gone) featureDel(f);
    if (!c) return;
    for (auto const &[f, status] : c->feature()) featureIs(f, status.get());
  }

  BoundaryConfigSm *owner_;
  std::string const name_;
  Zel::OrderedMap<std::string, Vorn::Ptr<NestedSm_Feature>> feature_;
};

void NestedSm_Feature::handleMode() {
  if (!card_ || !card_->owner()) return;
  card_->owner()->handleLinecard(card_->card() ? card_->name() : std::string());
}

// --- Construction ---

BoundaryConfigSm::BoundaryConfigSm(Vorn::PtrConst<HwEpoch::Status> epochStatus, std::string myLinecardName,
                                   Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig> mfibVrfConfig,
                                   Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus,
                                   Vorn::PtrConst<PimStatus> prefixMrouteStatus, Vorn::Ptr<Fabric> fabric,
                                   Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                   Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal,
                                   Vorn::PtrConst<Routing::KernelMfib::StatusColl> vifStatusColl,
                                   Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus,
                                   Vorn::Ptr<StatusColl> sharedFastdropStatusColl)
    : epochStatus_(std::move(epochStatus)),
      myLinecardName_(std::move(myLinecardName)),
      mfibVrfConfig_(std::move(mfibVrfConfig)),
      mfibStatus_(std::move(mfibStatus)),
      prefixMrouteStatus_(std::move(prefixMrouteStatus)),
      fabric_(std::move(fabric)),
      intfVlanIdTable_(std::move(intfVlanIdTable)),
      allVrfStatusLocal_(std::move(allVrfStatusLocal)),
      vifStatusColl_(std::move(vifStatusColl)),
      routingHwStatus_(std::move(routingHwStatus)),
      sharedFastdropStatusColl_(std::move(sharedFastdropStatusColl)) {
  epochReactor_ =
      Vorn::make<Zel::Subscription<BoundaryConfigSm>>(this, &BoundaryConfigSm::epochDispatch, epochStatus_.get());
  // The card reactors are created silent, since active_ is still false; handleInitialized below
  // evaluates the cards in one go.
  if (epochStatus_)
    for (auto const &[name, card] : epochStatus_->card()) cardStatusIs(name, card);
  handleInitialized();
}

BoundaryConfigSm::~BoundaryConfigSm() {
  hasNotificationActiveIs(false);
  // From here on handleLinecard returns at once, so dropping the card reactors below cannot start
  // a machine again.
  zombie_ = true;
  epochReactor_->ownerDel();
  epochReactor_->notifierIs(nullptr);
  cardStatusDelAll();
  fastdropStatusColl_ = nullptr;
  tcamBoundarySmDel();
  fastdropBoundarySmDel();
}

Vorn::Ptr<BoundaryConfigSm> BoundaryConfigSm::BoundaryConfigSmIs(
    Vorn::PtrConst<HwEpoch::Status> epochStatus, std::string const &myLinecardName,
    Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig> mfibVrfConfig,
    Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::PtrConst<PimStatus> prefixMrouteStatus,
    Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
    Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal,
    Vorn::PtrConst<Routing::KernelMfib::StatusColl> vifStatusColl,
    Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus, Vorn::Ptr<StatusColl> sharedFastdropStatusColl) {
  auto sm = Vorn::make<BoundaryConfigSm>(std::move(epochStatus), myLinecardName, std::move(mfibVrfConfig),
                                         std::move(mfibStatus), std::move(prefixMrouteStatus), std::move(fabric),
                                         std::move(intfVlanIdTable), std::move(allVrfStatusLocal),
                                         std::move(vifStatusColl), std::move(routingHwStatus),
                                         std::move(sharedFastdropStatusColl));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void BoundaryConfigSm::hasNotificationActiveIs(bool on) {
  // Once destruction has begun, only switching off is accepted. There is no shortcut for an
  // unchanged value: it is passed on again.
  if (on && zombie_) return;
  active_ = on;
  epochReactor_->notificationActiveIs(on && epochStatus_);
  if (tcamBoundarySm_) tcamBoundarySm_->hasNotificationActiveIs(on);
  if (fastdropBoundarySm_) fastdropBoundarySm_->hasNotificationActiveIs(on);
  for (auto const &[name, r] : cardStatus_) r->notificationActiveIs(on);
}

// --- Cards ---

void BoundaryConfigSm::epochDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != HwEpoch::Status::attrCard_ || !change.keyIs<std::string>() || zombie_) return;
  Vorn::Hold const keep(this);
  std::string const name = change.key<std::string>();
  // Evaluated before the reactor is touched. For a removed card the status no longer has the name,
  // so it leaves fastdropLinecards_ here, and only then is its reactor retired.
  handleLinecard(name);
  if (auto const card = epochStatus_->card(name))
    cardStatusIs(name, card);
  else
    cardStatusDel(name);
}

void BoundaryConfigSm::cardStatusIs(std::string const &name, Vorn::PtrConst<HwEpoch::CardStatus> const &card) {
  if (auto const *r = cardStatus_.find(name)) {
    // Repointing syncs the features and can run handleLinecard; the reference keeps this reactor
    // alive until that is done.
    Vorn::Ptr<NestedSm_CardStatus> const keep = *r;
    keep->notifierIs(card.get());
    return;
  }
  auto r = Vorn::make<NestedSm_CardStatus>(this, name, card.get());
  cardStatus_.put(name, r);
  r->notificationActiveIs(active_);
}

void BoundaryConfigSm::cardStatusDel(std::string const &name) {
  Vorn::Ptr<NestedSm_CardStatus> r;
  if (cardStatus_.take(name, &r)) r->retire();
}

void BoundaryConfigSm::cardStatusDelAll() {
  while (!cardStatus_.empty()) cardStatusDel(cardStatus_.firstKey());
}

// A card that is present is judged by its feature alone: a missing feature or any mode other than
// modeSupported means no. The environment variable counts only for a card without a status, and a
// missing epoch status means no before anything else is looked at.
TcamBoundarySupport BoundaryConfigSm::isTcamBoundarySupported(std::string const &name) const {
  DTRACE(th(), 4, "isTcamBoundarySupported, linecard -> {}", name);
  if (!epochStatus_) {
    DTRACE(th(), 6, "isTcamBoundarySupported, epochStatus is NULL");
    return TcamBoundarySupport::tcamNotSupported;
  }
  if (auto const card = epochStatus_->card(name)) {
    auto const feature = card->feature(tcamFeatureName());
    if (!feature) {
      DTRACE(th(), 6, "isTcamBoundarySupported, feature is NULL");
      return TcamBoundarySupport::tcamNotSupported;
    }
    return feature->mode() == HwEpoch::RestrictionStatus::modeSupported ? TcamBoundarySupport::tcamSupported
                                                                         : TcamBoundarySupport::tcamNotSupported;
  }
  if (Zel::Env::now("SIMULATION_VMID")) {
    DTRACE(th(), 6, "isTcamBoundarySupported, no cardStatus or ignoring epoch");
    return TcamBoundarySupport::tcamSupported;
  }
  DTRACE(th(), 6, "isTcamBoundarySupported, cardStatus is NULL");
  return TcamBoundarySupport::tcamNotSupported;
}

// Without an epoch status the set stays empty. A modular system then takes the branch without
// fastdrop linecards, and since the support check also says no, the TCAM machine is not started
// either.
void BoundaryConfigSm::initFastdropLinecardsColl() {
  DTRACE(th(), 4, "initFastdropLinecardsColl");
  if (!epochStatus_) return;
  for (auto const &[name, card] : epochStatus_->card())
    if (isTcamBoundarySupported(name) == TcamBoundarySupport::tcamNotSupported) fastdropLinecards_.put(name, true);
  DTRACE(th(), 6, "initFastdropLinecardsColl, {} linecards in fastrop mode", fastdropLinecards_.size());
}

void BoundaryConfigSm::handleLinecard(std::string const &name) {
  DTRACE(th(), 4, "handleLinecard");
  if (zombie_) return;
  Vorn::Hold const keep(this);
  // The card must exist in the status: the support check also says no for an unknown name, which
  // would otherwise keep a removed card in the set.
  if (epochStatus_ && epochStatus_->card(name) &&
      isTcamBoundarySupported(name) == TcamBoundarySupport::tcamNotSupported) {
    DTRACE(th(), 6, "handleLinecard, found new {}", name);
    fastdropLinecards_.put(name, true);
  } else if (fastdropLinecards_.erase(name)) {
    DTRACE(th(), 6, "handleLinecard, removing {}", name);
  }
  resolveBoundarySmPolicy();
  applyBoundarySmRunState();
}

// --- Resolution ---

void BoundaryConfigSm::resolveBoundarySmPolicy() {
  // On a fixed system only its own linecard counts. If the chosen machine is not ready, both run
  // states keep their former values, so a running machine is not stopped before its successor can
  // start.
  DTRACE(th(), 4, "resolveBoundarySmPolicy");
  using enum BoundarySmRunState;
  if (isFixedSystem()) {
    if (isTcamBoundarySupported(myLinecardName_) == TcamBoundarySupport::tcamSupported) {
      if (isTcamSmReady()) {
        tcamSmRunState_ = start;
        fastdropSmRunState_ = stop;
      }
    } else if (isFastdropSmReady()) {
      DTRACE(th(), 8, "resolveBoundarySmPolicy, fastdropSm ready, starting");
      tcamSmRunState_ = stop;
      fastdropSmRunState_ = start;
      fastdropSmMode_ = BoundarySmMode::system;
    }
  } else {
    resolveModular();
  }
  // Both checks hold after either branch: without a linecard name the TCAM machine stays stopped,
  // and on a modular system an instance with a linecard name does not run the fastdrop machine. A
  // new branch has to keep both.
  ZEL_ASSERT_TEXT(myLinecardName_ != "" || tcamSmRunState_ == stop,
                  "myLinecardName() not_eq \"\" or tcamSmRunState() == stop()");
  ZEL_ASSERT_TEXT(myLinecardName_ == "" || isFixedSystem() || fastdropSmRunState_ == stop,
                  "myLinecardName() == \"\" or isFixedSystem() or fastdropSmRunState() == stop()");
}

// One fastdrop linecard decides for the whole system. With eight cards of which one lacks TCAM
// support, the set has one entry, the TCAM state becomes stop and, once ready, the fastdrop
// machine is wanted in system mode. Only an empty set lets TCAM start.
void BoundaryConfigSm::resolveModular() {
  using enum BoundarySmRunState;
  if (boundarySmPolicy_ != BoundarySmPolicy::runPerSystem) {
    DTRACE(th(), 6, "resolveBoundarySmPolicy, policy not fully supported");
    ZEL_ASSERT(0);
    return;
  }
  DTRACE(th(), 8, "resolveBoundarySmPolicy, boundary policy is runPerSystem");
  if (fastdropLinecards_.empty()) {
    DTRACE(th(), 8, "resolveBoundarySmPolicy, no fastdrop linecards found");
    // Fastdrop stops at once here, while the TCAM state turns to start only if the three checks
    // below pass; otherwise it keeps its former value.
    fastdropSmRunState_ = stop;
    if (isTcamSmReady() && !myLinecardName_.empty() &&
        isTcamBoundarySupported(myLinecardName_) == TcamBoundarySupport::tcamSupported)
      tcamSmRunState_ = start;
    return;
  }
  DTRACE(th(), 8, "resolveBoundarySmPolicy, fastdrop linecards found");
  // Unlike on a fixed system, TCAM stops before fastdrop is known to be ready, so for a time
  // neither may run.
  tcamSmRunState_ = stop;
  if (isFastdropSmReady()) {
    DTRACE(th(), 8, "resolveBoundarySmPolicy, fastdropSm ready, starting");
    fastdropSmRunState_ = start;
    fastdropSmMode_ = BoundarySmMode::system;
  }
}

// TCAM is handled first. A switch to fastdrop therefore stops the TCAM machine before the fastdrop
// one starts, while a switch to TCAM starts it before fastdrop is stopped.
void BoundaryConfigSm::applyBoundarySmRunState() {
  DTRACE(th(), 4, "applyBoundarySmRunState");
  if (tcamSmRunState_ == BoundarySmRunState::stop) {
    DTRACE(th(), 6, "applyBoundarySmRunState, stopping tcamBoundarySm");
    tcamBoundarySmDel();
  } else {
    DTRACE(th(), 6, "applyBoundarySmRunState, starting tcamBoundarySm");
    tcamBoundarySmIs(Zel::ActivityFacility::clock());
  }
  if (fastdropSmRunState_ == BoundarySmRunState::stop) {
    DTRACE(th(), 6, "applyBoundarySmRunState, stopping fastdropBoundarySm");
    // Dropping the reference means a later start gets a new collection, unless the host supplied a
    // shared one.
    fastdropStatusColl_ = nullptr;
    fastdropBoundarySmDel();
  } else {
    DTRACE(th(), 6, "applyBoundarySmRunState, starting fastdropBoundarySm");
    // Needed first: the next call compares the running machine's collection with this one and
    // hands it to a new machine.
    fastdropStatusCollIs();
    fastdropBoundarySmIs(fastdropSmMode_);
  }
}

void BoundaryConfigSm::handleInitialized() {
  DTRACE(th(), 4, "handleInitialized");
  boundarySmPolicy_ = BoundarySmPolicy::runPerSystem;
  // Resolving can leave a state untouched, so both need a defined value beforehand.
  tcamSmRunState_ = BoundarySmRunState::stop;
  fastdropSmRunState_ = BoundarySmRunState::stop;
  initFastdropLinecardsColl();
  resolveBoundarySmPolicy();
  applyBoundarySmRunState();
  initialized_ = true;
}

// --- The machines ---

Vorn::Ptr<BoundaryConfigSm::StatusColl> BoundaryConfigSm::fastdropStatusCollIs() {
  // The host's collection, when it gave one, outlives every stop.
  if (!fastdropStatusColl_)
    fastdropStatusColl_ = sharedFastdropStatusColl_ ? sharedFastdropStatusColl_ : BoundaryFastdrop::statusCollFactory();
  return fastdropStatusColl_;
}

void BoundaryConfigSm::tcamBoundarySmIs(Vorn::PtrConst<Zel::Clock> const &clock) {
  // Same clock, same machine: repeated evaluations end here without a rebuild.
  if (tcamBoundarySm_ && tcamBoundarySm_->clock() == clock) return;
  auto sm = BoundarySm::BoundarySmIs(mfibStatus_, prefixMrouteStatus_, fabric_, clock, intfVlanIdTable_);
  // During construction active_ is still false, so the new machine is kept silent until
  // hasNotificationActiveIs switches everything on together.
  if (!active_) sm->hasNotificationActiveIs(false);
  // The new machine is in place before the old one goes silent; the local reference keeps the old
  // one until the function ends.
  auto const old = std::exchange(tcamBoundarySm_, std::move(sm));
  if (old) old->hasNotificationActiveIs(false);
}

// The member is cleared first, so code run while the old machine shuts down already sees none.
void BoundaryConfigSm::tcamBoundarySmDel() {
  if (auto const old = std::exchange(tcamBoundarySm_, nullptr)) old->hasNotificationActiveIs(false);
}

// A running root is kept only if both the mode and the status collection are unchanged; otherwise
// it is rebuilt.
void BoundaryConfigSm::fastdropBoundarySmIs(BoundarySmMode mode) {
  if (fastdropBoundarySm_ && fastdropBoundarySm_->mode() == mode && fastdropBoundarySm_->statusColl() == fastdropStatusColl_)
    return;
  // The old root goes first: its machines clear the tries of the status they share with the new.
  fastdropBoundarySmDel();
  fastdropBoundarySm_ = FastdropRoot::BoundaryFastdropRootSmIs(allVrfStatusLocal_, vifStatusColl_, mfibVrfConfig_,
                                                               mfibStatus_, fastdropStatusColl_, routingHwStatus_, mode);
  if (!active_) fastdropBoundarySm_->hasNotificationActiveIs(false);
}

void BoundaryConfigSm::fastdropBoundarySmDel() {
  if (auto const old = std::exchange(fastdropBoundarySm_, nullptr)) old->hasNotificationActiveIs(false);
}

}  // namespace Fanorel
