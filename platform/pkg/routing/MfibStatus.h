#pragma once
// Routing::Multicast::Fib::Status: the MFIB status of one address family (not the Pelgar or Vesk
// route tables of the same last name). It holds the multicast boundary of each interface that has
// one, keyed by interface name; Nivo::IntfBoundaryStatus is that boundary: group prefixes, true
// for a boundary (deny) prefix. The routing agent writes both; the boundary machines read them.
//
//   auto b = status->intfBoundaryStatusIs("Vlan10");
//   b->boundaryIs(Nivo::IpGenPrefix("239.1.0.0/16"), true);
//
// Every change publishes its key: the interface name, the prefix. Replacing an interface's
// boundary by another object (a re-publication) is a change of its entry.

#include <string>

#include "nivo/IpGenPrefix.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Nivo {

// The boundary of one interface, named after it. False and absence both mean "no boundary".
class IntfBoundaryStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrBoundary_, "boundary");
  using Boundaries = Zel::MapAttr<IpGenPrefix, bool>;

  using Zel::Entity::Entity;

  Boundaries const &boundary() const noexcept { return boundary_; }
  bool boundary(IpGenPrefix const &p) const { return boundary_.get(p); }
  bool boundaryHas(IpGenPrefix const &p) const { return boundary_.has(p); }
  std::size_t boundaryCount() const noexcept { return boundary_.size(); }
  void boundaryIs(IpGenPrefix const &p, bool deny) { boundary_.set(p, deny); }
  // Nothing happens when absent.
  void boundaryDel(IpGenPrefix const &p) { boundary_.del(p); }
  void boundaryDelAll() { boundary_.delAll(); }

 private:
  Boundaries boundary_{this, attrBoundary_};
};

}  // namespace Nivo

namespace Routing::Multicast::Fib {

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIntfBoundaryStatus_, "intfBoundaryStatus");
  using IntfBoundaryStatuses = Zel::MapAttr<std::string, Vorn::Ptr<Nivo::IntfBoundaryStatus>>;

  using Zel::Entity::Entity;

  IntfBoundaryStatuses const &intfBoundaryStatus() const noexcept { return intfBoundaryStatus_; }
  Vorn::Ptr<Nivo::IntfBoundaryStatus> intfBoundaryStatus(std::string const &intf) const {
    return intfBoundaryStatus_.get(intf);
  }
  std::size_t intfBoundaryStatusCount() const noexcept { return intfBoundaryStatus_.size(); }
  // Creates the interface's boundary or returns the present one.
  Vorn::Ptr<Nivo::IntfBoundaryStatus> intfBoundaryStatusIs(std::string const &intf);
  // Inserts or replaces the interface's boundary; null throws Zel::NullArgumentException.
  void intfBoundaryStatusIs(std::string const &intf, Vorn::Ptr<Nivo::IntfBoundaryStatus> const &b);
  // Nothing happens when absent.
  Vorn::Ptr<Nivo::IntfBoundaryStatus> intfBoundaryStatusDel(std::string const &intf) {
    return intfBoundaryStatus_.del(intf);
  }

 private:
  IntfBoundaryStatuses intfBoundaryStatus_{this, attrIntfBoundaryStatus_};
};

}  // namespace Routing::Multicast::Fib
