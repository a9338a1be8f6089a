#pragma once
// The prefix route tables exchanged with a platform that programs its own hardware: the requester
// writes one Fanorel::PrefixRouteKey per prefix route it wants into Fanorel::PrefixRouteConfig,
// and the platform answers per key in Fanorel::PrefixRouteStatus.
//
//   auto config = prefixRouteConfigFactory();
//   config->prefixRouteIs(PrefixRouteKey(prefix, intf, vlan));           // published when new
//   status->prefixRouteIs(key, PrefixStatusEntry(true));                 // the platform's answer
//
// The VLAN is part of the key: a route whose interface moves to another VLAN is another request.

#include <cstdint>

#include "nivo/IntfId.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/bridging/VlanId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Fanorel {

struct PrefixRouteKey {
  Nivo::IpGenPrefix prefix;
  Nivo::IntfId intfId;
  Bridging::VlanIdOrNone vlanId;

  PrefixRouteKey() = default;
  PrefixRouteKey(Nivo::IpGenPrefix const &p, Nivo::IntfId i, Bridging::VlanIdOrNone v)
      : prefix(p), intfId(i), vlanId(v) {}
  ZEL_VALUE_FIELDS(PrefixRouteKey, "Fanorel::PrefixRouteKey", prefix, intfId, vlanId);
};

// The platform's answer for one key: programmed or refused, and a generation of the answering
// party's choosing (a changed generation repeats an answer).
struct PrefixStatusEntry {
  bool status = false;
  std::uint32_t genId = 0;

  PrefixStatusEntry() = default;
  explicit PrefixStatusEntry(bool s, std::uint32_t g = 0) : status(s), genId(g) {}
  // Modulo 2^32.
  std::uint32_t genIdInc(std::uint32_t n) noexcept { return genId += n; }
  ZEL_VALUE_FIELDS(PrefixStatusEntry, "Fanorel::PrefixStatusEntry", status, genId);
};

class PrefixRouteConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrPrefixRoute_, "prefixRoute");
  using PrefixRoutes = Zel::SetAttr<PrefixRouteKey>;

  explicit PrefixRouteConfig(std::string name = "prefixRouteConfig") : Zel::Entity(std::move(name)) {}
  static Vorn::Ptr<PrefixRouteConfig> PrefixRouteConfigIs();

  PrefixRoutes const &prefixRoute() const noexcept { return prefixRoute_; }
  bool prefixRouteHas(PrefixRouteKey const &k) const { return prefixRoute_.has(k); }
  std::size_t prefixRouteCount() const noexcept { return prefixRoute_.size(); }
  // Published only when the key was absent.
  void prefixRouteIs(PrefixRouteKey const &k) { prefixRoute_.insert(k); }
  // Whether the key was present (published then).
  bool prefixRouteDel(PrefixRouteKey const &k) { return prefixRoute_.del(k); }
  void prefixRouteDelAll() { prefixRoute_.delAll(); }

 private:
  PrefixRoutes prefixRoute_{this, attrPrefixRoute_};
};

class PrefixRouteStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrPrefixRoute_, "prefixRoute");
  using PrefixRoutes = Zel::MapAttr<PrefixRouteKey, PrefixStatusEntry>;

  explicit PrefixRouteStatus(std::string name = "prefixRouteStatus") : Zel::Entity(std::move(name)) {}
  static Vorn::Ptr<PrefixRouteStatus> PrefixRouteStatusIs();

  PrefixRoutes const &prefixRoute() const noexcept { return prefixRoute_; }
  PrefixStatusEntry const *prefixRoute(PrefixRouteKey const &k) const { return prefixRoute_.find(k); }
  std::size_t prefixRouteCount() const noexcept { return prefixRoute_.size(); }
  // Inserts or replaces; published when new or when status or generation differ.
  void prefixRouteIs(PrefixRouteKey const &k, PrefixStatusEntry const &e) { prefixRoute_.set(k, e); }
  // Published when present.
  void prefixRouteDel(PrefixRouteKey const &k) { prefixRoute_.del(k); }
  void prefixRouteDelAll() { prefixRoute_.delAll(); }

 private:
  PrefixRoutes prefixRoute_{this, attrPrefixRoute_};
};

Vorn::Ptr<PrefixRouteConfig> prefixRouteConfigFactory();
Vorn::Ptr<PrefixRouteStatus> prefixRouteStatusFactory();

}  // namespace Fanorel
