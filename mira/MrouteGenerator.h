#pragma once
// Fanorel::Agent: a tool entity that feeds the MFIB intake with generated routes. From a base
// number and an interface count it forms the route (1.2.3.4, 224.1.<base bits 15-8>.<bits 7-0>)
// with the VLAN interface of the base's low 16 bits as incoming and outgoing interface, and
// publishes it in the given MFIB status of either form. In the Vesk form each interface gets an
// output-interface index from a process-wide 8-bit counter (wrapping after 255), kept per
// interface in `intfOifIndex` and published in the status's index table.
//
//   auto agent = agentFactory("scale");
//   for (unsigned b = 0; b < 1000; ++b) agent->doMakeVeskRoutes(b, 2, status);
//
// Nothing of the system creates one; tests and scale tools do.

#include <cstdint>
#include <string>

#include "pkg/routing/PelgarMfib.h"
#include "pkg/routing/VeskMfib.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class MiraRoot;

class Agent : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIntfOifIndex_, "intfOifIndex");
  using IntfOifIndexes = Zel::MapAttr<Nivo::IntfId, Vesk::Multicast::Fib::IntfOifIndex>;

  using Zel::Entity::Entity;

  MiraRoot *mira() const noexcept { return mira_; }
  void miraIs(MiraRoot *m) noexcept { mira_ = m; }

  IntfOifIndexes const &intfOifIndex() const noexcept { return intfOifIndex_; }
  // An absent interface reads as no interface and index 512.
  Vesk::Multicast::Fib::IntfOifIndex intfOifIndex(Nivo::IntfId intf) const { return intfOifIndex_.get(intf); }
  void intfOifIndexIs(Vesk::Multicast::Fib::IntfOifIndex const &e) { intfOifIndex_.set(e.intfId, e); }
  Vesk::Multicast::Fib::IntfOifIndex intfOifIndexDel(Nivo::IntfId intf) { return intfOifIndex_.del(intf); }
  void intfOifIndexDelAll() { intfOifIndex_.delAll(); }

  // With intfCount 0 only the key is formed; 1 makes the VLAN interface the only output; 2 and
  // more also its incoming interface. The route is published in the status.
  void doMakeVeskRoutes(std::uint32_t base, std::uint32_t intfCount, Vorn::Ptr<Vesk::Multicast::Fib::Status> mfibVesk);
  void doMakePelgarRoutes(std::uint32_t base, std::uint32_t intfCount,
                          Vorn::Ptr<Pelgar::Multicast::Fib::Status> mfibPelgar);

  static Routing::Multicast::Fib::IpGenRouteKey routeKey(std::uint32_t base);
  static Nivo::IntfId vlanIntf(std::uint32_t base);

 private:
  MiraRoot *mira_ = nullptr;
  IntfOifIndexes intfOifIndex_{this, attrIntfOifIndex_};
};

inline Vorn::Ptr<Agent> agentFactory(std::string const &name) { return Vorn::make<Agent>(name); }

}  // namespace Fanorel
