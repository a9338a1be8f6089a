#pragma once
// Multicast tunnel kinds and identifiers, and the bases of the per-kind tunnel configuration and
// status directories.
//
// A TunnelId is a kind and a payload: an address for the VXLAN kinds (1, 2, 5), an interface for
// VPLS pseudowires, GRE interfaces and L2 sub-interfaces (3, 6, 7), the 64-bit tunnel-table id
// for MPLS (4).

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/mvpn/TunnelTableId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Enum.h"
#include "zel/Hash.h"

namespace Multicast::Tunnel {

enum class TunnelType : std::uint8_t {
  none = 0,
  vxlanMcast = 1,
  vxlanIR = 2,
  vpls = 3,
  mpls = 4,
  vxlanBum = 5,
  gre = 6,
  l2SubIntf = 7,
};
ZEL_ENUM(TunnelType, "Multicast::Tunnel::TunnelType", none, vxlanMcast, vxlanIR, vpls, mpls, vxlanBum, gre, l2SubIntf);

class TunnelId {
 public:
  using ZelTextForm = void;

  TunnelId() = default;

  static TunnelId fromVxlanMcast(Nivo::IpGenAddr const &a) { return TunnelId(TunnelType::vxlanMcast, a); }
  static TunnelId fromVxlanIR(Nivo::IpGenAddr const &a) { return TunnelId(TunnelType::vxlanIR, a); }
  static TunnelId fromVxlanBum(Nivo::IpGenAddr const &a) { return TunnelId(TunnelType::vxlanBum, a); }
  static TunnelId fromVpls(Nivo::IntfId i) { return TunnelId(TunnelType::vpls, i); }
  static TunnelId fromGreIntf(Nivo::IntfId i) { return TunnelId(TunnelType::gre, i); }
  static TunnelId fromL2SubIntf(Nivo::IntfId i) { return TunnelId(TunnelType::l2SubIntf, i); }
  static TunnelId fromMpls(::Tunnel::TunnelTable::TunnelId id) {
    TunnelId t;
    t.type_ = TunnelType::mpls;
    t.mpls_ = id;
    return t;
  }

  TunnelType tunnelType() const noexcept { return type_; }
  // The payload of the kind; the default value for the other kinds.
  Nivo::IpGenAddr const &vxlan() const noexcept { return addr_; }
  Nivo::IntfId vpls() const noexcept { return intf_; }
  Nivo::IntfId greIntf() const noexcept { return intf_; }
  Nivo::IntfId l2subIntf() const noexcept { return intf_; }
  ::Tunnel::TunnelTable::TunnelId mpls() const noexcept { return mpls_; }

  // "<kind>:<payload>", "none" for the default id.
  std::string stringValue() const;

  bool operator==(TunnelId const &) const = default;
  std::strong_ordering operator<=>(TunnelId const &) const = default;
  void zelHashMix(Zel::Hash &h) const noexcept;
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, TunnelId const &t) { return os << t.stringValue(); }

 private:
  TunnelId(TunnelType t, Nivo::IpGenAddr const &a) : type_(t), addr_(a) {}
  TunnelId(TunnelType t, Nivo::IntfId i) : type_(t), intf_(i) {}

  TunnelType type_ = TunnelType::none;
  Nivo::IpGenAddr addr_;
  Nivo::IntfId intf_;
  ::Tunnel::TunnelTable::TunnelId mpls_;
};

// Base of the tunnel configuration directories: the configurations of one tunnel kind.
class ConfigDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrWaitForDeletion_, "waitForDeletion");

  ConfigDir(std::string name, TunnelType type) : Zel::Entity(std::move(name)), tunnelType_(type) {}
  TunnelType tunnelType() const noexcept { return tunnelType_; }

  // Set: a configuration that no route uses is removed only once its owner marked it for deletion.
  bool waitForDeletion() const noexcept { return waitForDeletion_; }
  void waitForDeletionIs(bool v) { Zel::assignAttr(*this, waitForDeletion_, v, attrWaitForDeletion_); }

 private:
  TunnelType const tunnelType_;
  bool waitForDeletion_ = false;
};

// Base of the tunnel status directories: the statuses of one tunnel kind.
class StatusDir : public Zel::Entity {
 public:
  StatusDir(std::string name, TunnelType type) : Zel::Entity(std::move(name)), tunnelType_(type) {}
  TunnelType tunnelType() const noexcept { return tunnelType_; }

 private:
  TunnelType const tunnelType_;
};

}  // namespace Multicast::Tunnel
