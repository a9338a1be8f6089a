#pragma once
// Fanorel::MrouteVxlanDecapTableSm: keeps one family's VXLAN decapsulation table equal to the
// default VRF's routes that are decapsulated here. A route (S,G) has an entry when
//  - it has an accepting VLAN (the entry's VLAN),
//  - its output-interface set, if any, does not go to the CPU, and
//  - the decapsulation configuration holds (S,G) or (*,G) as underlay route;
// its bud role is set when its output-interface set has a member. The rule is the same whichever
// path runs it: a route's change checks that route, a decap route's change checks every known
// route of its group (the reverse index group -> sources, so the route table is never walked
// there). The start checks every route, then every entry an earlier life left in the table.
// Tearing the machine down leaves the table as it is: hardware keeps decapsulating until the next
// machine's start reconciles it.
//
//   auto sm = MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(defaultTable, decapConfig, decapTable);
//
// The route table and the output table are required (null: Zel::NullArgumentException); without
// a decapsulation configuration no route qualifies.

#include <cstdint>
#include <optional>

#include "overlay/GroupSourceSet.h"
#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "state/route/MrouteTable.h"
#include "state/route/RouteReactorIndex.h"
#include "state/shm/MrouteVxlanDecapTable.h"
#include "trace/DropCounter.h"
#include "vorn/RecordPool.h"
#include "zel/Notifier.h"
#include "zel/Subscription.h"

namespace Fanorel {

// The source prefixes of the known routes of one group prefix.
class GroupSourceMap : public Vorn::Node {
 public:
  // One route record each: from a pool.
  static void *operator new(std::size_t n) { return Vorn::RecordPool<GroupSourceMap>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<GroupSourceMap>::give(p, n); }

  explicit GroupSourceMap(Nivo::IpGenPrefix const &group) : group_(group) {}
  Nivo::IpGenPrefix const &group() const noexcept { return group_; }
  GroupSourceSet const &source() const noexcept { return source_; }
  bool source(Nivo::IpGenPrefix const &s) const { return source_.has(s); }
  void sourceIs(Nivo::IpGenPrefix const &s) { source_.insert(s); }
  void sourceDel(Nivo::IpGenPrefix const &s) {
    if (source_.erase(s)) ++removals_;
  }
  void sourceDelAll() {
    source_.clear();
    ++removals_;
  }
  // Moves on with every removal: a source filed while it read n is still here while it reads n.
  std::uint64_t removals() const noexcept { return removals_; }

 private:
  Nivo::IpGenPrefix const group_;
  GroupSourceSet source_;
  std::uint64_t removals_ = 0;
};

class MrouteVxlanDecapTableSm : public Vorn::Node {
 public:
  using Key = Routing::Multicast::Fib::IpGenRouteKey;
  using DecapConfig = Routing::Multicast::IpTunnelDecapConfig;

  // Where a route's source was last filed in the reverse index. While no group map left the index
  // (the machine's `indexRemovals`) and the map lost no source since, the source is still there,
  // so a route's next check need not file it again.
  struct Filing {
    GroupSourceMap *map = nullptr;
    std::uint64_t indexRemovals = 0;
    std::uint64_t mapRemovals = 0;
  };

  // One route of the table: its version.
  class ZelMroute : public Zel::NotifieeConst {
   public:
    // One route record each: from a pool.
    static void *operator new(std::size_t n) { return Vorn::RecordPool<ZelMroute>::take(n); }
    static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<ZelMroute>::give(p, n); }

    ZelMroute(Mroute const *route, MrouteVxlanDecapTableSm *owner, Key const &key)
        : Zel::NotifieeConst(route), owner_(owner), key_(key) {
      static Zel::AttrsTaken const taken{Mroute::attrVersion_};
      attrsTakenIs(taken);
    }
    Key const &key() const noexcept { return key_; }
    Mroute const *mroute() const noexcept { return static_cast<Mroute const *>(notifier()); }
    MrouteVxlanDecapTableSm *mrouteVxlanDecapTableSm() const noexcept { return owner_; }
    void ownerDel() noexcept { owner_ = nullptr; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &c) override;

   protected:
    void postRepoint() override;

   private:
    friend class MrouteVxlanDecapTableSm;
    MrouteVxlanDecapTableSm *owner_;
    Key const key_;
    Filing filing_;

   public:
    RouteReactorLinks<ZelMroute> links;  // the reactor index's own
  };

