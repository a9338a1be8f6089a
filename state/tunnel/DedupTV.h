#pragma once
// Fanorel::DedupTVList: the shared, constant list of (tunnel, version) pairs a route uses,
// identity-compared; Fanorel::DedupTVListTable hands out one list per distinct content and keeps
// the tunnel version collection it was built on in step: a version is recorded in use while some
// list holding it is alive, and withdrawn (with the tunnel's list once empty) when the last such
// list goes, also after the table itself has gone. Fanorel::DedupTVPair and
// Fanorel::DedupTVPairTable do the same for a single pair (the MPLS tunnel a route depends on).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "state/tunnel/McastTunnel.h"
#include "state/tunnel/TunnelVersionList.h"
#include "tumo/DedupTable.h"
#include "vorn/Ptr.h"

namespace Fanorel {

namespace detail {
using TunnelVersionPair = std::pair<Multicast::Tunnel::TunnelId, std::uint64_t>;
using TunnelVersionEntries = std::set<TunnelVersionPair>;

// The pairs of TunnelVersionEntries in one sorted vector: a build's working list, cleared and
// refilled route after route in the storage it has, where the set would allocate every pair.
class TunnelVersionRun {
 public:
  using const_iterator = std::vector<TunnelVersionPair>::const_iterator;

  const_iterator begin() const noexcept { return pairs_.begin(); }
  const_iterator end() const noexcept { return pairs_.end(); }
  bool empty() const noexcept { return pairs_.empty(); }
  std::size_t size() const noexcept { return pairs_.size(); }
  std::size_t count(TunnelVersionPair const &p) const;
  // Once each, in order.
  void insert(TunnelVersionPair const &p);
  void clear() noexcept { pairs_.clear(); }

 private:
  std::vector<TunnelVersionPair> pairs_;  // ascending, each pair once
};

bool operator==(TunnelVersionEntries const &a, TunnelVersionRun const &b);

struct TunnelVersionEntriesHash {
  std::size_t operator()(TunnelVersionEntries const &e) const noexcept;
  std::size_t operator()(TunnelVersionRun const &e) const noexcept;  // that of the equal entries
};
struct TunnelVersionPairHash {
  std::size_t operator()(TunnelVersionPair const &p) const noexcept;
};

// The use counts of (tunnel, version) pairs over the live lists of one table.
class TunnelVersionUse : public Vorn::Node {
 public:
  explicit TunnelVersionUse(Vorn::Ptr<TunnelVersionListColl> coll) : coll_(std::move(coll)) {}
  void add(TunnelVersionEntries const &entries);
  void withdraw(TunnelVersionEntries const &entries);
  Vorn::Ptr<TunnelVersionListColl> const &coll() const noexcept { return coll_; }

 private:
  Vorn::Ptr<TunnelVersionListColl> coll_;
  std::map<std::pair<Multicast::Tunnel::TunnelId, std::uint64_t>, std::uint32_t> count_;
};
}  // namespace detail

class DedupTVListTable;

class DedupTVList : public Tumo::DedupEntry<detail::TunnelVersionEntries> {
 public:
  using Entries = detail::TunnelVersionEntries;

  explicit DedupTVList(Entries const &e) : Tumo::DedupEntry<Entries>(e) {}

  Entries const &entries() const noexcept { return value(); }
  std::size_t size() const noexcept { return value().size(); }
  bool has(Multicast::Tunnel::TunnelId const &id, std::uint64_t version) const {
    return value().count({id, version}) != 0;
  }
  // "[ <tunnel>:<version> ... ]"
  std::string pretty() const;

 protected:
  void lastUserGone() override;

 private:
  friend class DedupTVListTable;
  Vorn::Ptr<detail::TunnelVersionUse> use_;
};

class DedupTVListTable
    : public Tumo::DedupTable<detail::TunnelVersionEntries, DedupTVList, detail::TunnelVersionEntriesHash> {
 public:
  // A null collection records nothing.
  explicit DedupTVListTable(Vorn::Ptr<TunnelVersionListColl> useStatus)
      : use_(Vorn::make<detail::TunnelVersionUse>(std::move(useStatus))) {}

  Vorn::Ptr<TunnelVersionListColl> const &useStatus() const noexcept { return use_->coll(); }
  // The shared list of these pairs; a new one records its versions in the collection.
  Vorn::PtrConst<DedupTVList> dedup(DedupTVList::Entries const &entries) { return DedupTable::dedup(entries); }
  // The same for the pairs of a run, which builds the set only for a list not yet shared.
  Vorn::PtrConst<DedupTVList> dedup(detail::TunnelVersionRun const &run) {
    return DedupTable::dedupAs(run, [&] { return DedupTVList::Entries(run.begin(), run.end()); });
  }

 protected:
  void onInsert(DedupTVList const &e) override;

 private:
  Vorn::Ptr<detail::TunnelVersionUse> use_;
};

class DedupTVPairTable;

class DedupTVPair : public Tumo::DedupEntry<detail::TunnelVersionPair> {
 public:
  explicit DedupTVPair(detail::TunnelVersionPair const &p) : Tumo::DedupEntry<detail::TunnelVersionPair>(p) {}

  Multicast::Tunnel::TunnelId const &tunnelId() const noexcept { return value().first; }
  std::uint64_t version() const noexcept { return value().second; }

 protected:
  void lastUserGone() override;

 private:
  friend class DedupTVPairTable;
  Vorn::Ptr<detail::TunnelVersionUse> use_;
};

class DedupTVPairTable
    : public Tumo::DedupTable<detail::TunnelVersionPair, DedupTVPair, detail::TunnelVersionPairHash> {
 public:
  // A null collection records nothing.
  explicit DedupTVPairTable(Vorn::Ptr<TunnelVersionListColl> useStatus)
      : use_(Vorn::make<detail::TunnelVersionUse>(std::move(useStatus))) {}

  Vorn::Ptr<TunnelVersionListColl> const &useStatus() const noexcept { return use_->coll(); }
  Vorn::PtrConst<DedupTVPair> dedup(Multicast::Tunnel::TunnelId const &id, std::uint64_t version) {
    return DedupTable::dedup({id, version});
  }

 protected:
  void onInsert(DedupTVPair const &e) override;

 private:
  Vorn::Ptr<detail::TunnelVersionUse> use_;
};

}  // namespace Fanorel
