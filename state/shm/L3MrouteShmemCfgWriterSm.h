#pragma once
// Fanorel::L3MrouteShmemCfgWriterSm: publishes the route table of one VRF into the VRF's entry of
// the shared-memory L3 route configuration (Pelgar::Multicast::MrouteVrfConfig). How it writes,
// waits and counts: MrouteShmemWriter.
//
//   auto entry = l3MrouteConfig->vrfConfigIs(Pelgar::Multicast::Fib::MfibVrfName(vrfName));
//   auto w = L3MrouteShmemCfgWriterSm::L3MrouteShmemCfgWriterSmIs(vrfName, table, entry, control, dedup);
//
// Its table and its VRF entry are fixed: other ones mean another writer.

#include "pkg/l3/Vrf.h"
#include "state/shm/L3MrouteConfig.h"
#include "state/shm/MrouteShmemWriter.h"

namespace Fanorel {

class L3MrouteShmemCfgWriterSm : public MrouteShmemWriter {
 public:
  using MrouteVrfConfig = Pelgar::Multicast::MrouteVrfConfig;

  // Copies the table's routes into the VRF entry and switches the writer on.
  static Vorn::Ptr<L3MrouteShmemCfgWriterSm> L3MrouteShmemCfgWriterSmIs(
      L3::VrfName const &vrfName, Vorn::PtrConst<MrouteTable> const &mrouteTable,
      Vorn::Ptr<MrouteVrfConfig> const &mrouteVrfConfig, Quorx::SmControl const &control,
      Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable);

  // Null table, VRF entry or de-duplication table throw Zel::NullArgumentException.
  L3MrouteShmemCfgWriterSm(L3::VrfName const &vrfName, Vorn::PtrConst<MrouteTable> const &mrouteTable,
                           Vorn::Ptr<MrouteVrfConfig> const &mrouteVrfConfig, Quorx::SmControl const &control,
                           Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable);

  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  MrouteVrfConfig *mrouteVrfConfig() const noexcept { return vrfConfig_; }

 private:
  L3::VrfName const vrfName_;
  MrouteVrfConfig *const vrfConfig_;  // held by the target
};

}  // namespace Fanorel
