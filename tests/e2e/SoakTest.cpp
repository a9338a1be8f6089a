// The whole road under seeded random edits: MFIB routes of two applications published, replaced
// and withdrawn, ports leaving and rejoining forwarding, snooped members and mrouter ports coming
// and going (on the snooped VLAN and on one that snooping reaches only then), ports joining and
// leaving VLANs, LAG members changing, ports' egress VLAN translations edited, republished and
// withdrawn, routes replicating into GRE tunnels whose encapsulation versions move on (each
// version carries the tunnel out of another port), chips losing and regaining room and their
// interfaces not being ready for a while, two routes sharing one entry until one of them moves
// on. After each quiet period every chip holds exactly what the route tables
// and the flood-set table say and no output set its routes do not use, the hardware status and
// the failure counters agree with the chips, the shared-memory tables hold the route tables, the
// flood-set table holds a route for every VLAN and snooped group, and the tables and every flood
// set hold what a full recomputation gives. At the end, with everything withdrawn while a chip was not ready, the chips
// have every entry back. A failure names its seed and step; the run replays with
// MCAST_SOAK_SEED=<seed>. MCAST_SOAK_STEPS sets the length (`make soak` runs a long one).

#include <chrono>
#include <cstdlib>
#include <random>

#include "RoadFixture.h"
#include "state/local/MiraHelper.h"
#include "state/tunnel/GreEncapDirs.h"

