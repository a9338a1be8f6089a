#pragma once
// Fanorel::MrouteVxlanDecapTableSm: the VXLAN decapsulation table machine of one address family,
// created by the family's root with the route table of the VRF "default", the decapsulation
// configuration and the family's decapsulation table. It holds its inputs and its switch; keeping
// the table in step with the routes the decapsulation routes cover comes with the overlay's
// decapsulation machine, which takes this place.
//
//   auto sm = MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(defaultTable, decapConfig, decapTable);

#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "state/route/MrouteTable.h"
#include "state/shm/MrouteVxlanDecapTable.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class MrouteVxlanDecapTableSm : public Vorn::Node {
 public:
  MrouteVxlanDecapTableSm(Vorn::PtrConst<MrouteTable> table,
                          Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> decapConfig,
                          Vorn::Ptr<MrouteVxlanDecapTable> decapTable)
      : mrouteTable_(std::move(table)), ipTunnelDecapConfig_(std::move(decapConfig)),
        mrouteVxlanDecapTable_(std::move(decapTable)) {}
  static Vorn::Ptr<MrouteVxlanDecapTableSm> MrouteVxlanDecapTableSmIs(
      Vorn::PtrConst<MrouteTable> table, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> decapConfig,
      Vorn::Ptr<MrouteVxlanDecapTable> decapTable) {
    auto sm = Vorn::make<MrouteVxlanDecapTableSm>(std::move(table), std::move(decapConfig), std::move(decapTable));
    sm->hasNotificationActiveIs(true);
    return sm;
  }

  Vorn::PtrConst<MrouteTable> const &mrouteTable() const noexcept { return mrouteTable_; }
  Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> const &ipTunnelDecapConfig() const noexcept {
    return ipTunnelDecapConfig_;
  }
  Vorn::Ptr<MrouteVxlanDecapTable> const &mrouteVxlanDecapTable() const noexcept { return mrouteVxlanDecapTable_; }
  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on) noexcept { active_ = on; }

 private:
  Vorn::PtrConst<MrouteTable> const mrouteTable_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> const ipTunnelDecapConfig_;
  Vorn::Ptr<MrouteVxlanDecapTable> const mrouteVxlanDecapTable_;
  bool active_ = false;
};

inline Vorn::Ptr<MrouteVxlanDecapTableSm> mrouteVxlanDecapTableSmFactory(
    Vorn::PtrConst<MrouteTable> table, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> decapConfig,
    Vorn::Ptr<MrouteVxlanDecapTable> decapTable) {
  return MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(std::move(table), std::move(decapConfig),
                                                            std::move(decapTable));
}

}  // namespace Fanorel
