/*
 * Decides for each VRF whether a boundary machine should exist, and builds, replaces or removes
 * it. Three subscriptions watch the collections of inputs, while nested reactors watch inside the
 * single status and configuration objects. Most changes lead to handleVrf(vrf), which reads the
 * inputs afresh instead of relying on what the change said, so the order in which they arrive does
 * not matter. Decisions wait for initialized_, set at the end of construction; reactions wait for
 * hasNotificationActiveIs(true), which the factory calls on the finished object.
 */
#include "boundary/BoundaryFastdropRootSm.h"

#include "boundary/FastdropTrace.h"
#include "trace/DuoTrace.h"
#include "zel/Exception.h"

namespace Fanorel::BoundaryFastdrop {

namespace {
Vorn::DebugHandle *th() { return Trace::debug(); }
using Routing::Multicast::Fib::Config;
}  // namespace

// One VRF's local IP status: its namespace.
class BoundaryFastdropRootSm::NestedSm_VrfStatusLocal : public Zel::NotifieeConst {
 public:
  NestedSm_VrfStatusLocal(BoundaryFastdropRootSm *root, L3::VrfName vrf, Ip::VrfStatusLocal const *s)
      : Zel::NotifieeConst(s), root_(root), vrf_(std::move(vrf)) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    // The decision reads nothing but the namespace from this status, so other attributes are
    // ignored.
    if (attr == Ip::VrfStatusLocal::attrNetworkNamespace_ && root_ && !isZombie()) root_->handleVrf(vrf_);
  }
  // Ends the reactor for good: once root_ is null, onAttribute does nothing, even if another
  // holder keeps the object alive.
  void retire() {
    DTRACE(th(), 4, "BoundaryFastdropRootSm::VrfStatusLocal({})::doCleanupVrfStatus", vrf_);
    zelDoZombieReactors(true);
    root_ = nullptr;
    notifierIs(nullptr);
  }

 private:
  // A plain pointer, not an owning one: the root's map owns this reactor, and the root's
  // destructor retires each entry, which clears the pointer.
  BoundaryFastdropRootSm *root_;
  L3::VrfName const vrf_;
};

// One VRF's MFIB configuration: multicast routing on or off, and its fastdrop limit.
class BoundaryFastdropRootSm::NestedSm_MfibConfigSm : public Zel::NotifieeConst {
 public:
  NestedSm_MfibConfigSm(BoundaryFastdropRootSm *root, L3::VrfName vrf, Config const *c)
      : Zel::NotifieeConst(c), root_(root), vrf_(std::move(vrf)) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (!root_ || isZombie()) return;
    // Routing decides whether the machine exists, so it takes the full decision, which also
    // replaces a machine that is still ready. A new limit only updates the present machine.
    if (attr == Config::attrRouting_) root_->handleVrf(vrf_);
    if (attr == Config::attrFastdropLimit_) root_->handleFastdropLimit(vrf_);
  }
  // Removes the machine directly, not through handleVrf, which would return early during the
  // root's destruction because zombie_ is set. The call needs root_, so root_ is cleared after it.
  void retire() {
    DTRACE(th(), 4, "BoundaryFastdropRootSm::handleDel, vrf: {}", vrf_);
    zelDoZombieReactors(true);
    if (root_) root_->doDeleteBoundaryFastdropSm(vrf_);
    root_ = nullptr;
    notifierIs(nullptr);
  }

 private:
  BoundaryFastdropRootSm *root_;
  L3::VrfName const vrf_;
};

