// Property of the route computation in both MFIB table forms: after every computation that ran
// incrementally, the route holds what a forced full computation of the same route gives. Each
// case draws a switch (VLANs, ports, a LAG, the MLAG peer link and orphan ports, snooping) and two
// VRFs fed the same MFIB routes and marks, so that they compute the same routes at the same
// times: "inc" as configured (incrementally where it may), "full" always from nothing. Random edits follow (interfaces
// added, removed and re-flagged, OIF indexes re-mapped, VLAN ports, snooped members and router ports, snooping,
// fastdrop entries), some with an iterator error injected into the next walk of "inc". Most cases also draw
// tunnels: an SBD VLAN whose snooping state holds head-end-replication tunnel ports, VXLAN-mapped and IGMP-proxy
// VLANs with OISM flood sets and flood groups, a GRE tunnel interface and the VRFs' MVPN with a PMSI VLAN (its tunnel
// through a LAG or a plain port), under either setting of "HERRefactor" and "MvpnMiraRefactor"; their edits change
// tunnel versions, tunnel ports, OISM flood sets, VNI maps, IGMP proxy and the MVPN tunnel's presence. The VXLAN
// route builders serve them too: VLANs mapped to the SBD VLAN by the multicast IRB status get its tunnel router
// ports, and the tunnel policy lets some VLANs' flood groups carry their routes. After each edit
// both VRFs review, and every route of "inc" must equal its twin in the members and flags of its output set, its tunnel
// and MVPN tunnel sets, side sets, fastdrop sets, version lists and MVPN version pair, while each of its filter words
// holds at least the bits of the twin's (a surplus bit costs one more recomputation, a missing one leaves the route
// stale). A walk that failed must have left its route as it was and dirty, and the retry must be full.
//
// Seeded and reproducible. A failure prints the seed and the smallest edit sequence that still
// fails, with the settings that replay exactly that sequence. MCAST_PROPERTY_CASES (cases per form, default 12),
// MCAST_PROPERTY_STEPS (edits per case, default 30) and MCAST_PROPERTY_SEED (first seed) make longer or targeted runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RouteComputationWorld.h"
#include "log/Toggle.h"
#include "pvset/RouteComputationVesk.h"
#include "trace/DebugHandle.h"
#include "zel/Assert.h"

namespace {

using namespace RouteComputationWorld;
using Fanorel::Mroute;
using Fanorel::PortVlan;
using Fanorel::PortVlanSet;
using Form = World::Form;
using Multicast::Tunnel::TunnelId;

std::uint64_t envOr(char const *name, std::uint64_t dflt) {
  char const *v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : dflt;
}

// splitmix64: the same sequence on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <class T>
  T const &pick(std::vector<T> const &v) {
    return v[below(static_cast<std::uint32_t>(v.size()))];
  }

 private:
  std::uint64_t s_;
};

std::vector<std::string> const portPool = {"Ethernet1", "Ethernet2",     "Ethernet3",     "Ethernet4",
                                           "Ethernet5", "Port-Channel1", "Port-Channel10"};
char const *const peerLink = "Port-Channel10";

// The switch and the routes a seed draws.
struct CaseSetup {
  Form form = Form::vesk;
  Fanorel::LagOperation lagOperation = Fanorel::LagOperation::keepLag;
  bool mlagPeerLink = false;
  // The switch's VLANs; the first `indexed` stand behind the OIF indexes 1.. (VLAN i behind index
  // i + 1, through its interface Vlan<N>), the others only take indexes the MFIB re-assigns.
  std::vector<std::uint16_t> vlans;
  std::size_t indexed = 0;
  std::map<std::uint16_t, std::set<std::string>> ports;
  std::map<std::uint16_t, bool> snooping;
  std::map<std::uint16_t, std::set<std::string>> snooped;  // members of every route's group
  std::map<std::uint16_t, std::set<std::string>> routerPorts;
  std::set<std::string> orphans;
  std::vector<RouteKey> keys;
  std::vector<std::map<OifIndex, std::uint8_t>> entries;

  // Tunnels (none unless `tunnels`).
  bool tunnels = false;
  bool herRefactor = true;
  bool mvpnRefactor = true;
  std::uint16_t sbdVlan = 0;
  std::uint16_t pmsiVlan = 0;
  std::set<std::uint16_t> vxlanVlans;
  std::set<std::uint16_t> proxyVlans;
  std::map<std::uint16_t, std::set<std::string>> herRouters;  // VLAN -> VTEPs with a tunnel port
  std::map<std::uint16_t, std::set<std::string>> oism;        // VLAN -> VTEPs of its OISM flood set
  bool floodGroups = false;                                   // every VXLAN VLAN floods into an underlay group
  bool coreSide = false;                                      // else the core-side flood set, built here
  bool mvpnThroughLag = false;
  bool gre = false;  // OIF index indexed + 1 stands for the GRE tunnel interface
  // The VXLAN route builders' inputs: VLANs the multicast IRB status maps to the SBD VLAN, VLANs
  // the tunnel policy lets tunnels carry traffic received on.
  std::set<std::uint16_t> irbVlans;
  std::set<std::uint16_t> ingressTunnelVlans;

  OifIndex indexCount() const { return static_cast<OifIndex>(indexed); }
  // The indexes the edits change: the VLAN interfaces and the GRE tunnel interface.
  OifIndex editedIndexCount() const { return static_cast<OifIndex>(indexed + (gre ? 1 : 0)); }
  std::vector<std::uint16_t> spareVlans() const {
    return {vlans.begin() + static_cast<std::ptrdiff_t>(indexed), vlans.end()};
  }
};

// Forwarding changes dominate, as in a network; side-set flags are rarer.
std::vector<std::uint8_t> const flagChoices = {
    0,
    0,
    0,
    IntfFlag::forward,
    IntfFlag::forward,
    IntfFlag::forward,
    IntfFlag::forward,
    IntfFlag::forward,
    IntfFlag::forward,
    IntfFlag::accept,
    IntfFlag::forward | IntfFlag::accept,
    IntfFlag::accept | IntfFlag::noRpf,
    IntfFlag::forward | IntfFlag::noRpf,
    IntfFlag::notify,
    IntfFlag::forward | IntfFlag::notify,
    IntfFlag::persistentFastdrop,
    IntfFlag::frr,
    IntfFlag::forward | IntfFlag::frr,
};

