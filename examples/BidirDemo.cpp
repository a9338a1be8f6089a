/*
 * Plays a story of bidirectional PIM twice, on synchronous and then on asynchronous DF chips, and
 * compares the chips with the expected content as it goes. Inputs holds what the routing side
 * writes; a root object watches it and programs the simulated chips through a fabric. A step
 * changes an input, lets the event loop run or its time advance, prints what the chips hold and
 * folds a check into ok. Both runs share one event loop, so printed times are relative.
 */
#include "BidirDemo.h"

#include <fmt/core.h>
#include <fmt/format.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "bidir/AsyncBidirDfRoot.h"
#include "bidir/McastBidirRoot.h"
#include "chip/AsyncFabric.h"
#include "chip/Fabric.h"
#include "chip/SimAsyncBidirDfChip.h"
#include "chip/SimFabricBidir.h"
#include "kordex/EntityManager.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/routing/BidirStatus.h"
#include "tumo/Clock.h"
#include "tumo/EventLoop.h"
#include "vesk/EntityManager.h"

namespace Example {

namespace {

using Bridging::VlanIdOrNone;
using Vesk::Multicast::Fib::BidirGroup;
using Vesk::Multicast::Fib::DfProfile;
using VlanSet = std::set<std::uint32_t>;

L3::VrfName const defaultVrf("default");
Nivo::IntfId vlanIntf(int n) { return Nivo::IntfId(fmt::format("Vlan{}", n)); }

// What the routing side publishes, and the managers a root mounts the VRF's table through.
struct Inputs {
  Vorn::Ptr<Kordex::EntityManager> em = Vorn::make<Kordex::EntityManager>("demo-bidir", "bidirDemo");
  Vorn::Ptr<ZelSharedMem::EntityManager> shm = Vorn::make<ZelSharedMem::EntityManager>("demo-bidir");
  // Created at the path that BidirStatusMounts computes for the VRF, which is the one a root
  // mounts. The initializer uses shm, which therefore has to stay declared above it.
  Vorn::Ptr<Vesk::Multicast::Fib::BidirStatus> status = Vorn::ptrCast<Vesk::Multicast::Fib::BidirStatus>(
      shm->entityIs(Fanorel::BidirStatusMounts::mountPath(Nivo::AddressFamily::ipv4, defaultVrf),
                    Vesk::Multicast::Fib::BidirStatus::typeName));
  Vorn::Ptr<Routing::Multicast::Fib::BidirStatus> vrfset =
      Vorn::make<Routing::Multicast::Fib::BidirStatus>("bidirStatus");
  Vorn::Ptr<IntfVlanId::Table> vlans = Vorn::make<IntfVlanId::Table>("intfVlanId");

  Inputs() = default;
  Inputs(Inputs const &) = delete;
  Inputs &operator=(Inputs const &) = delete;
  // This body runs before the members are destroyed, so the directory entry goes while em still
  // exists. runAsync later makes a second Inputs with the same names.
  ~Inputs() { Zel::globalDir()->deleteEntity("bidirDemo"); }