BoundaryFastdropRootSm::BoundaryFastdropRootSm(Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal,
                                               Vorn::PtrConst<Routing::KernelMfib::StatusColl> vifStatusColl,
                                               Vorn::PtrConst<MfibVrfConfig> mfibVrfConfig,
                                               Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus,
                                               Vorn::Ptr<StatusColl> statusColl,
                                               Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus,
                                               BoundarySmMode mode)
    : allVrfStatusLocal_(std::move(allVrfStatusLocal)),
      vifStatusColl_(std::move(vifStatusColl)),
      mfibVrfConfig_(std::move(mfibVrfConfig)),
      mfibStatus_(std::move(mfibStatus)),
      statusColl_(std::move(statusColl)),
      routingHwStatus_(std::move(routingHwStatus)),
      mode_(mode) {
  // Of the inputs, only this one is checked here, because creation writes through it unchecked. A
  // null watched collection merely leaves its subscription off, and a null mfibStatus is refused
  // by the constructor of each machine.
  if (!statusColl_) throw Zel::NullArgumentException("Fanorel::BoundaryFastdrop::BoundaryFastdropRootSm", "statusColl");
  using Sub = Zel::Subscription<BoundaryFastdropRootSm>;
  vrfReactor_ = Vorn::make<Sub>(this, &BoundaryFastdropRootSm::vrfDispatch, allVrfStatusLocal_.get());
  vifReactor_ = Vorn::make<Sub>(this, &BoundaryFastdropRootSm::vifDispatch, vifStatusColl_.get());
  configReactor_ = Vorn::make<Sub>(this, &BoundaryFastdropRootSm::configDispatch, mfibVrfConfig_.get());
  // These two loops only set up nested reactors: handleVrf returns at once while initialized_ is
  // false. The decisions come in handleInitialized, when both sets are complete.
  if (allVrfStatusLocal_)
    for (auto const &[vrf, s] : allVrfStatusLocal_->vrf()) vrfStatusLocalIs(vrf, s);
  if (mfibVrfConfig_)
    for (auto const &[name, c] : mfibVrfConfig_->config()) mfibConfigSmIs(name, c);
  handleInitialized();
}

BoundaryFastdropRootSm::~BoundaryFastdropRootSm() {
  // Everything is silenced while the reactors still exist. After that zombie_ makes the
  // dispatchers and handleVrf return, so that teardown cannot build a new machine.
  hasNotificationActiveIs(false);
  zombie_ = true;
  for (auto const &r : {vrfReactor_, vifReactor_, configReactor_}) {
    r->ownerDel();
    r->notifierIs(nullptr);
  }
  while (!vrfStatusLocal_.empty()) vrfStatusLocalDel(vrfStatusLocal_.firstKey());
  // Each configuration's retirement deletes its VRF's machine.
  while (!mfibConfigSm_.empty()) mfibConfigSmDel(mfibConfigSm_.firstKey());
  // Catches machines that have no configuration reactor, which a direct call of
  // boundaryFastdropSmIs can leave.
  boundaryFastdropSmDelAll();
}

Vorn::Ptr<BoundaryFastdropRootSm> BoundaryFastdropRootSm::BoundaryFastdropRootSmIs(
    Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal,
    Vorn::PtrConst<Routing::KernelMfib::StatusColl> vifStatusColl, Vorn::PtrConst<MfibVrfConfig> mfibVrfConfig,
    Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::Ptr<StatusColl> statusColl,
    Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus, BoundarySmMode mode) {
  auto root = Vorn::make<BoundaryFastdropRootSm>(std::move(allVrfStatusLocal), std::move(vifStatusColl),
                                                 std::move(mfibVrfConfig), std::move(mfibStatus),
                                                 std::move(statusColl), std::move(routingHwStatus), mode);
  // The reactors and machines made by the constructor start inactive, since active_ is false
  // there; this one call switches them on together.
  root->hasNotificationActiveIs(true);
  return root;
}

void BoundaryFastdropRootSm::hasNotificationActiveIs(bool on) {
  // Only switching on is refused for a zombie; switching off still works.
  if (on && zombie_) return;
  // Remembered for reactors and machines added later, which take their state from it.
  active_ = on;
  // A subscription without a collection stays off, whatever is asked.
  vrfReactor_->notificationActiveIs(on && allVrfStatusLocal_);
  vifReactor_->notificationActiveIs(on && vifStatusColl_);
  configReactor_->notificationActiveIs(on && mfibVrfConfig_);
  for (auto const &[vrf, r] : vrfStatusLocal_) r->notificationActiveIs(on);
  for (auto const &[vrf, r] : mfibConfigSm_) r->notificationActiveIs(on);
  for (auto const &[vrf, sm] : boundaryFastdropSm_) sm->hasNotificationActiveIs(on);
}

// --- Inputs ---

