/*
 * Registers three machine builders with VxlanTunnelService by copying its creator table, replacing
 * three entries and storing the table back, so the other entries survive.
 */
#include "overlay/VxlanServiceCreators.h"

#include "overlay/HerTunnelConfigSm.h"
#include "overlay/MiraBumVtepSm.h"
#include "overlay/VxlanStatusChangeSm.h"
#include "overlay/VxlanTunnelService.h"

namespace Fanorel {

void installVxlanServiceCreators() {
  VxlanTunnelService::Creators c = VxlanTunnelService::creators();
  c.miraBumVtepSm = [](Vorn::Ptr<DirtyChangeSet> const &changeSet,
                       Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> const &configDir,
                       Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> const &statusDir,
                       Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const &floodSets) {
    // An empty reference is the answer when a required input is missing, so the caller has to
    // allow for it.
    ErasedRef r;
    // Only the change set is required; the two directories and the flood sets are handed on as
    // they come, null included.
    if (changeSet) r.is(MiraBumVtepSm::MiraBumVtepSmIs(changeSet, configDir, statusDir, floodSets));
    return r;
  };
  c.herTunnelConfigSm = [](Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const &floodSets,
                           Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const &configDir,
                           Quorx::SmControl const &control) {
    ErasedRef r;
    if (floodSets && configDir) r.is(HerTunnelConfigSm::HerTunnelConfigSmIs(floodSets, configDir, control));
    return r;
  };
  c.vxlanStatusChangeSm = [](Vorn::PtrConst<::Vxlan::EnabledStatus> const &status,
                              Vorn::Ptr<DirtyChangeSet> const &changeSet, Quorx::SmControl const &control) {
    ErasedRef r;
    if (status && changeSet) r.is(VxlanStatusChangeSm::VxlanStatusChangeSmIs(status, changeSet, control));
    return r;
  };
  // The entries take effect here, all together; until this call the service still has its former
  // table.
  VxlanTunnelService::creatorsIs(std::move(c));
}

}  // namespace Fanorel