  // The interface number and the VLAN are separate: vlanIs(20, 25) maps Vlan20 to internal VLAN
  // 25. Profiles are published by interface, so such a move needs no new profileIs.
  void vlanIs(int intf, std::uint32_t vlan) { vlans->internalVlanIdIs(vlanIntf(intf), VlanIdOrNone(vlan)); }
  void profileIs(int intf, std::uint64_t bitmap) { status->dfProfileIs(DfProfile(vlanIntf(intf), bitmap)); }
};

// --- synchronous chips ---

// The ranges a group chip holds: the handles in use, each with the range it was added for.
std::vector<std::string> ranges(Fanorel::SimBidirGroupChip const &chip) {
  std::vector<std::string> out;
  for (auto const &op : chip.opLog().of("doAddBidirGroup")) {
    auto const h = static_cast<std::uint32_t>(std::stoul(op.result));
    // Null handles and handles the chip no longer knows are passed over, so the list shows what is
    // held now, not what was ever added.
    if (!Fanorel::RouteHandle(h).isNull() && chip.handle(Fanorel::RouteHandle(h)))
      out.push_back(fmt::format("{} (handle {})", op.arg("prefix"), h));
  }
  return out;
}

// The VLANs a DF chip holds a profile for, each with the bitmap of its last stored add.
std::map<std::uint32_t, std::string> profiles(Fanorel::SimBidirDfChip const &chip) {
  std::map<std::uint32_t, std::string> out;
  // The chip's own collection decides which VLANs appear; "?" stays where the log has no stored
  // add for one.
  for (auto const &[vlan, on] : chip.dfProfileColl()) out[vlan.value()] = "?";
  for (auto const &op : chip.opLog().of("doAddDfProfile"))
    if (op.result == "stored") {
      auto const vlan = static_cast<std::uint32_t>(std::stoul(op.arg("vlanId")));
      // Later adds overwrite earlier ones, so the last bitmap wins. A VLAN that has left the chip
      // is not in out and is skipped: after Vlan20 moves from 20 to 25, the old add at 20 is
      // ignored.
      if (out.count(vlan)) out[vlan] = op.arg("bitmap");
    }
  return out;
}

VlanSet vlansOf(std::map<std::uint32_t, std::string> const &p) {
  VlanSet out;
  for (auto const &[vlan, bitmap] : p) out.insert(vlan);
  return out;
}

std::string profileText(std::map<std::uint32_t, std::string> const &p) {
  std::vector<std::string> out;
  for (auto const &[vlan, bitmap] : p) out.push_back(fmt::format("VLAN {} {}", vlan, bitmap));
  return out.empty() ? "no profile" : fmt::format("{}", fmt::join(out, ", "));
}

// Each chip is made by sim and then registered with fabric, through which the root reaches it.
// Indexes are counted per kind, so GroupChip0 and DfChip0 both have index 0.
struct SyncChips {
  Vorn::Ptr<Fanorel::SimFabricBidir> sim = Fanorel::simFabricBidirFactory("simBidir");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("fabricBidir");
  std::vector<Vorn::Ptr<Fanorel::SimBidirGroupChip>> group;
  std::vector<Vorn::Ptr<Fanorel::SimBidirDfChip>> df;

  SyncChips() {
    for (std::uint32_t i = 0; i < 2; ++i) {
      group.push_back(sim->bidirGroupChipIs(fmt::format("GroupChip{}", i), i));
      group.back()->totalIs(8);
      fabric->bidirGroupChipIs(group.back());
      df.push_back(sim->bidirDfChipIs(fmt::format("DfChip{}", i), i));
      fabric->bidirDfChipIs(df.back());
    }
    // The uneven sizes drive the story: a fourth profile fits DfChip0 but not DfChip1.
    df[0]->dfTblSizeIs(8);
    df[1]->dfTblSizeIs(3);
  }