std::vector<std::string> const vtepPool = {"10.0.9.1", "10.0.9.2", "10.0.9.3"};
constexpr std::uint16_t greInternalVlan = 99;
char const *const greIntfName = "Tunnel1";

// The tunnels of a case, from their own stream so that the switch and routes a seed draws stay
// those it drew before tunnels existed.
void drawTunnels(std::uint64_t seed, CaseSetup &s) {
  Rng rng(seed ^ 0x7A11E15C0FFEE000ull);
  if (!rng.chance(70)) return;
  s.tunnels = true;
  s.herRefactor = rng.chance(70);
  s.mvpnRefactor = rng.chance(60);
  std::vector<std::uint16_t> const indexed(s.vlans.begin(), s.vlans.begin() + static_cast<std::ptrdiff_t>(s.indexed));
  s.sbdVlan = rng.pick(indexed);
  if (rng.chance(60)) {
    std::uint16_t const pmsi = rng.pick(indexed);
    if (pmsi != s.sbdVlan) s.pmsiVlan = pmsi;
  }
  s.snooping[s.sbdVlan] = true;
  for (std::uint16_t v : indexed) {
    if (v != s.sbdVlan && rng.chance(40)) s.vxlanVlans.insert(v);
    if (rng.chance(30)) s.proxyVlans.insert(v);
    for (auto const &vtep : vtepPool) {
      if (s.snooping[v] && rng.chance(40)) s.herRouters[v].insert(vtep);
      if (rng.chance(40)) s.oism[v].insert(vtep);
    }
  }
  s.floodGroups = rng.chance(50);
  s.coreSide = rng.chance(60);
  s.mvpnThroughLag = rng.chance(50);
  s.gre = rng.chance(50);
  for (std::uint16_t v : indexed) {
    if (v != s.sbdVlan && rng.chance(40)) s.irbVlans.insert(v);
    if (rng.chance(60)) s.ingressTunnelVlans.insert(v);
  }
}

CaseSetup drawSetup(std::uint64_t seed, Form form) {
  Rng rng(seed);
  CaseSetup s;
  s.form = form;
  s.lagOperation = static_cast<Fanorel::LagOperation>(rng.below(3));
  s.mlagPeerLink = rng.chance(50);
  std::vector<std::uint16_t> pool = {10, 20, 30, 40, 50, 60};
  unsigned const n = 2 + rng.below(5);
  for (unsigned i = 0; i < n; ++i) s.vlans.push_back(pool[i]);
  s.indexed = s.vlans.size();
  for (std::uint16_t spare : {70, 80}) s.vlans.push_back(spare);
  for (std::uint16_t v : s.vlans) {
    // Port-channels (the LAG, the peer link) are rarer: a route through one records it in its
    // last filter word and is always computed in full.
    for (auto const &p : portPool)
      if (rng.chance(p.starts_with("Port-Channel") ? 10 : 55)) s.ports[v].insert(p);
    s.snooping[v] = rng.chance(50);
    for (auto const &p : s.ports[v]) {
      if (rng.chance(40)) s.snooped[v].insert(p);
      if (rng.chance(20)) s.routerPorts[v].insert(p);
    }
  }
  for (auto const &p : portPool)
    if (rng.chance(20)) s.orphans.insert(p);
  for (unsigned r = 0; r < 2; ++r) {
    s.keys.emplace_back(Nivo::IpGenAddr(fmt::format("10.0.0.{}", r + 1)),
                        Nivo::IpGenAddr(fmt::format("239.1.1.{}", r + 1)));
    std::map<OifIndex, std::uint8_t> entry;
    OifIndex const accepting = static_cast<OifIndex>(1 + rng.below(s.indexCount()));
    for (OifIndex i = 1; i <= s.indexCount(); ++i) {
      if (i == accepting)
        entry[i] = rng.chance(20) ? IntfFlag::accept | IntfFlag::noRpf : IntfFlag::accept;
      else if (rng.chance(60))
        entry[i] = IntfFlag::forward;
    }
    s.entries.push_back(entry);
  }
  drawTunnels(seed, s);
  return s;
}

std::set<std::string> portsOf(std::map<std::uint16_t, std::set<std::string>> const &m, std::uint16_t v) {
  auto const it = m.find(v);
  return it == m.end() ? std::set<std::string>() : it->second;
}

struct Edit {
  enum class Kind : std::uint8_t {
    intfFlags,
    remap,
    port,
    snooped,
    routerPort,
    snooping,
    orphan,
    fastdrop,
    touch,
    tunnelVersion,
    herRouter,
    oism,
    vxlanVlan,
    proxy,
    mvpnTunnel,
  };
  Kind kind = Kind::touch;
  unsigned route = 0;
  OifIndex index = 0;
  OifIndex otherIndex = 0;
  std::uint8_t flags = 0;
  std::uint16_t vlan = 0;
  std::string port;
  bool on = false;
  // An iterator error in the next walk of "inc", after this many interfaces.
  std::optional<std::uint32_t> failAfter;
  std::size_t drawn = 0;  // its place in the drawn sequence

  std::string text() const {
    std::string s;
    switch (kind) {
      case Kind::intfFlags: s = fmt::format("route {} index {} flags 0x{:02x}", route, index, flags); break;
      case Kind::remap:
        s = fmt::format("index {} silently -> Vlan{}, then route {} index {} flags 0x{:02x}", index, vlan, route,
                        otherIndex, flags);
        break;
      case Kind::port: s = fmt::format("vlan {} port {} {}", vlan, port, on ? "joins" : "leaves"); break;
      case Kind::snooped: s = fmt::format("vlan {} snooped member {} {}", vlan, port, on ? "on" : "off"); break;
      case Kind::routerPort: s = fmt::format("vlan {} router port {} {}", vlan, port, on ? "on" : "off"); break;
      case Kind::snooping: s = fmt::format("vlan {} snooping {}", vlan, on ? "on" : "off"); break;
      case Kind::orphan: s = fmt::format("port {} orphan {}", port, on ? "on" : "off"); break;
      case Kind::fastdrop: s = fmt::format("route {} fastdrop vlan {} {}", route, vlan, on ? "on" : "off"); break;
      case Kind::touch: s = fmt::format("route {} recomputed unchanged", route); break;
      case Kind::tunnelVersion: s = fmt::format("tunnel {} gets a new version", port); break;
      case Kind::herRouter: s = fmt::format("vlan {} tunnel port to VTEP {} {}", vlan, port, on ? "on" : "off"); break;
      case Kind::oism: s = fmt::format("vlan {} OISM flood set VTEP {} {}", vlan, port, on ? "on" : "off"); break;
      case Kind::vxlanVlan: s = fmt::format("vlan {} VNI {}", vlan, on ? "mapped" : "unmapped"); break;
      case Kind::proxy: s = fmt::format("vlan {} IGMP proxy {}", vlan, on ? "on" : "off"); break;
      case Kind::mvpnTunnel: s = fmt::format("MVPN tunnel {}", on ? "present" : "gone"); break;
    }
    if (failAfter) s += fmt::format(" [iterator error after {}]", *failAfter);
    return s;
  }
};

