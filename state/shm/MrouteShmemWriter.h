#pragma once
// Fanorel::MrouteShmemWriter: what the two route-table writers share. A writer copies the routes of
// one route table into one shared-memory table (its target) and follows the table: a route added,
// a route whose version or output-interface set changes, a route removed. An entry carries the
// route's output-interface sets as ids of the de-duplication table; the writer holds one reference
// per id of every entry it wrote, and writes an entry only once its sets are published, so a
// hardware agent never reads an id it cannot resolve.
//
// A full target refuses the entry: the refusal is counted and traced (level 1 when the target
// turns full), the route waits, and it is written when the writer frees room (it removes a route)
// or, for a route that waits for a set, once the set is published. Nothing is thrown.
//
//   auto w = L3MrouteShmemCfgWriterSm::L3MrouteShmemCfgWriterSmIs(vrf, table, entry, control, dedup);
//   w->refusalCount();   // writes the full target refused
//
// Routes of version 0 (never computed) are not published. A writer that goes leaves its entries
// in the target (the hardware agents keep forwarding) and gives back its references; a new writer
// on the same target first removes the entries whose route is gone and then rewrites the rest.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quorx/SmControl.h"
#include "state/route/MrouteTable.h"
#include "state/route/RouteReactorIndex.h"
#include "state/shm/OifSetDedupTable.h"
#include "state/shm/ShmemMroute.h"
#include "trace/DebugHandle.h"
#include "vesk/SafeRead.h"
#include "zel/Collections.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MrouteShmemWriter : public Vorn::Node {
 public:
  using Key = Routing::Multicast::Fib::IpGenRouteKey;
  using OifSetDedupTable = Pelgar::Multicast::OifSetDedupTable;
  using OifSetId = Pelgar::Multicast::OifSetId;

  ~MrouteShmemWriter() override;

  MrouteTable const *mrouteTable() const noexcept { return table_.get(); }
  OifSetDedupTable *oifSetDedupTable() const noexcept { return dedup_.get(); }

  // The control block: the trace handle's name ("" keeps the writer's default); the writer
  // schedules nothing, so scheduler and priority are only kept.
  Quorx::SmControl const &control() const noexcept { return control_; }
  void controlIs(Quorx::SmControl const &control);

  bool notificationActive() const noexcept { return active_; }
  // Switching on also tries the waiting routes again; changes of the table while off are lost.
  void hasNotificationActiveIs(bool on);

  std::uint64_t writeCount() const noexcept { return writes_; }
  std::uint64_t refusalCount() const noexcept { return refusals_; }
  // Routes not (or not newly) written: waiting for room or for a set.
  std::size_t pendingCount() const noexcept { return pending_.size(); }
  bool pendingHas(Key const &key) const { return pending_.has(key); }

 protected:
  // Where a writer writes: one keyed collection of entries, kept alive by `owner`.
  struct Target {
    Vorn::PtrConst<Vorn::Node> owner;
    std::string name;  // for traces
    // Stores the entry unless the target holds it already (or refuses it for capacity).
    std::function<ZelSharedMem::WriteResult(ShmemMroute const &)> write;
    std::function<void(Key const &)> del;
    std::function<std::vector<Key>()> keys;
  };
  // The target over `coll` of `owner`; `write(coll, entry)` stores one entry when it differs
  // (the collection's update). Reads go through vesk/SafeRead.h: a corruption reads as absent
  // and ends the walk; an entry whose stored form cannot be read is set as if it were absent.
  template <class Coll, class Write>
  static Target targetIn(Vorn::PtrConst<Vorn::Node> owner, std::string name, Coll &coll, Write write) {
    return {std::move(owner),
            std::move(name),
            [&coll, write](ShmemMroute const &e) {
              bool const readable = ZelSharedMem::readOr<bool>(coll, false, [&] {
                coll.checkRead(ZelSharedMem::Read::lookup);
                return true;
              });
              if (readable) return write(coll, e);
              // As if absent: stored the way a new entry would be.
              bool stored;
              if constexpr (requires { coll.set(e); })
                stored = coll.set(e);
              else
                stored = coll.set(e.key, e);
              return stored ? ZelSharedMem::WriteResult::written : ZelSharedMem::WriteResult::refused;
            },
            [&coll](Key const &k) { coll.del(k); },
            [&coll] {
              std::vector<Key> keys;
              ZelSharedMem::walk(coll, [&](auto const &e) { keys.push_back(e.key); });
              return keys;
            }};
  }

  // Copies the table into the target: removes the target's entries whose route is gone, then
  // writes every route. Null table or de-duplication table throw Zel::NullArgumentException.
  MrouteShmemWriter(Vorn::PtrConst<MrouteTable> table, Target target, Vorn::Ptr<OifSetDedupTable> dedup,
                    Quorx::SmControl const &control, char const *defaultTraceName);

 private:
  // The ids of a route's output-interface, notify, static-fastdrop and FRR sets.
  using SetIds = std::array<OifSetId, 4>;
  static bool noIds(SetIds const &ids) noexcept { return (ids[0] | ids[1] | ids[2] | ids[3]) == 0; }
  // What the writer holds for one route; kept in the route's reactor, so that a change of the
  // route reaches it without a look-up.
  struct Held {
    SetIds written{};  // of the entry in the target
    SetIds wanted{};   // of the entry still to write
    bool inTarget = false;
    bool waiting = false;
  };
  class ZelRoute;
  enum class Result : std::uint8_t { written, waitingForSet, refused };

  // The route reactors, one per key of the table: the table's change of a key creates, re-points
  // or removes its reactor.
  void onTable(Zel::AttrId attr, Zel::Change const &change);
  // `route` is the table's route under key, or null.
  void follow(Key const &key, Mroute const *route);
  void removeRoute(Key const &key);
  ZelRoute *reactor(Key const &key) const;
  // Every reactor in key order: the table's order, then (merged in) those whose key the table
  // lost while the writer was not listening.
  std::vector<ZelRoute *> reactorsInKeyOrder() const;

  // One route of the table: written, rewritten or withdrawn as `route` (its reactor's entry) is
  // now; a route no longer in the table is withdrawn.
  void handleRoute(ZelRoute &r);
  // Its route left the table.
  void handleRemoval(ZelRoute &r);
  void update(ZelRoute &r);
  Result write(Key const &key, Held &held, Mroute const &route);
  void withdraw(ZelRoute &r);
  void start();
  void retryPending();
  SetIds acquire(Mroute const &route);
  void release(SetIds const &ids);
  void dedupDispatch(Zel::AttrId attr, Zel::Change const &change);

  Vorn::PtrConst<MrouteTable> const table_;
  Target const target_;
  Vorn::Ptr<OifSetDedupTable> const dedup_;
  Quorx::SmControl control_;
  char const *const defaultTraceName_;
  Vorn::DebugHandle *th_;
  // A hash index under each key's hash: a new route costs one probe where an ordered map would
  // descend to a cold leaf; the walks that need key order take it from the table.
  RouteReactorIndex<ZelRoute> routes_;
  Zel::Subscription<MrouteShmemWriter> published_;
  Zel::Subscription<MrouteShmemWriter> tableSub_;
  Zel::OrderedSet<Key> pending_;
  std::uint32_t depth_ = 0;  // handlers running; a publication meanwhile retries at the end
  bool retryWanted_ = false;
  bool full_ = false;
  bool active_ = false;
  std::uint64_t writes_ = 0;
  std::uint64_t refusals_ = 0;
};

}  // namespace Fanorel
