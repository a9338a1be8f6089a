#pragma once
// The inputs of the boundary fastdrop machines beside those of the TCAM machines: the kernel MFIB
// status (virtual-interface indexes), the routing hardware status, the VRFs' local status and MFIB
// configuration, and a status collection. Every kernel socket is a Zel::Sys backend socketpair, so
// an upcall reaches a machine either injected into its endpoint or sent to the socket's test end.
// Kernel upcalls are built by upcall().

#include <unistd.h>

#include <vector>

#include "BoundaryFixture.h"
#include "boundary/BoundaryFastdropRootSm.h"
#include "boundary/BoundaryFastdropSm.h"
#include "boundary/MrtUpcall.h"
#include "pkg/ip/AllVrfStatusLocal.h"
#include "pkg/routing/KernelMfibStatus.h"
#include "pkg/routing/RoutingHwStatus.h"
#include "pkg/routing/VrfConfig.h"
#include "state/local/BoundaryFastdropStatus.h"
#include "tumo/Sys.h"

namespace FastdropTest {

using namespace Fanorel::BoundaryFastdrop;
using BoundaryTest::pfx;
using Bytes = std::vector<std::uint8_t>;

inline Nivo::IpGenAddr addr(char const *a) { return Nivo::IpGenAddr(a); }
inline Nivo::IntfId intf(char const *name) { return Nivo::IntfId(name); }

// A kernel upcall: the igmpmsg fields over 20 bytes (plus `extra` bytes of the packet after it).
inline Bytes upcall(std::uint16_t vif, char const *source, char const *group, std::uint8_t type = 1,
                    std::size_t extra = 8) {
  return mrtUpcallMessage(vif, source, group, type, extra);
}

// The interface's trie in the status denies the group.
inline bool denied(Vorn::Ptr<Status> const &s, char const *i, char const *group) {
  auto const f = s->fastdrop(intf(i));
  if (!f || !f->denyPrefixTrie()) return false;
  return !BoundaryFastdropSm::isNoMatch(f->denyPrefixTrie()->longestMatch(Nivo::IpGenPrefix(addr(group), 32)));
}

class Fixture : public BoundaryTest::Fixture {
 protected:
  void SetUp() override {
    BoundaryTest::Fixture::SetUp();
    Zel::Sys::packetSocketBackendIs([this](int end, int, int) { testEnds.push_back(end); });
    vifs = kernel->statusIs(vrf);
    // Upcalls arrive on Vlan10 (vif 1), Vlan20 (vif 2) and Vlan30 (vif 3).
    vifs->vifIs(1, intf("Vlan10"));
    vifs->vifIs(2, intf("Vlan20"));
    vifs->vifIs(3, intf("Vlan30"));
  }
  void TearDown() override {
    sm = nullptr;
    Zel::Sys::packetSocketBackendIs({});
    for (int end : testEnds) ::close(end);
    Tumo::eventLoop().readAdvanceIs(0);
    BoundaryTest::Fixture::TearDown();
  }

  // A machine for the VRF on the fixture's inputs, as the root builds it (without a root).
  Vorn::Ptr<BoundaryFastdropSm> makeSm() {
    return boundaryFastdropSmFactory(vrf, mrtPamFactory(Nivo::AddressFamily::ipv4, Nivo::NamespaceName("default")),
                                     coll->vrfStatusIs(vrf), mfib, vifs, hw, BoundarySmMode::system, nullptr);
  }
  void start() { sm = makeSm(); }
  // Replaces the machine by a new one over the same status, as a re-decision of the root does.
  void rebuild() {
    sm = nullptr;
    sm = makeSm();
  }
  Vorn::Ptr<Status> status() const { return coll->vrfStatusIs(vrf); }

  void inject(Bytes const &b) { sm->mrtPam()->pam()->inject(b); }
  void inject(std::uint16_t vif, char const *s, char const *g) { inject(upcall(vif, s, g)); }

  // The recorded sources of a group on an interface (empty: none, or no such group).
  std::vector<std::string> sources(char const *i, char const *g) const {
    std::vector<std::string> out;
    auto const f = status()->fastdrop(intf(i));
    auto const gi = f ? f->group(addr(g)) : nullptr;
    if (gi)
      for (auto const &[s, info] : gi->source()) out.push_back(s.stringValue());
    return out;
  }
  bool hasGroup(char const *i, char const *g) const {
    auto const f = status()->fastdrop(intf(i));
    return f && f->group(addr(g));
  }
  std::size_t groupCount(char const *i) const {
    auto const f = status()->fastdrop(intf(i));
    return f ? f->groupCount() : 0;
  }
  // Runs the deletion review to its end (virtual time moves from wake-up to wake-up).
  void review() { Tumo::eventLoop().advanceTime(5.0); }

  L3::VrfName const vrf{"default"};
  Vorn::Ptr<Routing::KernelMfib::StatusColl> kernel = Vorn::make<Routing::KernelMfib::StatusColl>("kernelMfib");
  Vorn::Ptr<Routing::KernelMfib::Status> vifs;
  Vorn::Ptr<Routing::Hardware::Status> hw = Vorn::make<Routing::Hardware::Status>("routingHw");
  Vorn::Ptr<StatusColl> coll = statusCollFactory();
  Vorn::Ptr<Ip::AllVrfStatusLocal> vrfLocal = Vorn::make<Ip::AllVrfStatusLocal>("allVrfStatusLocal");
  Vorn::Ptr<Routing::Multicast::Fib::VrfConfig> config = Vorn::make<Routing::Multicast::Fib::VrfConfig>("vrfConfig");
  Vorn::Ptr<BoundaryFastdropSm> sm;
  std::vector<int> testEnds;
};

}  // namespace FastdropTest