std::vector<Edit> drawEdits(std::uint64_t seed, CaseSetup const &setup, unsigned count) {
  Rng rng(seed ^ 0x5EED5EED5EED5EEDull);
  std::vector<Edit> edits;
  for (unsigned n = 0; n < count; ++n) {
    Edit e;
    e.route = rng.below(static_cast<std::uint32_t>(setup.keys.size()));
    e.vlan = rng.pick(setup.vlans);
    e.port = rng.pick(portPool);
    e.on = rng.chance(50);
    unsigned const roll = rng.below(100);
    if (roll < 60) {
      // Mostly interfaces added and removed, the changes the incremental start applies.
      e.kind = Edit::Kind::intfFlags;
      e.index = static_cast<OifIndex>(1 + rng.below(setup.editedIndexCount()));
      unsigned const what = rng.below(10);
      e.flags = what < 3 ? 0 : what < 7 ? IntfFlag::forward : rng.pick(flagChoices);
    } else if (roll < 65) {
      e.kind = setup.form == Form::vesk ? Edit::Kind::remap : Edit::Kind::touch;
      e.index = static_cast<OifIndex>(1 + rng.below(setup.indexCount()));
      e.vlan = rng.pick(setup.spareVlans());
      e.otherIndex = static_cast<OifIndex>(1 + rng.below(setup.indexCount()));
      e.flags = rng.chance(50) ? 0 : IntfFlag::forward;
    } else if (roll < 74) {
      e.kind = Edit::Kind::port;
    } else if (roll < 80) {
      e.kind = Edit::Kind::snooped;
    } else if (roll < 83) {
      e.kind = Edit::Kind::routerPort;
    } else if (roll < 86) {
      e.kind = Edit::Kind::snooping;
    } else if (roll < 88) {
      e.kind = Edit::Kind::orphan;
    } else if (roll < 94) {
      e.kind = Edit::Kind::fastdrop;
    } else {
      e.kind = Edit::Kind::touch;
    }
    if ((e.kind == Edit::Kind::intfFlags || e.kind == Edit::Kind::touch) && rng.chance(15)) e.failAfter = rng.below(4);
    e.drawn = n;
    edits.push_back(e);
  }
  if (!setup.tunnels) return edits;
  // Tunnel edits in their own stream, put in at drawn places: a case without tunnels keeps its
  // sequence.
  Rng trng(seed ^ 0x7E117E117E117E11ull);
  std::vector<std::string> tunnels = vtepPool;
  tunnels.push_back("mpls");
  tunnels.push_back("flood group");
  if (setup.gre) tunnels.push_back(greIntfName);
  std::vector<std::uint16_t> const indexed(setup.vlans.begin(),
                                           setup.vlans.begin() + static_cast<std::ptrdiff_t>(setup.indexed));
  unsigned const extra = count / 3;
  for (unsigned n = 0; n < extra; ++n) {
    Edit e;
    e.vlan = trng.pick(indexed);
    e.port = trng.pick(vtepPool);
    e.on = trng.chance(50);
    unsigned const roll = trng.below(100);
    if (roll < 30) {
      e.kind = Edit::Kind::tunnelVersion;
      e.port = trng.pick(tunnels);
    } else if (roll < 50) {
      e.kind = Edit::Kind::herRouter;
    } else if (roll < 65) {
      e.kind = Edit::Kind::oism;
    } else if (roll < 75) {
      e.kind = Edit::Kind::vxlanVlan;
    } else if (roll < 87) {
      e.kind = Edit::Kind::proxy;
    } else {
      e.kind = Edit::Kind::mvpnTunnel;
    }
    e.drawn = count + n;
    std::size_t const at = trng.below(static_cast<std::uint32_t>(edits.size() + 1));
    edits.insert(edits.begin() + static_cast<std::ptrdiff_t>(at), e);
  }
  return edits;
}

struct Failure {
  std::size_t step;  // edits applied when it failed (0: the initial computation)
  std::string what;
};

struct Counts {
  std::uint64_t incremental = 0;
  std::uint64_t incrementalWithDeletion = 0;
  std::uint64_t full = 0;
  std::uint64_t failed = 0;
  // Routes compared while they held tunnel members, head-end-replication tunnels, MVPN members.
  std::uint64_t withTunnels = 0;
  std::uint64_t withHer = 0;
  std::uint64_t withMvpn = 0;
};

std::string pvText(Fanorel::Mroute::OifSetPtr const &s) { return s ? s->pvSet().pretty() : "none"; }
std::string tvText(Vorn::PtrConst<Fanorel::DedupTVList> const &l) { return l ? l->pretty() : "none"; }
std::string pairText(Vorn::PtrConst<Fanorel::DedupTVPair> const &p) {
  return p ? fmt::format("{}:{}", p->tunnelId().stringValue(), p->version()) : "none";
}

