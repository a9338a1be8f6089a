#pragma once
// Fanorel::TunnelPortVlanSet: what a platform hook answers for one tunnel: the members that carry
// it, the version of its encapsulation and a flag (for the MVPN hook: the answer is present). The
// empty answer (version 0, empty set, flag clear) contributes nothing.

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "state/pvset/PortVlanSet.h"

namespace Fanorel {

struct TunnelPortVlanSet {
  std::uint64_t version = 0;
  PortVlanSet pvSet;
  bool flag = false;

  TunnelPortVlanSet() = default;
  TunnelPortVlanSet(std::uint64_t v, PortVlanSet s, bool f = false) : version(v), pvSet(std::move(s)), flag(f) {}

  bool empty() const { return version == 0 && pvSet == PortVlanSet() && !flag; }
  bool isEq(TunnelPortVlanSet const &o) const { return *this == o; }
  bool operator==(TunnelPortVlanSet const &o) const {
    return version == o.version && flag == o.flag && pvSet == o.pvSet;
  }
  std::string pretty() const { return fmt::format("version {} {}{}", version, pvSet.pretty(), flag ? " flag" : ""); }
};

}  // namespace Fanorel
