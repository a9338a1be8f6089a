#pragma once
// The fixture of the side-build tests (notify, static-fastdrop, FRR and fastdrop sets): a root
// whose VLANs flood to their forwarding ports, a main route director and its clone as the
// secondary one, a route builder that records the contexts it builds with and files each build's
// accepting interface in the build's filter, and a port builder for multicast tunnel interfaces
// that adds a tunnel member outside side builds.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "PvSetFixture.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/PvSetRoot.h"
#include "state/route/Mroute.h"
#include "state/tunnel/McastTunnelIntfId.h"

namespace PvSetTest {

struct SeenContext {
  bool fastdrop;
  std::uint16_t acceptingVlan;
  Nivo::IntfId acceptingIntf;
};

class RecordingRouteBuilder : public Fanorel::MiraRouteBuilderBase {
 public:
  RecordingRouteBuilder() : Fanorel::MiraRouteBuilderBase("Recording") {}
  void buildRoute(Vorn::Ptr<Fanorel::MiraRouteDirector> const &director,
                  Vorn::Ptr<Fanorel::MrouteBuilderContext> const &ctx) override {
    seen.push_back({ctx->fastdrop(), ctx->acceptingVlanId().value(), ctx->acceptingIntfId()});
    director->pvDirector()->filterLag(ctx->acceptingIntfId());
  }
  std::vector<SeenContext> seen;
};

// The tunnel member of a multicast tunnel interface; none in side builds.
class TunnelPortBuilder : public Fanorel::PortBuilderBase {
 public:
  static constexpr std::uint32_t tunnelLif = 90000;
  TunnelPortBuilder() : Fanorel::PortBuilderBase(Nivo::IntfIdTypeId::mcastTunnel) {}
  void expand(Vorn::Ptr<Fanorel::MiraPvDirector> const &director, Fanorel::L2PortVlan const &l2) override {
    if (!director->routeCtx()->fastdrop()) director->append(PortVlan(l2.port, tunnelLif), true);
  }
};

class SideSetFixture : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    root.configIs(Fanorel::miraConfigFactory());
    root.brConfigIs(brConfig);
    root.vlanStatusDirIs(vlanStatusDir);
    root.snoopingStatusIs(snooping);
    root.brTopoIs(brTopo);
    root.mlagStatusIs(Vorn::make<Mlag::Status>("mlag"));
    root.intfVlanIdTableIs(intfVlan);
    root.mrouteTableCollIs(coll);
    coll->supportedRouteKeyTypesIs(Kind::mroute);
    mainDirector->pvDirectorIs(mainPv);
    mainDirector->routeBuilderIs(builder);
    mainPv->portBuilderIs(Vorn::make<TunnelPortBuilder>());
    secondary = mainDirector->clone();
    root.pvDirectorIs(mainPv);
    root.secondaryRouteDirectorIs(secondary);
    mainPv->routeCtxIs(ctx);
  }

  // A VLAN with its interface VlanN and these forwarding, active ports.
  void vlan(std::uint16_t v, std::initializer_list<char const *> ports) {
    auto topo = brTopo->vidToTopoMapIs(vid(v));
    auto status = vlanStatusDir->vlanStatusIs(vid(v));
    for (char const *p : ports) {
      topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(intf(p), Bridging::Topology::PortState::forwarding));
      status->vlanPortStatusIs(intf(p), Bridging::VlanPortStatus(2));
    }
    intfVlan->internalVlanIdIs(vlanIntf(v), Bridging::VlanIdOrNone(v));
  }
  static Nivo::IntfId vlanIntf(std::uint16_t v) { return Nivo::IntfId("Vlan" + std::to_string(v)); }

  Fanorel::PvSetRoot root;
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("brConfig");
  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatusDir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Bridging::IgmpSnooping::Status> snooping = Vorn::make<Bridging::IgmpSnooping::Status>("snooping");
  Vorn::Ptr<Bridging::Topology::Config> brTopo = Vorn::make<Bridging::Topology::Config>("topo");
  Vorn::Ptr<IntfVlanId::Table> intfVlan = Vorn::make<IntfVlanId::Table>("intfVlan");
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<RecordingRouteBuilder> builder = Vorn::make<RecordingRouteBuilder>();
  Vorn::Ptr<Fanorel::MiraRouteDirector> mainDirector = Fanorel::miraRouteDirectorFactory();
  Vorn::Ptr<Fanorel::MiraPvDirector> mainPv = Fanorel::miraPvDirectorFactory();
  Vorn::Ptr<Fanorel::MiraRouteDirector> secondary;
  Vorn::Ptr<Fanorel::MrouteBuilderContext> ctx = context();
  Vorn::Ptr<Fanorel::Mroute> route = Vorn::make<Fanorel::Mroute>(sgKey());
};

}  // namespace PvSetTest