// What differs between the incremental route and its full twin; empty when nothing.
std::string differences(Mroute const &inc, Mroute const &full) {
  std::ostringstream d;
  auto field = [&](char const *name, auto const &a, auto const &b) {
    if (!(a == b)) d << "  " << name << ": incremental " << a << ", full " << b << "\n";
  };
  auto set = [&](char const *name, Mroute::OifSetPtr const &a, Mroute::OifSetPtr const &b) {
    PortVlanSet const none;
    if (!((a ? a->pvSet() : none) == (b ? b->pvSet() : none)) || !a != !b)
      d << "  " << name << ": incremental " << pvText(a) << ", full " << pvText(b) << "\n";
  };
  set("oifSet", inc.oifSet(), full.oifSet());
  field("tunnelPvSet", inc.tunnelPvSet().pretty(), full.tunnelPvSet().pretty());
  field("acceptingVlanId", inc.acceptingVlanIdValue(), full.acceptingVlanIdValue());
  field("acceptingIntfId", inc.acceptingIntfId().stringValue(), full.acceptingIntfId().stringValue());
  field("noRpf", inc.noRpf(), full.noRpf());
  field("notifyingVlanId", inc.notifyingVlanIdValue(), full.notifyingVlanIdValue());
  set("notifyOifSet", inc.notifyOifSet(), full.notifyOifSet());
  field("staticFastdropVlanId", inc.staticFastdropVlanIdValue(), full.staticFastdropVlanIdValue());
  set("staticFastdropOifSet", inc.staticFastdropOifSet(), full.staticFastdropOifSet());
  field("frrVlanId", inc.frrVlanIdValue(), full.frrVlanIdValue());
  set("frrOifSet", inc.frrOifSet(), full.frrOifSet());
  std::map<std::uint16_t, std::string> incFastdrops, fullFastdrops;
  for (auto const &[v, s] : inc.fastdrop()) incFastdrops[v] = pvText(s);
  for (auto const &[v, s] : full.fastdrop()) fullFastdrops[v] = pvText(s);
  if (incFastdrops != fullFastdrops) d << "  fastdrop sets differ\n";
  // A filter bit is a dependency: one the full computation records and the incremental one lacks
  // leaves the route stale after that change. A surplus bit only recomputes it once more.
  auto word = [&](char const *name, std::uint64_t a, std::uint64_t b) {
    if (b & ~a) d << "  " << name << fmt::format(": incremental 0x{:016x} lacks bits of full 0x{:016x}\n", a, b);
  };
  word("vlanFilter", inc.vlanFilter(), full.vlanFilter());
  word("vlanPortFilter", inc.vlanPortFilter(), full.vlanPortFilter());
  word("ulTunnelFilter", inc.ulTunnelFilter(), full.ulTunnelFilter());
  word("mvpnTunnelFilter", inc.mvpnTunnelFilter(), full.mvpnTunnelFilter());
  word("vplsTunnelFilter", inc.vplsTunnelFilter(), full.vplsTunnelFilter());
  word("greTunnelFilter", inc.greTunnelFilter(), full.greTunnelFilter());
  word("lagFilter", inc.lagFilter(), full.lagFilter());
  field("tunVersionInit", tvText(inc.tunVersionInit()), tvText(full.tunVersionInit()));
  field("vplsPwVersionInit", tvText(inc.vplsPwVersionInit()), tvText(full.vplsPwVersionInit()));
  field("mvpnTunnelPvSet", inc.mvpnTunnelPvSet().pretty(), full.mvpnTunnelPvSet().pretty());
  field("mvpnVersionInit", pairText(inc.mvpnVersionInit()), pairText(full.mvpnVersionInit()));
  return d.str();
}

// The route fields an abandoned computation must leave as they were.
struct Snapshot {
  Mroute::OifSetPtr oifSet;
  PortVlanSet tunnelPvSet;
  Vorn::PtrConst<Fanorel::DedupTVList> tunVersionInit;
  Vorn::PtrConst<Fanorel::DedupTVList> vplsPwVersionInit;
  PortVlanSet mvpnTunnelPvSet;
  Vorn::PtrConst<Fanorel::DedupTVPair> mvpnVersionInit;
  std::uint32_t version;
  explicit Snapshot(Mroute const &r)
      : oifSet(r.oifSet()),
        tunnelPvSet(r.tunnelPvSet()),
        tunVersionInit(r.tunVersionInit()),
        vplsPwVersionInit(r.vplsPwVersionInit()),
        mvpnTunnelPvSet(r.mvpnTunnelPvSet()),
        mvpnVersionInit(r.mvpnVersionInit()),
        version(r.version()) {}
  bool operator==(Snapshot const &) const = default;
};

// One run of a case: the case's switch built, then the edits, checking after each.
class Trial {
 public:
  Trial(CaseSetup const &setup, Counts *counts) : setup_(setup), w_(setup.lagOperation), counts_(counts) {
    Toggle::overrideIs("HERRefactor", setup.herRefactor);
    Toggle::overrideIs("MvpnMiraRefactor", setup.mvpnRefactor);
    if (setup.tunnels) w_.tunnelsIs();
    for (std::uint16_t v : setup.vlans) {
      w_.vlanIs(v);
      for (auto const &p : portsOf(setup.ports, v)) w_.portIs(v, Nivo::IntfId(p), true);
      w_.snoopingIs(v, setup.snooping.at(v));
      if (setup.snooping.at(v)) {
        for (auto const &k : setup.keys)
          for (auto const &p : portsOf(setup.snooped, v)) w_.snoopedMemberIs(v, groupMac(k), Nivo::IntfId(p), true);
        for (auto const &p : portsOf(setup.routerPorts, v)) w_.routerPortIs(v, Nivo::IntfId(p), true);
      }
    }
    w_.lagIs(Nivo::IntfId("Port-Channel1"), {"Ethernet11", "Ethernet12"});
    if (setup.mlagPeerLink) w_.mlag->peerLinkIs(Nivo::IntfId(peerLink));
    for (auto const &p : setup.orphans) w_.mlag->intfStatusIs(Nivo::IntfId(p), Mlag::IntfStatus(0, 2, 0, 2));
    for (OifIndex i = 1; i <= setup.indexCount(); ++i) w_.oifIndexIs(i, vlanIntf(setup.vlans[i - 1]));
    if (setup.tunnels) tunnelSwitch();
    inc_ = &w_.vrfIs("inc", setup.form, true);
    full_ = &w_.vrfIs("full", setup.form, false);
    if (setup.tunnels) tunnelVrfs();
    wrap(*inc_);
    entries_ = setup.entries;
    for (unsigned r = 0; r < setup.keys.size(); ++r) publish(r);
  }

