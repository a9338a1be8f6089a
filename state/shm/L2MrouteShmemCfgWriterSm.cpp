/*
 * Binds the shared route writer to the single L2 collection. The constructor wraps that collection
 * in a target, and the base copies the table into it while it is still being constructed. The
 * factory then switches notifications on, so that later table changes follow the same path.
 */
#include "state/shm/L2MrouteShmemCfgWriterSm.h"

namespace Fanorel {

namespace {
// Called while the base's arguments are built, so a null configuration throws before the base
// checks its two tables and before any entry is touched.
Vesk::Multicast::L2MrouteConfig &checked(Vorn::Ptr<Vesk::Multicast::L2MrouteConfig> const &c) {
  if (!c) throw Zel::NullArgumentException("L2MrouteShmemCfgWriterSm", "l2MrouteConfig");
  return *c;
}
}  // namespace

Vorn::Ptr<L2MrouteShmemCfgWriterSm> L2MrouteShmemCfgWriterSm::L2MrouteShmemCfgWriterSmIs(
    Vorn::PtrConst<MrouteTable> const &mrouteTable, Vorn::Ptr<L2MrouteConfig> const &l2MrouteConfig,
    Quorx::SmControl const &control, Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable) {
  auto w = Vorn::make<L2MrouteShmemCfgWriterSm>(mrouteTable, l2MrouteConfig, control, oifSetDedupTable);
  // Construction leaves the writer off: without this step the routes are copied once and later
  // changes are missed.
  w->hasNotificationActiveIs(true);
  return w;
}

L2MrouteShmemCfgWriterSm::L2MrouteShmemCfgWriterSm(Vorn::PtrConst<MrouteTable> const &mrouteTable,
                                                   Vorn::Ptr<L2MrouteConfig> const &l2MrouteConfig,
                                                   Quorx::SmControl const &control,
                                                   Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable)
    : MrouteShmemWriter(mrouteTable,
                        targetIn(l2MrouteConfig, "L2 route configuration", checked(l2MrouteConfig).mrouteColl(),
                                 [](auto &coll, ShmemMroute const &e) { return coll.update(e); }),
                        oifSetDedupTable, control, "L2MrouteShmemCfgWriterSm"),
      config_(l2MrouteConfig.get()) {}

}  // namespace Fanorel