  void printGroups() const {
    for (auto const &c : group) {
      auto const r = ranges(*c);
      fmt::print("  {}: {}\n", c->name(), r.empty() ? "no range" : fmt::format("{}", fmt::join(r, ", ")));
    }
  }
  void printProfiles() const {
    for (auto const &c : df)
      fmt::print("  {} ({} of {} entries): {}\n", c->name(), c->dfProfileCount(), c->dfTblSize(),
                 profileText(profiles(*c)));
  }
  // The calls one DF chip got since `from`.
  void printCalls(std::size_t chip, std::size_t from) const {
    auto const &ops = df[chip]->opLog().ops();
    for (std::size_t i = from; i < ops.size(); ++i) fmt::print("    {}: {}\n", df[chip]->name(), ops[i].text());
  }
  // Group chips are compared by their number of ranges, DF chips by their exact VLAN set, so a
  // profile present on one DF chip alone fails the check.
  bool holds(std::size_t rangeCount, VlanSet const &vlans) const {
    bool ok = true;
    for (auto const &c : group) ok = ok && ranges(*c).size() == rangeCount;
    for (auto const &c : df) ok = ok && vlansOf(profiles(*c)) == vlans;
    if (!ok)
      fmt::print("  unexpected: the chips do not hold {} ranges and VLANs {}\n", rangeCount, fmt::join(vlans, " "));
    return ok;
  }
};

bool runSync() {
  auto &loop = Tumo::eventLoop();
  bool ok = true;
  // in and chips are declared before root, so root is destroyed first, while the tables and chips
  // it works with still exist.
  Inputs in;
  SyncChips chips;
  in.vlanIs(10, 10);
  in.vlanIs(20, 20);
  in.status->bidirGroupIs(BidirGroup(Nivo::IpGenPrefix("239.100.0.0/16")));
  in.status->bidirGroupIs(BidirGroup(Nivo::IpGenPrefix("239.200.0.0/16")));
  in.profileIs(10, 0x1);
  in.profileIs(20, 0x6);
  auto root = Fanorel::mcastBidirRootFactory(in.em, Nivo::AddressFamily::ipv4, in.vrfset, chips.fabric,
                                             Zel::ActivityFacility::clock(), in.vlans);

  // Ranges, VLANs and profiles are in place already; enabling the VRF is what makes the root mount
  // the table and build its two machines.
  in.vrfset->bidirEnabledVrfIs(defaultVrf, true);
  loop.runUntilIdle();
  fmt::print(
      "bidirectional PIM enabled in VRF default: two group ranges, DF profiles of Vlan10 (0x1) and Vlan20 (0x6); "
      "DfChip1 has room for three profiles\n");
  fmt::print("  mounted {}: group-range machine {}, DF machine {}\n",
             Fanorel::BidirStatusMounts::mountPath(Nivo::AddressFamily::ipv4, defaultVrf),
             root->mcastGroupBidirSm(defaultVrf) ? "yes" : "no", root->bidirDfSm(defaultVrf) ? "yes" : "no");
  chips.printGroups();
  chips.printProfiles();
  // holds stands left of ok so that it runs and reports even after an earlier step has failed.
  ok = chips.holds(2, {10, 20}) && ok;

  fmt::print("Vlan20 moves to internal VLAN 25: its profile is added at 25 before it leaves 20\n");
  std::size_t mark = chips.df[1]->opLog().size();
  // Adding at 25 before deleting at 20 takes a third entry for a moment: with VLANs 10, 20 and 25
  // the three entries of DfChip1 are just enough.
  in.vlanIs(20, 25);
  loop.runUntilIdle();
  chips.printCalls(1, mark);
  chips.printProfiles();
  ok = chips.holds(2, {10, 25}) && ok;

  fmt::print("Vlan30 (VLAN 30) and Vlan40 (VLAN 40) get profiles: DfChip1 takes one more and is full\n");
  in.vlanIs(30, 30);
  in.vlanIs(40, 40);
  mark = chips.df[0]->opLog().size();
  in.profileIs(30, 0x8);
  in.profileIs(40, 0x10);
  loop.runUntilIdle();
  chips.printCalls(0, mark);
  chips.printProfiles();
  auto dfSm = root->bidirDfSm(defaultVrf);
  fmt::print("  the working profiles stay; Vlan40 waits for room: {}\n",
             dfSm && dfSm->unprogrammedDf(vlanIntf(40)) ? "yes" : "no");
  // VLAN 40 is expected on neither chip although DfChip0 has five entries free: a profile that one
  // chip refuses is kept off the other too. dfSm is tested before it is used.
  ok = chips.holds(2, {10, 25, 30}) && dfSm && dfSm->unprogrammedDf(vlanIntf(40)) && ok;

  fmt::print("Vlan30's profile goes: DfChip1 has room again, the retry follows 0.0001 s later\n");
  in.status->dfProfileDel(vlanIntf(30));
  loop.runUntilIdle();
  // retryTime is a point on the loop's clock, so the current time is subtracted. runUntilIdle does
  // not bring the retry due; the advance by firstDelay below does.
  fmt::print("  retry at +{:.4f} s, Vlan40 still waiting: {}\n", dfSm->retryTime() - loop.now(),
             dfSm->unprogrammedDf(vlanIntf(40)) ? "yes" : "no");
  loop.advanceTime(Fanorel::TcamRetry::firstDelay);
  chips.printProfiles();
  ok = chips.holds(2, {10, 25, 40}) && !dfSm->unprogrammedDf(vlanIntf(40)) && ok;

  fmt::print("bidirectional PIM disabled in VRF default: both machines go and take their entries with them\n");
  dfSm = nullptr;  // a machine removes its entries when its last holder lets it go
  in.vrfset->bidirEnabledVrfIs(defaultVrf, false);
  loop.runUntilIdle();
  fmt::print("  machines left: {}, table still mounted: {}\n", root->mcastGroupBidirSmCount() + root->bidirDfSmCount(),
             root->mounts().mounted(defaultVrf) ? "yes" : "no");
  chips.printGroups();
  chips.printProfiles();
  ok = chips.holds(0, {}) && ok;
  return ok;
}

// --- asynchronous chips ---

// A simulated asynchronous DF chip that prints every call it gets and keeps the bitmap of each
// profile it took.
class ShownDfChip : public Fanorel::SimAsyncBidirDfChip {
 public:
  using Issuers = std::map<Tumo::Xact const *, std::string>;
  ShownDfChip(std::string name, std::uint32_t index, Issuers *issuers)
      : SimAsyncBidirDfChip(std::move(name), index), issuers_(issuers) {}