  // --- Tunnels ---

  static Nivo::IntfId herIntf(std::string const &vtep) {
    return Multicast::Tunnel::McastTunnelIntfId::intfId(Multicast::Tunnel::McastTunnelType::vxlanIR, vtep);
  }
  Fanorel::TunnelPortVlanSet answerOf(std::string const &tunnel) const {
    std::uint64_t const version = versions_.count(tunnel) ? versions_.at(tunnel) : 1;
    std::uint32_t const outLif = 70000 + static_cast<std::uint32_t>(std::hash<std::string>()(tunnel) % 1000);
    char const *port = tunnel == "mpls" ? (setup_.mvpnThroughLag ? "Port-Channel1" : "Ethernet6") : "Ethernet7";
    return Fanorel::TunnelPortVlanSet(version, [&] {
      PortVlanSet set;
      set.portVlanIs(PortVlan(Nivo::IntfId(port), outLif));
      return set;
    }(), true);
  }
  TunnelId tunnelIdOf(std::string const &tunnel) const {
    if (tunnel == "mpls") return TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(77));
    if (tunnel == "flood group") return TunnelId::fromVxlanMcast(Nivo::IpGenAddr("239.0.0.1"));
    if (tunnel == greIntfName) return TunnelId::fromGreIntf(Nivo::IntfId(greIntfName));
    return TunnelId::fromVxlanIR(Nivo::IpGenAddr(tunnel));
  }
  // The platform's answers for every tunnel of the case, at their current versions.
  void answersIs() {
    auto &hook = *w_.tunnels().hook;
    for (auto const &vtep : vtepPool) {
      hook.encap[TunnelId::fromVxlanIR(Nivo::IpGenAddr(vtep))] = answerOf(vtep);
      hook.encap[TunnelId::fromVxlanBum(Nivo::IpGenAddr(vtep))] = answerOf(vtep);
    }
    for (char const *t : {"mpls", "flood group", greIntfName}) hook.encap[tunnelIdOf(t)] = answerOf(t);
    if (setup_.gre) {
      auto const gre = tunnelIdOf(greIntfName);
      w_.tunnels().greStatus->greEncapStatusIs(gre)->versionIs(answerOf(greIntfName).version);
    }
  }
  // The switch's tunnel state (before the VRFs).
  void tunnelSwitch() {
    auto &t = w_.tunnels();
    t.enabled->vtepAddrV4Is(Nivo::IpAddr("1.1.1.1"));
    for (std::uint16_t v : setup_.vxlanVlans) t.enabled->vlanToVniMapIs(Bridging::VlanId(v), 10000u + v);
    for (std::uint16_t v : setup_.proxyVlans) t.proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(Bridging::VlanId(v)));
    for (auto const &[v, vteps] : setup_.herRouters)
      for (auto const &vtep : vteps) w_.routerPortIs(v, herIntf(vtep), true);
    for (auto const &[v, vteps] : setup_.oism)
      for (auto const &vtep : vteps) t.oism->floodSetIs(Bridging::VlanId(v))->vtepIs(Nivo::IpGenAddr(vtep));
    auto &hook = *t.hook;
    hook.coreSide = setup_.coreSide;
    hook.coreSideInLibrary = setup_.coreSide;
    auto const defaultTable = w_.coll->vrfMrouteTableIs(L3::VrfName("default"));
    if (setup_.floodGroups) {
      Routing::Multicast::UnderlayRoute const u(Nivo::IpGenAddr("1.1.1.1"), Nivo::IpGenAddr("239.0.0.1"));
      for (std::uint16_t v : setup_.vxlanVlans) t.vlanGroups->vlanToFloodGroupIs(Bridging::VlanId(v))->floodGroupIs(u);
      PortVlanSet underlay;
      underlay.portVlanIs(PortVlan(Nivo::IntfId("Ethernet5"), 100));
      defaultTable->mrouteIs(RouteKey(u.source, u.group))->oifSetIs(w_.coll->getOifSet(underlay));
    }
    for (auto const &k : setup_.keys) {
      for (std::uint32_t id : {1u, 2u})
        t.mvpnEncap->vrfStatusIs(L3::VrfId(id))
            ->encapTunnelIs(Routing::Multicast::MvpnRouteKey(k.sourceAddr(), k.groupAddr()),
                            Routing::Multicast::MvpnEncapTunnel(Routing::Multicast::MulticastTreeId("tree")));
    }
    t.rib->entryIs(Routing::Multicast::MulticastTreeId("tree"), Tunnel::TunnelTable::TunnelId(77));
    if (setup_.gre) {
      w_.intfVlanIdTable->internalVlanIdIs(Nivo::IntfId(greIntfName), Bridging::VlanIdOrNone(greInternalVlan));
      w_.oifIndexIs(static_cast<OifIndex>(setup_.indexCount() + 1), Nivo::IntfId(greIntfName));
    }
    for (std::uint16_t v : setup_.irbVlans)
      t.irb->vlanToSbdIs(Irb::Multicast::VlanToSbd(Bridging::VlanId(v), Bridging::VlanId(setup_.sbdVlan)));
    for (std::uint16_t v : setup_.ingressTunnelVlans) t.policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(v));
    t.enabled->sbdVlanToVrfIs(setup_.sbdVlan, L3::VrfName("inc"));
    answersIs();
    w_.root->sbdVlanIs(Bridging::VlanId(setup_.sbdVlan));
  }
  // The VRFs' SBD VLAN and MVPN.
  void tunnelVrfs() {
    std::uint32_t id = 1;
    for (World::Vrf *vrf : {inc_, full_}) {
      w_.root->vrfToSBDVlanIs(vrf->table->vrfName(), Bridging::VlanIdOrNone(setup_.sbdVlan));
      if (setup_.pmsiVlan) w_.mvpnIs(*vrf, id, vlanIntf(setup_.pmsiVlan));
      ++id;
    }
  }
  void markTunnel(std::string const &tunnel) {
    for (World::Vrf *vrf : {inc_, full_}) {
      vrf->mira->doMarkTunnelDirty(tunnelIdOf(tunnel));
      auto const id = tunnelIdOf(tunnel);
      if (id.tunnelType() != Multicast::Tunnel::TunnelType::mpls &&
          id.tunnelType() != Multicast::Tunnel::TunnelType::gre)
        vrf->mira->doMarkUlTunnelDirty(id.vxlan());
      vrf->mira->doKickReview();
    }
  }
  void markAll() {
    for (World::Vrf *vrf : {inc_, full_}) {
      vrf->mira->doMarkAllVlansDirty();
      vrf->mira->doKickReview();
    }
  }

  std::optional<Failure> run(std::vector<Edit> const &edits) {
    if (auto f = settle(0)) return f;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      apply(edits[i]);
      if (auto f = settle(i + 1)) return f;
    }
    return std::nullopt;
  }

 private:
  void publish(unsigned r) {
    for (World::Vrf *vrf : {inc_, full_}) w_.entryIs(*vrf, setup_.keys[r], entries_[r]);
  }
  void markVlan(std::uint16_t v) {
    for (World::Vrf *vrf : {inc_, full_}) {
      vrf->mira->doMarkVlanDirty(Bridging::VlanIdOrNone(v));
      vrf->mira->doKickReview();
    }
  }
  void markRoute(World::Vrf &vrf, unsigned r) {
    if (auto const route = vrf.route(setup_.keys[r])) {
      vrf.mira->markMrouteDirty(route);
      vrf.mira->doKickReview();
    }
  }

  // The versions of both twins before an edit.
  void noteVersions() {
    for (auto const &k : setup_.keys) {
      auto const inc = inc_->route(k);
      auto const full = full_->route(k);
      if (inc && full) computedAt_[k] = {inc->version(), full->version()};
    }
  }

  void apply(Edit const &e) {
    noteVersions();
    switch (e.kind) {
      case Edit::Kind::intfFlags:
        if (e.flags)
          entries_[e.route][e.index] = e.flags;
        else
          entries_[e.route].erase(e.index);
        publish(e.route);
        break;
      case Edit::Kind::remap:
        // The MFIB gives the index to an interface it had no index for, without touching the
        // routes' lists or telling anyone: a route sees it at its next change.
        if (!indexed(vlanIntf(e.vlan))) w_.oifIndexIs(e.index, vlanIntf(e.vlan));
        if (e.flags)
          entries_[e.route][e.otherIndex] = e.flags;
        else
          entries_[e.route].erase(e.otherIndex);
        publish(e.route);
        break;
      case Edit::Kind::port:
        w_.portIs(e.vlan, Nivo::IntfId(e.port), e.on);
        markVlan(e.vlan);
        break;
      case Edit::Kind::snooped:
        for (auto const &k : setup_.keys) w_.snoopedMemberIs(e.vlan, groupMac(k), Nivo::IntfId(e.port), e.on);
        markVlan(e.vlan);
        break;
      case Edit::Kind::routerPort:
        w_.routerPortIs(e.vlan, Nivo::IntfId(e.port), e.on);
        markVlan(e.vlan);
        break;
      case Edit::Kind::snooping:
        w_.snoopingIs(e.vlan, e.on);
        markVlan(e.vlan);
        break;
      case Edit::Kind::orphan:
        if (e.on)
          w_.mlag->intfStatusIs(Nivo::IntfId(e.port), Mlag::IntfStatus(0, 2, 0, 2));
        else
          w_.mlag->intfStatusDel(Nivo::IntfId(e.port));
        for (World::Vrf *vrf : {inc_, full_}) {
          vrf->mira->doMarkAllVlansDirty();
          vrf->mira->doKickReview();
        }
        break;
      case Edit::Kind::fastdrop:
        for (World::Vrf *vrf : {inc_, full_}) {
          auto const route = vrf->route(setup_.keys[e.route]);
          if (!route) continue;
          if (e.on)
            route->fastdropIs(Bridging::VlanId(e.vlan), nullptr);
          else
            route->fastdropDel(Bridging::VlanId(e.vlan));
          markRoute(*vrf, e.route);
        }
        break;
      case Edit::Kind::touch:
        for (World::Vrf *vrf : {inc_, full_}) markRoute(*vrf, e.route);
        break;
      case Edit::Kind::tunnelVersion:
        ++versions_.try_emplace(e.port, 1).first->second;
        answersIs();
        markTunnel(e.port);
        break;
      case Edit::Kind::herRouter:
        if (setup_.snooping.at(e.vlan) || e.vlan == setup_.sbdVlan) {
          w_.routerPortIs(e.vlan, herIntf(e.port), e.on);
          markVlan(e.vlan);
        }
        break;
      case Edit::Kind::oism: {
        auto const set = w_.tunnels().oism->floodSetIs(Bridging::VlanId(e.vlan));
        if (e.on)
          set->vtepIs(Nivo::IpGenAddr(e.port));
        else
          set->vtepDel(Nivo::IpGenAddr(e.port));
        markVlan(e.vlan);
        break;
      }
      case Edit::Kind::vxlanVlan:
        if (e.vlan == setup_.sbdVlan) break;
        if (e.on)
          w_.tunnels().enabled->vlanToVniMapIs(Bridging::VlanId(e.vlan), 10000u + e.vlan);
        else
          w_.tunnels().enabled->vlanToVniMapDel(Bridging::VlanId(e.vlan));
        markAll();
        break;
      case Edit::Kind::proxy:
        if (e.on)
          w_.tunnels().proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(Bridging::VlanId(e.vlan)));
        else
          w_.tunnels().proxy->igmpProxyVlanDel(Bridging::VlanId(e.vlan));
        markVlan(e.vlan);
        break;
      case Edit::Kind::mvpnTunnel:
        if (e.on)
          w_.tunnels().rib->entryIs(Routing::Multicast::MulticastTreeId("tree"), Tunnel::TunnelTable::TunnelId(77));
        else
          w_.tunnels().rib->entryDel(Routing::Multicast::MulticastTreeId("tree"));
        // As the root reacts to its RIB (each MVPN VRF marks its PMSI VLAN), with the tunnel marks.
        w_.miraRoot->handleMcastTunnelRib();
        for (World::Vrf *vrf : {inc_, full_}) {
          vrf->mira->doMarkAllMvpnTunnelDirty();
          vrf->mira->doKickReview();
        }
        break;
    }
    if (e.failAfter) armIteratorError(*e.failAfter);
  }

  bool indexed(Nivo::IntfId intf) const {
    for (OifIndex i = 1; i <= setup_.indexCount(); ++i)
      if (w_.oifIntf(i) == intf) return true;
    return false;
  }

  void armIteratorError(std::uint32_t after) {
    if (inc_->vesk) {
      inc_->vesk->iteratorErrorInjectIs(after);
      return;
    }
    // The Pelgar form's walk over every interface starts an iteration of the entry's list.
    ZelSharedMem::CorruptionInjection inj;
    inj.onIterStart = true;
    inj.once = true;
    for (auto const &[key, route] : inc_->pelgarRoutes) route->intfColl().corruptionInjectIs(inj);
  }
  void disarmIteratorError() {
    if (inc_->vesk) inc_->vesk->iteratorErrorInjectIs(std::nullopt);
    for (auto const &[key, route] : inc_->pelgarRoutes) route->intfColl().corruptionInjectIs({});
  }

  // Every computation of "inc" goes through here: a failed one must have left the route as it
  // was and dirty; the others are counted by the way they ran.
  void wrap(World::Vrf &vrf) {
    auto c = vrf.mira->pvSetComputations();
    auto around = [this](Fanorel::Mira::PvSetForm form) {
      return [this, form](Fanorel::Mira &m, Vorn::Ptr<Mroute> const &r, bool stats) {
        Snapshot const before(*r);
        auto const &record = r->l3RouteChangeInfo();
        bool const deletions =
            !((r->lastSeenVeskRoute() ^ currentVeskEntry(r->key())) & r->lastSeenVeskRoute()).intfs.empty() ||
            (record && !record->deletedOif().empty());
        auto const result = form(m, r, stats);
        if (result.failed) {
          ++counts_->failed;
          if (!(Snapshot(*r) == before) && !violation_)
            violation_ = fmt::format("{}: the failed computation changed the route", r->key().pretty());
          if (!r->dirty() && !violation_)
            violation_ = fmt::format("{}: the failed computation left the route clean", r->key().pretty());
          if (inc_->vesk && r->lastSeenVeskRoute() != Vesk::Multicast::Fib::Route() && !violation_)
            violation_ = fmt::format("{}: the failed computation kept the last-seen entry", r->key().pretty());
          retryPending_.insert(r->key());
          return result;
        }
        // A skipped route (its entry says it is not to be computed) keeps its version.
        if (r->version() == before.version) return result;
        if (retryPending_.erase(r->key()) && r->optimizeStatus() && !violation_)
          violation_ = fmt::format("{}: the retry after a failed walk ran incrementally", r->key().pretty());
        if (r->optimizeStatus()) {
          ++counts_->incremental;
          if (deletions) ++counts_->incrementalWithDeletion;
        } else {
          ++counts_->full;
        }
        return result;
      };
    };
    if (c.pelgar) c.pelgar = around(c.pelgar);
    if (c.vesk) c.vesk = around(c.vesk);
    vrf.mira->pvSetComputationsIs(c);
  }
  Vesk::Multicast::Fib::Route currentVeskEntry(RouteKey const &k) const {
    return inc_->vesk ? inc_->vesk->route(k) : Vesk::Multicast::Fib::Route();
  }

  std::optional<Failure> settle(std::size_t step) {
    w_.runUntilIdle();
    disarmIteratorError();
    if (violation_) return Failure{step, *violation_};
    // A route of "inc" recomputed while its twin was not (a surplus filter bit met a mark) is
    // compared with what a full computation gives now: the twin recomputed as well. (After a
    // silent OIF-index remap both are stale until something recomputes them.)
    bool again = false;
    for (unsigned r = 0; r < setup_.keys.size(); ++r) {
      auto const inc = inc_->route(setup_.keys[r]);
      auto const full = full_->route(setup_.keys[r]);
      if (!inc || !full) continue;
      auto const before = computedAt_.find(setup_.keys[r]);
      if (before == computedAt_.end()) continue;
      if (inc->version() != before->second.first && full->version() == before->second.second) {
        markRoute(*full_, r);
        again = true;
      }
    }
    if (again) w_.runUntilIdle();
    computedAt_.clear();
    for (unsigned r = 0; r < setup_.keys.size(); ++r) {
      auto const inc = inc_->route(setup_.keys[r]);
      auto const full = full_->route(setup_.keys[r]);
      if (!inc != !full) return Failure{step, fmt::format("{}: present in one VRF only", setup_.keys[r].pretty())};
      if (!inc) continue;
      // A route whose entry says it is not to be computed is left as it is, dirty when the review
      // was asked for it; any other route must be clean.
      if (inc->dirty() != full->dirty())
        return Failure{step, fmt::format("{}: dirty {} in one VRF only", setup_.keys[r].pretty(), inc->dirty())};
      countTunnels(*inc);
      std::string const d = differences(*inc, *full);
      if (!d.empty())
        return Failure{step, fmt::format("{} (last computation {}):\n{}", setup_.keys[r].pretty(),
                                         inc->optimizeStatus() ? "incremental" : "full", d)};
      if (auto const f = cacheInvariant(*inc)) return Failure{step, *f};
    }
    return std::nullopt;
  }

  void countTunnels(Mroute const &route) const {
    if (!route.tunnelPvSet().empty()) ++counts_->withTunnels;
    if (!route.mvpnTunnelPvSet().empty()) ++counts_->withMvpn;
    if (auto const &l = route.tunVersionInit())
      for (auto const &[tunnel, version] : l->entries())
        if (tunnel.tunnelType() == Multicast::Tunnel::TunnelType::vxlanIR) {
          ++counts_->withHer;
          break;
        }
  }

  // Every forwarding interface of the last-seen entry has its OIF index in the route's cache.
  std::optional<std::string> cacheInvariant(Mroute const &route) const {
    for (auto const &i : route.lastSeenVeskRoute().intfs)
      if ((i.flags & IntfFlag::forward) && !route.oifIndexIntfIdCache().has(i.oifIndex))
        return fmt::format("{}: OIF index {} of the last-seen entry is not cached", route.key().pretty(), i.oifIndex);
    return std::nullopt;
  }

  CaseSetup const &setup_;
  World w_;
  Counts *counts_;
  World::Vrf *inc_ = nullptr;
  World::Vrf *full_ = nullptr;
  std::vector<std::map<OifIndex, std::uint8_t>> entries_;
  std::set<RouteKey> retryPending_;
  std::optional<std::string> violation_;
  std::map<std::string, std::uint64_t> versions_;
  std::map<RouteKey, std::pair<std::uint32_t, std::uint32_t>> computedAt_;
};

