#pragma once
// Fanorel::PrefixMrouteSm: the prefix route programmer of synchronous chips. Each prefix route
// (prefix, interface) gets one TCAM route on every chip of the fabric: source the prefix, group
// the family's prefix group, accepting VLAN the interface's internal VLAN. A chip that refuses
// ends the attempt: the routes already allocated on earlier chips are deleted, later chips are not
// asked, and the route waits for a retry.
//
//   auto sm = prefixMrouteSmFactory(pimIntfStatus, clock, intfVlanIdTable, prefixMrouteStatus, fabric);
//
// Every change of a chip's boundaryTcamFree flag, either way, and every chip that joins, is a
// signal to retry. A chip that refuses while its flag still reads true gives no signal; its
// retries back off, doubling from 0.0001 s up to 1 s, until the next signal.
//
// Destruction deletes every route the machine holds on its chips (also on chips that have left
// the fabric) and their status entries.

#include <string>
#include <utility>
#include <vector>

#include "chip/Fabric.h"
#include "chip/RouteHandle.h"
#include "chip/SwitchChip.h"
#include "prefix/PrefixMrouteBaseSm.h"
#include "zel/Collections.h"

namespace Fanorel {

class PrefixMrouteSm : public PrefixMrouteBaseSm {
 public:
  using PrefixIntfKey = PrefixIntf;
  // The handle of the route on each chip it was allocated on, in fabric order.
  struct MrouteInfo {
    std::vector<std::pair<Vorn::Ptr<SwitchChip>, RouteHandle>> routeHandle;
  };

  PrefixMrouteSm(Vorn::Ptr<PimIntfStatus> mfibStatus, Vorn::PtrConst<Zel::Clock> clock,
                 Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, Vorn::Ptr<PrefixMrouteStatus> status,
                 Vorn::Ptr<Fabric> fabric);
  ~PrefixMrouteSm() override;
  static Vorn::Ptr<PrefixMrouteSm> PrefixMrouteSmIs(Vorn::Ptr<PimIntfStatus> mfibStatus,
                                                    Vorn::PtrConst<Zel::Clock> clock,
                                                    Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                                    Vorn::Ptr<PrefixMrouteStatus> status, Vorn::Ptr<Fabric> fabric);

  Vorn::Ptr<Fabric> const &fabric() const noexcept { return fabric_; }
  std::size_t chipCount() const noexcept { return chip_.size(); }
  MrouteInfo const *mrouteInfo(PrefixIntfKey const &k) const { return mrouteInfo_.find(k); }
  std::size_t mrouteInfoCount() const noexcept { return mrouteInfo_.size(); }
  Zel::HashMap<PrefixIntfKey, MrouteInfo> const &mrouteInfoColl() const noexcept { return mrouteInfo_; }
  // The delay of the next retry after a refusal with the flag still true.
  double backoff() const noexcept { return backoff_.delay(); }

  void hasNotificationActiveIs(bool on);
  void chipIs(Vorn::Ptr<SwitchChip> const &chip);
  void chipDel(std::string const &name);

  void doAddMroute(Vorn::PtrConst<PrefixRouteInfo> const &route) override;
  void doDeleteMrouteUtil(Nivo::IpGenPrefix const &pfx, Nivo::IntfId intfId, Bridging::VlanIdOrNone vlanId) override;

 private:
  class ZelChip;
  void fabricDispatch(Zel::AttrId attr, Zel::Change const &change);
  // A chip's flag changed or a chip joined.
  void chipSignal();
  void routeQueued() override;

  Vorn::Ptr<Fabric> const fabric_;
  Vorn::Ptr<Zel::Subscription<PrefixMrouteSm>> fabricReactor_;
  Zel::OrderedMap<std::string, Vorn::Ptr<ZelChip>> chip_;
  Zel::HashMap<PrefixIntfKey, MrouteInfo> mrouteInfo_;
  TcamRetryBackoff backoff_;
  bool active_ = false;
};

inline Vorn::Ptr<PrefixMrouteSm> prefixMrouteSmFactory(auto &&...args) {
  return PrefixMrouteSm::PrefixMrouteSmIs(std::forward<decltype(args)>(args)...);
}

}  // namespace Fanorel
