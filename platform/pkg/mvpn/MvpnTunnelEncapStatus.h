#pragma once
// Routing::Multicast::MvpnTunnelEncapStatus: the MPLS tunnel encapsulation of the MVPN routes of one client and address
// family. The route-computation side also keeps one of its own, the merged status "MergedTunnelEncapStatus". Registered
// by its type name. Routing::Multicast::MvpnVrfTunnelEncapStatus: the encapsulation tunnels of one VRF, by MVPN route
// and by route and interface; one change per entry, carrying the previous value.

#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/l3/Vrf.h"
#include "pkg/mvpn/MulticastTreeId.h"
#include "pkg/mvpn/MvpnClient.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast {

struct MvpnRouteKey {
  Nivo::IpGenAddr source;
  Nivo::IpGenAddr group;

  MvpnRouteKey() = default;
  MvpnRouteKey(Nivo::IpGenAddr s, Nivo::IpGenAddr g) : source(std::move(s)), group(std::move(g)) {}
  ZEL_VALUE_FIELDS(MvpnRouteKey, "Routing::Multicast::MvpnRouteKey", source, group);
};

struct MvpnRouteIntfKey {
  MvpnRouteKey routeKey;
  Nivo::IntfId intfId;

  MvpnRouteIntfKey() = default;
  MvpnRouteIntfKey(MvpnRouteKey r, Nivo::IntfId i) : routeKey(std::move(r)), intfId(i) {}
  ZEL_VALUE_FIELDS(MvpnRouteIntfKey, "Routing::Multicast::MvpnRouteIntfKey", routeKey, intfId);
};

struct MvpnEncapTunnel {
  MulticastTreeId encapTunnel;

  MvpnEncapTunnel() = default;
  explicit MvpnEncapTunnel(MulticastTreeId t) : encapTunnel(std::move(t)) {}
  ZEL_VALUE_FIELDS(MvpnEncapTunnel, "Routing::Multicast::MvpnEncapTunnel", encapTunnel);
};

struct MvpnEncapIntfTunnel {
  MulticastTreeId encapTunnel;

  MvpnEncapIntfTunnel() = default;
  explicit MvpnEncapIntfTunnel(MulticastTreeId t) : encapTunnel(std::move(t)) {}
  ZEL_VALUE_FIELDS(MvpnEncapIntfTunnel, "Routing::Multicast::MvpnEncapIntfTunnel", encapTunnel);
};

class MvpnVrfTunnelEncapStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrEncapTunnel_, "encapTunnel");
  ZEL_ATTR_ID(attrEncapIntfTunnel_, "encapIntfTunnel");

  using Zel::Entity::Entity;

  using EncapTunnels = Zel::MapAttr<MvpnRouteKey, MvpnEncapTunnel>;
  using EncapIntfTunnels = Zel::MapAttr<MvpnRouteIntfKey, MvpnEncapIntfTunnel>;
  EncapTunnels const &encapTunnel() const noexcept { return encapTunnel_; }
  // Null when the route has no entry.
  MvpnEncapTunnel const *lookupEncapTunnel(MvpnRouteKey const &k) const { return encapTunnel_.find(k); }
  void encapTunnelIs(MvpnRouteKey const &k, MvpnEncapTunnel v) { encapTunnel_.set(k, std::move(v)); }
  void encapTunnelDel(MvpnRouteKey const &k) { encapTunnel_.del(k); }
  EncapIntfTunnels const &encapIntfTunnel() const noexcept { return encapIntfTunnel_; }
  MvpnEncapIntfTunnel const *lookupEncapIntfTunnel(MvpnRouteIntfKey const &k) const { return encapIntfTunnel_.find(k); }
  void encapIntfTunnelIs(MvpnRouteIntfKey const &k, MvpnEncapIntfTunnel v) { encapIntfTunnel_.set(k, std::move(v)); }
  void encapIntfTunnelDel(MvpnRouteIntfKey const &k) { encapIntfTunnel_.del(k); }

 private:
  EncapTunnels encapTunnel_{this, attrEncapTunnel_};
  EncapIntfTunnels encapIntfTunnel_{this, attrEncapIntfTunnel_};
};

// Per VRF id the VRF's encapsulation status ("vrfStatus", each change publishing the id).
class MvpnTunnelEncapStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrfStatus_, "vrfStatus");
  using VrfStatuses = Zel::MapAttr<L3::VrfId, Vorn::Ptr<MvpnVrfTunnelEncapStatus>>;

  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af, MvpnClient client);

  VrfStatuses const &vrfStatus() const noexcept { return vrfStatus_; }
  Vorn::Ptr<MvpnVrfTunnelEncapStatus> vrfStatus(L3::VrfId id) const { return vrfStatus_.get(id); }
  bool vrfStatusHas(L3::VrfId id) const { return vrfStatus_.has(id); }
  // Returns the VRF's status, creating it when absent (publishers: tests, the merge machine).
  Vorn::Ptr<MvpnVrfTunnelEncapStatus> vrfStatusIs(L3::VrfId id) {
    if (auto s = vrfStatus_.get(id)) return s;
    auto s = Vorn::make<MvpnVrfTunnelEncapStatus>(id.stringValue());
    vrfStatus_.set(id, s);
    return s;
  }
  Vorn::Ptr<MvpnVrfTunnelEncapStatus> vrfStatusDel(L3::VrfId id) { return vrfStatus_.del(id); }
  void vrfStatusDelAll() { vrfStatus_.delAll(); }

 private:
  VrfStatuses vrfStatus_{this, attrVrfStatus_};
};

}  // namespace Routing::Multicast
