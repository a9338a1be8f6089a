#pragma once
// The PV-set computation of one (S,G) route, written as stages over one working state so that
// both MFIB forms run the same steps: the Pelgar form (computePortVlanSetMroute, this folder's
// RouteComputation*.cpp) and the Vesk form, which differs in how it reads its entry, decides on
// the incremental start and walks its interfaces, and reuses every other stage.
//
//   RouteComputation rc(mira, root, route, true, MfibForm::pelgar);
//   startContext(rc);  rc.entry = ...;  sidesIs(rc);  if (skipByEntry(rc)) return {};
//   groupIs(rc);  sbdVlanIs(rc);  fullStart(rc);            // or an incremental start
//   for (each interface of the entry) walkInterface(rc, intf, flags);
//   afterWalk(rc);                                           // tunnel and PMSI members
//   if (iteratorError) return abandon(rc);
//   finishPvSet(rc);  mainBuild(rc);  completeFrrSet(rc);
//   return {applyToRoute(rc), false};
//
// The working state lives for one call; what persists is written into the route by the stages
// that name them (the route's tunnel PV set and version lists at the start, fastdrop entries
// during the walk, everything else in applyToRoute). The snapshot startContext takes and abandon
// on an iterator error leave the route as it was, dirty for the next review.
//
// Never: keep a RouteComputation past its call, or run two on the same root at once (they share
// the root's directors and scratchpads).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "mira/Mira.h"
#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/routing/PelgarMfib.h"
#include "pkg/routing/VeskMfib.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/PvSetRoot.h"
#include "pvset/SideOutputSets.h"
#include "pvset/UnderlayPvSet.h"
#include "state/pvset/PortVlanSet.h"
#include "state/route/Mroute.h"
#include "state/tunnel/DedupTV.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class MiraRouteDirector;

// The table form the computation reads its MFIB entry from. The apply stage stores the Vesk
// entry as the route's last-seen entry only for the Vesk form, and detaches the route's change
// record only for the Pelgar form.
enum class MfibForm : std::uint8_t { pelgar, vesk };

// The fields of the route's MFIB entry that the stages read, whatever its form.
struct RouteEntryFields {
  Nivo::IntfId iif;
  Nivo::IntfId iifFrr;
  Nivo::IntfId notify;
  Nivo::IntfId staticFastdrop;
  bool notifyProgrammable = false;
  std::uint8_t routeFlags = 0;  // Routing::Multicast::Fib::RouteFlag
};

// The route fields the start state and the tunnel and PMSI stages write before the computation knows it
// will complete; restored when it is abandoned.
// (The sets live in the scratch, so that a tunnel route's snapshot reuses their storage.)
struct RouteSnapshot {
  PortVlanSet &tunnelPvSet;
  Vorn::PtrConst<DedupTVList> tunVersionInit;
  Vorn::PtrConst<DedupTVList> vplsPwVersionInit;
  PortVlanSet &mvpnTunnelPvSet;
  Vorn::PtrConst<DedupTVPair> mvpnVersionInit;
};

// The working state of one computation.
struct RouteComputation {
  // The storage-holding parts of the working state live in the root's scratch
  // (pvset/RouteComputationScratch.h), or in one of its own while another computation holds it.
  RouteComputation(Mira &m, PvSetRoot const &r, Vorn::Ptr<Mroute> route, bool stats, MfibForm f);
  ~RouteComputation();
  RouteComputation(RouteComputation const &) = delete;
  RouteComputation &operator=(RouteComputation const &) = delete;

 private:
  std::unique_ptr<RouteComputationScratch> own_;
  RouteComputationScratch *const scratch_;  // the root's; null when another computation holds it
  RouteComputationScratch &work_;

