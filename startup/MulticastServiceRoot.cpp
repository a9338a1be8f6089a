/*
 * Carries the start-up root from its creation to its teardown. doInit places it in the state
 * database's directory, gives it the context and requests the mounts; doMountsComplete later
 * resolves them and raises initialized_, whose handler builds the configuration state machine.
 * Services enter through serviceIs and leave through the serviceDel calls, which switch off what
 * they take out. cleanup lowers the flag and removes the directory entry, and the destructor then
 * drops the catalogue, the state machine and the services.
 */
#include "startup/MulticastServiceRoot.h"

#include <vector>

#include "routing/MiraRoutingService.h"
#include "startup/MulticastServiceConfigSm.h"
#include "trace/DebugHandle.h"

ZEL_REGISTER_TYPE(Fanorel::MulticastServiceRoot);

namespace Fanorel {

namespace {
Vorn::DebugHandle const *th() {
  static Vorn::DebugHandle const *const h = Vorn::Platform::getDebugHandler("McastService::Root", false);
  return h;
}

// The directory that holds "McastRoot": the one at the state database's root path.
Vorn::Ptr<Zel::Dir> rootDirectory(MountContext const &ctx) {
  return Zel::globalDir()->entityPtr<Zel::Dir>(ctx.kordexEm()->rootPath());
}

// Null is accepted, so serviceIs and serviceDel can pass on whatever the collection gave them.
void switchOff(Vorn::Ptr<MulticastService> const &s) {
  if (s) s->notificationActiveIs(false);
}
}  // namespace

MulticastServiceRoot::MulticastServiceRoot(std::string name)
    : Hostkit::Mounter(std::move(name)), localStatus_(LocalStatus::LocalStatusIs()) {
  // Creates the mount catalogue now, because doInit calls mountAll on it without a check.
  mountIs();
}

MulticastServiceRoot::~MulticastServiceRoot() {
  cleanup();
  mountDel();
  // Finds nothing after a cleanup that ran; it matters when configSmIs was called directly on a
  // root that never became initialised.
  configSmDel();
  serviceDelAll();
}

Vorn::Ptr<MulticastServiceRoot> MulticastServiceRoot::doInit(Vorn::Ptr<MountContext> const &ctx) {
  DTRACE(th(), 8, "doInit");
  auto const dir = rootDirectory(*ctx);
  ZEL_ASSERT(dir);
  auto const root =
      Vorn::ptrCast<MulticastServiceRoot>(dir->createEntity("Fanorel::MulticastServiceRoot", MountContext::dirName()));
  ZEL_ASSERT(root);
  // Must precede the mounts: the shared memory manager and the directory are reached only through
  // ctx_, both when the mounts complete and when a failed start-up is undone.
  root->ctxIs(ctx);
  auto const kordexGroup = ctx->kordexEm()->getMountGroup(root.get());
  auto const shmemGroup = ctx->shmemEm()->getMountGroup();
  root->mount()->mountAll(*kordexGroup, *shmemGroup);
  // The groups are closed only after mountAll has put its mounts into both.
  shmemGroup->doClose();
  kordexGroup->doClose(false, "", 0.0);
  return root;
}

void MulticastServiceRoot::doMountsComplete(Kordex::MountStatus, Vorn::Ptr<Kordex::EntityManager> em) {
  DTRACE(th(), 8, "doMountsComplete");
  try {
    mount_->initializeMounts(em, ctx_ ? ctx_->shmemEm() : nullptr);
  } catch (...) {
    // Only a root still starting up leaves the directory. If a later call fails on an initialised
    // root, the entry stays and cleanup can still remove it.
    if (!initialized_) leaveDirectory();
    throw;
  }
  ZEL_ASSERT(mount()->initialized());
  // Comes last because its handler passes mount_ to the state machine, which needs the look-ups
  // done.
  initializedIs(true);
}

// The directory holds "McastRoot", which holds its context and with it the state database that
// holds the directory: a root left there after a failed start-up would keep all of that, and every
// table its mounts created, once the host let go. A new doInit then starts with a fresh root.
void MulticastServiceRoot::leaveDirectory() {
  if (!ctx_) return;
  // The directory may own the last reference, so the hold keeps this object alive until the method
  // returns.
  Vorn::Hold hold(this);
  auto const dir = rootDirectory(*ctx_);
  // Compares identity as well as name: another root may be registered as "McastRoot" by now, and
  // deleting by name alone would remove that one.
  if (dir && dir->entityPtr(MountContext::dirName()).get() == this) dir->deleteEntity(MountContext::dirName());
}

ZelSharedMem::EntityManager *MulticastServiceRoot::getShmemEntityManager() const {
  return ctx_ ? ctx_->shmemEm().get() : nullptr;
}

void MulticastServiceRoot::cleanup() {
  DTRACE(th(), 8, "cleanup");
  if (!initialized_) return;
  // Deleting "McastRoot" may release the directory's reference to this root.
  Vorn::Hold hold(this);
  // Drops the state machine before the directory entry goes, and makes any further cleanup, such
  // as the destructor's, return at the check above.
  initializedIs(false);
  if (!ctx_) return;
  if (auto const dir = rootDirectory(*ctx_)) dir->deleteEntity(MountContext::dirName());
}

Vorn::Ptr<MiraRoot> MulticastServiceRoot::deprecatedMiraRoot(Nivo::AddressFamily af) const {
  // Any family other than ipv4 selects the ipv6 name. The result is null until a service is stored
  // under exactly that name.
  std::string const name = af == Nivo::AddressFamily::ipv4 ? "MiraRoutingService::ipv4" : "MiraRoutingService::ipv6";
  auto const routing = Vorn::ptrCast<MiraRoutingService>(service_.get(name));
  return routing ? routing->root() : nullptr;
}

Vorn::Ptr<MiraMount> MulticastServiceRoot::mountIs() {
  if (!mount_) Zel::assignAttr(*this, mount_, MiraMount::MiraMountIs(), attrMount_);
  return mount_;
}

Vorn::Ptr<MulticastServiceConfigSm> MulticastServiceRoot::configSmIs(Vorn::Ptr<MiraMount> const &mount,
                                                                     Vorn::Ptr<LocalStatus> const &localStatus,
                                                                     MulticastServiceRoot *root) {
  return Zel::instantiateChild(
      *this, configSm_, attrConfigSm_,
      [&](MulticastServiceConfigSm const &sm) {
        return sm.miraMount() == mount && sm.localStatus() == localStatus && sm.serviceRoot() == root;
      },
      [&] { return MulticastServiceConfigSm::MulticastServiceConfigSmIs(mount, localStatus, root); });
}

void MulticastServiceRoot::configSmDel() {
  if (!configSm_) return;
  // The member is emptied before the notice, so a listener reading configSm() sees null, while the
  // local reference keeps the old machine alive to be switched off.
  Vorn::Ptr<MulticastServiceConfigSm> const old = std::exchange(configSm_, nullptr);
  notify(attrConfigSm_);
  old->notificationActiveIs(false);
}

void MulticastServiceRoot::serviceIs(Vorn::Ptr<MulticastService> const &s) {
  if (!s) throw Zel::NullArgumentException("Fanorel::MulticastServiceRoot", "service");
  Vorn::Ptr<MulticastService> const old = service_.get(s->name());
  // Without this return, storing the same service again would end with switchOff turning off the
  // one still in use.
  if (old == s) return;
  service_.set(s->name(), s);
  switchOff(old);
}

void MulticastServiceRoot::serviceDel(std::string const &name) { switchOff(service_.del(name)); }

void MulticastServiceRoot::serviceDelAll() {
  if (hasNotifiees()) {
    while (!service_.empty()) {
      // A copy, because serviceDel removes the entry that owns the string. Starting again from
      // begin() each time keeps the loop valid if a listener changes the collection.
      std::string const name = service_.begin()->first;
      serviceDel(name);
    }
    return;
  }
  // Collects references first, since the services must outlive delAll to be switched off
  // afterwards.
  std::vector<Vorn::Ptr<MulticastService>> gone;
  for (auto const &[name, s] : service_) gone.push_back(s);
  service_.delAll();
  for (auto const &s : gone) switchOff(s);
}

void MulticastServiceRoot::initializedIs(bool v) {
  Zel::assignAttr(*this, initialized_, v, attrInitialized_, [this] { handleInitialized(); });
}

// Relies on initialized_ already holding the new value when it runs.
void MulticastServiceRoot::handleInitialized() {
  DTRACE(th(), 8, "handleInitialized");
  if (initialized_)
    configSmIs(mount_, localStatus_, this);
  else
    configSmDel();
}

}  // namespace Fanorel
