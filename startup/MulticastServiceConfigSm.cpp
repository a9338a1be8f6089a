/*
 * Creates and tears down the set of service configlets as the configuration's initialized switch
 * changes. The constructor and onAttribute() both lead to handleInitialized(), which compares the
 * switch with the machine's own initialized_ flag. Configlets are held by name in configlets_, and
 * whichever way one leaves that map it is turned into a zombie first or right after. Activation
 * and zombie changes of the machine itself are passed down to the configlets it holds.
 */
#include "startup/MulticastServiceConfigSm.h"

#include <vector>

#include "service/FeatureToggles.h"
#include "service/SwitchedOn.h"
#include "startup/GlueConfiglet.h"
#include "startup/MiraRoutingServiceConfiglet.h"
#include "startup/MulticastServiceRoot.h"
#include "startup/SwitchConfiglets.h"
#include "startup/VxlanConfiglet.h"

namespace Fanorel {

namespace {
// Accepts null, so configletsIs() can pass the previous holder of a name even when there was none.
void retire(Vorn::Ptr<ServiceConfiglet> const &c) {
  if (c) c->zelDoZombieReactors(true);
}
}  // namespace

MulticastServiceConfigSm::MulticastServiceConfigSm(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                                   MulticastServiceRoot *serviceRoot)
    : Zel::NotifieeConst(localStatus ? localStatus->config().get() : nullptr),
      miraMount_(std::move(miraMount)),
      localStatus_(std::move(localStatus)),
      serviceRoot_(serviceRoot) {
  // Acts on the present state of the switch at once. If it is off, or there is no configuration,
  // this already clears the services of the given root.
  handleInitialized();
}

MulticastServiceConfigSm::~MulticastServiceConfigSm() {
  for (auto const &[name, c] : configlets_) retire(c);
  configlets_.clear();
}

// An unknown name gives null, not an exception.
Vorn::Ptr<ServiceConfiglet> MulticastServiceConfigSm::configlets(std::string const &name) const {
  auto const *c = configlets_.find(name);
  return c ? *c : nullptr;
}

void MulticastServiceConfigSm::configletsIs(Vorn::Ptr<ServiceConfiglet> const &c) {
  if (!c) throw Zel::NullArgumentException("Fanorel::MulticastServiceConfigSm", "configlets");
  Vorn::Ptr<ServiceConfiglet> old = configlets(c->name());
  // Needed for correctness: without this return, putting the same configlet again would end with
  // retire() on the one still in use.
  if (old == c) return;
  // The new configlet takes the name before the old one is retired; the local pointer old keeps
  // the replaced one alive until then.
  configlets_.put(c->name(), c);
  retire(old);
}

void MulticastServiceConfigSm::configletsDel(std::string const &name) {
  Vorn::Ptr<ServiceConfiglet> old;
  if (configlets_.take(name, &old)) retire(old);
}

void MulticastServiceConfigSm::configletsDelAll() {
  while (!configlets_.empty()) {
    // The key is copied because configletsDel() removes the entry it belongs to.
    std::string const name = configlets_.firstKey();
    configletsDel(name);
  }
}

void MulticastServiceConfigSm::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == MiraConfig::attrInitialized_) handleInitialized();
}

void MulticastServiceConfigSm::handleInitialized() {
  static constexpr char const *text = "void Fanorel::MulticastServiceConfigSm::handleInitialized()";
  DTRACE(ServiceConfiglet::th(), 8, "{}", text);
  // Past this point serviceRoot_ is known to be set, which the removal branch depends on.
  if (isZombie() || !serviceRoot_) return;
  if (config() && config()->initialized()) {
    // A repeated true must not rebuild the configlets, since each would act on its service again
    // while being constructed.
    if (initialized_) {
      DTRACE(ServiceConfiglet::th(), 8, "{} Already initialized. Ignore.", text);
      return;
    }
    // Each configlet starts or refuses its service in its constructor, so services start in
    // this order.
    configletsIs(VxlanConfiglet::VxlanConfigletIs(miraMount_, localStatus_, serviceRoot_));
    configletsIs(GlueConfiglet::GlueConfigletIs(miraMount_, localStatus_, serviceRoot_));
    configletsIs(BridgingConfiglet::BridgingConfigletIs(miraMount_, localStatus_, serviceRoot_));
    configletsIs(GreMcastConfiglet::GreMcastConfigletIs(miraMount_, localStatus_, serviceRoot_));
    configletsIs(MiraRoutingServiceConfiglet::MiraRoutingServiceConfigletIs(miraMount_, localStatus_, serviceRoot_));
    // Either toggle is enough. They are read only during this pass, so a later change has no
    // effect until the switch goes off and on again.
    if (FeatureToggles::mvpnMiraRefactor() || FeatureToggles::oismMplsTunnel())
      configletsIs(MplsConfiglet::MplsConfigletIs(miraMount_, localStatus_, serviceRoot_));
    configletsIs(ProgrammerConfiglet::ProgrammerConfigletIs(miraMount_, localStatus_, serviceRoot_));
    // Set only after the last configlet is in. If a constructor throws, the flag stays false and
    // the next true runs the whole sequence again, replacing configlets by name.
    initialized_ = true;
  } else {
    // Services go before configlets, and this branch runs even if initialized_ is already false.
    serviceRoot_->serviceDelAll();
    configletsDelAll();
    initialized_ = false;
  }
}

void MulticastServiceConfigSm::cascadeNotificationActive(bool on) {
  // Copies: a configlet's switch may not change the collection, but the walk stays safe if it does.
  std::vector<Vorn::Ptr<ServiceConfiglet>> cs;
  for (auto const &[name, c] : configlets_) cs.push_back(c);
  // Zombie configlets are skipped, so activation is not switched on one that has been retired.
  for (auto const &c : cs)
    if (!c->isZombie()) c->notificationActiveIs(on);
}

// Walks a copy for the same reason as cascadeNotificationActive(), but passes z to each configlet,
// including those that are zombies already.
void MulticastServiceConfigSm::cascadeZombie(bool z) {
  std::vector<Vorn::Ptr<ServiceConfiglet>> cs;
  for (auto const &[name, c] : configlets_) cs.push_back(c);
  for (auto const &c : cs) c->zelDoZombieReactors(z);
}

Vorn::Ptr<MulticastServiceConfigSm> MulticastServiceConfigSm::MulticastServiceConfigSmIs(
    Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus, MulticastServiceRoot *serviceRoot) {
  return switchedOn(Vorn::make<MulticastServiceConfigSm>(std::move(miraMount), std::move(localStatus), serviceRoot));
}

Vorn::Ptr<MulticastServiceConfigSm> multicastServiceConfigSmFactory(Vorn::Ptr<MiraMount> miraMount,
                                                                    Vorn::Ptr<LocalStatus> localStatus,
                                                                    MulticastServiceRoot *serviceRoot) {
  return MulticastServiceConfigSm::MulticastServiceConfigSmIs(std::move(miraMount), std::move(localStatus),
                                                              serviceRoot);
}

}  // namespace Fanorel
