#include "pvset/DfPortProperty.h"

#include <utility>
#include <vector>

#include "pvset/PvSetTrace.h"
#include "trace/BlockTimer.h"

namespace Fanorel {

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

bool l2OutLifKind(RouteKeyType k) {
  return k == RouteKeyType::vlanFloodset || k == RouteKeyType::multicastFloodset || k == RouteKeyType::ethGroup ||
         k == RouteKeyType::multicastV6Floodset;
}

}  // namespace

bool doUpdateDfPortProperty(PvSetRoot const &root, Vorn::Ptr<Mroute> const &mroute) {
  auto *const th = PvSetTrace::root();
  auto const &key = mroute->key();
  DTRACE(th, 2, "doUpdateDfPortProperty, mroute: {}", key.pretty());
  Flitlog::BlockTimer const timer(PvSetTrace::rootRing(), "MiraRoot::doUpdateDfPortProperty()");
  auto const &oifSet = mroute->oifSet();
  MiraHelper const *helper = root.miraHelper();
  if (!oifSet || !helper) return false;

  RouteKeyType const kind = key.kind();
  PortVlanSet const &current = oifSet->pvSet();
  // The entries whose mark changes, old and new: the walk is over the shared (constant) set, the
  // replacements go into the copy afterwards.
  std::vector<std::pair<PortVlan, PortVlan>> changes;
  for (PortVlan const &entry : current) {
    Bridging::VlanIdOrNone const vlanOrNone = helper->doGetVlanIdFromOutLif(entry, key);
    if (vlanOrNone.isNone()) {
      DTRACE(th, 9, "outLif: {} port: {}, not an edge port, skip processing", entry.outLif, entry.port);
      continue;
    }
    Bridging::VlanId const vlan(vlanOrNone.value());
    bool const nonDf = !root.checkEvpnDfPorts(vlan, entry.port);
    if (nonDf == entry.isNonDf()) continue;
    DTRACE(th, 3, ", update DF status for outLif: {} vlan: {} port: {} nonDf: {} -> {}", entry.outLif, vlan, entry.port,
           entry.isNonDf(), nonDf);
    PortVlan updated = entry;
    updated.overlayVlan =
        helper->doGetOverlayVlanId(vlan, entry.port, kind, mroute->acceptingVlanId(), Nivo::IntfId()).value();
    if (l2OutLifKind(kind) && root.ignoreVlanForL2Groups()) {
      DTRACE(th, 3, "Set outLif as 0 since forwardingType is {}ignoreVlanForL2Groups is True", kind);
      updated.outLif = 0;
    } else {
      updated.outLif = helper->doGetOutLifValue(vlan, entry.port, kind);
    }
    updated.flags = nonDf ? entry.flags | PortVlan::nonDfFlag : entry.flags & ~PortVlan::nonDfFlag;
    changes.emplace_back(entry, updated);
  }
  if (changes.empty()) return false;

  PortVlanSet updated = current;
  for (auto const &[before, after] : changes) {
    updated.portVlanDel(before);
    updated.portVlanIs(after);
  }
  if (oifSet->doCmpPortVlanSet(updated)) return false;
  auto shared = root.getOifSet(updated);
  if (!shared) {
    DTRACE(th, 1, "mroute {}: no output-set table, DF update skipped", key.pretty());
    return false;
  }
  mroute->oifSetIs(std::move(shared));
  DTRACE(th, 4, "mroute {} oifSet changed {}", key.pretty(), mroute->oifSet()->pretty());

  MiraConfig const *config = root.config();
  bool const l2WithoutVlan = key.isL2Route() && root.ignoreVlanForL2Groups();
  if (config && config->hwProgrammerPublishVxlanFilteredOifSet() && !l2WithoutVlan) {
    mroute->dfVersionInc(1);
    DTRACE(th, 3, ", mroute key: {}, DF version changed to {}", key.pretty(), mroute->dfVersion());
  } else {
    mroute->versionInc();
    DTRACE(th, 3, ", mroute: {}version changed to: {}", key.pretty(), mroute->version());
  }
  return true;
}

}  // namespace Fanorel
