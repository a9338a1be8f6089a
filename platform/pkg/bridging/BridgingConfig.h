#pragma once
// The bridging configuration ("bridging/config"): per switched port its configuration (source-port
// filtering, flooding and mode, and its egress VLAN translations), per FDB id its static Ethernet
// groups, and per VLAN its configured member interfaces and MAC learning. Registered by its type
// name.
//
//   auto port = config->switchIntfConfigIs(intf);   // created when absent
//   port->sourcePortFilteringIs(Bridging::SwitchIntfConfig::sourcePortFilteringOn);
//   port->egressVlanXlateIs(Bridging::VlanXlateKey(10), Bridging::VlanXlateMapping(110));
//   config->fdbConfigIs(Bridging::VlanId(10))->ethGroupIs(mac)->intfIs(port);   // a VLAN is an FDB id
//   config->vlanConfigIs(Bridging::VlanId(10))->macLearningIs(false);

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/EthGroup.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Hash.h"
#include "zel/TextForm.h"
#include "zel/ValueFields.h"

namespace Bridging {

// The key of an egress VLAN translation: the VLAN the port sends out, as the bridging agent
// publishes it (any 16-bit number); vlanId() converts with the VLAN range check.
struct VlanXlateKey {
  std::uint16_t vlan = 0;

  VlanXlateKey() = default;
  explicit VlanXlateKey(std::uint16_t v) : vlan(v) {}
  // Outside 1 to 4094 the VLAN id's range error.
  VlanId vlanId() const { return VlanId(vlan); }
  ZEL_VALUE_FIELDS(VlanXlateKey, "Bridging::VlanXlateKey", vlan);
};

// What the key's VLAN becomes on the wire.
struct VlanXlateMapping {
  std::uint16_t vlan = 0;

  VlanXlateMapping() = default;
  explicit VlanXlateMapping(std::uint16_t v) : vlan(v) {}
  ZEL_VALUE_FIELDS(VlanXlateMapping, "Bridging::VlanXlateMapping", vlan);
};

// One switched port's configuration.
class SwitchIntfConfig : public Zel::Entity {
 public:
  // Source-port filtering: 2 is on; other values leave it off.
  static constexpr std::uint8_t sourcePortFilteringOn = 2;
  // With flooding off, only a port of this mode still floods.
  static constexpr std::uint8_t floodsWhenFloodingOff = 6;

  ZEL_ATTR_ID(attrSourcePortFiltering_, "sourcePortFiltering");
  ZEL_ATTR_ID(attrFloodingEnabled_, "floodingEnabled");
  ZEL_ATTR_ID(attrMode_, "mode");
  ZEL_ATTR_ID(attrEgressVlanXlate_, "egressVlanXlate");

  SwitchIntfConfig(std::string const &name, Nivo::IntfId intf) : Zel::Entity(name), intfId_(intf) {}

  Nivo::IntfId intfId() const noexcept { return intfId_; }
  std::uint8_t sourcePortFiltering() const noexcept { return sourcePortFiltering_; }
  void sourcePortFilteringIs(std::uint8_t v) {
    Zel::assignAttr(*this, sourcePortFiltering_, v, attrSourcePortFiltering_);
  }
  bool floodingEnabled() const noexcept { return floodingEnabled_; }
  void floodingEnabledIs(bool v) { Zel::assignAttr(*this, floodingEnabled_, v, attrFloodingEnabled_); }
  std::uint8_t mode() const noexcept { return mode_; }
  void modeIs(std::uint8_t v) { Zel::assignAttr(*this, mode_, v, attrMode_); }
  // Whether the port takes flooded traffic (flood sets and unknown multicast).
  bool floods() const noexcept { return floodingEnabled_ || mode_ == floodsWhenFloodingOff; }

  using EgressVlanXlates = Zel::MapAttr<VlanXlateKey, VlanXlateMapping>;
  EgressVlanXlates const &egressVlanXlate() const noexcept { return egressVlanXlate_; }
  VlanXlateMapping const *egressVlanXlate(VlanXlateKey const &k) const { return egressVlanXlate_.find(k); }
  void egressVlanXlateIs(VlanXlateKey const &k, VlanXlateMapping const &m) { egressVlanXlate_.set(k, m); }
  void egressVlanXlateDel(VlanXlateKey const &k) { egressVlanXlate_.del(k); }
  void egressVlanXlateDelAll() { egressVlanXlate_.delAll(); }

 private:
  Nivo::IntfId const intfId_;
  std::uint8_t sourcePortFiltering_ = 0;
  bool floodingEnabled_ = true;
  std::uint8_t mode_ = 0;
  EgressVlanXlates egressVlanXlate_{this, attrEgressVlanXlate_};
};

// An FDB id as the bridging agent publishes it: any 16-bit number. The multicast side uses it as a
// VLAN, which only 1 to 4094 are, so the conversion is checked where it is made.
class Fid {
 public:
  using ZelTextForm = void;

  constexpr Fid() noexcept = default;
  constexpr explicit Fid(std::uint16_t v) noexcept : value_(v) {}
  // Every VLAN is an FDB id.
  constexpr Fid(VlanId v) noexcept : value_(v.value()) {}
  explicit Fid(Zel::CharRange &r) : value_(r.readInteger<std::uint16_t>()) {}

  constexpr std::uint16_t value() const noexcept { return value_; }
  // The VLAN of the id; outside 1 to 4094 the VLAN id's range error.
  VlanId vlanId() const { return VlanId(value_); }
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(Fid const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(Fid const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }

  friend std::ostream &operator<<(std::ostream &os, Fid const &f) { return os << f.value_; }

 private:
  std::uint16_t value_ = 0;
};

// The static FDB state of one FDB id: its Ethernet groups.
class FdbConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrEthGroup_, "ethGroup");

