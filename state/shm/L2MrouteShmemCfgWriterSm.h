#pragma once
// Fanorel::L2MrouteShmemCfgWriterSm: publishes the L2 flood-set table into the shared-memory L2
// route configuration (collection "mroute"). How it writes, waits and counts: MrouteShmemWriter.
//
//   auto w = L2MrouteShmemCfgWriterSm::L2MrouteShmemCfgWriterSmIs(floodsetTable, l2MrouteConfig, control, dedup);
//
// Its table and its configuration are fixed: other ones mean another writer.

#include "state/shm/L2MrouteConfig.h"
#include "state/shm/MrouteShmemWriter.h"

namespace Fanorel {

class L2MrouteShmemCfgWriterSm : public MrouteShmemWriter {
 public:
  using L2MrouteConfig = Vesk::Multicast::L2MrouteConfig;

  // Copies the table's routes into the configuration and switches the writer on.
  static Vorn::Ptr<L2MrouteShmemCfgWriterSm> L2MrouteShmemCfgWriterSmIs(
      Vorn::PtrConst<MrouteTable> const &mrouteTable, Vorn::Ptr<L2MrouteConfig> const &l2MrouteConfig,
      Quorx::SmControl const &control, Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable);

  // Null table, configuration or de-duplication table throw Zel::NullArgumentException.
  L2MrouteShmemCfgWriterSm(Vorn::PtrConst<MrouteTable> const &mrouteTable,
                           Vorn::Ptr<L2MrouteConfig> const &l2MrouteConfig, Quorx::SmControl const &control,
                           Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable);

  L2MrouteConfig *l2MrouteConfig() const noexcept { return config_; }

 private:
  L2MrouteConfig *const config_;  // held by the target
};

}  // namespace Fanorel
