#pragma once
// The LAG configuration ("lag/config"): per physical interface the port-channel it is configured
// in (none when it is in no LAG). Registered by its type name.
//
//   auto lag = config->lagIntfConfigIs(Nivo::IntfId("Port-Channel1"));
//   config->phyIntfIs(Nivo::IntfId("Ethernet1"))->lagIs(lag);

#include <string>

#include "nivo/IntfId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Interface {

// The configuration of one port-channel interface.
class EthLagIntfConfig : public Zel::Entity {
 public:
  EthLagIntfConfig(std::string const &name, Nivo::IntfId intf) : Zel::Entity(name), intfId_(intf) {}
  Nivo::IntfId intfId() const noexcept { return intfId_; }

 private:
  Nivo::IntfId const intfId_;
};

}  // namespace Interface

namespace Lag {

// One physical interface's LAG configuration.
class EthPhyIntfLagConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrLag_, "lag");

  EthPhyIntfLagConfig(std::string const &name, Nivo::IntfId intf) : Zel::Entity(name), intfId_(intf) {}

  Nivo::IntfId intfId() const noexcept { return intfId_; }
  Vorn::PtrConst<Interface::EthLagIntfConfig> const &lag() const noexcept { return lag_; }
  // Publishes also when the same LAG is set again: a notification without change.
  void lagIs(Vorn::PtrConst<Interface::EthLagIntfConfig> lag) {
    lag_ = std::move(lag);
    notify(attrLag_);
  }

 private:
  Nivo::IntfId const intfId_;
  Vorn::PtrConst<Interface::EthLagIntfConfig> lag_;
};

class Config : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrPhyIntf_, "phyIntf");
  ZEL_ATTR_ID(attrLagIntfConfig_, "lagIntfConfig");

  using Zel::Entity::Entity;

  using PhyIntfs = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<EthPhyIntfLagConfig>>;
  PhyIntfs const &phyIntf() const noexcept { return phyIntf_; }
  Vorn::Ptr<EthPhyIntfLagConfig> phyIntf(Nivo::IntfId intf) const { return phyIntf_.get(intf); }
  // The interface's configuration, created when absent.
  Vorn::Ptr<EthPhyIntfLagConfig> phyIntfIs(Nivo::IntfId intf) {
    if (auto cur = phyIntf_.get(intf)) return cur;
    auto c = Vorn::make<EthPhyIntfLagConfig>(intf.stringValue(), intf);
    phyIntf_.set(intf, c);
    return c;
  }
  void phyIntfDel(Nivo::IntfId intf) { phyIntf_.del(intf); }

  // The port-channels' own configurations, which the physical interfaces point at.
  using LagIntfConfigs = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<Interface::EthLagIntfConfig>>;
  LagIntfConfigs const &lagIntfConfig() const noexcept { return lagIntfConfig_; }
  Vorn::Ptr<Interface::EthLagIntfConfig> lagIntfConfigIs(Nivo::IntfId lag) {
    if (auto cur = lagIntfConfig_.get(lag)) return cur;
    auto c = Vorn::make<Interface::EthLagIntfConfig>(lag.stringValue(), lag);
    lagIntfConfig_.set(lag, c);
    return c;
  }

 private:
  PhyIntfs phyIntf_{this, attrPhyIntf_};
  LagIntfConfigs lagIntfConfig_{this, attrLagIntfConfig_};
};

}  // namespace Lag
