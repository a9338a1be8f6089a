#include "mira/MiraL2MarkSm.h"

#include "mira/MiraL3MarkSm.h"
#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"

// Entry trace of a reaction, as the L3 machine's, on the handle "Mira::L2".
#define L2MARK_TRACE(sig, ring, debug, ...)                                                                    \
  do {                                                                                                         \
    FLTRACE(::Flitlog::defaultHandle(), 8, "virtual void Fanorel::MiraL2MarkSm::" sig ": " ring, __VA_ARGS__); \
    DTRACE(l2Trace(), 8, "virtual void Fanorel::MiraL2MarkSm::" sig ": " debug, __VA_ARGS__);                  \
  } while (0)

namespace Fanorel {

namespace {

using Routing::Multicast::Fib::IpGenRouteKey;

Vorn::DebugHandle *l2Trace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::L2");
  return h;
}

}  // namespace

MiraL2MarkSm::MiraL2MarkSm(Vorn::PtrConst<DirtyChangeSet> const &changeSet, Vorn::Ptr<MrouteTable> floodsetTable,
                           Vorn::Ptr<Tumo::Task> task)
    : DirtyChangeHandler(changeSet), floodsetTable_(std::move(floodsetTable)), task_(std::move(task)) {
  ZEL_ASSERT(floodsetTable_ && task_);
}

Vorn::Ptr<MiraL2MarkSm> MiraL2MarkSm::MiraL2MarkSmIs(Vorn::PtrConst<DirtyChangeSet> const &changeSet,
                                                     Vorn::Ptr<MrouteTable> floodsetTable, Vorn::Ptr<Tumo::Task> task) {
  auto sm = Vorn::make<MiraL2MarkSm>(changeSet, std::move(floodsetTable), std::move(task));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MiraL2MarkSm::handleVlanDirty(Bridging::VlanIdOrNone vlan) {
  L2MARK_TRACE("handleVlanDirty(Bridging::VlanId)", "%s", "{}", vlan.value());
  dirtyInfo().dirtyVlanBitSet().vlanIs(vlan, true);
  schedule();
}

// A VLAN whose egress translation changed is a plain VLAN to the flood sets.
void MiraL2MarkSm::handlePdVlanDirty(Bridging::VlanIdOrNone vlan) {
  L2MARK_TRACE("handlePdVlanDirty(Bridging::VlanId)", "%s", "{}", vlan.value());
  handleVlanDirty(vlan);
}

void MiraL2MarkSm::handleVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) {
  L2MARK_TRACE("handleVlanPortDirty(Bridging::VlanId, Nivo::IntfId)", "%s, %s", "{}, {}", vlan.value(), intf);
  DirtyInfo &di = dirtyInfo();
  di.dirtyVlanPortIs(di.dirtyVlanPort() | DirtyInfo::vlanPortBit(vlan, intf));
  schedule();
}

void MiraL2MarkSm::handleVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &group) {
  L2MARK_TRACE("handleVlanGroupDirty(Bridging::VlanId, const Nivo::EthAddr&)", "%s, %s", "{}, {}", vlan.value(), group);
  IpGenRouteKey const key = IpGenRouteKey::makeRouteKeyEthGroup(Bridging::VlanId(vlan.value()), group);
  // A group with a flood-set route of its own is that route's change only.
  if (!markTableRouteDirty(*floodsetTable_, key)) dirtyInfo().dirtyEthGroupIs(group);
  schedule();
}

void MiraL2MarkSm::handleLagDirty(Nivo::IntfId lag) {
  DTRACE(l2Trace(), 8, "handleLagDirty({})", lag);
  DirtyInfo &di = dirtyInfo();
  di.dirtyLagIs(di.dirtyLag() | DirtyInfo::lagBit(lag));
  schedule();
}

void MiraL2MarkSm::handleAllVlansDirty() {
  FLTRACE(Flitlog::defaultHandle(), 8, "virtual void Fanorel::MiraL2MarkSm::handleAllVlansDirty(): ");
  DTRACE(l2Trace(), 8, "virtual void Fanorel::MiraL2MarkSm::handleAllVlansDirty(): ");
  DirtyVlanBitSet &bits = dirtyInfo().dirtyVlanBitSet();
  for (unsigned i = 0; i < DirtyVlanBitSet::words; ++i) bits.bmArrayIs(i, DirtyInfo::allBits);
  schedule();
}

void MiraL2MarkSm::handleVlanDfDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) {
  L2MARK_TRACE("handleVlanDfDirty(Bridging::VlanId, Nivo::IntfId)", "%s, %s", "{}, {}", vlan.value(), intf);
  dirtyInfo().dirtyDfVlanBitSet().vlanIs(vlan, true);
  schedule();
}

void MiraL2MarkSm::handleIpTunnelDirty(Nivo::IpGenAddr const &addr) {
  L2MARK_TRACE("handleIpTunnelDirty(const Nivo::IpGenAddr&)", "%s", "{}", addr);
  dirtyInfo().markUlTunnelDirty(addr);
  schedule();
}

void MiraL2MarkSm::handleVlanGroupAddrDirty(Bridging::VlanIdOrNone vlan, Nivo::IpGenAddr const &group) {
  handleVlanGroupDirty(vlan, group.mcastEtherAddress());
}

void MiraL2MarkSm::handleRouteDirty(IpGenRouteKey const &key) {
  L2MARK_TRACE("handleRouteDirty(const Routing::Multicast::Fib::IpGenRouteKey&)", "%s", "{}", key);
  if (!markTableRouteDirty(*floodsetTable_, key)) return;
  schedule();
}

}  // namespace Fanorel