 public:
  // Inputs.
  Mira &mira;
  PvSetRoot const &root;
  Vorn::Ptr<Mroute> const mroute;
  bool const enableMiraStats;
  MfibForm const form;
  RouteEntryFields entry;
  // The Vesk form's entry, in its table (or a prefix group's, in veskEntryMade); the apply stage
  // stores it as the route's last-seen entry.
  Vesk::Multicast::Fib::Route const *veskEntry = &blankVeskEntry();
  Vesk::Multicast::Fib::Route &veskEntryMade = work_.veskEntry;
  // The Vesk form's differences of the entry to the last-seen one (the incremental start).
  Vesk::Multicast::Fib::Route &veskDiff = work_.veskDiff;
  Vesk::Multicast::Fib::Route &veskAdded = work_.veskAdded;
  Vesk::Multicast::Fib::Route &veskDeleted = work_.veskDeleted;
  std::vector<std::uint16_t> &deletedVlans = work_.deletedVlans;  // incremental start: ascending, once each
  std::vector<std::uint16_t> &cachedVlans = work_.cachedVlans;    // the VLANs of the route's OIF-index cache
  std::vector<Nivo::IntfId> &walkIntfs = work_.walkIntfs;         // the Pelgar form's interfaces to walk
  std::vector<Nivo::IntfId> &greIntfs = work_.greIntfs;
  std::vector<Pelgar::Multicast::Fib::RouteIntfIteratorConst::Intf> &pelgarIntfs = work_.pelgarIntfs;
  std::vector<Pelgar::Multicast::Fib::RouteIntfIteratorConst::Intf> &pelgarEntryIntfs = work_.pelgarEntryIntfs;
  static Vesk::Multicast::Fib::Route const &blankVeskEntry();

  // The builder context, shared with the main port/tunnel director for the whole call.
  Vorn::Ptr<MrouteBuilderContext> &ctx = work_.ctx;
  PortVlanSet &pvSet = work_.pvSet;
  PortVlanSet &tunnelPvSet = work_.tunnelPvSet;
  // The notify, static-fastdrop and FRR sets, made once the entry is read (sidesIs).
  std::optional<SideOutputSets> sides;
  Vorn::Ptr<TVList> &tunnelTvList = work_.tunnelTvList;
  Vorn::Ptr<TVList> &vplsTvList = work_.vplsTvList;
  Vorn::Ptr<TVList> &allTunnels = work_.allTunnels;  // emptied by mainBuild

  // Filter words: the VLAN bits, the three words of the VLAN expansion, the MVPN tunnel bits.
  std::uint64_t vlanFilter = 0;
  std::uint64_t vlanPortFilter = 0;
  std::uint64_t ulTunnelFilter = 0;
  std::uint64_t mcastTunnelFilter = 0;
  std::uint64_t mvpnTunnelFilter = 0;

  Nivo::IpGenPrefix group;  // the key's group (groupIs)
  Nivo::EthAddr groupMac;
  bool isPrefixGroup = false;
  Bridging::VlanIdOrNone sbdVlan;

  bool acceptingChosen = false;
  bool noRpf = false;
  bool sbdInOif = false;
  bool pmsiInOif = false;
  bool pmsiAbsent = true;
  bool underlayToCpu = false;
  bool changed = false;

  // The incremental start (set by the decision and the start).
  bool optimize = false;
  bool pmsiVlanDeleted = false;
  bool sbdVlanDeleted = false;

  bool fastdropDirtyAtStart = false;
  RouteSnapshot snapshot{work_.snapshotTunnelPvSet, {}, {}, work_.snapshotMvpnTunnelPvSet, {}};
  // The MVPN tunnel whose entries the PMSI stage asked for (none: none asked); its version in the
  // build becomes the route's MVPN version pair.
  Multicast::Tunnel::TunnelId mvpnTunnel;
  // The root's count of skipped contributions at the start: a computation that skipped one
  // leaves its route dirty.
  std::uint64_t skippedAtStart = 0;
  // The route's half of the underlay test, asked at the first VLAN the walk expands.
  std::optional<UnderlayRouteInfo> underlayInfo;

  // What the side builds share with this computation (references into it).
  SideBuildScope scope();

  // The root's main port/tunnel director, looked up once per computation (the look-up is a
  // checked cast, and every stage asks for it).
  MiraPvDirector *pvDirector() {
    if (!pvLooked_) {
      pv_ = root.pvDirector();
      pvLooked_ = true;
    }
    return pv_;
  }

  // The list emptied in place while nothing else holds it, else a new one.
  static void renewList(Vorn::Ptr<TVList> &list);

 private:
  MiraPvDirector *pv_ = nullptr;
  bool pvLooked_ = false;
};

// What one computation came to (the hook result of Mira).
using RouteComputationResult = Mira::PvSetResult;

// --- Stages, in the order of the computation ---

