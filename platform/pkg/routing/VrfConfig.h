#pragma once
// Routing::Multicast::Fib::VrfConfig: the MFIB configuration of one address family: per VRF a
// Config ("config", keyed by the VRF name as a string) and per interface an IntfConfig
// ("intfConfig", keyed by the interface name). Each entry added, replaced or removed publishes
// its key. Registered by its type name.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/routing/FibConfig.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class VrfConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrConfig_, "config");
  ZEL_ATTR_ID(attrIntfConfig_, "intfConfig");
  using Configs = Zel::MapAttr<std::string, Vorn::Ptr<Config>>;
  using IntfConfigs = Zel::MapAttr<std::string, Vorn::Ptr<IntfConfig>>;

  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  Configs const &config() const noexcept { return config_; }
  Vorn::Ptr<Config> config(std::string const &vrf) const { return config_.get(vrf); }
  bool configHas(std::string const &vrf) const { return config_.has(vrf); }
  // Returns the VRF's configuration, creating it when absent (publishers: tests, demo).
  Vorn::Ptr<Config> configIs(std::string const &vrf);
  Vorn::Ptr<Config> configDel(std::string const &vrf) { return config_.del(vrf); }
  void configDelAll() { config_.delAll(); }

  IntfConfigs const &intfConfig() const noexcept { return intfConfig_; }
  Vorn::Ptr<IntfConfig> intfConfig(std::string const &intf) const { return intfConfig_.get(intf); }
  bool intfConfigHas(std::string const &intf) const { return intfConfig_.has(intf); }
  // Returns the interface's configuration, creating it when absent.
  Vorn::Ptr<IntfConfig> intfConfigIs(std::string const &intf);
  Vorn::Ptr<IntfConfig> intfConfigDel(std::string const &intf) { return intfConfig_.del(intf); }
  void intfConfigDelAll() { intfConfig_.delAll(); }

 private:
  Configs config_{this, attrConfig_};
  IntfConfigs intfConfig_{this, attrIntfConfig_};
};

}  // namespace Routing::Multicast::Fib
