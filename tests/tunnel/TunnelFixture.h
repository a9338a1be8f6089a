#pragma once
// Shared helpers of the tunnel tests: tunnel ids of every kind and a recorder of notifications.

#include <string>
#include <vector>

#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "state/tunnel/McastTunnel.h"
#include "zel/Notifier.h"

namespace TunnelTest {

using Multicast::Tunnel::TunnelId;
using Multicast::Tunnel::TunnelType;

inline TunnelId vxlan(char const *a) { return TunnelId::fromVxlanMcast(Nivo::IpGenAddr(a)); }
inline TunnelId her(char const *a) { return TunnelId::fromVxlanIR(Nivo::IpGenAddr(a)); }
inline TunnelId bum(char const *a) { return TunnelId::fromVxlanBum(Nivo::IpGenAddr(a)); }
inline TunnelId vpls(char const *i) { return TunnelId::fromVpls(Nivo::IntfId(i)); }
inline TunnelId gre(char const *i) { return TunnelId::fromGreIntf(Nivo::IntfId(i)); }
inline TunnelId l2sub(char const *i) { return TunnelId::fromL2SubIntf(Nivo::IntfId(i)); }
inline TunnelId mpls(std::uint64_t v) { return TunnelId::fromMpls(::Tunnel::TunnelTable::TunnelId(v)); }

// Counts the changes of one attribute of a notifier.
class Changes : public Zel::NotifieeConst {
 public:
  Changes(Zel::Notifier const *n, Zel::AttrId attr) : Zel::NotifieeConst(n), attr_(attr) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    if (a == attr_) ++count;
  }
  int count = 0;

 private:
  Zel::AttrId attr_;
};

}  // namespace TunnelTest