  FdbConfig(std::string const &name, Fid fid) : Zel::Entity(name), fid_(fid) {}

  Fid fid() const noexcept { return fid_; }

  using EthGroups = Zel::MapAttr<Nivo::EthAddr, Vorn::Ptr<EthGroup>>;
  EthGroups const &ethGroup() const noexcept { return ethGroup_; }
  // Null when the address has no group.
  Vorn::Ptr<EthGroup> ethGroup(Nivo::EthAddr const &addr) const { return ethGroup_.get(addr); }
  // The group, created when absent.
  Vorn::Ptr<EthGroup> ethGroupIs(Nivo::EthAddr const &addr) {
    if (auto cur = ethGroup_.get(addr)) return cur;
    auto g = Vorn::make<EthGroup>(addr.stringValue(), addr);
    ethGroup_.set(addr, g);
    return g;
  }
  void ethGroupDel(Nivo::EthAddr const &addr) { ethGroup_.del(addr); }

 private:
  Fid fid_;
  EthGroups ethGroup_{this, attrEthGroup_};
};

// One VLAN's configuration: MAC learning and the member ports.
class VlanConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMacLearning_, "macLearning");
  ZEL_ATTR_ID(attrIntf_, "intf");

  VlanConfig(std::string const &name, VlanId vlan) : Zel::Entity(name), vlanId_(vlan) {}

  VlanId vlanId() const noexcept { return vlanId_; }
  bool macLearning() const noexcept { return macLearning_; }
  void macLearningIs(bool v) { Zel::assignAttr(*this, macLearning_, v, attrMacLearning_); }
  // Re-publishes the setting unchanged, as a writer that rewrites it does.
  void notifyMacLearning() const { notify(attrMacLearning_); }
  Zel::SetAttr<Nivo::IntfId> const &intf() const noexcept { return intf_; }
  bool intf(Nivo::IntfId i) const { return intf_.has(i); }
  void intfIs(Nivo::IntfId i) { intf_.insert(i); }
  void intfDel(Nivo::IntfId i) { intf_.del(i); }

 private:
  VlanId vlanId_;
  bool macLearning_ = true;
  Zel::SetAttr<Nivo::IntfId> intf_{this, attrIntf_};
};

class Config : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrSwitchIntfConfig_, "switchIntfConfig");
  ZEL_ATTR_ID(attrVlanConfig_, "vlanConfig");
  ZEL_ATTR_ID(attrFdbConfig_, "fdbConfig");

  using Zel::Entity::Entity;

  using SwitchIntfConfigs = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<SwitchIntfConfig>>;
  SwitchIntfConfigs const &switchIntfConfig() const noexcept { return switchIntfConfig_; }
  // Null when the port has no configuration.
  Vorn::Ptr<SwitchIntfConfig> switchIntfConfig(Nivo::IntfId intf) const { return switchIntfConfig_.get(intf); }
  // The port's configuration, created (flooding on, filtering and mode 0) when absent.
  Vorn::Ptr<SwitchIntfConfig> switchIntfConfigIs(Nivo::IntfId intf);
  // Publishes another configuration object for the port, as a writer that replaces it does.
  void switchIntfConfigIs(Nivo::IntfId intf, Vorn::Ptr<SwitchIntfConfig> const &config) {
    switchIntfConfig_.set(intf, config);
  }
  void switchIntfConfigDel(Nivo::IntfId intf) { switchIntfConfig_.del(intf); }

  // Keyed by FDB id; null when absent.
  using FdbConfigs = Zel::MapAttr<Fid, Vorn::Ptr<FdbConfig>>;
  FdbConfigs const &fdbConfig() const noexcept { return fdbConfig_; }
  Vorn::Ptr<FdbConfig> fdbConfig(Fid fid) const { return fdbConfig_.get(fid); }
  // The FDB id's configuration, created when absent.
  Vorn::Ptr<FdbConfig> fdbConfigIs(Fid fid) {
    if (auto cur = fdbConfig_.get(fid)) return cur;
    auto c = Vorn::make<FdbConfig>(fid.stringValue(), fid);
    fdbConfig_.set(fid, c);
    return c;
  }
  // Publishes another configuration object for the id, as a writer that replaces it does.
  void fdbConfigIs(Fid fid, Vorn::Ptr<FdbConfig> const &config) { fdbConfig_.set(fid, config); }
  void fdbConfigDel(Fid fid) { fdbConfig_.del(fid); }

  using VlanConfigs = Zel::MapAttr<VlanId, Vorn::Ptr<VlanConfig>>;
  VlanConfigs const &vlanConfig() const noexcept { return vlanConfig_; }
  // Null when the VLAN has no configuration.
  Vorn::Ptr<VlanConfig> vlanConfig(VlanId vlan) const { return vlanConfig_.get(vlan); }
  // The VLAN's configuration, created when absent.
  Vorn::Ptr<VlanConfig> vlanConfigIs(VlanId vlan);
  void vlanConfigDel(VlanId vlan) { vlanConfig_.del(vlan); }

 private:
  SwitchIntfConfigs switchIntfConfig_{this, attrSwitchIntfConfig_};
  FdbConfigs fdbConfig_{this, attrFdbConfig_};
  VlanConfigs vlanConfig_{this, attrVlanConfig_};
};

}  // namespace Bridging
