// Fanorel::MiraRoot: the reactors on the static FDB groups of the bridging configuration. Every
// static group of an FDB id (used as a VLAN) that this family's root takes gets an Ethernet-group
// L2 route while the VLAN is L2-enabled; a member change marks that route dirty for the L2 review.

#include <vector>

#include "mira/MiraRootSnoopingReactors.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "zel/Exception.h"

namespace Fanorel {

using Routing::Multicast::Fib::makeRouteKeyEthGroup;
using FdbEthGroup = MiraRoot::NestedSm_BrFdbConfig::NestedSm_EthGroup;

// --- The decisions ---

bool MiraRoot::takesStaticEthGroup(Nivo::EthAddr const &e) const {
  // A family leaves the IP multicast MACs of its own family alone; the IPv6 root takes, besides
  // the IPv4 ones, only addresses that are not multicast at all.
  if (af() == ipv4) return !e.isIpv4McastMac();
  return !e.isIpv6McastMac() && (e.isIpv4McastMac() || !e.isGroup());
}

bool MiraRoot::staticEthGroupWanted(Bridging::VlanId vid, Nivo::EthAddr const &e) const {
  auto const config = in_.brConfig ? in_.brConfig->fdbConfig(vid) : nullptr;
  return config && config->ethGroup(e) && l2EnabledVlan(vid) && takesStaticEthGroup(e);
}

void MiraRoot::staticEthGroupRouteDel(Bridging::VlanId vid, Nivo::EthAddr const &e) {
  auto const key = makeRouteKeyEthGroup(vid, e);
  if (snoopedEthGroupWanted(vid, e)) {
    DTRACE(MiraTrace::mira(), 2, "Keeping l2 route for key {}: a snooped group wants it", key.pretty());
    return;
  }
  DTRACE(MiraTrace::mira(), 2, "Deleting l2 route for key {}", key.pretty());
  l2RouteDel(key);
}

void MiraRoot::handleBrFdbEthGroup(Bridging::VlanId fid) {
  if (auto *r = brFdbConfig(fid)) r->handleBrEthGroup();
}

// --- The root's collection ---

MiraRoot::NestedSm_BrFdbConfig *MiraRoot::brFdbConfigIs(Vorn::PtrConst<Bridging::FdbConfig> const &config) {
  if (!config) throw Zel::NullArgumentException("Fanorel::MiraRoot", "brFdbConfig");
  Bridging::Fid const fid = config->fid();
  // The FDB id is used as a VLAN throughout; one that is no VLAN gets no reactor.
  auto const vid = drops_.convert("FDB id", [&] { return fid.vlanId(); });
  if (!vid) return nullptr;
  return brFdbConfig_.is(fid, config.get(), [&] { return Vorn::make<NestedSm_BrFdbConfig>(this, config.get(), *vid); });
}

Vorn::PtrConst<Bridging::FdbConfig> MiraRoot::brFdbConfigDel(Bridging::Fid fid) {
  auto const r = brFdbConfig_.del(fid);
  return r ? Vorn::PtrConst<Bridging::FdbConfig>(r->config()) : nullptr;
}

void MiraRoot::brFdbConfigDelAll() { brFdbConfig_.delAll(); }

// --- One FDB ---

MiraRoot::NestedSm_BrFdbConfig::NestedSm_BrFdbConfig(MiraRoot *root, Bridging::FdbConfig const *config,
                                                     Bridging::VlanId vid)
    : Zel::NotifieeConst(config), root_(root), vlanId_(vid) {
  handleBrEthGroup();
  std::vector<Vorn::Ptr<Bridging::EthGroup>> groups;
  for (auto const &[e, group] : config->ethGroup())
    if (group) groups.push_back(group);
  for (auto const &group : groups) ethGroupIs(group);
}

MiraRoot::NestedSm_BrFdbConfig::~NestedSm_BrFdbConfig() {
  notificationActiveIs(false);
  zelDoZombieReactors(true);
}

FdbEthGroup *MiraRoot::NestedSm_BrFdbConfig::ethGroupIs(Vorn::PtrConst<Bridging::EthGroup> const &group) {
  if (!group) throw Zel::NullArgumentException("Fanorel::MiraRoot::NestedSm_BrFdbConfig", "ethGroup");
  return ethGroup_.is(group->addr(), group.get(), [&] { return Vorn::make<FdbEthGroup>(this, group.get()); });
}

Vorn::PtrConst<Bridging::EthGroup> MiraRoot::NestedSm_BrFdbConfig::ethGroupDel(Nivo::EthAddr const &e) {
  auto const r = ethGroup_.del(e);
  return r ? Vorn::PtrConst<Bridging::EthGroup>(r->group()) : nullptr;
}

void MiraRoot::NestedSm_BrFdbConfig::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Bridging::FdbConfig::attrEthGroup_ || !change.keyIs<Nivo::EthAddr>()) return;
  if (!root_ || isZombie()) return;
  Nivo::EthAddr const e = change.key<Nivo::EthAddr>();
  if (auto const group = config()->ethGroup(e))
    ethGroupIs(group);
  else
    ethGroupDel(e);
  if (!isZombie()) handleBrEthGroup(e);
}

