#pragma once
// Fanorel::MulticastServiceRoot: the entry of the route-computation side. A hosting agent hands
// the library its mount context and calls doInit, which creates this root as "McastRoot" in the
// directory of the agent's state database, registers every mount of the library in the agent's
// two mount groups and closes them. When the mounts complete, the root has the mount catalogue
// look everything up, becomes initialised and creates the configuration state machine, which
// turns the feature configuration into running services. The root owns the local shared state
// and the mount catalogue for its whole life and keeps the running services by name.

#include <string>

#include "kordex/Mounter.h"
#include "mira/MiraRoot.h"
#include "nivo/AddressFamily.h"
#include "service/MiraMount.h"
#include "service/MulticastService.h"
#include "startup/MountContext.h"
#include "state/local/LocalStatus.h"
#include "zel/Attr.h"

namespace Fanorel {

class MulticastServiceConfigSm;

class MulticastServiceRoot : public Hostkit::Mounter {
 public:
  ZEL_ATTR_ID(attrMount_, "mount");
  ZEL_ATTR_ID(attrLocalStatus_, "localStatus");
  ZEL_ATTR_ID(attrCtx_, "ctx");
  ZEL_ATTR_ID(attrConfigSm_, "configSm");
  ZEL_ATTR_ID(attrService_, "service");
  ZEL_ATTR_ID(attrInitialized_, "initialized");

  explicit MulticastServiceRoot(std::string name);
  ~MulticastServiceRoot() override;
  static Vorn::Ptr<MulticastServiceRoot> MulticastServiceRootIs(std::string const &name) {
    return Vorn::make<MulticastServiceRoot>(name);
  }

  // Start-up: creates (or finds) "McastRoot" in the directory at the state database's root path,
  // registers the mounts and closes both mount groups. Completion comes later in the event loop.
  static Vorn::Ptr<MulticastServiceRoot> doInit(Vorn::Ptr<MountContext> const &ctx);
  // Shut-down: nothing on a root that never became initialised; otherwise drops the
  // configuration state machine (the services stay) and deletes "McastRoot" from its directory.
  void cleanup();
  // The root of the routing service of the family, or null.
  Vorn::Ptr<MiraRoot> deprecatedMiraRoot(Nivo::AddressFamily af) const;

  // The mounter callbacks. A start-up whose look-ups fail leaves its directory (so that nothing it
  // mounted outlives the host's references) and passes the error on.
  void doMountsComplete(Kordex::MountStatus status, Vorn::Ptr<Kordex::EntityManager> em) override;
  ZelSharedMem::EntityManager *getShmemEntityManager() const override;

  Vorn::Ptr<MiraMount> const &mount() const noexcept { return mount_; }
  // The present catalogue, created when absent.
  Vorn::Ptr<MiraMount> mountIs();
  Vorn::Ptr<MiraMount> mountDel() { return Zel::delAttr(*this, mount_, attrMount_); }

  Vorn::Ptr<LocalStatus> const &localStatus() const noexcept { return localStatus_; }
  void localStatusIs(Vorn::Ptr<LocalStatus> const &s) { Zel::assignAttr(*this, localStatus_, s, attrLocalStatus_); }

  // The feature configuration of the local shared state.
  Vorn::Ptr<MiraConfig> config() const { return localStatus_ ? localStatus_->config() : nullptr; }
  Vorn::Ptr<MiraConfig> configIs() { return localStatus_ ? localStatus_->configIs() : nullptr; }
  Vorn::Ptr<MiraConfig> configDel() { return localStatus_ ? localStatus_->configDel() : nullptr; }

  Vorn::Ptr<MountContext> const &ctx() const noexcept { return ctx_; }
  void ctxIs(Vorn::Ptr<MountContext> const &c) { Zel::assignAttr(*this, ctx_, c, attrCtx_); }

  // Present exactly while initialized. Kept when built from the same three arguments.
  Vorn::Ptr<MulticastServiceConfigSm> const &configSm() const noexcept { return configSm_; }
  Vorn::Ptr<MulticastServiceConfigSm> configSmIs(Vorn::Ptr<MiraMount> const &mount,
                                                 Vorn::Ptr<LocalStatus> const &localStatus, MulticastServiceRoot *root);
  void configSmDel();

  // The running services by name. serviceIs replaces a different service of that name (null
  // throws Zel::NullArgumentException); removed services are switched off.
  Vorn::Ptr<MulticastService> service(std::string const &name) const { return service_.get(name); }
  bool serviceHas(std::string const &name) const { return service_.has(name); }
  auto const &serviceColl() const noexcept { return service_; }
  std::size_t serviceCount() const noexcept { return service_.size(); }
  void serviceIs(Vorn::Ptr<MulticastService> const &s);
  void serviceDel(std::string const &name);
  // One removal notice per name while someone listens; otherwise cleared at once.
  void serviceDelAll();

  bool initialized() const noexcept { return initialized_; }
  // On a change: store, handleInitialized, then publish.
  void initializedIs(bool v);
  void handleInitialized();

 private:
  // After a failed start-up: takes "McastRoot" out of its directory when it is this root.
  void leaveDirectory();

  Vorn::Ptr<MiraMount> mount_;
  Vorn::Ptr<LocalStatus> localStatus_;
  Vorn::Ptr<MountContext> ctx_;
  Vorn::Ptr<MulticastServiceConfigSm> configSm_;
  Zel::MapAttr<std::string, Vorn::Ptr<MulticastService>> service_{this, attrService_};
  bool initialized_ = false;
};

inline Vorn::Ptr<MulticastServiceRoot> multicastServiceRootFactory(std::string const &name) {
  return Vorn::make<MulticastServiceRoot>(name);
}

}  // namespace Fanorel