bool BoundaryFastdropRootSm::vrfNameOf(std::string const &text, L3::VrfName &out) {
  try {
    // The name is built before it is assigned, so out keeps its old value on refusal. The counter
    // counts refusals, not different names: asking twice about one bad name adds two.
    out = L3::VrfName(text);
    return true;
  } catch (Zel::RangeException const &) {
    ++badVrfNames_;
    DUOTRACE(th(), Trace::ring(), 1, "BoundaryFastdropRootSm:: VRF name of {} bytes refused", text.size());
    return false;
  }
}

void BoundaryFastdropRootSm::vrfDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Ip::AllVrfStatusLocal::attrVrf_ || !change.keyIs<L3::VrfName>() || zombie_) return;
  // The hold keeps the root alive until the reaction ends, even if something called from here
  // drops the last outside reference.
  Vorn::Hold const keep(this);
  L3::VrfName const vrf = change.key<L3::VrfName>();
  // The decision reads the collection itself, so it can come before the nested reactor is updated.
  // It is needed here because vrfStatusLocalIs only repoints or adds a reactor and decides
  // nothing.
  handleVrf(vrf);
  if (auto const s = allVrfStatusLocal_->vrf(vrf))
    vrfStatusLocalIs(vrf, s);
  else
    vrfStatusLocalDel(vrf);
}

void BoundaryFastdropRootSm::vifDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Routing::KernelMfib::StatusColl::attrStatus_ || !change.keyIs<L3::VrfName>() || zombie_) return;
  Vorn::Hold const keep(this);
  // Kernel MFIB status has no nested reactor: what counts is whether the VRF has an object and
  // which one, since a machine is built on that object.
  handleVrf(change.key<L3::VrfName>());
}

void BoundaryFastdropRootSm::configDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != MfibVrfConfig::attrConfig_ || !change.keyIs<std::string>() || zombie_) return;
  Vorn::Hold const keep(this);
  std::string const name = change.key<std::string>();
  // No handleVrf call is needed here, as mfibConfigSmIs makes the decision and mfibConfigSmDel
  // removes the machine through the reactor's retirement.
  if (auto const c = mfibVrfConfig_->config(name))
    mfibConfigSmIs(name, c);
  else
    mfibConfigSmDel(name);
}

void BoundaryFastdropRootSm::vrfStatusLocalIs(L3::VrfName const &vrf, Vorn::PtrConst<Ip::VrfStatusLocal> const &s) {
  if (auto const *r = vrfStatusLocal_.find(vrf)) {
    (*r)->notifierIs(s.get());
    return;
  }
  auto r = Vorn::make<NestedSm_VrfStatusLocal>(this, vrf, s.get());
  vrfStatusLocal_.put(vrf, r);
  r->notificationActiveIs(active_);
}

void BoundaryFastdropRootSm::vrfStatusLocalDel(L3::VrfName const &vrf) {
  Vorn::Ptr<NestedSm_VrfStatusLocal> r;
  // The entry leaves the map before it retires, and the local pointer keeps it alive meanwhile. An
  // unknown VRF is ignored.
  if (vrfStatusLocal_.take(vrf, &r)) r->retire();
}

void BoundaryFastdropRootSm::mfibConfigSmIs(std::string const &name,
                                            Vorn::PtrConst<Routing::Multicast::Fib::Config> const &c) {
  if (auto const *r = mfibConfigSm_.find(name)) {
    // A configuration published anew: the VRF is decided again on it.
    Vorn::Ptr<NestedSm_MfibConfigSm> const keep = *r;
    // The same object again changes nothing, and going on would replace a ready machine for no
    // reason.
    if (keep->notifier() == c.get()) return;
    keep->notifierIs(c.get());
    L3::VrfName vrf;
    if (vrfNameOf(name, vrf)) handleVrf(vrf);
    return;
  }
  L3::VrfName vrf;
  // A refused name gets no reactor, so the keys of mfibConfigSm_ are names that convert to a
  // VrfName.
  if (!vrfNameOf(name, vrf)) return;
  auto r = Vorn::make<NestedSm_MfibConfigSm>(this, vrf, c.get());
  mfibConfigSm_.put(name, r);
  r->notificationActiveIs(active_);
  // Has no effect during construction; afterwards this is what builds the machine of a newly
  // configured VRF.
  handleVrf(vrf);
}

