#pragma once
// The whole-road scenario the road benchmarks share: one joined host, the bridging state of 20
// output VLANs and a LAG VLAN, three roomy chips, and 100k MFIB routes over them.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/AgentInputs.h"
#include "host/JoinedHost.h"
#include "log/Recorder.h"
#include "mira/RpfFailureSocket.h"
#include "tumo/EventLoop.h"

namespace RoadBench {

using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::MfibAppType;

inline constexpr std::uint32_t routeCount = 100000;
inline constexpr std::uint16_t sourceVlan = 10;
inline constexpr std::uint16_t firstVlan = 101;  // 20 output VLANs of four ports each
inline constexpr std::uint16_t outputVlans = 20;
inline constexpr std::uint16_t lagVlan = 200;   // three ports and Port-Channel1
// Every lagEvery-th route uses the LAG VLAN; a benchmark may set another share before it builds routes.
inline std::uint32_t lagEvery = 100;

inline std::string port(unsigned n) { return fmt::format("Ethernet{}", n); }

inline std::vector<std::string> vlanPorts(std::uint16_t vlan) {
  if (vlan == lagVlan) return {port(81), port(82), port(83), "Port-Channel1"};
  unsigned const base = 4u * (vlan - firstVlan);
  return {port(base + 1), port(base + 2), port(base + 3), port(base + 4)};
}

inline IpGenRouteKey routeKey(std::uint32_t i) {
  return IpGenRouteKey(Nivo::IpGenAddr(fmt::format("10.{}.{}.{}", 1 + i / 65536, i / 256 % 256, i % 256)),
                       Nivo::IpGenAddr(fmt::format("239.1.{}.{}", i / 250 % 250, 1 + i % 250)));
}

// Route i's two output VLANs.
inline std::vector<std::uint16_t> routeVlans(std::uint32_t i) {
  auto const a = static_cast<std::uint16_t>(i % outputVlans);
  auto const b = static_cast<std::uint16_t>((a + 1 + i / outputVlans % (outputVlans - 1)) % outputVlans);
  if (i % lagEvery == 0) return {static_cast<std::uint16_t>(firstVlan + a), lagVlan};
  return {static_cast<std::uint16_t>(firstVlan + a), static_cast<std::uint16_t>(firstVlan + b)};
}

// One joined host with the bridging state of the scenario and three roomy chips.
struct Road {
  Road() {
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(true);
    Log::stderrIs(false);
    Tumo::eventLoop().resetForTest();
    host = std::make_unique<Fanorel::JoinedHost>("bench/road");
    in = std::make_unique<Fanorel::AgentInputs>(*host->db(), *host->shm(), *host->intfVlanIds());
    in->vrfIs("default");
    in->routedVlanIs("default", sourceVlan);
    in->vlanIs(sourceVlan, {port(90)});
    for (std::uint16_t v = firstVlan; v < firstVlan + outputVlans; ++v) {
      in->routedVlanIs("default", v);
      in->vlanIs(v, vlanPorts(v));
    }
    in->routedVlanIs("default", lagVlan);
    in->vlanIs(lagVlan, vlanPorts(lagVlan));
    in->lagIs("Port-Channel1", {port(84), port(85)});
    chips.push_back(host->chipIs("Chip0", 0, 2 * routeCount, {}, 1u << 24));
    chips.push_back(host->chipIs("Chip1", 1, 2 * routeCount, {}, 1u << 24));
    chips.push_back(host->chipIs("Chip2", 2, 2 * routeCount, {}, 1u << 24));
    for (unsigned p = 1; p <= 90; ++p) chips[p * 3 / 91]->portIs(Nivo::IntfId(port(p)), true);
  }
  ~Road() {
    in.reset();
    host.reset();
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(false);
    Tumo::eventLoop().resetForTest();
  }

  void startComputation() {
    host->startComputation([](Fanorel::MiraConfig &c) { c.lagOperationIs(Fanorel::LagOperation::expandLag); });
  }
  void publish() {
    for (std::uint32_t i = 0; i < routeCount; ++i)
      in->mfibRouteIs("default", MfibAppType::sparsemode, 1, routeKey(i), sourceVlan, routeVlans(i));
  }
  void lagMemberIs(bool present) {
    in->lagMemberIs("Port-Channel1", port(85), present);
  }
  std::size_t programmed() const {
    std::size_t n = routeCount;
    for (auto const &c : chips) n = std::min<std::size_t>(n, c->simRouteCount());
    return n;
  }

  std::unique_ptr<Fanorel::JoinedHost> host;
  std::unique_ptr<Fanorel::AgentInputs> in;
  std::vector<Vorn::Ptr<Fanorel::SimSwitchChip>> chips;
};

}  // namespace RoadBench
