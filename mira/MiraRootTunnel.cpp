// Fanorel::MiraRoot: the GRE and VPLS tunnel reactions. Routes that replicate into a GRE tunnel
// interface or a VPLS pseudowire were computed with the tunnel's version; when its status moves
// on, the root marks what the reviews must look at again: the GRE tunnel interface's internal
// VLAN in the local change set, the pseudowire in the L2 review and in every VRF's review.

#include <vector>

#include "mira/MiraRoot.h"
#include "mira/MiraRootReactors.h"
#include "mira/MiraTrace.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Fanorel {

using Multicast::Tunnel::TunnelId;
using Multicast::Tunnel::TunnelType;

// --- GRE tunnel interfaces ---

void MiraRoot::greTunnelStatusDirIs(Vorn::PtrConst<McastGreTunnelIntfStatusDir> d) {
  // Setting the directory already held changes nothing, so its statuses are not replayed and its
  // notifier stays as it is.
  if (d == greTunnelStatusDir_) return;
  // The notifier is detached before the member changes, because greTunnelStatusDirDispatch looks
  // every key up in the member: a change of the old directory would otherwise be judged by the
  // contents of the new one.
  greTunnelStatusDirReactor_->notifierIs(nullptr);
  greTunnelStatusDir_ = std::move(d);
  // A null directory only ends the following. The per-interface reactors stay until
  // greTunnelStatusDel or greTunnelStatusDelAll takes them away.
  if (!greTunnelStatusDir_) return;
  Vorn::PtrConst<McastGreTunnelIntfStatusDir> const dir = greTunnelStatusDir_;
  // The statuses are copied out first, since greTunnelStatusIs runs handleInit on new reactors and
  // the walk should not depend on the directory staying unchanged meanwhile.
  std::vector<Vorn::PtrConst<McastGreTunnelIntfStatus>> present;
  for (auto const &[intf, status] : dir->tunnelStatus()) present.push_back(status);
  for (auto const &status : present) greTunnelStatusIs(status);
  // Reactors that the new directory does not back are collected first and deleted afterwards, as
  // deleting changes the collection being walked. With reactors for tunnels 1 and 2 and a new
  // directory holding 2 and 3, the first pass adds 3 and this one removes 1.
  std::vector<Nivo::IntfId> gone;
  for (auto const &[intf, r] : greTunnelStatus_.reactors())
    if (!dir->tunnelStatus(intf)) gone.push_back(intf);
  for (Nivo::IntfId const intf : gone) greTunnelStatusDel(intf);
  // The steps above may lead to another directory being set. Only the call whose directory is
  // still the current one attaches the notifier.
  if (dir == greTunnelStatusDir_) greTunnelStatusDirReactor_->notifierIs(dir.get());
}

Vorn::PtrConst<McastGreTunnelIntfStatusDir> MiraRoot::greTunnelStatusDirDel() {
  greTunnelStatusDirReactor_->notifierIs(nullptr);
  return std::exchange(greTunnelStatusDir_, nullptr);
}

void MiraRoot::greTunnelStatusDirDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != McastGreTunnelIntfStatusDir::attrTunnelStatus_ || !change.keyIs<Nivo::IntfId>() ||
      !greTunnelStatusDir_)
    return;
  // The change tells only which key moved. Whether the status was added, replaced or removed is
  // read from the directory as it is now.
  Nivo::IntfId const intf = change.key<Nivo::IntfId>();
  if (auto const status = greTunnelStatusDir_->tunnelStatus(intf))
    greTunnelStatusIs(status);
  else
    greTunnelStatusDel(intf);
}

// Finds or makes the reactor for the status's own interface id and returns it; a null status
// throws.
MiraRoot::NestedSm_GreTunnelStatus *MiraRoot::greTunnelStatusIs(Vorn::PtrConst<McastGreTunnelIntfStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::MiraRoot", "greTunnelStatus");
  Nivo::IntfId const intf = status->intfId();
  // This must be asked before the call below, which may add the reactor. Only an interface that
  // had none gets handleInit from here, and only once the collection holds the reactor.
  bool const fresh = !greTunnelStatus_.find(intf);
  auto *r = greTunnelStatus_.is(intf, status.get(),
                                [&] { return Vorn::make<NestedSm_GreTunnelStatus>(this, intf, status.get()); });
  if (fresh && r) r->handleInit();
  return r;
}

void MiraRoot::greTunnelStatusDel(Nivo::IntfId intf) { greTunnelStatus_.del(intf); }

void MiraRoot::greTunnelStatusDelAll() { greTunnelStatus_.delAll(); }

void MiraRoot::handleGreTunnelUpdate(Nivo::IntfId intf) {
  // A missing table counts as an interface without an internal VLAN: the update is traced and
  // nothing is marked.
  Bridging::VlanIdOrNone const vlan =
      in_.intfVlanIdTable ? in_.intfVlanIdTable->internalVlanId(intf) : Bridging::VlanIdOrNone();
  DTRACE(MiraTrace::mira(), 9, "handleGreTunnelUpdate GRE-tun: {}, vlanId {}", intf, vlan);
  if (!vlan.isNone()) markVlanDirtyInChangeSet(Bridging::VlanId(vlan.value()));
}

// --- VPLS pseudowires ---

