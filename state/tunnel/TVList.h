#pragma once
// Fanorel::TVList: the working list of (tunnel, version) pairs one route build collects, one entry
// per tunnel and version, in a fixed order. It is handed to DedupTVListTable::dedup, which turns
// it into the shared constant list the route keeps.
//
//   auto tv = Vorn::make<TVList>(); tv->tVPairIs({tunnelId, version});
//   updateTunnelVersionSet(root, route, tv);

#include <cstdint>
#include <string>

#include "state/tunnel/DedupTV.h"
#include "state/tunnel/McastTunnel.h"
#include "vorn/Ptr.h"

namespace Fanorel {

struct TVPair {
  Multicast::Tunnel::TunnelId tunnelId;
  std::uint64_t version = 0;
};

class TVList : public Vorn::Node {
 public:
  // In the order of DedupTVList::Entries, in storage that clear() keeps.
  using Entries = detail::TunnelVersionRun;

  TVList() = default;

  Entries const &entries() const noexcept { return entries_; }
  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  void tVPairIs(TVPair const &p) { entries_.insert({p.tunnelId, p.version}); }
  // Adds other's pairs; a null list adds nothing.
  void merge(Vorn::PtrConst<TVList> const &other) {
    if (other)
      for (auto const &p : other->entries_) entries_.insert(p);
  }
  void clear() noexcept { entries_.clear(); }
  // "[ <tunnel>:<version> ... ]"
  std::string pretty() const;

 private:
  Entries entries_;
};

}  // namespace Fanorel