  XactPtr doAddDfProfile(VlanIdOrNone vlan, Fanorel::RpaBitmap bitmap, XactPtr const &blocking) override {
    // The base does the programming; the transaction is then filed under its address with this
    // chip's name, so that the next chip in the chain can name the one it waits for.
    auto const xact = SimAsyncBidirDfChip::doAddDfProfile(vlan, bitmap, blocking);
    (*issuers_)[xact.get()] = name();
    // A bitmap is noted only if the add has succeeded by the time the call returns; a failed add
    // leaves the earlier note as it was.
    if (xact->result() == Tumo::XactResult::success) bitmaps_[vlan.value()] = bitmap.bitmap;
    fmt::print("    {}: add VLAN {} bitmap {:#x}, {}: {}\n", name(), vlan.value(), bitmap.bitmap,
               blocking ? fmt::format("behind {}'s transaction", (*issuers_)[blocking.get()]) : "first of the chain",
               xact->result());
    return xact;
  }
  void doDelDfProfile(VlanIdOrNone vlan) override {
    SimAsyncBidirDfChip::doDelDfProfile(vlan);
    bitmaps_.erase(vlan.value());
    fmt::print("    {}: delete VLAN {}\n", name(), vlan.value());
  }

  std::map<std::uint32_t, std::string> held() const {
    std::map<std::uint32_t, std::string> out;
    // The base's table decides which VLANs are listed; bitmaps_ supplies just the text, with "?"
    // where it has none.
    for (auto const &[vlan, on] : dfProfile()) {
      auto const it = bitmaps_.find(vlan.value());
      out[vlan.value()] = it == bitmaps_.end() ? "?" : fmt::format("{:#x}", it->second);
    }
    return out;
  }

