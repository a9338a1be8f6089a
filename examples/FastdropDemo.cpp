/*
 * Builds the inputs of the boundary selection by hand, without the route-computation side, and
 * checks which of its two machines runs and what it produces. The card's feature mode decides
 * between them: restricted gives the fastdrop root, supported the TCAM machine. Most effects are
 * read right after the change that causes them, without running the loop; only the removal of
 * flows needs virtual time. Each stage leaves a flag, and the flags together decide the return
 * value.
 */
#include "FastdropDemo.h"

#include <fmt/core.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "boundary/MrtUpcall.h"
#include "boundary/BoundaryConfigSm.h"
#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "log/Recorder.h"
#include "pkg/hwepoch/HwEpochStatus.h"
#include "tumo/EventLoop.h"
#include "tumo/Sys.h"

namespace Example {

namespace {

using Fanorel::BoundaryFastdrop::Status;

std::vector<std::uint8_t> upcall(std::uint16_t vif, char const *source, char const *group, std::uint8_t type) {
  return Fanorel::BoundaryFastdrop::mrtUpcallMessage(vif, source, group, type);
}

// The same name is used to create the feature and later to look it up, so both must come from
// here. Being static, the string outlives the returned reference.
std::string const &tcamFeature() {
  static std::string const name = HwEpoch::stringValue(HwEpoch::EpochFeature::multicastBoundaryTcam);
  return name;
}

void printRecords(Status const &s) {
  std::size_t shown = 0;
  for (auto const &[intf, f] : s.fastdrop())
    for (auto const &[g, info] : f->group())
      for (auto const &[src, si] : info->source()) {
        fmt::print("    {} drops ({}, {})\n", intf.stringValue(), src.stringValue(), g.stringValue());
        ++shown;
      }
  // Flows are counted rather than interfaces, so an interface or group left without sources still
  // prints this line.
  if (!shown) fmt::print("    no flow recorded\n");
}

}  // namespace

int runFastdropDemo() {
  auto &loop = Tumo::eventLoop();
  Log::stderrIs(false);
  // The kernel socket is a socketpair: the demo runs the same everywhere.
  std::vector<int> kernelEnds;
  Zel::Sys::packetSocketBackendIs([&](int end, int, int) { kernelEnds.push_back(end); });

  auto const epoch = Vorn::make<HwEpoch::Status>("hwEpochStatus");
  // The mode is set before the selection is built, so it starts with the fastdrop root and the
  // later change exercises the switch.
  epoch->cardIs("FixedSystem")->featureIs(tcamFeature())->modeIs(HwEpoch::RestrictionStatus::modeRestricted);
  auto const config = Vorn::make<Routing::Multicast::Fib::VrfConfig>("mfibVrfConfig");
  config->configIs("default")->routingIs(true);
  auto const mfib = Vorn::make<Routing::Multicast::Fib::Status>("mfibStatus");
  auto const pim = Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pimIntfStatus");
  auto const sim = Fanorel::simFabricFactory("fastdropSim");
  auto const fabric = Fanorel::fabricFactory("fastdropFabric");
  auto const chip = sim->chipIs("Chip0", 0);
  chip->routeTotalIs(16);
  chip->opLog().enabledIs(false);
  fabric->chipIs(chip);
  auto const ivt = Vorn::make<IntfVlanId::Table>("intfVlanId");
  ivt->internalVlanIdIs(Nivo::IntfId("Vlan10"), Bridging::VlanIdOrNone(10));
  auto const vrfLocal = Vorn::make<Ip::AllVrfStatusLocal>("allVrfStatusLocal");
  auto const kernel = Vorn::make<Routing::KernelMfib::StatusColl>("kernelMfib");
  auto const vifs = kernel->statusIs(L3::VrfName("default"));
  vifs->vifIs(1, Nivo::IntfId("Vlan10"));
  vifs->vifIs(2, Nivo::IntfId("Vlan20"));
  auto const hw = Vorn::make<Routing::Hardware::Status>("routingHwStatus");

  auto sel = Fanorel::boundaryConfigSmFactory(epoch, "FixedSystem", config, mfib, pim, fabric, ivt, vrfLocal, kernel,
                                              hw);
  // Both conditions matter: the fastdrop root must exist and the TCAM machine must not, as only
  // one may handle the boundaries.
  bool const fastdropRuns = sel->fastdropBoundarySm() && !sel->tcamBoundarySm();
  fmt::print("the card lacks TCAM boundaries: the fastdrop root runs ({}), the TCAM machine {}\n",
             fastdropRuns ? "yes" : "no", sel->tcamBoundarySm() ? "too" : "not");
  auto const vrfSm = fastdropRuns ? sel->fastdropBoundarySm()->boundaryFastdropSm(L3::VrfName("default")) : nullptr;
  if (!vrfSm) {
    fmt::print("unexpected: no boundary fastdrop machine for the VRF default\n");
    return 1;
  }
  auto const status = sel->fastdropStatusColl()->vrfStatus(L3::VrfName("default"));

  fmt::print("Vlan10 (kernel vif 1) gets the boundary 239.0.0.0/8; four upcalls arrive\n");
  mfib->intfBoundaryStatusIs("Vlan10")->boundaryIs(Nivo::IpGenPrefix("239.0.0.0/8"), true);
  auto const pam = vrfSm->mrtPam()->pam();
  // Built as a valid type-1 message and then cut to 12 bytes, so its length is the only thing
  // wrong with it. It has a source of its own, so accepting it would show up as an extra flow.
  auto shortOne = upcall(1, "10.1.1.2", "239.1.2.3", 1);
  shortOne.resize(12);
  pam->inject(upcall(1, "10.1.1.1", "239.1.2.3", 1));  // no cache entry, inside the boundary
  pam->inject(upcall(1, "10.1.1.1", "225.1.1.1", 1));  // no cache entry, outside it
  pam->inject(upcall(1, "10.1.1.3", "239.1.2.3", 2));  // another kind of upcall
  pam->inject(shortOne);                                 // no upcall the kernel sends
  printRecords(*status);
  fmt::print("    no-cache upcalls matched against the trie {}, short messages dropped {}, flows {}\n",
             vrfSm->noCacheCounter(), vrfSm->drops().tooShort, status->flowCount());
  bool const recorded = status->flowCount() == 1 && vrfSm->noCacheCounter() == 2 && vrfSm->drops().tooShort == 1;

  fmt::print("the prefix goes: its flows are marked, the deletion review removes them a moment later\n");
  mfib->intfBoundaryStatus("Vlan10")->boundaryDel(Nivo::IpGenPrefix("239.0.0.0/8"));
  // Read before the clock moves: deleting the prefix must not remove the flow at once, only after
  // the delay.
  bool const stillThere = status->flowCount() == 1;
  double const t0 = loop.now();
  loop.advanceTime(0.5);
  fmt::print("  after {:.2f} s of virtual time:\n", loop.now() - t0);
  printRecords(*status);
  bool const removed = stillThere && status->flowCount() == 0;

  fmt::print("the card gains TCAM boundaries: the TCAM machine takes over in the same reaction\n");
  // The boundary is put back while the fastdrop root still runs, so the TCAM machine finds a
  // prefix to program as soon as it takes over.
  mfib->intfBoundaryStatus("Vlan10")->boundaryIs(Nivo::IpGenPrefix("239.0.0.0/8"), true);
  epoch->card("FixedSystem")->feature(tcamFeature())->modeIs(HwEpoch::RestrictionStatus::modeSupported);
  bool const tcamRuns = sel->tcamBoundarySm() && !sel->fastdropBoundarySm();
  for (auto const &[handle, r] : chip->simRouteColl())
    fmt::print("  chip Chip0 handle {}: drop source {} group {} accepting VLAN {}\n", handle.value(),
               r->key().sg.source().stringValue(), r->key().sg.group().stringValue(), r->key().vlanId.value());
  // One boundary prefix on one interface and a single chip give exactly one drop route.
  bool const programmed = chip->simRouteCount() == 1;

  // The selection is released first, so its machines are gone before the backend is cleared and
  // the far ends of their sockets are closed.
  sel = nullptr;
  Zel::Sys::packetSocketBackendIs({});
  for (int end : kernelEnds) ::close(end);
  Log::stderrIs(true);
  bool const ok = fastdropRuns && recorded && removed && tcamRuns && programmed;
  if (!ok) fmt::print("unexpected: a flow was not recorded or not removed, or TCAM did not take over\n");
  return ok ? 0 : 1;
}

}  // namespace Example
