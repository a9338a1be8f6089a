/*
 * Binds the shared route writer to one VRF's route collection. The base does the initial copy
 * during construction, through the target built here, and the factory then switches notifications
 * on. Each VRF needs its own writer, as name and entry are set once.
 */
#include "state/shm/L3MrouteShmemCfgWriterSm.h"

namespace Fanorel {

namespace {
Pelgar::Multicast::MrouteVrfConfig &checked(Vorn::Ptr<Pelgar::Multicast::MrouteVrfConfig> const &c) {
  if (!c) throw Zel::NullArgumentException("L3MrouteShmemCfgWriterSm", "mrouteVrfConfig");
  return *c;
}
}  // namespace

Vorn::Ptr<L3MrouteShmemCfgWriterSm> L3MrouteShmemCfgWriterSm::L3MrouteShmemCfgWriterSmIs(
    L3::VrfName const &vrfName, Vorn::PtrConst<MrouteTable> const &mrouteTable,
    Vorn::Ptr<MrouteVrfConfig> const &mrouteVrfConfig, Quorx::SmControl const &control,
    Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable) {
  auto w = Vorn::make<L3MrouteShmemCfgWriterSm>(vrfName, mrouteTable, mrouteVrfConfig, control, oifSetDedupTable);
  // Comes after the copy, and also retries routes that were left waiting during it.
  w->hasNotificationActiveIs(true);
  return w;
}

// The caller must pair name and entry: the name only labels traces and answers vrfName(), so for
// "blue" a trace reads "L3 route configuration of VRF blue", while the routes go to whichever
// entry is passed. The update takes the key separately because this collection maps keys to
// entries.
L3MrouteShmemCfgWriterSm::L3MrouteShmemCfgWriterSm(L3::VrfName const &vrfName,
                                                   Vorn::PtrConst<MrouteTable> const &mrouteTable,
                                                   Vorn::Ptr<MrouteVrfConfig> const &mrouteVrfConfig,
                                                   Quorx::SmControl const &control,
                                                   Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable)
    : MrouteShmemWriter(mrouteTable,
                        targetIn(mrouteVrfConfig, "L3 route configuration of VRF " + vrfName.value(),
                                 checked(mrouteVrfConfig).routeColl(),
                                 [](auto &coll, ShmemMroute const &e) { return coll.update(e.key, e); }),
                        oifSetDedupTable, control, "L3MrouteShmemCfgWriterSm"),
      vrfName_(vrfName),
      vrfConfig_(mrouteVrfConfig.get()) {}

}  // namespace Fanorel
