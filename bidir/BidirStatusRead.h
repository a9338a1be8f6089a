#pragma once
// Reading a VRF's bidirectional-PIM status table: a lookup that meets a corrupted table reports it
// to the table and reads as absent; a walk that meets one reports it and ends there, keeping the
// keys read so far.

#include <vector>

#include "pkg/routing/BidirStatus.h"
#include "vesk/SafeRead.h"

namespace Fanorel::BidirStatusRead {

// The table's keys in table order, up to a corruption.
template <class Coll>
std::vector<typename Coll::key_type> keys(Coll const &coll) {
  std::vector<typename Coll::key_type> out;
  ZelSharedMem::walk(coll, [&](auto const &e) { out.push_back(e.key); });
  return out;
}

// The group range, or nothing (the default value) when absent or unreadable.
inline bool groupPresent(Vesk::Multicast::Fib::BidirStatus const &s, Nivo::IpGenPrefix const &p) {
  return !ZelSharedMem::lookup(s.bidirGroupColl(), p).isEq(Vesk::Multicast::Fib::BidirGroup());
}

// The interface's profile; the default value (bitmap 0) when absent or unreadable.
inline Vesk::Multicast::Fib::DfProfile profile(Vesk::Multicast::Fib::BidirStatus const &s, Nivo::IntfId intf) {
  return ZelSharedMem::lookup(s.dfProfileColl(), intf);
}
inline bool profilePresent(Vesk::Multicast::Fib::DfProfile const &p) {
  return !p.isEq(Vesk::Multicast::Fib::DfProfile());
}

}  // namespace Fanorel::BidirStatusRead
