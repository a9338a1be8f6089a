#pragma once
// Fanorel::MiraRootInfo: the passive input bag of a family's routing root. The routing service
// creates it, fills every reference from the mounts and the local state and hands it to the
// root it builds; the root reads it and never writes it. Every attribute starts null.
//
//   auto info = MiraRootInfo::MiraRootInfoIs();
//   info->localStatusIs(localStatus); info->routeDirectorIs(routeDirector);   // typed where complete
//
// The two directors belong to pvset/, a folder above mira/: they are held type-erased and read
// back only where their type is complete (docs/layering.md).

#include "mira/ErasedRef.h"
#include "pkg/evpn/EvpnStatus.h"
#include "pkg/interface/EthIntfStatusDir.h"
#include "pkg/ip/L3IntfStatusDir.h"
#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "pkg/iptunnel/IpTunnelForwardingStatus.h"
#include "pkg/irb/GmpProxyStatus.h"
#include "pkg/irb/IgmpProxyStatus.h"
#include "pkg/mvpn/MvpnVrfStatus.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "pkg/vxlan/MlagStatus.h"
#include "pkg/vxlan/VtiStatusDir.h"
#include "state/local/LocalAfStatus.h"
#include "state/local/LocalStatus.h"
#include "vorn/Ptr.h"
#include "zel/Entity.h"

// A settable reference of the bag: getter and setter.
#define FANOREL_INFO_ATTR(PtrType, name)                   \
 public:                                                   \
  PtrType const &name() const noexcept { return name##_; } \
  void name##Is(PtrType p) { name##_ = std::move(p); }     \
                                                           \
 private:                                                  \
  PtrType name##_;                                         \
                                                           \
 public:

namespace Fanorel {

class MiraRouteDirector;
class MiraPvDirector;

class MiraRootInfo : public Vorn::Node {
 public:
  MiraRootInfo() = default;
  static Vorn::Ptr<MiraRootInfo> MiraRootInfoIs() { return Vorn::make<MiraRootInfo>(); }

  FANOREL_INFO_ATTR(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus>, igmpProxyStatus)
  FANOREL_INFO_ATTR(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus>, staticIgmpProxyStatus)
  FANOREL_INFO_ATTR(Vorn::PtrConst<Evpn::EvpnStatus>, evpnStatus)
  FANOREL_INFO_ATTR(Vorn::PtrConst<Vxlan::EnabledStatus>, enabledStatus)
  FANOREL_INFO_ATTR(Vorn::PtrConst<Routing::Multicast::MvpnVrfStatus>, mplsVrfStatus)
  FANOREL_INFO_ATTR(Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig>, ipTunnelDecapConfig)
  FANOREL_INFO_ATTR(Vorn::PtrConst<Zel::Dir>, multicastIntfsAppDir)
  FANOREL_INFO_ATTR(Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus>, tunnelForwardingStatus)
  FANOREL_INFO_ATTR(Vorn::Ptr<LocalStatus>, localStatus)
  FANOREL_INFO_ATTR(Vorn::Ptr<LocalAfStatus>, localAfStatus)
  FANOREL_INFO_ATTR(Vorn::PtrConst<Interface::EthIntfStatusDir>, ethIntfStatusDir)
  FANOREL_INFO_ATTR(Vorn::PtrConst<L3::Intf::StatusDir>, l3IntfStatusDir)
  FANOREL_INFO_ATTR(Vorn::PtrConst<Vxlan::VtiStatusDir>, vtiStatusDir)

  // The port/tunnel director and the route director of the family.
  template <class D = MiraPvDirector>
  Vorn::Ptr<D> pvDirector() const {
    return pvDirector_.get<D>();
  }
  template <class D>
  void pvDirectorIs(Vorn::Ptr<D> d) {
    pvDirector_.is(std::move(d));
  }
  ErasedRef const &pvDirectorRef() const noexcept { return pvDirector_; }
  template <class D = MiraRouteDirector>
  Vorn::Ptr<D> routeDirector() const {
    return routeDirector_.get<D>();
  }
  template <class D>
  void routeDirectorIs(Vorn::Ptr<D> d) {
    routeDirector_.is(std::move(d));
  }
  ErasedRef const &routeDirectorRef() const noexcept { return routeDirector_; }

  FANOREL_INFO_ATTR(Vorn::PtrConst<Vxlan::MlagStatus>, vxlanMlagStatus)
  FANOREL_INFO_ATTR(Vorn::PtrConst<Irb::Multicast::GmpProxyStatus>, gmpProxyStatus)

 private:
  ErasedRef pvDirector_;
  ErasedRef routeDirector_;
};

inline Vorn::Ptr<MiraRootInfo> miraRootInfoFactory() { return MiraRootInfo::MiraRootInfoIs(); }

}  // namespace Fanorel

#undef FANOREL_INFO_ATTR