std::optional<Failure> runCase(CaseSetup const &setup, std::vector<Edit> const &edits, Counts *counts) {
  Counts scratch;
  Trial trial(setup, counts ? counts : &scratch);
  return trial.run(edits);
}

// The failing prefix, then single edits dropped while it still fails.
std::vector<Edit> shrink(CaseSetup const &setup, std::vector<Edit> edits, Failure &failure) {
  edits.resize(failure.step);
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t i = edits.size(); i-- > 0;) {
      std::vector<Edit> fewer = edits;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
      if (auto f = runCase(setup, fewer, nullptr)) {
        edits = std::move(fewer);
        edits.resize(std::min(edits.size(), f->step));
        failure = *f;
        progress = true;
      }
    }
  }
  return edits;
}

std::string setupText(CaseSetup const &s) {
  std::string t = fmt::format("lagOperation {} peerLink {}\n", static_cast<int>(s.lagOperation), s.mlagPeerLink);
  for (std::uint16_t v : s.vlans) {
    t += fmt::format("  vlan {} ports {{ ", v);
    for (auto const &p : portsOf(s.ports, v)) t += p + " ";
    t += fmt::format("}} snooping {}\n", s.snooping.at(v));
  }
  if (s.tunnels) {
    t += fmt::format("  tunnels: sbd {} pmsi {} HERRefactor {} MvpnMiraRefactor {} floodGroups {} coreSide {} "
                     "mvpnThroughLag {} gre {}\n",
                     s.sbdVlan, s.pmsiVlan, s.herRefactor, s.mvpnRefactor, s.floodGroups, s.coreSide,
                     s.mvpnThroughLag, s.gre);
    for (std::uint16_t v : s.vxlanVlans) t += fmt::format("  vlan {} VXLAN\n", v);
    for (std::uint16_t v : s.proxyVlans) t += fmt::format("  vlan {} IGMP proxy\n", v);
    for (auto const &[v, vteps] : s.herRouters)
      for (auto const &vtep : vteps) t += fmt::format("  vlan {} tunnel port to {}\n", v, vtep);
    for (auto const &[v, vteps] : s.oism)
      for (auto const &vtep : vteps) t += fmt::format("  vlan {} OISM flood set {}\n", v, vtep);
  }
  for (std::size_t r = 0; r < s.keys.size(); ++r) {
    t += fmt::format("  route {} {} entry", r, s.keys[r].pretty());
    for (auto const &[i, f] : s.entries[r]) t += fmt::format(" {}:0x{:02x}", i, f);
    t += "\n";
  }
  return t;
}

