#pragma once
// The VXLAN MLAG status: the VTEP addresses of the MLAG pair per VTEP type, IPv4 (vtepTypeAddr)
// and IPv6 (vtepTypeAddr6). Type 1, mlagVtepTypeDefault, is the peer's VTEP. A change carries
// the entry's previous value. Registered by its type name.
//
//   status->vtepTypeAddrIs(Vxlan::VtepTypeAddr(Vxlan::MlagVtepType::mlagVtepTypeDefault(), addr));

#include <cstdint>
#include <string>

#include "nivo/IpGenAddr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Vxlan {

class MlagVtepType {
 public:
  using ZelTextForm = void;
  static constexpr MlagVtepType mlagVtepTypeDefault() noexcept { return MlagVtepType(1); }

  constexpr MlagVtepType() noexcept = default;
  constexpr explicit MlagVtepType(std::uint8_t v) noexcept : value_(v) {}
  explicit MlagVtepType(Zel::CharRange &r) : value_(r.readInteger<std::uint8_t>()) {}
  constexpr std::uint8_t value() const noexcept { return value_; }
  std::string stringValue() const { return std::to_string(value_); }
  constexpr bool operator==(MlagVtepType const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(MlagVtepType const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  friend std::ostream &operator<<(std::ostream &os, MlagVtepType const &t) { return os << unsigned(t.value_); }

 private:
  std::uint8_t value_ = 0;
};

struct VtepTypeAddr {
  MlagVtepType vtepType;
  Nivo::IpGenAddr addr;

  VtepTypeAddr() = default;
  VtepTypeAddr(MlagVtepType t, Nivo::IpGenAddr a) : vtepType(t), addr(a) {}
  bool isEq(VtepTypeAddr const &o) const { return *this == o; }
  ZEL_VALUE_FIELDS(VtepTypeAddr, "Vxlan::VtepTypeAddr", vtepType, addr);
};

class MlagStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVtepTypeAddr_, "vtepTypeAddr");
  ZEL_ATTR_ID(attrVtepTypeAddr6_, "vtepTypeAddr6");

  using Zel::Entity::Entity;
  static std::string mountPath();

  using VtepTypeAddrs = Zel::MapAttr<MlagVtepType, VtepTypeAddr>;
  VtepTypeAddrs const &vtepTypeAddr() const noexcept { return vtepTypeAddr_; }
  VtepTypeAddrs const &vtepTypeAddr6() const noexcept { return vtepTypeAddr6_; }
  void vtepTypeAddrIs(VtepTypeAddr const &a) { vtepTypeAddr_.set(a.vtepType, a); }
  void vtepTypeAddrDel(MlagVtepType t) { vtepTypeAddr_.del(t); }
  void vtepTypeAddr6Is(VtepTypeAddr const &a) { vtepTypeAddr6_.set(a.vtepType, a); }
  void vtepTypeAddr6Del(MlagVtepType t) { vtepTypeAddr6_.del(t); }
  // Publishes the key again with the current value as the previous one (a notification without change).
  void vtepTypeAddrNotify(MlagVtepType t) const {
    if (auto const *v = vtepTypeAddr_.find(t)) notifyKey(attrVtepTypeAddr_, t, v);
  }

 private:
  VtepTypeAddrs vtepTypeAddr_{this, attrVtepTypeAddr_};
  VtepTypeAddrs vtepTypeAddr6_{this, attrVtepTypeAddr6_};
};

}  // namespace Vxlan