void BoundaryFastdropRootSm::mfibConfigSmDel(std::string const &name) {
  Vorn::Ptr<NestedSm_MfibConfigSm> r;
  if (mfibConfigSm_.take(name, &r)) r->retire();
}

// --- Decisions ---

void BoundaryFastdropRootSm::handleInitialized() {
  DTRACE(th(), 4, "BoundaryFastdropRootSm::handleInitialized");
  if (initialized_) return;
  // Set before handleVrf(), which does nothing without it.
  initialized_ = true;
  handleVrf();
}

void BoundaryFastdropRootSm::handleVrf() {
  DTRACE(th(), 4, "BoundaryFastdropRootSm::handleVrf");
  if (!initialized_ || !mfibVrfConfig_) return;
  // The names are collected first, so the walk over the configuration has ended before the first
  // machine is built.
  std::vector<L3::VrfName> vrfs;
  for (auto const &[name, c] : mfibVrfConfig_->config()) {
    L3::VrfName vrf;
    if (vrfNameOf(name, vrf)) vrfs.push_back(vrf);
  }
  for (auto const &vrf : vrfs) handleVrf(vrf);
}

void BoundaryFastdropRootSm::handleVrf(L3::VrfName const &vrf) {
  DTRACE(th(), 4, "BoundaryFastdropRootSm::handleVrf, vrf: {}", vrf);
  if (!initialized_ || zombie_) return;
  // The default VRF needs no status entry. For a VRF named "red", a missing entry and an empty
  // namespace both leave this false.
  bool vrfReady = vrf.value() == "default";
  if (!vrfReady && allVrfStatusLocal_)
    if (auto const s = allVrfStatusLocal_->vrf(vrf)) vrfReady = !s->networkNamespace().value().empty();
  auto const config = mfibVrfConfig_ ? mfibVrfConfig_->config(vrf.value()) : nullptr;
  // The null tests come first, so routing() is reached only with a configuration. With both
  // objects present but routing() false, the result is false and a present machine is removed.
  bool const mcastReady = config && vifStatusColl_ && vifStatusColl_->status(vrf) && config->routing();
  DTRACE(th(), 8, "BoundaryFastdropRootSm::vrfReady: {} mcastReady:{}", vrfReady, mcastReady);
  if (vrfReady && mcastReady)
    doCreateBoundaryFastdropSm(vrf);
  else
    doDeleteBoundaryFastdropSm(vrf);
}

void BoundaryFastdropRootSm::doCreateBoundaryFastdropSm(L3::VrfName const &vrf) {
  DTRACE(th(), 4, "BoundaryFastdropRootSm::doCreateBoundaryFastdropSm, vrf: {}", vrf);
  // The method is public, so it checks its needs itself. Both early returns come before the
  // deletion below and leave a present machine as it is.
  auto const vifStatus = vifStatusColl_ ? vifStatusColl_->status(vrf) : nullptr;
  if (!vifStatus) {
    DTRACE(th(), 4, "BoundaryFastdropRootSm::vifStatus is NULL. Not creating boundaryFastdropSm");
    FLTRACE(Trace::ring(), 4, "doCreateBoundaryFastdropSm, vifStatus NULL");
    return;
  }
  Nivo::NamespaceName ns;
  if (vrf.value() == "default") {
    ns = Nivo::NamespaceName::defaultNamespace();
  } else if (allVrfStatusLocal_) {
    if (auto const s = allVrfStatusLocal_->vrf(vrf)) ns = s->networkNamespace();
  }
  DTRACE(th(), 4, "BoundaryFastdropRootSm::namespace is: {}", ns.value());
  if (ns.value().empty()) {
    DTRACE(th(), 4, "BoundaryFastdropRootSm::Error: namespace not set");
    FLTRACE(Trace::ring(), 4, "doCreateBoundaryFastdropSm, namespace NULL");
    return;
  }
  // Every creation replaces: the new machine learns the old one's records from the status.
  doDeleteBoundaryFastdropSm(vrf);
  // Made after the deletion, so the old endpoint is disabled before the new one exists. The
  // deletion also clears the way for boundaryFastdropSmIs, which throws if a machine with another
  // endpoint is present.
  auto const pam = mrtPamFactory(af(), ns);
  auto const sm = boundaryFastdropSmIs(vrf, pam, statusColl_->vrfStatusIs(vrf), mfibStatus_, vifStatus,
                                       routingHwStatus_, mode_);
  // The limit is not a constructor argument, so each new machine has to be told it;
  // handleFastdropLimit covers later changes.
  sm->fastdropLimitIs(configuredFastdropLimit(vrf));
}