class RouteComputationProperty : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Toggle::reset();
  }
  void TearDown() override { Toggle::reset(); }
};

TEST_P(RouteComputationProperty, IncrementalEqualsFullAfterEveryEdit) {
  std::uint64_t const cases = envOr("MCAST_PROPERTY_CASES", 12);
  std::uint64_t const steps = envOr("MCAST_PROPERTY_STEPS", 30);
  std::uint64_t const firstSeed = envOr("MCAST_PROPERTY_SEED", 1);
  Counts counts;
  for (std::uint64_t seed = firstSeed; seed < firstSeed + cases; ++seed) {
    CaseSetup const setup = drawSetup(seed, GetParam());
    std::vector<Edit> edits = drawEdits(seed, setup, static_cast<unsigned>(steps));
    if (char const *only = std::getenv("MCAST_PROPERTY_EDITS")) {
      std::set<std::size_t> keep;
      for (std::istringstream in(only); in.good();) {
        std::size_t i = 0;
        char comma = 0;
        if (in >> i) keep.insert(i);
        in >> comma;
      }
      std::erase_if(edits, [&](Edit const &e) { return !keep.count(e.drawn); });
    }
    std::optional<Failure> failure = runCase(setup, edits, &counts);
    if (!failure) continue;
    std::vector<Edit> const smallest = shrink(setup, edits, *failure);
    std::string list, drawn;
    for (std::size_t i = 0; i < smallest.size(); ++i) {
      list += fmt::format("  {}. {}\n", i + 1, smallest[i].text());
      drawn += fmt::format("{}{}", i ? "," : "", smallest[i].drawn);
    }
    FAIL() << "seed " << seed << " (MCAST_PROPERTY_SEED=" << seed
           << " MCAST_PROPERTY_CASES=1 MCAST_PROPERTY_STEPS=" << steps << " MCAST_PROPERTY_EDITS=" << drawn << "), "
           << (GetParam() == Form::vesk ? "Vesk" : "Pelgar") << " form\n"
           << setupText(setup) << "smallest failing edit sequence (" << smallest.size() << " of " << edits.size()
           << "):\n"
           << list << "after it: " << failure->what;
  }
  // The property says nothing unless both kinds of start ran.
  EXPECT_GT(counts.incremental, 0u);
  EXPECT_GT(counts.full, 0u);
  EXPECT_GT(counts.incrementalWithDeletion, 0u);
  EXPECT_GT(counts.failed, 0u);
  EXPECT_GT(counts.withTunnels, 0u);
  EXPECT_GT(counts.withHer, 0u);
  EXPECT_GT(counts.withMvpn, 0u);
  RecordProperty("incremental", std::to_string(counts.incremental));
  std::cout << "[ property ] incremental " << counts.incremental << " (with deletions "
            << counts.incrementalWithDeletion << "), full " << counts.full << ", failed walks " << counts.failed
            << "; compared with tunnel members " << counts.withTunnels << ", head-end replication " << counts.withHer
            << ", MVPN members " << counts.withMvpn << "\n";
}

INSTANTIATE_TEST_SUITE_P(BothForms, RouteComputationProperty, ::testing::Values(Form::vesk, Form::pelgar),
                         [](auto const &info) { return info.param == Form::vesk ? "Vesk" : "Pelgar"; });

}  // namespace
