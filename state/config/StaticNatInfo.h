#pragma once
// Fanorel::StaticNatInfo: the static NAT information of one address family, per NAT address its
// entry (Fanorel::StaticNatIpInfo). The hosting agent hands it in through the feature
// configuration; each family's local state holds an empty one. An address without entry has the
// default entry. One change of "ipInfo" per address.

#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"
#include "zel/ValueFields.h"

namespace Fanorel {

struct StaticNatIpInfo {
  Bridging::VlanIdOrNone vlan;

  StaticNatIpInfo() = default;
  explicit StaticNatIpInfo(Bridging::VlanIdOrNone v) : vlan(v) {}
  ZEL_VALUE_FIELDS(StaticNatIpInfo, "Fanorel::StaticNatIpInfo", vlan);
};

class StaticNatInfo : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrIpInfo_, "ipInfo");

  StaticNatInfo() = default;

  using IpInfos = Zel::MapAttr<Nivo::IpGenAddr, StaticNatIpInfo>;
  IpInfos const &ipInfo() const noexcept { return ipInfo_; }
  // The default entry when the address has none.
  StaticNatIpInfo ipInfo(Nivo::IpGenAddr const &a) const { return ipInfo_.get(a); }
  void ipInfoIs(Nivo::IpGenAddr const &a, StaticNatIpInfo const &info) { ipInfo_.set(a, info); }
  void ipInfoDel(Nivo::IpGenAddr const &a) { ipInfo_.del(a); }

 private:
  IpInfos ipInfo_{this, attrIpInfo_};
};

}  // namespace Fanorel
