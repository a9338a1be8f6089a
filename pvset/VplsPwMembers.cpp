/*
 * Turns one VPLS pseudowire into PV set members and notes the tunnel state the result depends on.
 * PvSetRoot::addVplsPw hands the build's outputs to addVplsPwToPvSet, which creates the
 * configuration entry, asks the platform hook for members, and leaves a (tunnel, version) pair and
 * a filter bit in those outputs. updateVplsPwVersionSet stores such a list and filter word on a
 * route, so it belongs after the collecting step.
 */
#include "pvset/VplsPwMembers.h"

#include "mira/MiraTrace.h"
#include "pvset/PvFilter.h"
#include "state/dirty/DirtyInfo.h"
#include "state/pvset/TunnelPortVlanSet.h"
#include "state/tunnel/McastTunnel.h"
#include "state/tunnel/TVList.h"
#include "state/tunnel/VplsPwEncapDirs.h"

namespace Fanorel {

void addVplsPwToPvSet(Bridging::VlanId vlanId, Nivo::IntfId pwIntf,
                      Routing::Multicast::Fib::RouteKeyType forwardingType, PvSetRoot const &root,
                      Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, VlanMemberOutputs &out) {
  auto *const th = MiraTrace::mira();
  auto *const ring = MiraTrace::miraRing();
  DTRACE(th, 7, "addVplsPwToPvSet add pwIntf {} to vlan{} floodset ", pwIntf, vlanId);
  // The table is not used in this function. It is the one updateVplsPwVersionSet needs to store
  // the collected pairs, so without it the pseudowire is skipped before a configuration entry is
  // created.
  if (!root.mcastTunnelDedupTable()) return;
  VplsPwEncapConfigDir *const configDir = root.vplsPwEncapConfigDir();
  if (!configDir) {
    DUOTRACE(th, ring, 7, "addVplsPwToPvSet vplsPwEncapConfigDir is null ");
    return;
  }
  auto const tunnelId = Multicast::Tunnel::TunnelId::fromVpls(pwIntf);
  std::string const pwName = pwIntf.shortName();
  DUOTRACE(th, ring, 7, "addVplsPwToPvSet create vplsPwEncapConfig for {}", pwName);
  configDir->vplsPwEncapConfigIs(tunnelId);

  // Stays 0 when the hook reports no encapsulation. The pair and the filter bit are still written
  // below, so the dependency on the tunnel is kept even though no member was added.
  std::uint64_t version = 0;
  TunnelPortVlanSet const info = root.miraHelperOrDefault().doGetMcastVplsPwEncapInfo(pwIntf);
  if (!info.empty()) {
    bool portStateSeen = false;
    for (PortVlan const &m : info.pvSet) {
      FLTRACE(ring, 7, "addVplsPwToPvSet: %s adding port %s, encap: %s", pwName, m.port.shortName(), m.outLif);
      maybeAddPvToPvSet(vlanId, m, Nivo::EthAddr(), forwardingType, root, vlanStatus, false, out.pvSet, portStateSeen,
                        out.vlanPortFilter, out.ulTunnelFilter, out.toCpu);
    }
    version = info.version;
  }
  DUOTRACE(th, ring, 7, "addVplsPwToPvSet update tVpair {}, version: {}", tunnelId.stringValue(), version);
  if (out.vplsTvList) out.vplsTvList->tVPairIs(TVPair{tunnelId, version});
  out.mcastTunnelFilter |= DirtyInfo::mcastTunnelBit(tunnelId);
}

void updateVplsPwVersionSet(PvSetRoot const &root, Mroute &route, Vorn::Ptr<TVList> const &tvList,
                            std::uint64_t vplsFilter) {
  DedupTVListTable *const table = root.mcastTunnelDedupTable();
  if (!table) return;
  auto *const th = MiraTrace::review();
  auto *const ring = MiraTrace::reviewRing();
  if (!tvList || tvList->empty()) {
    route.vplsPwVersionInitIs(nullptr);
    if (route.vplsTunnelFilter() != 0) route.vplsTunnelFilterIs(0);
    DUOTRACE(th, ring, 7, "updateVplsPwVersionSet {} verInit to NULL ", route.key());
    return;
  }
  // The table hands out a shared list for the entries, which is why the test below compares
  // pointers and not contents before writing to the route.
  auto shared = table->dedup(tvList->entries());
  DUOTRACE(th, ring, 7, "updateVplsPwVersionSet {} verInit {}", route.key(), shared->pretty());
  if (shared != route.vplsPwVersionInit()) route.vplsPwVersionInitIs(std::move(shared));
  if (route.vplsTunnelFilter() != vplsFilter) route.vplsTunnelFilterIs(vplsFilter);
}

// The root's default pseudowire source.
void PvSetRoot::addVplsPw(Bridging::VlanId vlan, MrouteBuilderContext const &ctx, Nivo::IntfId pw,
                          Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, VlanMemberOutputs &out) const {
  addVplsPwToPvSet(vlan, pw, ctx.forwardingType(), *this, vlanStatus, out);
}

}  // namespace Fanorel