 private:
  // Shared by both chips and not owned. runAsync declares the map before the fabric and the chips,
  // so it outlives them.
  Issuers *issuers_;
  std::map<std::uint32_t, std::uint64_t> bitmaps_;
};

bool runAsync() {
  auto &loop = Tumo::eventLoop();
  bool ok = true;
  Inputs in;
  ShownDfChip::Issuers issuers;
  auto fabric = Fanorel::asyncFabricFactory("asyncFabricBidir");
  std::vector<Vorn::Ptr<ShownDfChip>> chips;
  for (std::uint32_t i = 0; i < 2; ++i) {
    chips.push_back(Vorn::make<ShownDfChip>(i == 0 ? "ChipA" : "ChipB", i, &issuers));
    chips.back()->defaultXactFailureReasonIs(
        Fanorel::BidirDfFailureReason(Fanorel::BidirDfFailureReason::bidirDfHwFullBit));
    fabric->bidirDfChipIs(chips.back());
  }
  chips[0]->dfTblSizeIs(4);
  chips[1]->dfTblSizeIs(2);
  auto const printChips = [&] {
    for (auto const &c : chips)
      fmt::print("  {} ({} of {} entries): {}\n", c->name(), c->dfProfileCount(), c->dfTblSize(),
                 profileText(c->held()));
  };
  auto const chipsHold = [&](VlanSet const &vlans) {
    bool same = true;
    for (auto const &c : chips) same = same && vlansOf(c->held()) == vlans;
    if (!same) fmt::print("  unexpected: the chips do not hold VLANs {}\n", fmt::join(vlans, " "));
    return same;
  };

  in.vlanIs(10, 10);
  in.vlanIs(20, 20);
  in.vlanIs(30, 30);
  in.profileIs(10, 0x1);
  in.profileIs(20, 0x2);
  auto root = Fanorel::asyncBidirDfRootFactory(in.em, in.vrfset, fabric, Zel::ActivityFacility::clock(), in.vlans);
  double const t0 = loop.now();
  // Clock::never is no point in time and is shown as "none"; a deadline of t0 plus one second is
  // shown as "t+1.0 s".
  auto const at = [&](double t) {
    return t == Zel::Clock::never ? std::string("none") : fmt::format("t+{:.1f} s", t - t0);
  };

  fmt::print(
      "asynchronous DF chips ChipA (room for 4) and ChipB (room for 2); bidirectional PIM enabled in VRF default "
      "with the profiles of Vlan10 (0x1) and Vlan20 (0x2)\n");
  in.vrfset->bidirEnabledVrfIs(defaultVrf, true);
  loop.runUntilIdle();
  printChips();
  ok = chipsHold({10, 20}) && ok;
  auto sm = root->asyncBidirDfSm(defaultVrf);
  // The steps below dereference sm without asking again, so a missing machine ends the run here.
  if (!sm) {
    fmt::print("  unexpected: no DF machine for VRF default\n");
    return false;
  }

  fmt::print("t+0.0 s: Vlan30 gets 0x4: ChipB's table is full and fails its transaction in the chain\n");
  in.profileIs(30, 0x4);
  // Read before the loop runs: the failure is already recorded when profileIs returns, and the
  // review has its deadline but has not run.
  fmt::print("  Vlan30: reason{}, queued {}, review at {}\n", sm->dfProfileInfo(vlanIntf(30))->reason().pretty(),
             sm->failedDfProfile(vlanIntf(30)) ? "yes" : "no", at(sm->reviewDeadline()));
  fmt::print("  the review runs at once and fails again (ChipB is still full):\n");
  loop.runUntilIdle();
  fmt::print("  next review at {}\n", at(sm->reviewDeadline()));
  printChips();
  // ChipA has room for a third profile, but VLAN 30 must be on neither chip: the failure on ChipB
  // takes it off ChipA as well.
  ok = chipsHold({10, 20}) && sm->failedDfProfile(vlanIntf(30)) && ok;

  fmt::print("t+0.5 s: Vlan20's profile goes, ChipB has room\n");
  // The two steps of 0.5 s add up to the one second after which the review is due. Room appears at
  // the first, but Vlan30 is programmed at the second.
  loop.advanceTime(0.5);
  in.status->dfProfileDel(vlanIntf(20));
  loop.runUntilIdle();
  fmt::print("t+1.0 s: the review gives Vlan30 its profile on both chips\n");
  loop.advanceTime(0.5);
  printChips();
  fmt::print("  Vlan30 queued {}, review at {}\n", sm->failedDfProfile(vlanIntf(30)) ? "yes" : "no",
             at(sm->reviewDeadline()));
  ok = chipsHold({10, 30}) && !sm->failedDfProfile(vlanIntf(30)) && sm->reviewDeadline() == Zel::Clock::never && ok;

  fmt::print("bidirectional PIM disabled in VRF default: the machine goes and takes the profiles with it\n");
  sm = nullptr;  // a machine removes its profiles when its last holder lets it go
  in.vrfset->bidirEnabledVrfDel(defaultVrf);
  loop.runUntilIdle();
  printChips();
  ok = chipsHold({}) && root->asyncBidirDfSmCount() == 0 && ok;
  return ok;
}

}  // namespace

int runBidirDemo() {
  // Each result is stored first, so the asynchronous run takes place even if the synchronous one
  // failed; a direct && of the two calls would skip it.
  bool const sync = runSync();
  fmt::print("-- the same on asynchronous DF chips, by transactions\n");
  bool const async = runAsync();
  return sync && async ? 0 : 1;
}

}  // namespace Example
