/*
 * Supplies two creator functions that keep overlay state machines in step with a MiraRoot, each
 * working on a slot its caller passes in. A creator compares the running machine's inputs with the
 * root's present ones and returns if they match, so repeated calls cause no restart; otherwise it
 * releases the old machine and builds another.
 */
#include "overlay/RootMachines.h"

#include "mira/MiraRoot.h"
#include "overlay/MiraHerUnderlaySm.h"
#include "overlay/MrouteVxlanDecapTableSm.h"

namespace Fanorel::Overlay {

namespace {

// The present machine goes before the new one starts.
void release(ErasedRef &slot) {
  // Emptied first, so the slot no longer refers to the machine while it is deactivated.
  ErasedRef const old = std::exchange(slot, {});
  old.hasNotificationActiveIs(false);
}

void makeDecapTableSm(MiraRoot &r, ErasedRef &slot) {
  static L3::VrfName const defaultVrf("default");
  Vorn::PtrConst<MrouteTable> const table =
      r.mrouteTableColl() ? r.mrouteTableColl()->vrfMrouteTable(defaultVrf) : nullptr;
  Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> const config =
      r.info() ? r.info()->ipTunnelDecapConfig() : nullptr;
  if (auto const cur = slot.get<MrouteVxlanDecapTableSm>(); cur && cur->mrouteTable() == table &&
                                                              cur->ipTunnelDecapConfig() == config &&
                                                              cur->mrouteVxlanDecapTable() == r.mrouteVxlanDecapTable())
    return;
  release(slot);
  // The old machine is already released, so losing either table leaves the slot empty; a null
  // config alone does not prevent creation.
  if (!table || !r.mrouteVxlanDecapTable()) return;  // nothing to keep in step
  slot.is(MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(table, config, r.mrouteVxlanDecapTable()));
}

void makeHerUnderlaySm(MiraRoot &r, ErasedRef &slot) {
  if (auto const cur = slot.get<MiraHerUnderlaySm>(); cur && cur->miraRoot() == &r &&
                                                        cur->vxlanMcastHerTunnelStatusDir() == r.vxlanMcastHerTunnelStatusDir() &&
                                                        cur->oismFloodSet() == r.oismFloodSet())
    return;
  release(slot);
  // Built without a null check: both inputs are passed on as the root gives them.
  slot.is(MiraHerUnderlaySm::MiraHerUnderlaySmIs(&r, r.vxlanMcastHerTunnelStatusDir(), r.oismFloodSet()));
}

}  // namespace

void installRootMachines() { MiraRoot::overlayMachineCreatorsIs({&makeDecapTableSm, &makeHerUnderlaySm}); }

}  // namespace Fanorel::Overlay