  MrouteVxlanDecapTableSm(Vorn::PtrConst<MrouteTable> table, Vorn::PtrConst<DecapConfig> decapConfig,
                          Vorn::Ptr<MrouteVxlanDecapTable> decapTable);
  ~MrouteVxlanDecapTableSm() override;
  static Vorn::Ptr<MrouteVxlanDecapTableSm> MrouteVxlanDecapTableSmIs(Vorn::PtrConst<MrouteTable> table,
                                                                      Vorn::PtrConst<DecapConfig> decapConfig,
                                                                      Vorn::Ptr<MrouteVxlanDecapTable> decapTable);

  Vorn::PtrConst<MrouteTable> const &mrouteTable() const noexcept { return mrouteTable_; }
  Vorn::PtrConst<DecapConfig> const &ipTunnelDecapConfig() const noexcept { return ipTunnelDecapConfig_; }
  Vorn::Ptr<MrouteVxlanDecapTable> const &mrouteVxlanDecapTable() const noexcept { return mrouteVxlanDecapTable_; }
  bool initialized() const noexcept { return initialized_; }
  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z);
  std::uint64_t dropCount() const noexcept { return drops_.drops(); }

  // The whole rule for one route: writes or deletes its entry.
  void checkDecapRoute(Key const &key);
  void handleMroute(Key const &key);
  void handleDecapRoute(Routing::Multicast::UnderlayRoute const &underlayRoute);

  // The reverse index.
  GroupSourceMap *groupSourceColl(Nivo::IpGenPrefix const &group) const;
  GroupSourceMap *groupSourceCollIs(Nivo::IpGenPrefix const &group);
  void groupSourceCollDel(Nivo::IpGenPrefix const &group);
  void groupSourceCollDelAll() {
    groupSource_.clear();
    ++indexRemovals_;
  }
  std::size_t groupSourceCollCount() const noexcept { return groupSource_.size(); }

  // The route reactors.
  ZelMroute *mroute(Key const &key) const;
  std::size_t mrouteCount() const noexcept { return zelMroute_.size(); }
  void mrouteIs(Vorn::PtrConst<Mroute> const &route);
  void mrouteDel(Key const &key);
  void mrouteDelAll();

 private:
  void handleInitialized();
  // handleMroute with the route the caller has in hand: `route` is the table's route at key, or
  // null when the table has none.
  void handleMroute(Key const &key, Mroute const *route, Filing *filing);
  // The route the reactor's notifier stands for: the notifier itself while it belongs to the
  // table (a route of the table is only ever under its own key), else the table's look-up.
  Vorn::PtrConst<Mroute> tableRoute(Key const &key, Mroute const *seen) const;
  // `filing`, when given, is where the route was filed; it is used when still valid and updated.
  void checkDecapRoute(Key const &key, Mroute const *route, Filing *filing);
  bool filed(Filing const &f) const noexcept {
    return f.map && f.indexRemovals == indexRemovals_ && f.map->removals() == f.mapRemovals;
  }
  void mrouteIs(Vorn::PtrConst<Mroute> const &route, Filing const *filing);
  void onTable(Zel::AttrId attr, Zel::Change const &c);
  void onDecapConfig(Zel::AttrId attr, Zel::Change const &c);
  // (S,G) or (*,G) in the configuration; empty when the configuration could not be read.
  std::optional<bool> decapRouteCovers(Key const &key);

  Vorn::PtrConst<MrouteTable> const mrouteTable_;
  Vorn::PtrConst<DecapConfig> const ipTunnelDecapConfig_;
  Vorn::Ptr<MrouteVxlanDecapTable> const mrouteVxlanDecapTable_;
  // Both collections are hash indexes under the hash of the key their entries carry; no walk of
  // either is in an order a reader sees.
  OwnedHashSlots<GroupSourceMap> groupSource_;
  RouteReactorIndex<ZelMroute> zelMroute_;
  // Counts the route table's changes this machine heard of, so a handler can tell whether a
  // nested change moved the table under it.
  std::uint64_t tableChanges_ = 0;
  // Moves on whenever a group map leaves the reverse index.
  std::uint64_t indexRemovals_ = 0;
  Vorn::Ptr<Zel::Subscription<MrouteVxlanDecapTableSm>> tableSub_;
  Vorn::Ptr<Zel::Subscription<MrouteVxlanDecapTableSm>> configSub_;
  Vorn::DebugHandle const *trace_;
  Zel::DropCounter drops_;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
};

inline Vorn::Ptr<MrouteVxlanDecapTableSm> mrouteVxlanDecapTableSmFactory(
    Vorn::PtrConst<MrouteTable> table, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> decapConfig,
    Vorn::Ptr<MrouteVxlanDecapTable> decapTable) {
  return MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(std::move(table), std::move(decapConfig),
                                                            std::move(decapTable));
}

}  // namespace Fanorel
