#pragma once
// Fanorel::BidirStatusMounts: how the bidirectional-PIM roots mount and unmount the per-VRF status
// tables. The VRF name comes from another process and becomes part of a shared-memory path, so a
// name with "/", "..", NUL or a control character is refused (dropped, counted, traced) and mounts
// nothing. Only paths this object mounted are ever unmounted; what is still mounted when the root
// goes stays mounted. One mount object serves the root's life, so an unmount reaches the group
// that made the mount.
//
//   BidirStatusMounts mounts(em, Nivo::AddressFamily::ipv4, th);
//   auto status = mounts.mount(vrf);   // null: refused name, or no status table at the path
//   mounts.unmount(vrf);               // nothing unless this object mounted it

#include <set>
#include <string>

#include "kordex/EntityManager.h"
#include "nivo/AddressFamily.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/BidirStatus.h"
#include "trace/DropCounter.h"
#include "vesk/Mount.h"

namespace Fanorel {

class BidirStatusMounts {
 public:
  BidirStatusMounts(Vorn::Ptr<Kordex::EntityManager> em, Nivo::AddressFamily af, Vorn::DebugHandle const *th);

  // "routing/multicast/bidirstatus/<vrf>" for IPv4, "routing6/..." otherwise; no separator added.
  static std::string mountPath(Nivo::AddressFamily af, L3::VrfName const &vrfName);
  // A name that may become a path element: not empty, no "/", "..", NUL or control character.
  static bool safeVrfName(L3::VrfName const &vrfName);

  // Mounts the VRF's table and returns it; null for a refused name (dropped) and when the path
  // holds no status table (traced; the caller tries again at the VRF's next change).
  Vorn::PtrConst<Vesk::Multicast::Fib::BidirStatus> mount(L3::VrfName const &vrfName);
  // Unmounts the VRF's path when this object mounted it.
  void unmount(L3::VrfName const &vrfName);

  bool mounted(L3::VrfName const &vrfName) const { return mounted_.count(vrfName) != 0; }
  std::size_t mountedCount() const noexcept { return mounted_.size(); }
  std::uint64_t dropCount() const noexcept { return drops_.drops(); }

 private:
  Nivo::AddressFamily af_;
  Vorn::DebugHandle const *th_;
  ZelVesk::Mount mount_;
  std::set<L3::VrfName> mounted_;
  Zel::DropCounter drops_;
};

}  // namespace Fanorel
