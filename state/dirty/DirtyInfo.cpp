#include "state/dirty/DirtyInfo.h"

#include <fmt/format.h>

#include "state/route/Mroute.h"

namespace Fanorel {

bool DirtyInfo::mrouteDirty(Mroute const &route) const { return walkAllMroutes_ && route.dirty(); }

std::string DirtyInfo::mrouteDirtyInfoStr(Mroute const &route) const {
  return fmt::format("{}: dirty {} walkAllMroutes {}", route.key().pretty(), route.dirty() ? "True" : "False",
                     walkAllMroutes_ ? "True" : "False");
}

std::string DirtyInfo::mrouteDirtyInfoStr(Vorn::PtrConst<Mroute> const &route) const {
  return route ? mrouteDirtyInfoStr(*route) : std::string("no route");
}

}  // namespace Fanorel
