#pragma once
// Fanorel::DirtyInfo: the dirty state one review of a route table consumes. So far it holds the
// route-dirty flag: walkAllMroutes, set when a route was marked dirty outside the dirty-route queue,
// so the next review walks the whole table. Created empty.

#include <cstdint>
#include <string>

#include "state/tunnel/McastTunnel.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class Mroute;

class DirtyInfo : public Vorn::Node {
 public:
  DirtyInfo() = default;

  // The bit of a multicast tunnel in the 64-bit tunnel masks and filters; tunnels may share one.
  static std::uint64_t mcastTunnelBit(Multicast::Tunnel::TunnelId const &id) noexcept {
    return std::uint64_t{1} << (id.hash(0) % 64);
  }

  bool walkAllMroutes() const noexcept { return walkAllMroutes_; }
  void walkAllMroutesIs(bool v) noexcept { walkAllMroutes_ = v; }

  // True when the route computation has marked the route dirty and its review has not yet run:
  // the route's own dirty flag while walkAllMroutes is set.
  bool mrouteDirty(Mroute const &route) const;
  // Trace text of why (or that not) the route is dirty.
  std::string mrouteDirtyInfoStr(Mroute const &route) const;
  // Pointer forms: a null route is not dirty.
  bool mrouteDirty(Vorn::PtrConst<Mroute> const &route) const { return route && mrouteDirty(*route); }
  std::string mrouteDirtyInfoStr(Vorn::PtrConst<Mroute> const &route) const;

  // Anything recorded.
  bool isDirty() const noexcept { return walkAllMroutes_; }
  void mergeWith(DirtyInfo const &other) noexcept { walkAllMroutes_ = walkAllMroutes_ || other.walkAllMroutes_; }
  void clear() noexcept { walkAllMroutes_ = false; }

 private:
  bool walkAllMroutes_ = false;
};

}  // namespace Fanorel
