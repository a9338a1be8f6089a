#pragma once
// Fanorel::MplsTunnelCounterMapSm: keeps the shared binding table from route counter indices to tunnel counter keys.
// For every route that sends into an MPLS tunnel and whose (VRF id, route key) has an entry in its family's counter
// key map, the table binds the route's counter index to the tunnel's counter key (tunnelIdToPick of the first MPLS
// pair of the route's tunnel list).
//
// - Start: the table is emptied (old bindings may be wrong) and rebuilt by one walk per family over the key map, in
//   task slices that yield whenever the scheduler asks and resume at a bookmarked key (or the key after it when it
//   went meanwhile). A read of the key map that meets a corruption ends the slice as a yield at the next key.
// - Key-map changes: a new index is bound before the old one is unbound; an entry that goes takes its binding.
// - Route-table changes (tables, routes, a route's tunVersionInit): a route bindable through an MPLS pair is bound;
//   a route with no MPLS pair, a null list, or that goes loses its binding. Routes present at construction are bound
//   by the walks only.
//
//   auto sm = MplsTunnelCounterMapSm::MplsTunnelCounterMapSmIs(v4Tables, v4KeyMap, v6Tables, v6KeyMap, scheduler,
//                                                              vrfIdToName, nameToId, bindingTable);

#include <map>
#include <optional>

