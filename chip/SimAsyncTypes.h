#pragma once
// The book-keeping values of the simulated asynchronous switch chip: the route a handle was
// allocated for, the two kinds of transaction id, and the list of ingress transactions held back
// behind one output-set transaction.

#include <cstdint>
#include <ostream>
#include <string>

#include "pkg/routing/IpGenRouteKey.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"
#include "zel/ValueFields.h"

namespace Fanorel {

// The route key and accepting VLAN a route handle was allocated for; the default stands for none.
// Ordered by hash only, as the chip's reverse map is; the map itself is a hash map.
struct SimRouteHandle {
  Routing::Multicast::Fib::IpGenRouteKey routeKey;
  std::uint16_t vlan = 0;

  SimRouteHandle() = default;
  SimRouteHandle(Routing::Multicast::Fib::IpGenRouteKey const &k, std::uint16_t v) : routeKey(k), vlan(v) {}

  bool operator==(SimRouteHandle const &o) const noexcept { return vlan == o.vlan && routeKey == o.routeKey; }
  bool operator<(SimRouteHandle const &o) const noexcept { return hash() < o.hash(); }
  // The key's hash, then the VLAN, through the runtime's hash mixing.
  std::uint32_t hash() const noexcept;
  // "Value('Fanorel::SimRouteHandle', ** {'routeKey': <key>, 'vlan': <n>})"
  std::string stringValue() const;
  friend std::ostream &operator<<(std::ostream &os, SimRouteHandle const &h) { return os << h.stringValue(); }
};

struct OifSetXactId {
  std::uint32_t value = 0;
  OifSetXactId() = default;
  explicit OifSetXactId(std::uint32_t v) : value(v) {}
  ZEL_VALUE_FIELDS(OifSetXactId, "Fanorel::OifSetXactId", value);
};

struct IngressXactId {
  std::uint32_t value = 0;
  IngressXactId() = default;
  explicit IngressXactId(std::uint32_t v) : value(v) {}
  ZEL_VALUE_FIELDS(IngressXactId, "Fanorel::IngressXactId", value);
};

// The ingress transactions waiting behind one output-set transaction.
class XactList : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrBlockedXact_, "blockedXact");
  using BlockedXactColl = Zel::MapAttr<IngressXactId, bool>;

  explicit XactList(OifSetXactId id) : oifSetId_(id) {}

  OifSetXactId oifSetId() const noexcept { return oifSetId_; }
  BlockedXactColl const &blockedXact() const noexcept { return blockedXact_; }
  bool blockedXactHas(IngressXactId id) const { return blockedXact_.has(id); }
  void blockedXactIs(IngressXactId id, bool v) { blockedXact_.set(id, v); }
  bool blockedXactDel(IngressXactId id) { return blockedXact_.del(id); }
  std::size_t blockedXacts() const noexcept { return blockedXact_.size(); }

 private:
  OifSetXactId const oifSetId_;
  BlockedXactColl blockedXact_{this, attrBlockedXact_};
};

}  // namespace Fanorel

template <>
struct std::hash<Fanorel::SimRouteHandle> {
  std::size_t operator()(Fanorel::SimRouteHandle const &h) const noexcept { return h.hash(); }
};