void MiraRoot::vplsPwEncapStatusDirIs(Vorn::Ptr<VplsPwEncapStatusDir> d) {
  if (d == vplsPwEncapStatusDir_) return;
  // The order is that of greTunnelStatusDirIs: detach, swap, add what is present, prune what is
  // gone, attach last.
  vplsPwEncapStatusDirReactor_->notifierIs(nullptr);
  vplsPwEncapStatusDir_ = std::move(d);
  if (!vplsPwEncapStatusDir_) return;
  Vorn::Ptr<VplsPwEncapStatusDir> const dir = vplsPwEncapStatusDir_;
  std::vector<Vorn::PtrConst<Multicast::Tunnel::Status>> present;
  for (auto const &[id, status] : dir->tunnelStatusGen()) present.push_back(status);
  // The directory may hold tunnels of other kinds. Those come back as null and get no reactor, so
  // the result is not needed here.
  for (auto const &status : present) vplsPwEncapStatusIs(status);
  std::vector<TunnelId> gone;
  for (auto const &[id, r] : vplsPwEncapStatus_.reactors())
    if (!dir->tunnelStatus(id)) gone.push_back(id);
  for (TunnelId const &id : gone) vplsPwEncapStatusDel(id);
  if (dir == vplsPwEncapStatusDir_) vplsPwEncapStatusDirReactor_->notifierIs(dir.get());
}

Vorn::Ptr<VplsPwEncapStatusDir> MiraRoot::vplsPwEncapStatusDirDel() {
  vplsPwEncapStatusDirReactor_->notifierIs(nullptr);
  return std::exchange(vplsPwEncapStatusDir_, nullptr);
}

void MiraRoot::vplsPwEncapStatusDirDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Multicast::Tunnel::StatusDir::attrTunnelStatusGen_ || !change.keyIs<TunnelId>() ||
      !vplsPwEncapStatusDir_)
    return;
  TunnelId const id = change.key<TunnelId>();
  // The status is read afresh, so a key that is no longer in the directory means deletion,
  // whatever the change was.
  if (auto const status = vplsPwEncapStatusDir_->tunnelStatus(id))
    vplsPwEncapStatusIs(status);
  else
    vplsPwEncapStatusDel(id);
}

MiraRoot::NestedSm_VplsPwEncapStatus *MiraRoot::vplsPwEncapStatusIs(
    Vorn::PtrConst<Multicast::Tunnel::Status> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::MiraRoot", "vplsPwEncapStatus");
  TunnelId const id = status->tunnelId();
  // The directory is written by the VPLS agent: a tunnel of another kind is no pseudowire.
  if (id.tunnelType() != TunnelType::vpls) {
    // A wrong kind is recorded and answered with null, not thrown as a null status is, so a walk
    // over the directory goes on to the remaining tunnels.
    drops_.drop("VPLS pseudowire status", fmt::format("tunnel {} is no pseudowire", id.stringValue()));
    return nullptr;
  }
  bool const fresh = !vplsPwEncapStatus_.find(id);
  auto *r = vplsPwEncapStatus_.is(
      id, status.get(), [&] { return Vorn::make<NestedSm_VplsPwEncapStatus>(this, id, status.get()); });
  if (fresh && r) r->handleInit();
  return r;
}

void MiraRoot::vplsPwEncapStatusDel(TunnelId const &id) { vplsPwEncapStatus_.del(id); }

void MiraRoot::vplsPwEncapStatusDelAll() { vplsPwEncapStatus_.delAll(); }

void MiraRoot::handleVplsPwEncapUpdate(TunnelId const &tunnelId) {
  ZEL_ASSERT_TEXT(tunnelId.tunnelType() == TunnelType::vpls, "tunnelId.tunnelType() == Multicast::Tunnel::vpls_");
  auto const *th = MiraTrace::mira();
  // The pseudowire's interface serves the traces only; the marks carry the whole tunnel id.
  Nivo::IntfId const pw = tunnelId.vpls();
  DTRACE(th, 7, "handleVplsPwEncapUpdate {}", pw);
  auto const &coll = in_.mrouteTableColl;
  // Without the collection or its L2 floodset table nothing is marked, neither in the L2 review
  // nor in a VRF.
  if (!coll || !coll->l2FloodsetTable()) return;
  if (miraL2_) miraL2_->doMarkTunnelDirty(tunnelId);
  // A snapshot: marking may kick reviews that reach back into the root.
  std::vector<std::pair<L3::VrfName, Vorn::Ptr<Mira>>> vrfs;
  // Tables whose VRF has no Mira are passed over. The pairs hold counted pointers, so a Mira
  // removed from the root during the loop below stays alive until its turn is done.
  for (auto const &[vrf, table] : coll->vrfMrouteTable())
    if (auto const m = mira(vrf)) vrfs.emplace_back(vrf, m);
  for (auto const &[vrf, m] : vrfs) {
    DTRACE(th, 7, " Marking pwIntf {} dirty for VRF {}", pw, vrf);
    m->doMarkTunnelDirty(tunnelId);
  }
}

// --- Switching ---

void MiraRoot::tunnelReactorsActiveIs(bool on) {
  greTunnelStatus_.cascadeActive(on);
  vplsPwEncapStatus_.cascadeActive(on);
  // Unlike the two collections, the LAG status reactor is optional, so each switching method tests
  // for it.
  if (lagStatusReactor_) lagStatusReactor_->notificationActiveIs(on);
}

void MiraRoot::tunnelReactorsZombieIs(bool zombie) {
  if (lagStatusReactor_) lagStatusReactor_->zelDoZombieReactors(zombie);
  greTunnelStatus_.cascadeZombie(zombie);
  vplsPwEncapStatus_.cascadeZombie(zombie);
}

void MiraRoot::tunnelReactorsRootDel() {
  greTunnelStatus_.ownerGone();
  vplsPwEncapStatus_.ownerGone();
  if (lagStatusReactor_) {
    // The reactor is told that its root is gone before its notifications are switched off, the
    // same order as in mfibVrfDel.
    lagStatusReactor_->rootDel();
    lagStatusReactor_->notificationActiveIs(false);
  }
}

}  // namespace Fanorel