// A new context (route key, VRF, VRF id) installed in the main port/tunnel director; the
// lists created; fastdropDirty remembered and the route snapshot taken.
void startContext(RouteComputation &rc);
// True when the entry says the route is not to be computed (FRR incoming interface with a
// VLAN while the iif has none; PMSI iif that is not the VRF's). The route is left untouched.
bool skipByEntry(RouteComputation &rc);
// The side sets over the entry's fields (after the entry is read).
void sidesIs(RouteComputation &rc);
// The context's group, the group MAC and isPrefixGroup.
void groupIs(RouteComputation &rc);
// The VRF's SBD VLAN into the context.
void sbdVlanIs(RouteComputation &rc);
// The full start: empty set, no accepting interface, words 0, pseudowire list cleared; and in both
// starts the route's tunnel PV set emptied and its tunnel version list cleared (clearRouteTunnels).
void fullStart(RouteComputation &rc);
void clearRouteTunnels(RouteComputation &rc);

// One interface of the entry with its flag byte: VLAN bits, accepting interface, expansion,
// fastdrop clean-up, side sets.
void walkInterface(RouteComputation &rc, Nivo::IntfId intf, std::uint8_t flags);
// The VLAN of an interface for the walk; 0 for none.
Bridging::VlanIdOrNone intfVlan(RouteComputation const &rc, Nivo::IntfId intf);

// The GRE step (Mira::doMaybeAddGreTunnelPvSet): every tunnel interface of the entry but its
// iif that maps to an internal VLAN goes to the port/tunnel director as a GRE tunnel on that VLAN,
// for the GRE tunnel builder; one without a VLAN is only traced.
void collectGreTunnels(Mira const &mira, MiraPvDirector *pv, Nivo::IntfId iif,
                       std::vector<Nivo::IntfId> const &entryIntfs);
// The GRE step of a computation, only with greMcastSupported.
void addGreTunnels(RouteComputation &rc, std::vector<Nivo::IntfId> const &entryIntfs);

// The VXLAN/SBD tunnel members; due tells whether the form's decision table says run.
bool sbdTunnelMembersDue(RouteComputation const &rc);
void addSbdTunnelMembers(RouteComputation &rc);
// The PMSI (MVPN) members.
void addPmsiMembers(RouteComputation &rc);
// Both, the tunnel members with the Pelgar decision.
void afterWalk(RouteComputation &rc);

// The walk failed. The route gets back what the start and the tunnel and PMSI stages wrote, its
// change record is detached, and it is left dirty for the next review (the table's walk-all flag
// is raised so the next review finds it). Returns the failed result with the route's
// fastdropDirty of the start.
RouteComputationResult abandon(RouteComputation &rc);

// After the walk: done trace, lost accepting VLAN, static NAT, to-CPU, bidirectional mark.
void finishPvSet(RouteComputation &rc);
// The main build on the route director.
void mainBuild(RouteComputation &rc);
// The FRR set from the main set (SideOutputSets::completeFrr).
void completeFrrSet(RouteComputation &rc);
// The application to the route; the change flag.
bool applyToRoute(RouteComputation &rc);

// Whether the bridged state the route depends on may have changed since its last computation
// (dirty records meeting the route's words, its LAG word among them; a VXLAN change of the VRF):
// both forms then compute the route in full.
bool layer2LikelyDirty(RouteComputation const &rc);

// --- The incremental start of the Pelgar form ---

// The decision whether to start from the route's stored output: sets rc.optimize and the route's
// optimizeStatus. Also false when the route's tunnel PV set is not empty or it holds a notify,
// static-fastdrop or FRR set: its seeded state could not be rebuilt from the added interfaces.
bool decideIncremental(RouteComputation &rc);
// The incremental start: the seeded set, words and flags from the route, and in walk the
// interfaces to walk (empty: all; always so after deletions). False when the accepting interface
// was deleted or an added one may accept: the full start follows.
bool incrementalStart(RouteComputation &rc, Pelgar::Multicast::Fib::Route const &entry,
                      std::vector<Nivo::IntfId> &walk);

// --- Whole computations ---

// The Pelgar form: the route's entry in the Pelgar MFIB status of its application.
RouteComputationResult computePortVlanSetMroute(Mira &mira, PvSetRoot const &root, Vorn::Ptr<Mroute> const &mroute,
                                                bool enableMiraStats);

// The hooks of Mira for a root: the Pelgar form, the Vesk form (pvset/RouteComputationVesk.h) and
// the DF port update.
Mira::PvSetComputations routeComputations(std::shared_ptr<PvSetRoot const> root);

}  // namespace Fanorel
