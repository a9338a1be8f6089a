#pragma once
// The fixture of the MFIB intake tests: the route-state fixture's root and VRF "red", with the
// inputs the intake reads (IP status, PIM interface status, internal VLANs of Vlan10..Vlan40) and
// an MFIB adapter whose applications the tests fill in either table form.

#include <set>
#include <string>

#include "MiraFixture.h"
#include "pkg/ip/IpGenStatus.h"
#include "pkg/routing/MfibVrfAdapter.h"
#include "pkg/routing/PimIntfStatus.h"
#include "pkg/routing/SparseModeStatus.h"

namespace MiraTest {

using Routing::Multicast::Fib::MfibAppType;
using Routing::Multicast::Fib::MfibVrfAdapter;
using VeskStatus = Vesk::Multicast::Fib::Status;
using VeskRoute = Vesk::Multicast::Fib::Route;
using PelgarStatus = Pelgar::Multicast::Fib::Status;
using PelgarRoute = Pelgar::Multicast::Fib::Route;

inline Nivo::IntfId vlanIntf(unsigned v) { return Nivo::IntfId(fmt::format("Vlan{}", v)); }
inline RouteKey starG(std::string const &g) { return RouteKey(Nivo::IpGenAddr(), Nivo::IpGenAddr(g)); }
inline RouteKey sg(std::string const &s, std::string const &g) {
  return RouteKey(Nivo::IpGenAddr(s), Nivo::IpGenAddr(g));
}

// A Vesk route value with its iif, route priority and notify interface; (*,G) keys carry the flag.
inline VeskRoute veskRoute(RouteKey const &k, Nivo::IntfId iif, std::uint8_t priority = 1,
                           Nivo::IntfId notify = Nivo::IntfId()) {
  VeskRoute r(k);
  r.iif = iif;
  r.notify = notify;
  r.routePriority = priority;
  if (k.isStarG()) r.routeFlags |= Routing::Multicast::Fib::RouteFlag::starG;
  return r;
}

class MfibFixture : public MiraFixture {
 protected:
  void SetUp() override {
    MiraFixture::SetUp();
    ipStatus = Vorn::make<Ip::Status>("ip");
    ipGenStatus = Vorn::make<IpGen::Ipv4Status>(ipStatus);
    pimIntfStatus = Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pim");
    sparseModeStatus = Vorn::make<Routing::Multicast::Fib::SparseModeStatus>("sm");
    intfVlanIdTable = Vorn::make<IntfVlanId::Table>("intfVlan");
    for (unsigned v : {10u, 20u, 30u, 40u}) intfVlanIdTable->internalVlanIdIs(vlanIntf(v), Bridging::VlanIdOrNone(v));
    adapter = Vorn::make<MfibVrfAdapter>("red");
    pimEnabled = Vorn::make<Fanorel::PimEnabled>();
  }
  void TearDown() override {
    mira2 = nullptr;
    MiraFixture::TearDown();
  }

  // The VRF's Mira with every input the intake reads, routing enabled, fed by `adapter`.
  Vorn::Ptr<Mira> makeMfibMira(Vorn::Ptr<MrouteTable> const &t, Vorn::Ptr<MfibVrfAdapter> const &a) {
    auto const &clock = Zel::ActivityFacility::clock();
    auto m = Mira::MiraIs(t->vrfName(), t, nullptr, nullptr, nullptr, nullptr, mfibConfig, status, clock, clock,
                          intfVlanIdTable, Fanorel::LagOperation::keepLag, pimEnabled, routingGenInfo, nullptr, nullptr,
                          staticNatInfo, reviewInfo, ipGenStatus, pimIntfStatus, nullptr, mbrIntf, sparseModeStatus,
                          changeSet, root.get());
    root->miraIs(m);
    m->nsfMiraEnabledIs(true);
    m->mfibVrfAdapterIs(a);
    return m;
  }
  void makeMfibMira() { mira = makeMfibMira(table, adapter); }

  Vorn::Ptr<VeskStatus> veskApp(MfibAppType app, std::string const &name,
                                Vorn::Ptr<MfibVrfAdapter> const &a = nullptr) {
    auto s = Vorn::make<VeskStatus>(name);
    (a ? a : adapter)->veskPtrIs(app, s);
    return s;
  }
  Vorn::Ptr<PelgarStatus> pelgarApp(MfibAppType app, Vorn::Ptr<MfibVrfAdapter> const &a = nullptr) {
    auto s = Vorn::make<PelgarStatus>(fmt::format("pelgar{}", static_cast<unsigned>(app)));
    s->appTypeIs(app);
    (a ? a : adapter)->pelgarPtrIs(app, s);
    return s;
  }
  Fanorel::MfibRouteSm &sm(MfibAppType app, Vorn::Ptr<Mira> const &m = nullptr) {
    auto s = (m ? m : mira)->mfibRouteSm(app);
    EXPECT_TRUE(s) << "no intake machine for the application";
    return *s;
  }
  // The keys queued dirty since the last call, emptying the queue.
  std::multiset<RouteKey> takeQueued(Vorn::Ptr<Mira> const &m = nullptr) {
    auto &mm = m ? m : mira;
    std::multiset<RouteKey> keys;
    while (mm->dirtyMrouteCount() > 0) keys.insert(mm->dirtyMrouteDeq());
    return keys;
  }

  Vorn::Ptr<Ip::Status> ipStatus;
  Vorn::Ptr<IpGen::Status> ipGenStatus;
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus;
  Vorn::Ptr<Routing::Multicast::Fib::SparseModeStatus> sparseModeStatus;
  Vorn::Ptr<Fanorel::PimEnabled> pimEnabled;
  Vorn::Ptr<MfibVrfAdapter> adapter;
  Vorn::Ptr<Mira> mira2;
};

}  // namespace MiraTest