void BoundaryFastdropRootSm::doDeleteBoundaryFastdropSm(L3::VrfName const &vrf) {
  DTRACE(th(), 4, "BoundaryFastdropRootSm::doDeleteBoundaryFastdropSm, vrf: {}", vrf);
  auto const sm = boundaryFastdropSm(vrf);
  if (!sm) return;
  // Another holder may keep the machine alive after it leaves the map, so its endpoint is disabled
  // explicitly and not left to destruction.
  if (auto const &pam = sm->mrtPam() ? sm->mrtPam()->pam() : nullptr) pam->enabledIs(false);
  boundaryFastdropSmDel(vrf);
}

std::uint32_t BoundaryFastdropRootSm::configuredFastdropLimit(L3::VrfName const &vrf) const {
  auto const config = mfibVrfConfig_ ? mfibVrfConfig_->config(vrf.value()) : nullptr;
  // Without a configuration the limit is read from a temporary Config, so the default is defined
  // in that class alone.
  return config ? config->fastdropLimit() : Routing::Multicast::Fib::Config(vrf.value()).fastdropLimit();
}

void BoundaryFastdropRootSm::handleFastdropLimit(L3::VrfName const &vrf) {
  DTRACE(th(), 4, "BoundaryFastdropRootSm::handleFastdropLimit, vrf: {}", vrf);
  // Without a machine there is nothing to update: the next creation reads the limit itself.
  if (auto const sm = boundaryFastdropSm(vrf)) sm->fastdropLimitIs(configuredFastdropLimit(vrf));
}

// --- The VRF machines ---

Vorn::Ptr<BoundaryFastdropSm> BoundaryFastdropRootSm::boundaryFastdropSmIs(
    L3::VrfName const &vrf, Vorn::Ptr<MrtPam> mrtPam, Vorn::Ptr<Status> status,
    Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::PtrConst<Routing::KernelMfib::Status> vifStatus,
    Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus, BoundarySmMode mode) {
  // Different arguments are refused, not applied to the present machine; a caller that wants them
  // deletes it first.
  if (auto const present = boundaryFastdropSm(vrf)) {
    if (present->mrtPam() == mrtPam && present->status() == status && present->mfibStatus() == mfibStatus &&
        present->vifStatus() == vifStatus && present->routingHwStatus() == routingHwStatus && present->mode() == mode)
      return present;
    throw Zel::ReinstantiationException("Fanorel::BoundaryFastdrop::BoundaryFastdropRootSm", "boundaryFastdropSm",
                                        vrf.value());
  }
  auto sm = Vorn::make<BoundaryFastdropSm>(vrf, std::move(mrtPam), std::move(status), std::move(mfibStatus),
                                           std::move(vifStatus), std::move(routingHwStatus), mode, this);
  boundaryFastdropSm_.put(vrf, sm);
  // A machine made while the root is inactive stays quiet until the root is switched on.
  sm->hasNotificationActiveIs(active_);
  return sm;
}

Vorn::Ptr<BoundaryFastdropSm> BoundaryFastdropRootSm::boundaryFastdropSmDel(L3::VrfName const &vrf) {
  Vorn::Ptr<BoundaryFastdropSm> sm;
  // Silenced on leaving the map, because the caller may keep the returned pointer. For a VRF
  // without a machine the result is null.
  if (boundaryFastdropSm_.take(vrf, &sm)) sm->hasNotificationActiveIs(false);
  return sm;
}

void BoundaryFastdropRootSm::boundaryFastdropSmDelAll() {
  while (!boundaryFastdropSm_.empty()) boundaryFastdropSmDel(boundaryFastdropSm_.firstKey());
}

}  // namespace Fanorel::BoundaryFastdrop
