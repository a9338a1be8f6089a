#pragma once
// Fanorel::AsyncPrefixMrouteSm: the prefix route machine of platforms that program their own
// hardware. It programs nothing: each prefix route becomes a request key (prefix, interface,
// the interface's internal VLAN) in PrefixRouteConfig, and the platform's answers in
// PrefixRouteStatus become outcomes: a positive one a prefix mroute status entry, a negative one
// "PREFIX_MROUTE_HW_RESOURCE_FULL", the request withdrawn and the route queued for retry, a
// removed one the status entry removed.
//
//   auto sm = asyncPrefixMrouteSmFactory(pimIntfStatus, clock, intfVlanIdTable, prefixMrouteStatus,
//                                        prefixRouteConfig, prefixRouteStatus);
//
// A queued route arms the retry clock through a review timer (first retry 0.0001 s later, later
// ones spaced out as its credits run out), so a platform that keeps refusing is not asked in a
// tight loop. "PREFIX_MROUTE_HW_RESOURCE_NORMAL" follows only when nothing waits and every
// retried request has its positive answer.

#include <memory>

#include "prefix/PrefixMrouteBaseSm.h"
#include "prefix/PrefixRouteTables.h"
#include "tumo/ReviewTimer.h"

namespace Fanorel {

class AsyncPrefixMrouteSm : public PrefixMrouteBaseSm {
 public:
  // The review timer of the retries: one credit a second, three credits, 0.0001 s to 1 s.
  static constexpr double retryFillInterval = 1.0;
  static constexpr std::uint32_t retryCredits = 3;

  AsyncPrefixMrouteSm(Vorn::Ptr<PimIntfStatus> mfibStatus, Vorn::PtrConst<Zel::Clock> clock,
                      Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, Vorn::Ptr<PrefixMrouteStatus> status,
                      Vorn::Ptr<PrefixRouteConfig> prefixRouteConfig,
                      Vorn::PtrConst<PrefixRouteStatus> prefixRouteStatus);
  ~AsyncPrefixMrouteSm() override;
  static Vorn::Ptr<AsyncPrefixMrouteSm> AsyncPrefixMrouteSmIs(Vorn::Ptr<PimIntfStatus> mfibStatus,
                                                              Vorn::PtrConst<Zel::Clock> clock,
                                                              Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                                              Vorn::Ptr<PrefixMrouteStatus> status,
                                                              Vorn::Ptr<PrefixRouteConfig> prefixRouteConfig,
                                                              Vorn::PtrConst<PrefixRouteStatus> prefixRouteStatus);

  Vorn::Ptr<PrefixRouteConfig> const &prefixRouteConfig() const noexcept { return prefixRouteConfig_; }
  Vorn::PtrConst<PrefixRouteStatus> const &prefixRouteStatus() const noexcept { return prefixRouteStatus_; }
  // Retried requests still without an answer.
  std::size_t outstandingCount() const noexcept { return outstanding_.size(); }
  Tumo::ReviewTimer const *retryTimer() const noexcept { return retryTimer_.get(); }

  void hasNotificationActiveIs(bool on);
  void handlePrefixRouteStatus(PrefixRouteKey const &key);
  void handlePrefixRouteStatus();
  void handleStatusSync();

  void doAddMroute(Vorn::PtrConst<PrefixRouteInfo> const &route) override;
  void doDeleteMrouteUtil(Nivo::IpGenPrefix const &pfx, Nivo::IntfId intfId, Bridging::VlanIdOrNone vlanId) override;

 private:
  void statusDispatch(Zel::AttrId attr, Zel::Change const &change);
  void routeQueued() override;
  bool retryOutstanding() const override { return !outstanding_.empty(); }
  PrefixRouteKey requestKey(Nivo::IpGenPrefix const &prefix, Nivo::IntfId intf) const {
    return PrefixRouteKey(prefix, intf, vlanOf(intf));
  }

  Vorn::Ptr<PrefixRouteConfig> const prefixRouteConfig_;
  Vorn::PtrConst<PrefixRouteStatus> const prefixRouteStatus_;
  Vorn::Ptr<Zel::Subscription<AsyncPrefixMrouteSm>> statusReactor_;
  Vorn::Ptr<Tumo::ReviewTimer> retryTimer_;
  Zel::OrderedSet<PrefixIntf> outstanding_;
  bool active_ = false;
};

inline Vorn::Ptr<AsyncPrefixMrouteSm> asyncPrefixMrouteSmFactory(auto &&...args) {
  return AsyncPrefixMrouteSm::AsyncPrefixMrouteSmIs(std::forward<decltype(args)>(args)...);
}

}  // namespace Fanorel
