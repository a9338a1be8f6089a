/*
 * Sets up and tears down the surroundings in which one MiraRoot runs, and gives tests the means to
 * feed it and watch it. SetUp resets state shared by the whole process, then creates the entity
 * manager, the local status and the trace sink. A test then calls build or buildInitialized, which
 * passes the fixture's own objects to the root through inputs. The publishing helpers write into
 * those same objects, so they work before the root exists as well as after, when its reactors
 * respond. TearDown releases the root before it undoes the rest.
 */
#pragma once
// The fixture of the routing-root tests: a fresh virtual loop and toggles, the local state, one
// family's inputs published in memory (MFIB configuration, routing information, local VRF
// statuses, the state-database MFIB directory, IP status, internal VLANs, hardware status), a
// state-database entity manager, and helpers to publish a VRF input by input. The RPF socket
// stays closed unless a test opens it through the packet-socket seam.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kordex/EntityManager.h"
#include "log/Toggle.h"
#include "mira/MiraRoot.h"
#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"
#include "tumo/Sys.h"
#include "zel/Assert.h"

namespace MiraRootTest {

using Fanorel::MiraRoot;
using Nivo::AddressFamily;

inline L3::VrfName vrf(char const *name) { return L3::VrfName(name); }
inline Nivo::IntfId intf(char const *name) { return Nivo::IntfId(name); }

// A director stand-in: the root clones the bag's route director without knowing its type.
class FakeDirector : public Vorn::Node {
 public:
  explicit FakeDirector(int generation = 0) : generation(generation) {}
  // The clone's generation is one higher, so a test can tell it from the original: 0 gives 1, and
  // a clone of that gives 2.
  Vorn::Ptr<FakeDirector> clone() const { return Vorn::make<FakeDirector>(generation + 1); }
  int const generation;
};

class MiraRootFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    Toggle::reset();
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(true);
    // This local hides the member of the same name, which stays unset until inputs runs.
    auto const *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite and test names keep paths apart, as in
    // rootTest/IntfConfigTest.RemovingAMiraRemovesItsReactors. All of them lie under rootTest, so
    // TearDown can delete that one entity.
    rootPath = std::string("rootTest/") + info->test_suite_name() + "." + info->name();
    em = Vorn::make<Kordex::EntityManager>("rootTestEm", rootPath);
    localStatus = Fanorel::LocalStatus::LocalStatusIs();
    // The sink captures this fixture, so TearDown has to replace it before the fixture is
    // destroyed.
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
    Flitlog::clear();
  }
  void TearDown() override {
    // The root goes first, while the sink and the entity tree are still in place. A derived
    // fixture that holds objects of the root drops them before calling this, as IntfConfigTest
    // does with its Mira.
    root = nullptr;
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Zel::globalDir()->deleteEntity("rootTest");
    Zel::Sys::packetSocketBackendIs({});
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(false);
    Toggle::reset();
    Tumo::eventLoop().resetForTest();
  }

  // The family's inputs over the fixture's objects.
  MiraRoot::Inputs inputs(AddressFamily af = AddressFamily::ipv4) {
    auto const las = localStatus->afStatusIs(af);
    info = Fanorel::MiraRootInfo::MiraRootInfoIs();
    info->localStatusIs(localStatus);
    info->localAfStatusIs(las);
    info->multicastIntfsAppDirIs(appDir);
    info->routeDirectorIs(routeDirector);
    MiraRoot::Inputs in;
    in.mrouteTableColl = las->mrouteTableCollIs();
    in.clock = localStatus->clock();
    in.mfibVrfConfig = mfibVrfConfig;
    in.mfibDir = mfibDir;
    in.status = status;
    in.fastdropClock = localStatus->clock();
    in.fastdropLogClock = localStatus->clock();
    in.intfVlanIdTable = intfVlanIdTable;
    in.routingInfoDir = routingInfoDir;
    in.reviewInfo = localStatus->reviewInfoIs();
    in.allVrfStatusLocal = allVrfStatusLocal;
    // Each family wraps its own status object. intfIs writes only to ipStatus, so an IPv6 root is
    // not given the interfaces published through it.
    if (af == AddressFamily::ipv4)
      in.ipGenStatus = Vorn::make<IpGen::Ipv4Status>(ipStatus);
    else
      in.ipGenStatus = Vorn::make<IpGen::Ipv6Status>(ip6Status);
    in.prefixMrouteStatusDir = prefixMrouteStatusDir;
    in.boundaryFastdropStatusColl = las->boundaryFastdropStatusCollIs();
    in.tunnelConfigDirColl = tunnelConfigDirColl;
    in.tunnelStatusDirColl = tunnelStatusDirColl;
    in.info = info;
    return in;
  }
  Vorn::Ptr<MiraRoot> build(AddressFamily af = AddressFamily::ipv4) {
    root = MiraRoot::MiraRootIs(inputs(af));
    return root;
  }
  // Setting the entity manager starts the initial population, which also takes in what was
  // published earlier. Use build alone to check that reactors wait for this step.
  Vorn::Ptr<MiraRoot> buildInitialized(AddressFamily af = AddressFamily::ipv4) {
    build(af);
    root->entityManagerIs(em);
    return root;
  }

  // The four inputs of a VRF, one by one; `fullVrf` publishes all four.
  void mfibConfigIs(char const *name) { mfibVrfConfig->configIs(name)->mcastRoutingEnabledIs(true); }
  void routingInfoIs(char const *name) {
    auto i = Vorn::make<Routing::RoutingGenInfo>(name);
    // The flag is set before the object enters the directory, so a running root finds routing
    // already enabled when the entry appears.
    i->vrfRoutingEnabledIs(true);
    routingInfoDir->entityIs(i);
  }
  void localVrfIs(char const *name) { allVrfStatusLocal->vrfIs(vrf(name)); }
  void mfibIs(char const *name) { mfibDir->entityIs(Vorn::make<Zel::Dir>(name)); }
  void fullVrf(char const *name) {
    mfibConfigIs(name);
    routingInfoIs(name);
    localVrfIs(name);
    mfibIs(name);
  }
  // An interface of a VRF on an internal VLAN (0: none).
  void intfIs(char const *name, char const *vrfName, std::uint16_t vlan) {
    ipStatus->ipIntfStatusIs(intf(name), vrf(vrfName));
    // Zero leaves an earlier table entry as it is: publishing Vlan10 with 10 and then with 0 keeps
    // VLAN 10.
    if (vlan) intfVlanIdTable->internalVlanIdIs(intf(name), Bridging::VlanIdOrNone(vlan));
  }

  // Counts records, not occurrences, so a record containing the text twice adds one. Records pile
  // up from SetUp on.
  std::size_t traced(std::string const &part) const {
    return static_cast<std::size_t>(std::count_if(
        traces.begin(), traces.end(), [&](std::string const &t) { return t.find(part) != std::string::npos; }));
  }
  static std::size_t ringTraced(std::string const &part) {
    auto const lines = Flitlog::lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](Flitlog::Line const &l) { return l.text.find(part) != std::string::npos; }));
  }
  void runUntilIdle() { Tumo::eventLoop().runUntilIdle(); }

  std::string rootPath;
  Vorn::Ptr<Kordex::EntityManager> em;
  Vorn::Ptr<Fanorel::LocalStatus> localStatus;
  Vorn::Ptr<Fanorel::MiraRootInfo> info;
  Vorn::Ptr<FakeDirector> routeDirector = Vorn::make<FakeDirector>();
  Vorn::Ptr<Zel::Dir> appDir = Vorn::make<Zel::Dir>("application");
  Vorn::Ptr<Routing::Multicast::Fib::VrfConfig> mfibVrfConfig =
      Vorn::make<Routing::Multicast::Fib::VrfConfig>("vrfConfig");
  Vorn::Ptr<Zel::Dir> mfibDir = Vorn::make<Zel::Dir>("fib");
  Vorn::Ptr<Zel::Dir> routingInfoDir = Vorn::make<Zel::Dir>("routingInfo");
  Vorn::Ptr<Zel::Dir> prefixMrouteStatusDir = Vorn::make<Zel::Dir>("prefixStatus");
  Vorn::Ptr<Ip::AllVrfStatusLocal> allVrfStatusLocal = Vorn::make<Ip::AllVrfStatusLocal>("local");
  Vorn::Ptr<Ip::Status> ipStatus = Vorn::make<Ip::Status>("ip");
  Vorn::Ptr<Ip6::Status> ip6Status = Vorn::make<Ip6::Status>("ip6");
  Vorn::Ptr<IntfVlanId::Table> intfVlanIdTable = Vorn::make<IntfVlanId::Table>("intfVlanId");
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status =
      Vorn::make<Routing::Multicast::Fib::Hardware::Status>("status");
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> tunnelConfigDirColl = Multicast::Tunnel::ConfigDirColl::ConfigDirCollIs();
  Vorn::Ptr<Multicast::Tunnel::StatusDirColl> tunnelStatusDirColl = Multicast::Tunnel::StatusDirColl::StatusDirCollIs();
  Vorn::Ptr<MiraRoot> root;
  std::vector<std::string> traces;
};

}  // namespace MiraRootTest