#include "nivo/AddressFamily.h"
#include "pkg/counters/MrouteCounterIndexToTunnelCounterKeyTable.h"
#include "pkg/counters/MrouteCounterKeyMapTable.h"
#include "pkg/ip/VrfIdMap.h"
#include "state/route/MrouteTableColl.h"
#include "state/tunnel/DedupTV.h"
#include "trace/DebugHandle.h"
#include "trace/DropCounter.h"
#include "tumo/Task.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MplsTunnelCounterMapSm : public Vorn::Node {
 public:
  using KeyMap = Routing::Multicast::MrouteCounterKeyMapTable;
  using Binding = Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable;
  using CounterKey = Routing::Multicast::MrouteCounterKey;
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  using Pick = Routing::Hardware::PlatformIndependentCounterKey;

  // The route-table reactors of one family: the collection, one per VRF table, one per route.
  class Family;

  MplsTunnelCounterMapSm(Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTableColl,
                         Vorn::PtrConst<KeyMap> const &ipv4MrouteCounterKeyMapTable,
                         Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTableColl,
                         Vorn::PtrConst<KeyMap> const &ipv6MrouteCounterKeyMapTable,
                         Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                         Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus,
                         Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const &vrfNameToIdMap,
                         Vorn::Ptr<Binding> const &mrouteCounterIndexToTunnelCounterKeyTable);
  ~MplsTunnelCounterMapSm() override;
  static Vorn::Ptr<MplsTunnelCounterMapSm> MplsTunnelCounterMapSmIs(
      Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTableColl,
      Vorn::PtrConst<KeyMap> const &ipv4MrouteCounterKeyMapTable,
      Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTableColl,
      Vorn::PtrConst<KeyMap> const &ipv6MrouteCounterKeyMapTable, Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
      Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus,
      Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const &vrfNameToIdMap,
      Vorn::Ptr<Binding> const &mrouteCounterIndexToTunnelCounterKeyTable);

  Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTableColl() const noexcept { return ipv4MrouteTableColl_; }
  Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTableColl() const noexcept { return ipv6MrouteTableColl_; }
  Vorn::PtrConst<KeyMap> const &ipv4MrouteCounterKeyMapTable() const noexcept { return ipv4KeyMap_; }
  Vorn::PtrConst<KeyMap> const &ipv6MrouteCounterKeyMapTable() const noexcept { return ipv6KeyMap_; }
  Vorn::Ptr<Tumo::TaskScheduler> const &scheduler() const noexcept { return scheduler_; }
  Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus() const noexcept { return vrfIdToNameStatus_; }
  Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const &vrfNameToIdMap() const noexcept { return vrfNameToIdMap_; }
  Vorn::Ptr<Binding> const &mrouteCounterIndexToTunnelCounterKeyTable() const noexcept { return binding_; }
  Vorn::Ptr<Tumo::Task> const &ipv4MrouteTableWalkTask() const noexcept { return walk_[0].task; }
  Vorn::Ptr<Tumo::Task> const &ipv6MrouteTableWalkTask() const noexcept { return walk_[1].task; }
  CounterKey const &ipv4MrouteCounterKeyMapBookmark() const noexcept { return walk_[0].bookmark; }
  CounterKey const &ipv6MrouteCounterKeyMapBookmark() const noexcept { return walk_[1].bookmark; }
  bool initialized() const noexcept { return initialized_; }
  // The walk has passed every entry of its key map once.
  bool walkComplete(Nivo::AddressFamily af) const { return walkOf(af).complete; }

  // Keeps the task when scheduler and name are the same (its priority updated); otherwise a new one.
  Vorn::Ptr<Tumo::Task> ipv4MrouteTableWalkTaskIs(Vorn::Ptr<Tumo::TaskScheduler> const &s, Tumo::TaskPriority p,
                                                  std::string const &name);
  Vorn::Ptr<Tumo::Task> ipv6MrouteTableWalkTaskIs(Vorn::Ptr<Tumo::TaskScheduler> const &s, Tumo::TaskPriority p,
                                                  std::string const &name);
  Vorn::Ptr<Tumo::Task> ipv4MrouteTableWalkTaskDel();
  Vorn::Ptr<Tumo::Task> ipv6MrouteTableWalkTaskDel();

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z) noexcept { zombie_ = z; }

  void handleInitialized();
  void handleMrouteTableSyncWalk(Vorn::Ptr<Tumo::Task> const &task, Nivo::AddressFamily af,
                                 Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl,
                                 Vorn::PtrConst<KeyMap> const &counterKeyTable);
  // A key-map entry changed; `old` is its previous value (none for a new key).
  void handleCounterKeyMapTableUpdate(CounterKey const &key,
                                      std::optional<Routing::Multicast::MrouteCounterKeyMapEntry> const &old,
                                      Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl,
                                      Vorn::PtrConst<KeyMap> const &counterKeyTable);
  bool processCounterKeyMapTableUpdate(CounterKey const &key, FlexCounters::CounterIndex mrouteFlexCounterIndex,
                                       Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl);
  void handleMplsTunnelMrouteUpdate(RouteKey const &key, Vorn::PtrConst<DedupTVList> const &tvSet,
                                    L3::VrfName const &vrfName, Vorn::PtrConst<KeyMap> const &counterKeyTable);
  // The counter key of the list's first MPLS pair, or 0.
  Pick maybeGetTunnelPickFromTVSet(Vorn::PtrConst<DedupTVList> const &tvSet) const;
  void tunnelPickToMrouteCounterIndexIs(Pick tunnelPick, FlexCounters::CounterIndex mrouteFlexCounterIndex);
  void tunnelPickToMrouteCounterIndexDel(FlexCounters::CounterIndex mrouteFlexCounterIndex);

  std::uint64_t drops() const noexcept { return drops_.drops(); }
  static Vorn::DebugHandle *trace();

 private:
  class TaskReactor;
  class RetryTimer;
  struct Walk {
    Nivo::AddressFamily af;
    Vorn::Ptr<Tumo::Task> task;
    Vorn::Ptr<TaskReactor> reactor;
    Vorn::Ptr<RetryTimer> retry;
    CounterKey bookmark;
    bool resumeAfter = false;  // the bookmarked key was handled: resume at the key after it
    bool complete = false;
  };
  Walk &walkOf(Nivo::AddressFamily af) { return walk_[af == Nivo::AddressFamily::ipv4 ? 0 : 1]; }
  Walk const &walkOf(Nivo::AddressFamily af) const { return walk_[af == Nivo::AddressFamily::ipv4 ? 0 : 1]; }
  Vorn::Ptr<Tumo::Task> walkTaskIs(Walk &w, Vorn::Ptr<Tumo::TaskScheduler> const &s, Tumo::TaskPriority p,
                                   std::string const &name);
  Vorn::Ptr<Tumo::Task> walkTaskDel(Walk &w);
  void handleTaskRun(Walk &w);
  void keyMapDispatch4(Zel::AttrId a, Zel::Change const &c);
  void keyMapDispatch6(Zel::AttrId a, Zel::Change const &c);
  void keyMapDispatch(Nivo::AddressFamily af, Zel::Change const &c);
  // A read of the key map met a corruption: the walk goes on later, at the next key when `progressed`.
  void corruptionMet(Walk &w, bool progressed);

  Vorn::PtrConst<MrouteTableColl> const ipv4MrouteTableColl_;
  Vorn::PtrConst<MrouteTableColl> const ipv6MrouteTableColl_;
  Vorn::PtrConst<KeyMap> const ipv4KeyMap_;
  Vorn::PtrConst<KeyMap> const ipv6KeyMap_;
  Vorn::Ptr<Tumo::TaskScheduler> const scheduler_;
  Vorn::PtrConst<Vrf::VrfIdMap::Status> const vrfIdToNameStatus_;
  Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const vrfNameToIdMap_;
  Vorn::Ptr<Binding> const binding_;
  Walk walk_[2];
  Vorn::Ptr<Zel::Subscription<MplsTunnelCounterMapSm>> keyMapSub4_;
  Vorn::Ptr<Zel::Subscription<MplsTunnelCounterMapSm>> keyMapSub6_;
  Vorn::Ptr<Family> ipv4Tables_;
  Vorn::Ptr<Family> ipv6Tables_;
  Zel::DropCounter drops_;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
};

inline Vorn::Ptr<MplsTunnelCounterMapSm> mplsTunnelCounterMapSmFactory(
    Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTableColl,
    Vorn::PtrConst<MplsTunnelCounterMapSm::KeyMap> const &ipv4MrouteCounterKeyMapTable,
    Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTableColl,
    Vorn::PtrConst<MplsTunnelCounterMapSm::KeyMap> const &ipv6MrouteCounterKeyMapTable,
    Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus,
    Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const &vrfNameToIdMap,
    Vorn::Ptr<MplsTunnelCounterMapSm::Binding> const &mrouteCounterIndexToTunnelCounterKeyTable) {
  return MplsTunnelCounterMapSm::MplsTunnelCounterMapSmIs(
      ipv4MrouteTableColl, ipv4MrouteCounterKeyMapTable, ipv6MrouteTableColl, ipv6MrouteCounterKeyMapTable, scheduler,
      vrfIdToNameStatus, vrfNameToIdMap, mrouteCounterIndexToTunnelCounterKeyTable);
}

}  // namespace Fanorel
