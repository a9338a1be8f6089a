#pragma once
// The snooping configuration of the VXLAN interfaces of one address family. Registered by its type name. `vtiConfig`
// holds one entry per VXLAN tunnel interface; an entry's `herEnabled` asks for head-end replication of snooped
// traffic. A change of `vtiConfig` publishes the interface with the previous entry; an entry publishes its flag.

#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Entity.h"

namespace Bridging::Gmp {

class VtiGmpSnoopingConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrHerEnabled_, "herEnabled");
  VtiGmpSnoopingConfig(std::string name, Nivo::IntfId intf) : Zel::Entity(std::move(name)), intfId_(intf) {}
  Nivo::IntfId intfId() const noexcept { return intfId_; }
  bool herEnabled() const noexcept { return herEnabled_; }
  void herEnabledIs(bool v) { Zel::assignAttr(*this, herEnabled_, v, attrHerEnabled_); }

 private:
  Nivo::IntfId const intfId_;
  bool herEnabled_ = false;
};

class VxlanGmpSnoopingConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVtiConfig_, "vtiConfig");
  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  using VtiConfigs = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<VtiGmpSnoopingConfig>>;
  VtiConfigs const &vtiConfig() const noexcept { return vtiConfig_; }
  // Null when the interface has no entry.
  VtiGmpSnoopingConfig const *vtiConfig(Nivo::IntfId intf) const {
    auto const *c = vtiConfig_.find(intf);
    return c ? c->get() : nullptr;
  }
  // The interface's entry, created when absent.
  Vorn::Ptr<VtiGmpSnoopingConfig> vtiConfigIs(Nivo::IntfId intf) {
    if (auto present = vtiConfig_.get(intf)) return present;
    auto c = Vorn::make<VtiGmpSnoopingConfig>(intf.stringValue(), intf);
    vtiConfig_.set(intf, c);
    return c;
  }
  void vtiConfigDel(Nivo::IntfId intf) { vtiConfig_.del(intf); }

 private:
  VtiConfigs vtiConfig_{this, attrVtiConfig_};
};

}  // namespace Bridging::Gmp
