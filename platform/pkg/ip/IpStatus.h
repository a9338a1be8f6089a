#pragma once
// Ip::Status ("ip/status") and Ip6::Status ("ip6/status"): the IP interface statuses of each
// address family, one Ip::IpIntfStatus per interface with the VRF it belongs to. Registered by
// their type names. Changes of "ipIntfStatus" publish the interface; an entry's "vrf" publishes
// on its own.

#include "nivo/IntfId.h"
#include "nivo/IpGenAddrWithMask.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Ip {

// The IP status of one interface; its name is the interface's name.
class IpIntfStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrf_, "vrf");
  ZEL_ATTR_ID(attrActiveAddr_, "activeAddr");
  ZEL_ATTR_ID(attrAddr_, "addr");

  explicit IpIntfStatus(Nivo::IntfId intf) : Zel::Entity(intf.stringValue()), intfId_(intf) {}

  Nivo::IntfId intfId() const noexcept { return intfId_; }
  L3::VrfName const &vrf() const noexcept { return vrf_; }
  void vrfIs(L3::VrfName const &v) { Zel::assignAttr(*this, vrf_, v, attrVrf_); }

  // The active (primary) address with its mask; the empty value when none.
  Nivo::IpGenAddrWithMask const &activeAddr() const noexcept { return activeAddr_; }
  void activeAddrIs(Nivo::IpGenAddrWithMask const &a) { Zel::assignAttr(*this, activeAddr_, a, attrActiveAddr_); }
  // Every configured address (the active one and the secondary ones).
  Zel::SetAttr<Nivo::IpGenAddrWithMask> const &addr() const noexcept { return addr_; }
  bool addrHas(Nivo::IpGenAddrWithMask const &a) const { return addr_.has(a); }
  void addrIs(Nivo::IpGenAddrWithMask const &a) { addr_.insert(a); }
  void addrDel(Nivo::IpGenAddrWithMask const &a) { addr_.del(a); }

 private:
  Nivo::IntfId const intfId_;
  L3::VrfName vrf_;
  Nivo::IpGenAddrWithMask activeAddr_;
  Zel::SetAttr<Nivo::IpGenAddrWithMask> addr_{this, attrAddr_};
};

// The interface statuses of one family: the common part of Ip::Status and Ip6::Status.
class IntfStatusDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIpIntfStatus_, "ipIntfStatus");
  using IpIntfStatuses = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<IpIntfStatus>>;

  using Zel::Entity::Entity;

  IpIntfStatuses const &ipIntfStatus() const noexcept { return ipIntfStatus_; }
  Vorn::Ptr<IpIntfStatus> ipIntfStatus(Nivo::IntfId intf) const { return ipIntfStatus_.get(intf); }
  bool ipIntfStatusHas(Nivo::IntfId intf) const { return ipIntfStatus_.has(intf); }
  std::size_t ipIntfStatusCount() const noexcept { return ipIntfStatus_.size(); }
  // The interface's entry, created when absent, with its VRF set (publishers: tests, demo).
  Vorn::Ptr<IpIntfStatus> ipIntfStatusIs(Nivo::IntfId intf, L3::VrfName const &vrf);
  Vorn::Ptr<IpIntfStatus> ipIntfStatusDel(Nivo::IntfId intf) { return ipIntfStatus_.del(intf); }
  void ipIntfStatusDelAll() { ipIntfStatus_.delAll(); }

 private:
  IpIntfStatuses ipIntfStatus_{this, attrIpIntfStatus_};
};

class Status : public IntfStatusDir {
 public:
  using IntfStatusDir::IntfStatusDir;
};

}  // namespace Ip

namespace Ip6 {

class Status : public Ip::IntfStatusDir {
 public:
  using Ip::IntfStatusDir::IntfStatusDir;
};

}  // namespace Ip6
