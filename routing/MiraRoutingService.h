#pragma once
// Fanorel::MiraRoutingService: the routing service of one address family. Its constructor does
// the whole start-up of the family's route computation: the route director and the port/tunnel
// director with their builders and resolvers, the input bag, and the family's root
// (Fanorel::MiraRoot) built from its 36 inputs, then handed its status inputs and switches and,
// once the family's platform hook object is in MiraConfig, the state-database entity manager,
// which initialises it. Afterwards it forwards four changes to the root: disableL2Flooding,
// the hook objects of MiraConfig (either family), the flood-to-VLAN-with-PIM switch of the
// multicast hardware configuration, and the local status's MVPN mapper (which the MPLS service
// creates after the routing services started). Fanorel::MiraIpv4RoutingService ("MiraRoutingService::ipv4")
// and Fanorel::MiraIpv6RoutingService ("MiraRoutingService::ipv6") fix the name and the family.
//
//   auto s = MiraIpv4RoutingService::MiraIpv4RoutingServiceIs(mount, localStatus);   // started, on
//   s->root()->mira(L3::VrfName("default"));
//
// The service has a folder of its own, above pvset/, because it creates the directors and plug-ins of pvset/
// (docs/layering.md). Never: drop the root without switching it off.

#include <string>

#include "mira/MiraRoot.h"
#include "mira/MiraRootInfo.h"
#include "nivo/AddressFamily.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "service/MulticastService.h"
#include "service/SwitchedOn.h"
#include "state/config/MulticastHardwareConfig.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MiraRoutingService : public MulticastService {
 public:
  MiraRoutingService(std::string name, Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus,
                     Nivo::AddressFamily af);
  ~MiraRoutingService() override;
  static Vorn::Ptr<MiraRoutingService> MiraRoutingServiceIs(std::string name, Vorn::Ptr<MiraMount> mount,
                                                            Vorn::Ptr<LocalStatus> localStatus,
                                                            Nivo::AddressFamily af) {
    return switchedOn(Vorn::make<MiraRoutingService>(std::move(name), std::move(mount), std::move(localStatus), af));
  }

  Nivo::AddressFamily af() const noexcept { return af_; }
  // localStatus.afStatus[af] and mount.afMount[af]; null when absent.
  Vorn::Ptr<LocalAfStatus> localAfStatus() const;
  Vorn::Ptr<MiraAfMount> afMount() const;
  Vorn::PtrConst<MiraConfig> const &config() const noexcept { return config_; }
  Vorn::PtrConst<MiraConfig> configDel();
  Vorn::Ptr<MulticastHardwareConfig> const &floodPkt() const noexcept { return floodPkt_; }
  Vorn::Ptr<MulticastHardwareConfig> floodPktDel();
  // The family's static NAT information of MiraConfig.
  Vorn::PtrConst<StaticNatInfo> staticNatInfo() const;

  Vorn::Ptr<MiraRouteDirector> const &routeDirector() const noexcept { return routeDirector_; }
  Vorn::Ptr<MiraRouteDirector> routeDirectorIs();
  Vorn::Ptr<MiraRouteDirector> routeDirectorDel() { return std::exchange(routeDirector_, nullptr); }
  Vorn::Ptr<MiraPvDirector> const &pvDirector() const noexcept { return pvDirector_; }
  Vorn::Ptr<MiraPvDirector> pvDirectorIs();
  Vorn::Ptr<MiraPvDirector> pvDirectorDel() { return std::exchange(pvDirector_, nullptr); }
  Vorn::Ptr<MiraRootInfo> const &info() const noexcept { return info_; }
  Vorn::Ptr<MiraRootInfo> infoIs();
  Vorn::Ptr<MiraRootInfo> infoDel() { return std::exchange(info_, nullptr); }
  Vorn::Ptr<MiraRoot> const &root() const noexcept { return root_; }
  // Keeps the present root when it was built from exactly these inputs; otherwise builds a new one.
  Vorn::Ptr<MiraRoot> rootIs(MiraRoot::Inputs const &inputs);
  Vorn::Ptr<MiraRoot> rootDel();
  bool initialized() const noexcept { return initialized_; }

  // The hook object of a family changed (the argument only shows in the trace): hands the root
  // the family's hook and, with it, the entity manager; rebuilds the tunnel builders.
  void handleMiraHelper(Nivo::AddressFamily af);
  void setupRouteDirector();
  void setupPvBuilder();
  void handleDisableL2Flooding();
  void handlePktFlood();
  // Hands the root the local status's MVPN mapper (null when there is none).
  void handleMvpnMapper();
  void handleInitialized();

 protected:
  void cascadeNotificationActive(bool on) override;

 private:
  using Subscription = Zel::Subscription<MiraRoutingService>;
  void configDispatch(Zel::AttrId attr, Zel::Change const &change);
  void floodPktDispatch(Zel::AttrId attr, Zel::Change const &change);
  void localStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  void fillInfo();
  MiraRoot::Inputs rootInputs(Vorn::Ptr<Zel::FileDescriptor> const &fileDescriptor) const;
  void handRootItsInputs();
  Vorn::Ptr<MiraHelper> hook(Nivo::AddressFamily af) const;
  // The tunnel builders that follow the hook objects.
  void setupTunnelBuilders(bool removeMissing);
  // Marks every route and flood set of the family dirty and starts the reviews.
  void recomputeAllRoutes();

  Nivo::AddressFamily const af_;
  Vorn::PtrConst<MiraConfig> config_;
  Vorn::Ptr<MulticastHardwareConfig> floodPkt_;
  Vorn::Ptr<MiraRouteDirector> routeDirector_;
  Vorn::Ptr<MiraPvDirector> pvDirector_;
  Vorn::Ptr<MiraRootInfo> info_;
  Vorn::Ptr<MiraRoot> root_;
  Vorn::Ptr<Subscription> configReactor_;
  Vorn::Ptr<Subscription> floodPktReactor_;
  Vorn::Ptr<Subscription> localStatusReactor_;
  bool initialized_ = false;
};

