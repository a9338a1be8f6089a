#pragma once
// Pelgar::Multicast::OifSetDedupTable: one id per distinct output-interface set that published
// routes use, with a reference count, over the shared-memory configuration table and the backlog.
// Equal sets (members and flags) share one id, so a set is written once however many routes use
// it, and a set still used is never withdrawn.
//
//   OifSetId const id = dedup->acquire(route.oifSet());            // +1; a new set joins toWrite
//   if (dedup->published(id)) write(route, id);                     // else wait for attrPublished_
//   dedup->release(oldId);                                          // -1; unused: toRemove
//
// The route-table writers acquire and release; the output-set writer (OifSetSm) publishes and
// withdraws and reports back with publishedIs and withdrawn. A set released to zero keeps its id
// until it is withdrawn, so a route that takes it again meanwhile finds it still published.
// Never release an id more often than it was acquired: that is a broken invariant and asserts.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "state/pvset/OifSet.h"
#include "state/pvset/PortVlanSet.h"
#include "state/shm/OifSetBacklog.h"
#include "state/shm/OifSetConfig.h"
#include "vorn/Ptr.h"
#include "zel/Hash.h"
#include "zel/Notifier.h"

namespace Pelgar::Multicast {

class OifSetDedupTable : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrOifSetConfig_, "oifSetConfig");
  ZEL_ATTR_ID(attrOifSetBacklog_, "oifSetBacklog");
  // Keyed by id: the set is now in the configuration table.
  ZEL_ATTR_ID(attrPublished_, "published");

  OifSetDedupTable(Vorn::Ptr<OifSetConfig> config, Vorn::Ptr<OifSetBacklog> backlog);
  ~OifSetDedupTable() override;

  Vorn::Ptr<OifSetConfig> const &oifSetConfig() const noexcept { return oifSetConfig_; }
  // Another table holds none of the sets: every used set waits to be written there again.
  void oifSetConfigIs(Vorn::Ptr<OifSetConfig> c);
  Vorn::Ptr<OifSetBacklog> const &oifSetBacklog() const noexcept { return oifSetBacklog_; }
  // The pending work moves to the new backlog.
  void oifSetBacklogIs(Vorn::Ptr<OifSetBacklog> b);

  // The id of the set equal to `members`, one more reference on it.
  OifSetId acquire(Fanorel::PortVlanSet const &members);
  // The same for an interned set (not null). The first interned set of each id is kept with it,
  // so that meeting it again costs a look-up of its address instead of hashing its members; kept,
  // it cannot die and leave its address to another set.
  OifSetId acquire(Vorn::PtrConst<Fanorel::OifSet> const &set);
  void release(OifSetId id);

  // Sets known: used ones and released ones not withdrawn yet.
  std::size_t size() const noexcept { return records_.size(); }
  // 0 for an unknown id.
  std::uint32_t refs(OifSetId id) const;
  bool published(OifSetId id) const;
  // The set, or null.
  Vorn::PtrConst<OifSetEntry> entry(OifSetId id) const;
  // The id of the set equal to `members`, or 0; takes no reference.
  OifSetId id(Fanorel::PortVlanSet const &members) const;

  // The output-set writer's reports: written into the configuration table; removed from it.
  void publishedIs(OifSetId id);
  void withdrawn(OifSetId id);

 private:
  struct Record {
    Vorn::PtrConst<OifSetEntry> entry;
    std::uint32_t refs = 0;
    bool published = false;
    Vorn::PtrConst<Fanorel::OifSet> interned;  // the first interned set acquired for it
  };
  // Finds entries by their members without a second copy of the members.
  struct MembersHash {
    using is_transparent = void;
    std::size_t operator()(Fanorel::PortVlanSet const &s) const noexcept { return s.hash(); }
    std::size_t operator()(OifSetEntry const *e) const noexcept { return e->members().hash(); }
  };
  struct MembersEq {
    using is_transparent = void;
    static Fanorel::PortVlanSet const &of(Fanorel::PortVlanSet const &s) noexcept { return s; }
    static Fanorel::PortVlanSet const &of(OifSetEntry const *e) noexcept { return e->members(); }
    template <class A, class B>
    bool operator()(A const &a, B const &b) const {
      return of(a) == of(b);
    }
  };

  OifSetId allocate();
  void addRef(OifSetId id, Record &r);
  void remember(Fanorel::OifSet const *set, OifSetId id, Record &r) noexcept;
  void forget(OifSetId id);

  Vorn::Ptr<OifSetConfig> oifSetConfig_;
  Vorn::Ptr<OifSetBacklog> oifSetBacklog_;
  std::unordered_map<OifSetId, Record> records_;
  std::unordered_set<OifSetEntry const *, MembersHash, MembersEq> byMembers_;
  std::unordered_map<Fanorel::OifSet const *, OifSetId> byInterned_;
  // The interned set met last, with its record: routes computed in a row mostly share their sets.
  // Records keep their place in records_ until forgotten, which clears this.
  Fanorel::OifSet const *lastInterned_ = nullptr;
  OifSetId lastId_ = 0;
  Record *lastRecord_ = nullptr;
  OifSetId nextId_ = 1;
};

}  // namespace Pelgar::Multicast