void MiraRoot::NestedSm_BrFdbConfig::handleBrEthGroup(Nivo::EthAddr const &e) {
  if (!root_ || !root_->initialized() || !root_->takesStaticEthGroup(e)) return;
  auto const *th = MiraTrace::mira();
  DTRACE(th, 8, "MiraRoot::handleBrEthGroup( {}, {} ) af: {}", vlanId_, e, root_->af());
  auto const key = makeRouteKeyEthGroup(vlanId_, e);
  // Members are not looked at: a static group without members still gets its route.
  auto const &brConfig = root_->brConfig();
  auto const current = brConfig ? brConfig->fdbConfig(vlanId_) : nullptr;
  if (root_->l2EnabledVlan(vlanId_) && current && current->ethGroup(e)) {
    DTRACE(th, 2, "creating l2 route for key {}", key.pretty());
    root_->doMaybeAddL2Route(vlanId_, key);
  } else {
    root_->staticEthGroupRouteDel(vlanId_, e);
  }
}

void MiraRoot::NestedSm_BrFdbConfig::handleBrEthGroup() {
  if (!root_ || !root_->initialized()) return;
  DTRACE(MiraTrace::mira(), 8, "MiraRoot::handleBrEthGroup( {} )", vlanId_);
  if (!config()) return;
  std::vector<Nivo::EthAddr> groups;
  for (auto const &[e, group] : config()->ethGroup()) groups.push_back(e);
  for (auto const &e : groups) handleBrEthGroup(e);
}

void MiraRoot::NestedSm_BrFdbConfig::handleDel() {
  if (!root_) return;
  DTRACE(MiraTrace::mira(), 8, "handleDel {} af: {}", vlanId_, root_->af());
  if (!root_->initialized() || !root_->l2EnabledVlan(vlanId_) || !config()) return;
  // Every group of the configuration, whichever family takes it; a key the set lacks is no-op.
  std::vector<Nivo::EthAddr> groups;
  for (auto const &[e, group] : config()->ethGroup()) groups.push_back(e);
  for (auto const &e : groups) root_->staticEthGroupRouteDel(vlanId_, e);
}

// Another configuration object is taken as a new reactor takes its first: every group is
// decided again (those the new object lacks lose their keys), then the group reactors follow
// the new object's groups.
void MiraRoot::NestedSm_BrFdbConfig::postRepoint() {
  if (!config() || isZombie()) return;
  std::vector<Nivo::EthAddr> gone;
  for (auto const &[e, r] : ethGroup())
    if (!config()->ethGroup(e)) gone.push_back(e);
  handleBrEthGroup();
  for (auto const &e : gone)
    if (!isZombie()) handleBrEthGroup(e);
  std::vector<Vorn::Ptr<Bridging::EthGroup>> groups;
  for (auto const &[e, group] : config()->ethGroup())
    if (group) groups.push_back(group);
  for (auto const &group : groups) ethGroupIs(group);
  for (auto const &e : gone) ethGroupDel(e);
}

void MiraRoot::NestedSm_BrFdbConfig::handleZombieChange(bool z) {
  if (z)
    handleDel();
  else
    handleBrEthGroup();  // the keys came off on entering, so the groups are decided again
}

// --- One static group ---

FdbEthGroup::NestedSm_EthGroup(NestedSm_BrFdbConfig *owner, Bridging::EthGroup const *group)
    : EthGroupReactor(owner, group) {
  handleIntf();
}

// Another group object under the same address brings its own members.
void FdbEthGroup::postRepoint() {
  if (group() && !isZombie()) handleIntf();
}

void FdbEthGroup::handleIntf(Nivo::IntfId intf) {
  DTRACE(MiraTrace::mira(), 8, "BrFdbConfig::EthGroup::handleIntf( {} )", intf);
  handleIntf();
}

void FdbEthGroup::handleIntf() {
  MiraRoot *const root = this->root();
  if (!root) return;
  DTRACE(MiraTrace::mira(), 8, "handleIntf af: {}", root->af());
  Bridging::VlanId const vid = owner()->vlanId();
  // Membership changes never create a route, they only make the existing one be recomputed.
  if (root->initialized() && root->l2EnabledVlan(vid)) root->markFloodsetRouteDirty(makeRouteKeyEthGroup(vid, addr()));
}

}  // namespace Fanorel
