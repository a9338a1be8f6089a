#pragma once
// Fanorel::EncapGroupStatus: the underlay (encapsulation) multicast groups that VXLAN multicast
// tunnels use, each with the EVPN domain that uses it (1 local, 2 remote). The local shared state
// holds the merged set, each family's local state the groups of its overlay; every instance
// lives as long as its owner, so entries a writer leaves behind stay until a later writer
// reconciles them.
//
// A change of `group` publishes the group address (and the previous domain); readers re-read
// the collection: a present key is an insertion or a change, an absent one a removal. Setting a
// group to the domain it has publishes nothing, nor does removing an absent group.
//
//   status->groupIs(Nivo::IpGenAddr("239.1.1.1"), Irb::Multicast::Domain::local);

#include "pkg/iptunnel/UnderlayRoute.h"
#include "pkg/irb/Domain.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

class EncapGroupStatus : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrGroup_, "group");
  using UnderlayAddr = Routing::Multicast::UnderlayAddr;
  using Domain = Irb::Multicast::Domain;
  using Groups = Zel::MapAttr<UnderlayAddr, Domain>;

  EncapGroupStatus() = default;
  static Vorn::Ptr<EncapGroupStatus> EncapGroupStatusIs() { return Vorn::make<EncapGroupStatus>(); }

  Groups const &groupColl() const noexcept { return group_; }
  std::size_t groupCount() const noexcept { return group_.size(); }
  bool groupHas(UnderlayAddr const &g) const { return group_.has(g); }
  // The group's domain; none (0) for an absent group, so readers that must tell test groupHas.
  Domain group(UnderlayAddr const &g) const { return group_.get(g); }
  // Inserts or updates; an unchanged domain publishes nothing.
  void groupIs(UnderlayAddr const &g, Domain d) { group_.set(g, d); }
  // The removed domain, or none (0) for an absent group, which publishes nothing.
  Domain groupDel(UnderlayAddr const &g) { return group_.del(g); }
  // One removal notice per group when somebody listens, else a silent clear.
  void groupDelAll() { group_.delAll(); }

  std::string describe() const override { return "Fanorel::EncapGroupStatus"; }

 private:
  Groups group_{this, attrGroup_};
};

inline Vorn::Ptr<EncapGroupStatus> encapGroupStatusFactory() { return Vorn::make<EncapGroupStatus>(); }

}  // namespace Fanorel