namespace E2e {
namespace {

std::uint64_t envNumber(char const *name, std::uint64_t fallback) {
  char const *v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// A platform whose GRE tunnels leave through the port their encapsulation version picks: Tunnel1
// by Ethernet3 in VLAN 20 at even versions and Ethernet8 in VLAN 30 at odd ones, Tunnel2 the other
// way round. A tunnel without status has no encapsulation.
class GreHook : public Fanorel::MiraHelper {
 public:
  Fanorel::TunnelPortVlanSet doGetMcastGreEncapInfo(
      Nivo::IntfId gre, Vorn::PtrConst<Fanorel::GreEncapStatus> const &status) const override {
    if (!status) return {};
    bool const odd = status->version() % 2 == 1;
    bool const first = gre == Nivo::IntfId("Tunnel1");
    Fanorel::PortVlanSet set;
    set.portVlanIs(odd != first ? Fanorel::PortVlan(Nivo::IntfId("Ethernet8"), 30)
                                : Fanorel::PortVlan(Nivo::IntfId("Ethernet3"), 20));
    return Fanorel::TunnelPortVlanSet(status->version(), set);
  }
};

class SoakTest : public RoadFixture {
 protected:
  static constexpr std::uint32_t roomyChip = 4096;
  // Steps between quiet periods.
  static constexpr std::uint64_t burst = 20;

  void SetUp() override {
    RoadFixture::SetUp();
    seed = envNumber("MCAST_SOAK_SEED", 1);
    if (seed == 0) seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    steps = envNumber("MCAST_SOAK_STEPS", 400);
    rng.seed(seed);
    // --- both families and the periphery programmers ---
    peripherySetUp();
    // --- end of both families and the periphery programmers ---
    // Two GRE tunnel interfaces routed in VRF default.
    in->routedIntfIs("default", "Tunnel1", 101);
    in->routedIntfIs("default", "Tunnel2", 102);
    // LAGs expanded into their members, so that member changes change output sets.
    startDefault(roomyChip, [](Fanorel::MiraConfig &c) {
      c.lagOperationIs(Fanorel::LagOperation::expandLag);
      c.greMcastSupportedIs(true);
    });
    // The hosting agent asks for egress translations to be followed: their edits mark VLANs.
    host->miraRoot()->egrVlanXlateWithL3McastRequiredIs(true);
    host->config()->miraHelperIs(Nivo::AddressFamily::ipv4, Vorn::make<GreHook>());
    greStatus = host->db()->entityIs<Fanorel::GreEncapStatusInfo>("routing/multicast/gre/status");
    settle();
  }

  std::uint64_t pick(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); }
  bool coin() { return pick(2) == 1; }

  IpGenRouteKey keyOf(std::uint64_t i) const {
    return sg(fmt::format("10.0.{}.{}", i / 200, 1 + i % 200), fmt::format("239.1.{}.1", 1 + i % 3));
  }

  // One random edit; returns what it did, for the failure message.
  std::string edit() {
    static std::uint16_t const vlans[] = {10, 20, 30};
    static char const *const ports20[] = {"Ethernet2", "Ethernet3", "Port-Channel1"};
    static char const *const ports30[] = {"Ethernet4", "Ethernet7", "Ethernet8"};
    static char const *const groups[] = {"239.1.1.1", "239.1.2.1", "239.1.3.1"};
    // Members of neither VLAN, or of one, or of both once edits move them.
    static char const *const anyPorts[] = {"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4",
                                           "Ethernet7", "Ethernet8", "Port-Channel1"};
    if (pick(5) == 0) return peripheryEdit();  // both families and the periphery programmers
    switch (pick(16)) {
      case 0:
      case 1:
      case 2: {  // an application publishes or replaces a route, now and then into GRE tunnels
        auto const key = keyOf(pick(keys));
        bool const stat = pick(4) == 0;
        std::uint16_t const iif = vlans[pick(3)];
        std::vector<std::uint16_t> oifs;
        for (auto v : vlans)
          if (v != iif && coin()) oifs.push_back(v);
        std::vector<std::string> tunnels;
        for (char const *t : {"Tunnel1", "Tunnel2"})
          if (pick(3) == 0) tunnels.emplace_back(t);
        in->mfibRouteIs("default", stat ? MfibAppType::staticMroute : MfibAppType::sparsemode, stat ? 5 : 1, key, iif,
                        oifs, tunnels);
        return fmt::format("{} publishes {} on Vlan{} to {} VLANs and {} GRE tunnels", stat ? "static" : "sparsemode",
                           key.pretty(), iif, oifs.size(), tunnels.size());
      }
      case 13: {  // a GRE tunnel's encapsulation moves on, in both of its status collections
        std::string const tunnel = coin() ? "Tunnel1" : "Tunnel2";
        auto const id = Multicast::Tunnel::TunnelId::fromGreIntf(Nivo::IntfId(tunnel));
        std::uint64_t const version = ++greVersion[tunnel];
        greStatus->greEncapStatusIs(id)->versionIs(version);
        greStatus->tunnelStatusIs(id)->versionIs(version);
        return fmt::format("{} encapsulation version {}", tunnel, version);
      }
      case 15: {
        // Two routes published with one entry share its set; then the first alone moves on, to
        // one VLAN fewer, and either may go later.
        auto const a = keyOf(pick(keys)), b = keyOf(pick(keys));
        std::uint16_t const iif = vlans[pick(3)];
        std::vector<std::uint16_t> oifs;
        for (auto v : vlans)
          if (v != iif) oifs.push_back(v);
        in->mfibRouteIs("default", MfibAppType::sparsemode, 1, a, iif, oifs);
        in->mfibRouteIs("default", MfibAppType::sparsemode, 1, b, iif, oifs);
        Tumo::eventLoop().runUntilIdle();
        oifs.erase(oifs.begin() + static_cast<std::ptrdiff_t>(pick(oifs.size())));
        in->mfibRouteIs("default", MfibAppType::sparsemode, 1, a, iif, oifs);
        return fmt::format("{} and {} share Vlan{}'s entry, then {} forwards to {} VLAN only", a.pretty(), b.pretty(),
                           iif, a.pretty(), oifs.size());
      }
      case 3: {
        auto const key = keyOf(pick(keys));
        bool const stat = coin();
        in->mfibRouteDel("default", stat ? MfibAppType::staticMroute : MfibAppType::sparsemode, key);
        return fmt::format("{} withdraws {}", stat ? "static" : "sparsemode", key.pretty());
      }
      case 4: {
        bool const in20 = coin();
        std::string const port = in20 ? ports20[pick(3)] : ports30[pick(3)];
        bool const fwd = coin();
        in->portForwardingIs(in20 ? 20 : 30, port, fwd);
        return fmt::format("{} {} forwarding in VLAN {}", port, fwd ? "resumes" : "stops", in20 ? 20 : 30);
      }
      case 5:
      case 11: {
        // Mostly the snooped VLAN; now and then VLAN 20, which snooping reaches with its first group.
        bool const in20 = pick(4) == 0;
        char const *group = groups[pick(3)];
        std::string const port = in20 ? ports20[pick(3)] : ports30[pick(3)];
        bool const on = coin();
        in->snoopedMemberIs(in20 ? 20 : 30, group, port, on);
        return fmt::format("snooped member {} of {} in VLAN {} {}", port, group, in20 ? 20 : 30,
                           on ? "joins" : "leaves");
      }
      case 12: {
        // A port joins or leaves a VLAN's membership: configuration, topology and status.
        bool const in20 = coin();
        std::string const port = anyPorts[pick(std::size(anyPorts))];
        bool const on = coin();
        if (on)
          in->vlanPortIs(in20 ? 20 : 30, port, AgentInputs::PortState::forwarding);
        else
          in->vlanPortDel(in20 ? 20 : 30, port);
        return fmt::format("{} {} VLAN {}", port, on ? "joins" : "leaves", in20 ? 20 : 30);
      }
      case 6: {
        std::string const port = ports30[pick(3)];
        bool const on = coin();
        in->mrouterPortIs(30, port, on);
        return fmt::format("mrouter port {} {}", port, on ? "appears" : "goes");
      }
      case 7: {
        std::string const member = coin() ? "Ethernet5" : "Ethernet6";
        bool const on = coin();
        in->lagMemberIs("Port-Channel1", member, on);
        return fmt::format("LAG member {} {}", member, on ? "joins" : "leaves");
      }
      case 8: {
        auto &chip = *chips[pick(chips.size())];
        std::uint32_t const room = coin() ? roomyChip : static_cast<std::uint32_t>(pick(keys / 2));
        roomIs(chip, room);
        return fmt::format("{} has room for {} routes", chip.name(), room);
      }
      case 9: {
        // A chip's interfaces not ready yet: every route change that reaches it waits for a retry.
        auto &chip = *chips[pick(chips.size())];
        bool const ready = coin();
        readyIs(chip, ready);
        return fmt::format("{} {} ready", chip.name(), ready ? "is" : "is not");
      }
      case 10: {
        // The bridging status alone: the VLAN status change machine is the road that marks it.
        bool const in20 = coin();
        std::string const port = in20 ? ports20[pick(3)] : ports30[pick(3)];
        bool const on = coin();
        in->vlanPortStatusIs(in20 ? 20 : 30, port, on);
        return fmt::format("{} {} the status of VLAN {}", port, on ? "rejoins" : "leaves", in20 ? 20 : 30);
      }
      case 14: {
        // A port's egress translation of a VLAN comes or goes; now and then the port's whole
        // configuration is republished as another object or withdrawn.
        std::string const port = anyPorts[pick(std::size(anyPorts))];
        switch (pick(4)) {
          case 0:
            in->switchIntfConfigRepublish(port);
            return fmt::format("{} configuration republished", port);
          case 1:
            in->switchIntfConfigDel(port);
            return fmt::format("{} configuration withdrawn", port);
          default: {
            std::uint16_t const vlan = vlans[pick(3)];
            std::uint16_t const to = static_cast<std::uint16_t>(100 + pick(3));
            bool const on = coin();
            if (in->egressVlanXlateIs(port, vlan, to, on) && on) ++translationsAdded;
            return fmt::format("{} egress translation of VLAN {} {}", port, vlan, on ? fmt::format("to {}", to) : "goes");
          }
        }
      }
      default: {
        Tumo::eventLoop().runUntilIdle();
        return "events run";
      }
    }
  }

  // --- both families and the periphery programmers ---
  // The host routes IPv6 too (the unknown-multicast flood sets merged) and has bidirectional-PIM
  // chips; Vlan10 and Vlan20 have addresses, whose subnets become prefix routes while an
  // application registers a (*,G) route on the interface.
  void peripherySetUp() {
    ipv6 = true;
    for (std::uint32_t i = 0; i < 2; ++i) {
      groupChips.push_back(host->bidirGroupChipIs(fmt::format("GroupChip{}", i), i, 4));
      // Room for every VLAN's profile: a full DF chip refuses to replace a profile it holds.
      dfChips.push_back(host->bidirDfChipIs(fmt::format("DfChip{}", i), i, 8));
      dfChips6.push_back(host->bidirDfChipIs(fmt::format("DfChip6-{}", i), 2 + i, 8, Af::ipv6));
    }
  }
  static IpGenRouteKey keyOf6(std::uint64_t i) {
    return sg(fmt::format("2001:db8::{}", 1 + i), fmt::format("ff0e::1:{}", 1 + i % 3));
  }
  static IpGenRouteKey starGOf(std::uint64_t i) {
    return IpGenRouteKey(Nivo::IpGenAddr(), Nivo::IpGenAddr(fmt::format("239.5.{}.1", 1 + i)));
  }
  // IPv6 routes published and withdrawn; (*,G) registrations on Vlan10 and Vlan20 and those
  // interfaces' addresses changing; bidirectional group ranges, profiles and VRFs of both families.
  std::string peripheryEdit() {
    static std::uint16_t const vlans[] = {10, 20, 30};
    static char const *const subnets[] = {"10.1.{}.5/24", "10.2.{}.1/24", "10.3.{}.1/24"};
    static char const *const ranges4[] = {"239.100.0.0/16", "239.101.0.0/16", "239.102.0.0/16"};
    static char const *const ranges6[] = {"ff3e:100::/32", "ff3e:101::/32"};
    switch (pick(8)) {
      case 0: {
        auto const key = keyOf6(pick(keys6));
        std::uint16_t const iif = vlans[pick(3)];
        std::vector<std::uint16_t> oifs;
        for (auto v : vlans)
          if (v != iif && coin()) oifs.push_back(v);
        in->mfibRouteIs("default", MfibAppType::sparsemode, 1, key, iif, oifs);
        return fmt::format("sparsemode publishes {} on Vlan{} to {} VLANs", key.pretty(), iif, oifs.size());
      }
      case 1: {
        auto const key = keyOf6(pick(keys6));
        in->mfibRouteDel("default", MfibAppType::sparsemode, key);
        return fmt::format("sparsemode withdraws {}", key.pretty());
      }
      case 2: {
        auto const key = starGOf(pick(3));
        std::uint16_t const iif = coin() ? 10 : 20;
        if (coin()) {
          in->mfibRouteIs("default", MfibAppType::sparsemode, 1, key, iif, {30});
          return fmt::format("sparsemode registers {} on Vlan{}", key.pretty(), iif);
        }
        in->mfibRouteDel("default", MfibAppType::sparsemode, key);
        return fmt::format("sparsemode withdraws {}", key.pretty());
      }
      case 3: {
        std::string const intf = coin() ? "Vlan10" : "Vlan20";
        auto const addr = fmt::format(fmt::runtime(subnets[pick(3)]), intf == "Vlan10" ? 10 : 20);
        if (coin()) {
          in->activeAddrIs(intf, addr.c_str());
          return fmt::format("{} active address {}", intf, addr);
        }
        bool const on = coin();
        in->secondaryAddrIs(intf, addr.c_str(), on);
        return fmt::format("{} secondary address {} {}", intf, addr, on ? "comes" : "goes");
      }
      case 4: {
        bool const v6 = coin();
        char const *range = v6 ? ranges6[pick(2)] : ranges4[pick(3)];
        bool const on = coin();
        in->bidirGroupIs("default", range, on);
        return fmt::format("bidirectional range {} {}", range, on ? "comes" : "goes");
      }
      case 5: {
        Af const af = coin() ? Af::ipv4 : Af::ipv6;
        auto const intf = AgentInputs::vlanIntf(vlans[pick(3)]).stringValue();
        std::uint64_t const bitmap = pick(4);
        in->dfProfileIs("default", intf, bitmap, af);
        return fmt::format("{} profile of {} is {:#x}", Zel::enumText(af), intf, bitmap);
      }
      case 6: {
        Af const af = coin() ? Af::ipv4 : Af::ipv6;
        bool const on = pick(4) != 0;
        in->bidirVrfIs("default", on, af);
        return fmt::format("bidirectional PIM {} in the {} VRF", on ? "runs" : "stops", Zel::enumText(af));
      }
      default: {
        // A chip's driver frees room: the prefix routes waiting for it are retried.
        auto &chip = *chips[pick(chips.size())];
        chip.boundaryTcamFreeIs(!chip.boundaryTcamFree());
        return fmt::format("{} boundary room flag {}", chip.name(), chip.boundaryTcamFree());
      }
    }
  }
  // Everything the periphery edits published is withdrawn: IPv6 routes and (*,G) registrations.
  void peripheryWithdrawAll() {
    for (std::uint64_t i = 0; i < keys6; ++i) in->mfibRouteDel("default", MfibAppType::sparsemode, keyOf6(i));
    for (std::uint64_t i = 0; i < 3; ++i) in->mfibRouteDel("default", MfibAppType::sparsemode, starGOf(i));
  }
  std::uint64_t const keys6 = 12;
  // --- end of both families and the periphery programmers ---

  static void readyIs(SimSwitchChip &chip, bool ready) {
    using Reason = Fanorel::MrouteFailureReason;
    chip.allocateMtableOifSetReasonIs(ready ? Reason() : Reason(Reason::intfsNotReady));
  }

  // Every chip's interfaces come up before the quiet period: the retries program what waited.
  void checkQuiet(std::uint64_t step) {
    for (auto const &chip : chips) readyIs(*chip, true);
    settle();
    auto const where = fmt::format("seed {} step {}; edits since the last quiet period:\n  {}\n", seed, step,
                                   fmt::join(burstEdits, "\n  "));
    burstEdits.clear();
    auto mismatches = roadMismatches();
    ASSERT_TRUE(mismatches.empty()) << where << "\n" << fmt::format("{}", fmt::join(mismatches, "\n"));
    mismatches = sharedMemoryMismatches();
    ASSERT_TRUE(mismatches.empty()) << where << "\n" << fmt::format("{}", fmt::join(mismatches, "\n"));
    mismatches = floodsetKeyMismatches();
    ASSERT_TRUE(mismatches.empty()) << where << "\n" << fmt::format("{}", fmt::join(mismatches, "\n"));
    mismatches = bidirMismatches();  // both families and the periphery programmers
    ASSERT_TRUE(mismatches.empty()) << where << "\n" << fmt::format("{}", fmt::join(mismatches, "\n"));
    auto const before = tableSnapshot();
    recomputeAll();
    auto const after = tableSnapshot();
    ASSERT_EQ(before, after) << where << ": the tables differ from a full recomputation";
    mismatches = roadMismatches();
    ASSERT_TRUE(mismatches.empty()) << where << " after the full recomputation\n"
                                    << fmt::format("{}", fmt::join(mismatches, "\n"));
    anyComputed = anyComputed || !after.empty();
    if (auto const t = table())
      for (auto const &[key, r] : t->mroute()) anyGre = anyGre || !r->tunnelPvSet().empty();
  }

  // The flood-set table holds a VLAN flood set and an unknown-multicast set of every VLAN and a
  // set of every group snooping knows, and no other.
  std::vector<std::string> floodsetKeyMismatches() const {
    using namespace Routing::Multicast::Fib;
    std::set<std::string> wanted, got;
    for (std::uint16_t v : {10, 20, 30}) {
      wanted.insert(makeRouteKeyVlanFloodset(Bridging::VlanId(v)).pretty());
      wanted.insert(makeRouteKeyMulticastFloodset(Bridging::VlanId(v)).pretty());
    }
    for (auto const &[vid, status] : in->snooping()->vlanStatus())
      for (auto const &[e, group] : status->ethGroup()) wanted.insert(makeRouteKeyEthGroup(vid, e).pretty());
    for (auto const &[key, r] : host->mrouteTableColl()->l2FloodsetTable()->mroute())
      if (!r->markedForDeletion()) got.insert(key.pretty());
    std::vector<std::string> out;
    for (auto const &k : wanted)
      if (!got.count(k)) out.push_back(fmt::format("no flood-set route {}", k));
    for (auto const &k : got)
      if (!wanted.count(k)) out.push_back(fmt::format("flood-set route {} nothing wants", k));
    return out;
  }

  std::uint64_t seed = 1;
  std::uint64_t steps = 0;
  std::uint64_t const keys = 48;
  std::mt19937_64 rng;
  bool anyComputed = false;
  std::uint64_t translationsAdded = 0;
  bool anyGre = false;  // a quiet period met a route replicating into a GRE tunnel
  std::vector<std::string> burstEdits;
  Vorn::Ptr<Fanorel::GreEncapStatusInfo> greStatus;
  std::map<std::string, std::uint64_t> greVersion;
};

TEST_F(SoakTest, RandomEditsKeepChipsTablesAndStatusInAgreement) {
  for (std::uint64_t step = 1; step <= steps; ++step) {
    burstEdits.push_back(fmt::format("{}: {}", step, edit()));
    if (step % burst == 0) {
      checkQuiet(step);
      if (HasFatalFailure()) return;
    }
  }
  checkQuiet(steps);
  if (HasFatalFailure()) return;
  // Every translation added reached the family's change set as a PD VLAN mark.
  EXPECT_GE(host->localStatus()->afStatus(Nivo::AddressFamily::ipv4)->afDirtySet()->dirtyPdVlanCount(),
            translationsAdded)
      << "seed " << seed;
  if (!anyComputed) GTEST_SKIP() << noComputation << " (seed " << seed << ")";
  EXPECT_TRUE(anyGre) << "no route replicated into a GRE tunnel (seed " << seed << ")";

  // Everything withdrawn while the last chip is not ready for the last changes (the chips before
  // it were asked for their sets): the chips hold no route and no output set, and every entry is
  // back before the host stops.
  readyIs(*chips.back(), false);
  for (std::uint64_t i = 0; i < keys; i += 2)
    in->mfibRouteIs("default", MfibAppType::sparsemode, 1, keyOf(i), 10, {20, 30});
  settle();
  for (std::uint64_t i = 0; i < keys; ++i)
    for (auto app : {MfibAppType::sparsemode, MfibAppType::staticMroute}) in->mfibRouteDel("default", app, keyOf(i));
  peripheryWithdrawAll();  // both families and the periphery programmers
  settle();
  // The VLANs stay: only their flood sets, and the output sets they hold, are left.
  for (auto const &chip : chips) {
    EXPECT_EQ(sgRoutes(*chip), 0u) << chip->name() << ", seed " << seed;
    EXPECT_LE(chip->simMtableOifSetCount(), floodsetRoutes(*chip)) << chip->name() << ", seed " << seed;
  }
  host->stop();
  for (auto const &chip : chips) {
    EXPECT_EQ(chip->simMtableOifSetCount(), 0u) << chip->name();
    EXPECT_EQ(chip->pvNumFree(), chip->pvTotal()) << chip->name();
  }
  // --- both families and the periphery programmers: the bidirectional-PIM chips are empty too ---
  for (auto const &chip : groupChips) EXPECT_EQ(chip->handleCount(), 0u) << chip->name();
  for (auto const &chips : {dfChips, dfChips6})
    for (auto const &chip : chips) EXPECT_EQ(chip->dfProfileCount(), 0u) << chip->name();
}

}  // namespace
}  // namespace E2e