class MiraIpv4RoutingService : public MiraRoutingService {
 public:
  MiraIpv4RoutingService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : MiraRoutingService("MiraRoutingService::ipv4", std::move(mount), std::move(localStatus),
                           Nivo::AddressFamily::ipv4) {}
  static Vorn::Ptr<MiraIpv4RoutingService> MiraIpv4RoutingServiceIs(Vorn::Ptr<MiraMount> mount,
                                                                    Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<MiraIpv4RoutingService>(std::move(mount), std::move(localStatus)));
  }
};

class MiraIpv6RoutingService : public MiraRoutingService {
 public:
  MiraIpv6RoutingService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : MiraRoutingService("MiraRoutingService::ipv6", std::move(mount), std::move(localStatus),
                           Nivo::AddressFamily::ipv6) {}
  static Vorn::Ptr<MiraIpv6RoutingService> MiraIpv6RoutingServiceIs(Vorn::Ptr<MiraMount> mount,
                                                                    Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<MiraIpv6RoutingService>(std::move(mount), std::move(localStatus)));
  }
};

inline Vorn::Ptr<MiraRoutingService> miraRoutingServiceFactory(std::string name, Vorn::Ptr<MiraMount> mount,
                                                               Vorn::Ptr<LocalStatus> localStatus,
                                                               Nivo::AddressFamily af) {
  return MiraRoutingService::MiraRoutingServiceIs(std::move(name), std::move(mount), std::move(localStatus), af);
}
inline Vorn::Ptr<MiraIpv4RoutingService> miraIpv4RoutingServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                                       Vorn::Ptr<LocalStatus> localStatus) {
  return MiraIpv4RoutingService::MiraIpv4RoutingServiceIs(std::move(mount), std::move(localStatus));
}
inline Vorn::Ptr<MiraIpv6RoutingService> miraIpv6RoutingServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                                       Vorn::Ptr<LocalStatus> localStatus) {
  return MiraIpv6RoutingService::MiraIpv6RoutingServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
