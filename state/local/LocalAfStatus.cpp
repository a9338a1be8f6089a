/*
 * Builds and hands out the state objects of one address family. The constructor calls the creators
 * one after another, so those children exist once it returns, and later calls to the same creators
 * return the same objects. The MPLS tunnel encapsulation status is the exception: it needs a name,
 * so it is made on the first request for one.
 */
#include "state/local/LocalAfStatus.h"

namespace Fanorel {

namespace {
// The present child, or a new one built by make.
template <class T, class Make>
Vorn::Ptr<T> childIs(Vorn::Ptr<T> &field, Make &&make) {
  // The field is taken by reference, so the new child is stored in the owner; make runs only while
  // the field is null.
  if (!field) field = make();
  return field;
}
}  // namespace

LocalAfStatus::LocalAfStatus(Nivo::AddressFamily af) : af_(af) {
  mrouteTableCollIs();
  dirtyChangeSetRootIs();
  afDirtySetIs();
  overlayEncapGroupUseIs();
  tunnelVlanGrpLocalStatusIs();
  vxlanMcastTunnelToRevisionCollIs();
  staticNatInfoIs();
  boundaryFastdropStatusCollIs();
}

LocalAfStatus::~LocalAfStatus() = default;

Vorn::Ptr<MrouteTableColl> LocalAfStatus::mrouteTableCollIs() {
  return childIs(mrouteTableColl_, [this] { return Vorn::make<MrouteTableColl>(af_); });
}
Vorn::Ptr<DirtyChangeSetRoot> LocalAfStatus::dirtyChangeSetRootIs() {
  return childIs(dirtyChangeSetRoot_, [] { return Vorn::make<DirtyChangeSetRoot>(); });
}
Vorn::Ptr<DirtyChangeSet> LocalAfStatus::afDirtySetIs() {
  return childIs(afDirtySet_, [] { return Vorn::make<DirtyChangeSet>(); });
}
Vorn::Ptr<EncapGroupStatus> LocalAfStatus::overlayEncapGroupUseIs() {
  return childIs(overlayEncapGroupUse_, [] { return Vorn::make<EncapGroupStatus>(); });
}
Vorn::Ptr<LocalAfStatus::TunnelVlanGrpLocalStatus> LocalAfStatus::tunnelVlanGrpLocalStatusIs() {
  return childIs(tunnelVlanGrpLocalStatus_, [] { return Vorn::make<TunnelVlanGrpLocalStatus>(); });
}
Vorn::Ptr<VxlanMcastTunnelToRevisionColl> LocalAfStatus::vxlanMcastTunnelToRevisionCollIs() {
  return childIs(vxlanMcastTunnelToRevisionColl_, [] { return Vorn::make<VxlanMcastTunnelToRevisionColl>(); });
}
Vorn::Ptr<StaticNatInfo> LocalAfStatus::staticNatInfoIs() {
  return childIs(staticNatInfo_, [] { return Vorn::make<StaticNatInfo>(); });
}
Vorn::Ptr<LocalAfStatus::BoundaryFastdropStatusColl> LocalAfStatus::boundaryFastdropStatusCollIs() {
  return childIs(boundaryFastdropStatusColl_, [] { return Vorn::make<BoundaryFastdropStatusColl>(); });
}

Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> LocalAfStatus::mplsTunnelEncapStatusIs(std::string const &name) {
  // One status is kept at a time: asking for "a" twice returns the same object, while asking for
  // "b" next replaces it. Whoever still holds the pointer for "a" keeps the old object, not the
  // new one.
  if (mplsTunnelEncapStatus_ && mplsTunnelEncapStatus_->name() == name) return mplsTunnelEncapStatus_;
  mplsTunnelEncapStatus_ = Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>(name);
  return mplsTunnelEncapStatus_;
}

}  // namespace Fanorel
