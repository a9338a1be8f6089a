// Fanorel::MiraRoot: the reactors on the bridging state. The topology tree counts each topology's
// forwarding ports and marks a VLAN when it changes topology or when a member port of it enters
// or leaves forwarding; the VLAN-status, VLAN-configuration and switch-interface reactors, the
// PIM/IGMP-enabled handler and the bidirectional-PIM switch mark the VLANs (or a VRF's VLANs)
// whose routes they may change.

#include <utility>
#include <vector>

#include "mira/MiraRootReactors.h"
#include "mira/MiraRootSnoopingReactors.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "zel/Exception.h"

namespace Fanorel {

using Bridging::Topology::PortState;
using ZelTopo = MiraRoot::ZelBrTopo::ZelTopo;
using ZelTopoPort = MiraRoot::ZelBrTopo::ZelTopo::ZelTopoPort;
using NestedSm_VlanStatus = MiraRoot::ZelVlanStatusDir::NestedSm_VlanStatus;

// --- The topology map ---

void MiraRoot::ZelBrTopo::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  // Other attributes and keys that are not VLAN ids are dropped here, so change.key below is read
  // only with its proper type.
  if (attr != Bridging::Topology::Config::attrVidToTopoMap_ || !change.keyIs<Bridging::VlanId>()) return;
  if (root_ && !isZombie()) handleVidToTopoMap(change.key<Bridging::VlanId>());
}

// Moves one VLAN to the topology the configuration gives it now. The configuration already holds
// the new mapping, so the old topology can come only from oldVidToTopoMap_. With VLAN 10 going
// from topology a to b, 10 leaves a's list, a goes if that list is now empty, b is found or made,
// and 10 joins it.
void MiraRoot::ZelBrTopo::handleVidToTopoMap(Bridging::VlanId vid) {
  DTRACE(MiraRootTrace::root(), 8, "handleVidToTopoMap({}) af: {}", vid, root_->af());
  // Detach the VLAN from the topology it was in; a topology without VLANs goes.
  if (auto const *old = oldVidToTopoMap_.find(vid)) {
    // Copied because old points into the map entry that is erased further down.
    std::string const oldName = *old;
    if (auto *topo = zelTopo(oldName)) {
      topo->vidListDel(vid);
      // The VLAN is off the list before topoDel runs, so the deletion finds no VLAN left to mark;
      // the moved one is marked at the end. An unchanged mapping takes this path too: a topology
      // with this VLAN alone is dropped and then asked for again below.
      if (topo->vidList().empty()) topoDel(oldName);
    }
    oldVidToTopoMap_.erase(vid);
  }
  // Without a bridging configuration or a mapping for the VLAN, it ends up in no topology and has
  // no entry in oldVidToTopoMap_, but it is still marked.
  auto const config = this->config() ? this->config()->vidToTopoMap(vid) : nullptr;
  if (config) {
    std::string const name = config->name();
    auto *topo = zelTopo(name);
    if (!topo) topo = topoIs(config);
    topo->vidListIs(vid);
    // Must match the list the VLAN was just put on, since the next change uses this name to find
    // where to take it off.
    oldVidToTopoMap_.put(vid, name);
  }
  root_->markVlanDirtyInChangeSet(vid);
}

ZelTopo *MiraRoot::ZelBrTopo::topoIs(Vorn::PtrConst<Bridging::Topology::TopoConfig> const &config) {
  if (!config) throw Zel::NullArgumentException("Fanorel::MiraRoot::ZelBrTopo", "zelTopo");
  bool made = false;
  // The factory sets made, which tells a new topology from one already held under that name; only
  // a new one still needs its ports and its first count.
  auto *topo = zelTopo_.is(config->name(), config.get(), [&] {
    made = true;
    return Vorn::make<ZelTopo>(config.get(), this);
  });
  if (!made) return topo;
  // The ports come once the topology has its place, zombie state and switch.
  topo->init();
  // Published from creation on once the root is initialized.
  if (root_ && root_->initialized()) root_->forwardingPortsIs(topo->name(), topo->forwardingPorts());
  return topo;
}

void MiraRoot::doInitializeVidToTopoMap() {
  DTRACE(MiraRootTrace::root(), 8, "doInitializeVidToTopoMap af: {}", af());
  if (!zelBrTopo_ || !in_.brTopo) return;
  // The ids are collected first, so the walk over the configured map is over before the handler
  // starts to create topologies and mark VLANs.
  std::vector<Bridging::VlanId> vids;
  for (auto const &[vid, topo] : in_.brTopo->vidToTopoMap()) vids.push_back(vid);
  for (auto const vid : vids) zelBrTopo_->handleVidToTopoMap(vid);
  // The counts start from the ports forwarding now.
  if (!entityManager_) return;
  // Creation and port changes publish counts only once the root is initialized, so the counts
  // built up before that are put out here in one go.
  for (auto const &[name, topo] : zelBrTopo_->zelTopo()) forwardingPortsIs(name, topo->forwardingPorts());
}

// Tells a topology without an entry (nullopt) from one that has an entry but no forwarding port
// (0).
std::optional<std::uint32_t> MiraRoot::forwardingPorts(std::string const &topo) const {
  auto const *n = forwardingPorts_.find(topo);
  return n ? std::optional<std::uint32_t>(*n) : std::nullopt;
}

// --- One topology ---

void ZelTopo::init() {
  // In the call from handleVidToTopoMap the VLAN being mapped joins the list only after this
  // returns, so the port notifications set off here do not reach it; that handler marks it itself.
  for (auto const &[intf, port] : topo()->topoPortConfig()) topoPortIs(port);
}

// Counts by oldState_, the state each port last handled, and not by the configuration. A port
// therefore has to update oldState_ before it reports a change. With three ports of which two last
// handled forwarding, the result is 2.
std::uint32_t ZelTopo::forwardingPorts() const {
  std::uint32_t n = 0;
  for (auto const &[intf, port] : zelTopoPort())
    if (port->oldState() == PortState::forwarding) ++n;
  return n;
}

// A port already held takes the configuration through its own topoPortIs, which skips an equal
// one. A new port already carries it, so its state is handled directly; going through the
// comparison would find no difference and never count it.
void ZelTopo::topoPortIs(Bridging::Topology::TopoPortConfig const &config) {
  bool made = false;
  auto *port = zelTopoPort_.isWith(config.intfId, [&] {
    made = true;
    return Vorn::make<ZelTopoPort>(this, config);
  });
  if (!made)
    port->topoPortIs(config);
  else if (!port->isZombie())
    port->handleState();  // in the collection, so the count includes it
}

void ZelTopo::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Bridging::Topology::TopoConfig::attrTopoPortConfig_ || !change.keyIs<Nivo::IntfId>() || isZombie())
    return;
  Nivo::IntfId const intf = change.key<Nivo::IntfId>();
  // The change carries only the interface; whether the port was set or removed is read from the
  // configuration as it stands now.
  if (auto const *config = topo()->topoPortConfig(intf))
    topoPortIs(*config);
  else
    topoPortDel(intf);
}

// Brings the ports in line after the topology points at another configuration object. If ports 1
// and 2 were held and the new configuration has 2 and 3, then 2 is updated, 3 is added and 1 is
// removed.
void ZelTopo::postRepoint() {
  if (!topo() || isZombie()) return;
  for (auto const &[intf, port] : topo()->topoPortConfig()) topoPortIs(port);
  // Collected first because topoPortDel changes the collection this loop walks.
  std::vector<Nivo::IntfId> gone;
  for (auto const &[intf, port] : zelTopoPort())
    if (!topo()->topoPortConfig(intf)) gone.push_back(intf);
  for (auto const intf : gone) topoPortDel(intf);
}

// Called by a port after its forwarding state changed. The direction is only traced: the count is
// taken afresh from the ports, so it cannot drift through a missed or doubled step.
void ZelTopo::handleTopoPort(Nivo::IntfId port, PortChange change) {
  MiraRoot *const root = this->root();
  if (!root) return;
  DTRACE(MiraRootTrace::root(), 8, "handleTopoPort ( {}, {} ) = {} af: {}", name_, port, Zel::enumText(change),
         root->af());
  // Until then only the ports' own states are kept; doInitializeVidToTopoMap publishes the counts
  // from them.
  if (!root->initialized()) return;
  // The published count is the number of forwarding ports; a topology being torn down drops its
  // entry once its ports are gone.
  if (!deleting_) root->forwardingPortsIs(name_, forwardingPorts());
  auto const &brConfig = root->brConfig();
  // The count is already published at this point; only the marking needs the bridging
  // configuration.
  if (!brConfig) return;
  std::vector<Bridging::VlanId> members;
  for (auto const vid : vidList_) {
    // A VLAN is affected only if the port is a member of it. With VLANs 10 and 20 in this topology
    // and the port configured in 10 alone, only 10 is marked.
    auto const vlanConfig = brConfig->vlanConfig(vid);
    if (vlanConfig && vlanConfig->intf(port)) members.push_back(vid);
  }
  for (auto const vid : members) root->markVlanDirtyInChangeSet(vid);
}

void ZelTopo::handleDel() {
  MiraRoot *const root = this->root();
  if (!root) return;
  DTRACE(MiraRootTrace::root(), 8, "ZelTopo::handleDel({}) af: {}", name_, root->af());
  // Set before the ports go, so that their notifications do not publish a falling count for a
  // topology about to lose its entry.
  deleting_ = true;
  // Has to be read before the cascade, since each port that goes resets its state. Here all VLANs
  // of the topology are marked, whether or not a forwarding port is a member; without a forwarding
  // port none is.
  if (forwardingPorts() != 0) {
    std::vector<Bridging::VlanId> const vids(vidList_.begin(), vidList_.end());
    for (auto const vid : vids) root->markVlanDirtyInChangeSet(vid);
  }
  // Then the ports, each as if its configuration went.
  zelTopoPort_.cascadeZombie(true);
  // Last, after the ports have reported.
  root->forwardingPortsDel(name_);
}

void ZelTopo::cascadeZombie(bool z) {
  // Entering the zombie state needs nothing here: handleZombieChange leads to handleDel, which
  // passes it on to the ports itself. Only the way back is handled below.
  if (z) return;
  zelTopoPort_.cascadeZombie(false);
  // From here on port changes publish the count again.
  deleting_ = false;
}

void ZelTopo::handleZombieChange(bool z) {
  if (z) handleDel();
}

// --- One port of a topology ---

void ZelTopoPort::topoPortIs(Bridging::Topology::TopoPortConfig const &config) {
  // An equal configuration ends here, so a repeated notification marks no VLANs.
  if (config == topoPort_) return;
  topoPort_ = config;
  // A zombie port still stores the configuration but neither counts nor reports it.
  if (!isZombie()) handleState();
}

void ZelTopoPort::handleState() {
  bool const was = oldState_ == PortState::forwarding;
  bool const now = topoPort_.state == PortState::forwarding;
  DTRACE(MiraRootTrace::root(), 8, "ZelTopoPort::handleState({} {}->{})", intfId_, MiraRootTrace::tf(was),
         MiraRootTrace::tf(now));
  // Stored before the topology is told, because handleTopoPort recounts from oldState_; the other
  // way round the published count would lag one change behind. A move between two states that are
  // both not forwarding is recorded here and reported to nobody.
  oldState_ = topoPort_.state;
  if (was != now && zelTopo_)
    zelTopo_->handleTopoPort(intfId_, now ? PortChange::portChangeAdd : PortChange::portChangeDel);
}

void ZelTopoPort::handleDel() {
  DTRACE(MiraRootTrace::root(), 8, "handleDel ({} )", intfId_);
  // A port that was not forwarding was not counted, so its removal changes nothing. As the state
  // is reset below, a second call also ends here.
  if (oldState_ != PortState::forwarding || !zelTopo_) return;
  // No longer forwarding: the topology's count drops and its member VLANs are marked.
  oldState_ = PortState::disabled;
  zelTopo_->handleTopoPort(intfId_, PortChange::portChangeDel);
}

// --- VLAN statuses ---

void MiraRoot::ZelVlanStatusDir::init() {
  // Collected first, because taking up a status runs handleVlanStatus, which may add routes, and
  // that should not happen in the middle of the walk.
  std::vector<std::pair<Bridging::VlanId, Vorn::Ptr<Bridging::VlanStatus>>> statuses;
  for (auto const &[vid, status] : dir()->vlanStatus())
    if (status) statuses.emplace_back(vid, status);
  for (auto const &[vid, status] : statuses) vlanStatusIs(vid, status);
}

void MiraRoot::ZelVlanStatusDir::vlanStatusIs(Vorn::PtrConst<Bridging::VlanStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::MiraRoot::ZelVlanStatusDir", "vlanStatus");
  vlanStatusIs(status->vlanId(), status);
}

void MiraRoot::ZelVlanStatusDir::vlanStatusIs(Bridging::VlanId vid,
                                              Vorn::PtrConst<Bridging::VlanStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::MiraRoot::ZelVlanStatusDir", "vlanStatus");
  // Compares the object, not its contents: the same status again does nothing, while another
  // object for the same VLAN is taken up and handled.
  if (auto const *r = vlanStatus(vid); r && r->status() == status.get()) return;
  vlanStatus_.is(vid, status.get(), [&] { return Vorn::make<NestedSm_VlanStatus>(this, status.get(), vid); });
  // Only after the entry is in place, since handleVlanStatus looks it up to choose between adding
  // and deleting.
  handleVlanStatus(vid);
}

void MiraRoot::ZelVlanStatusDir::vlanStatusDel(Bridging::VlanId vid) {
  auto const r = vlanStatus_.del(vid);
  // With the entry gone, the same handler takes its deleting branch. A VLAN that had no entry is
  // left alone.
  if (r) handleVlanStatus(vid);
}

void MiraRoot::ZelVlanStatusDir::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Bridging::VlanStatusDir::attrVlanStatus_ || !change.keyIs<Bridging::VlanId>()) return;
  if (!root_ || isZombie()) return;
  Bridging::VlanId const vid = change.key<Bridging::VlanId>();
  if (auto const status = dir()->vlanStatus(vid))
    vlanStatusIs(vid, status);
  else
    vlanStatusDel(vid);
}

// Decides from the entry held now, not from an argument, whether the VLAN's flood routes are added
// or deleted, so callers change vlanStatus_ first.
void MiraRoot::ZelVlanStatusDir::handleVlanStatus(Bridging::VlanId vid) {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "handleVlanStatus {}", vid);
  if (!root_ || !root_->initialized()) return;
  // Marked before the L2 check, so a VLAN without L2 is still reviewed although its floodsets are
  // not touched here.
  root_->markVlanDirtyInChangeSet(vid);
  if (!root_->l2EnabledVlan(vid)) return;
  auto const *r = vlanStatus(vid);
  bool const present = r && r->status();
  auto const &helper = root_->miraHelper();
  // The core-side floodset applies in two cases: the helper uses it and this is a VXLAN VLAN, or a
  // PIM VXLAN interface is present. The second case does not look at the VLAN, so it holds for a
  // plain VLAN as well, and without a helper.
  bool const coreSide =
      (helper && helper->useVxlanCoreSideFloodset() && root_->isVxlanVlan(vid)) || root_->pimVxlanIntfPresent();
  using Routing::Multicast::Fib::makeRouteKeyVlanFloodset;
  using Routing::Multicast::Fib::makeRouteKeyVxlanCoreSideFloodset;
  if (present) {
    DTRACE(th, 2, "Adding l2 floodsets for vlan {}", vid);
    root_->doMaybeAddL2Route(vid, makeRouteKeyVlanFloodset(vid));
    root_->doMaybeAddL2Route(vid, root_->getRouteKeyMulticastFloodset(vid));
    if (coreSide) root_->doMaybeAddL2Route(vid, makeRouteKeyVxlanCoreSideFloodset(vid));
  } else {
    DTRACE(th, 2, "Deleting l2 floodsets for vlan {}", vid);
    root_->l2RouteDel(makeRouteKeyVlanFloodset(vid));
    root_->l2RouteDel(root_->getRouteKeyMulticastFloodset(vid));
    if (coreSide) root_->l2RouteDel(makeRouteKeyVxlanCoreSideFloodset(vid));
  }
}

void NestedSm_VlanStatus::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Bridging::VlanStatus::attrVlanPortStatus_ || !change.keyIs<Nivo::IntfId>() || isZombie()) return;
  handleVlanPortStatus(change.key<Nivo::IntfId>());
}

void NestedSm_VlanStatus::handleVlanPortStatus(Nivo::IntfId intf) {
  MiraRoot *const root = dir_ ? dir_->root() : nullptr;
  if (!root || !status()) return;
  DTRACE(MiraRootTrace::root(), 8, "handleVlanPortStatus {} {} af: {}", vlanId_, intf, root->af());
  // Any change of a port's status marks the whole VLAN; neither the new status nor the L2 setting
  // is looked at.
  root->markVlanDirtyInChangeSet(vlanId_);
}

// --- VLAN and switch-interface configurations ---

void MiraRoot::ZelVlanConfig::handleVlanMacLearning() {
  if (!miraRoot_ || !vlanConfig()) return;
  DTRACE(MiraTrace::mira(), 8, "handleVlanMacLearning vlanId:{} learnEnabled: {} af: {}", vlanId_,
         MiraRootTrace::tf(vlanConfig()->macLearning()), miraRoot_->af());
  // The learning flag is only traced; either value leads to the same marking.
  miraRoot_->markVlanDirtyInChangeSet(vlanConfig()->vlanId());
}

void MiraRoot::vlanConfigIs(Vorn::PtrConst<Bridging::VlanConfig> const &config) {
  if (!config) throw Zel::NullArgumentException("Fanorel::MiraRoot", "vlanConfig");
  vlanConfig_.is(config->vlanId(), config.get(), [&] { return Vorn::make<ZelVlanConfig>(this, config.get()); });
}

void MiraRoot::vlanConfigDel(Bridging::VlanId vlan) { vlanConfig_.del(vlan); }
void MiraRoot::vlanConfigDelAll() { vlanConfig_.delAll(); }

void MiraRoot::NestedSm_BrSwitchIntfConfig::handleFloodingEnabled() {
  if (!root_) return;
  DTRACE(MiraTrace::mira(), 8, "handleFloodingEnabled af: {}", root_->af());
  // Only the all-VLAN L2 switch counts here, not the per-VLAN one.
  if (!root_->initialized() || !root_->l2Enabled()) return;
  // The setting belongs to an interface but acts on routes of its VRF, so all VLANs of that VRF
  // are marked. A VRF without a Mira has nothing to mark.
  auto const m = root_->mira(root_->doGetVrfNameFromIntfId(intfId_));
  if (m) m->doMarkAllVlansDirty();
}

MiraRoot::NestedSm_BrSwitchIntfConfig *MiraRoot::brSwitchIntfConfigIs(
    Vorn::PtrConst<Bridging::SwitchIntfConfig> const &config) {
  if (!config) throw Zel::NullArgumentException("Fanorel::MiraRoot", "brSwitchIntfConfig");
  return brSwitchIntfConfig_.is(config->intfId(), config.get(),
                         [&] { return Vorn::make<NestedSm_BrSwitchIntfConfig>(this, config.get()); });
}

void MiraRoot::brSwitchIntfConfigDel(Nivo::IntfId intf) { brSwitchIntfConfig_.del(intf); }
void MiraRoot::brSwitchIntfConfigDelAll() { brSwitchIntfConfig_.delAll(); }

// Takes up everything the bridging configuration holds at the moment. It only adds or updates;
// removals come through brConfigDispatch. Each kind is collected before it is applied, so no
// reactor is made during a walk over the configuration.
void MiraRoot::followBridgingConfig() {
  if (!in_.brConfig) return;
  std::vector<Vorn::Ptr<Bridging::VlanConfig>> vlans;
  for (auto const &[vid, config] : in_.brConfig->vlanConfig())
    if (config) vlans.push_back(config);
  for (auto const &config : vlans) vlanConfigIs(config);
  std::vector<Vorn::Ptr<Bridging::FdbConfig>> fdbs;
  for (auto const &[fid, config] : in_.brConfig->fdbConfig())
    if (config) fdbs.push_back(config);
  for (auto const &config : fdbs) brFdbConfigIs(config);
  std::vector<Vorn::Ptr<Bridging::SwitchIntfConfig>> intfs;
  for (auto const &[intf, config] : in_.brConfig->switchIntfConfig())
    if (config) intfs.push_back(config);
  for (auto const &config : intfs) brSwitchIntfConfigIs(config);
}

void MiraRoot::brConfigDispatch(Zel::AttrId attr, Zel::Change const &change) {
  auto const &brConfig = in_.brConfig;
  if (!brConfig) return;
  if (attr == Bridging::Config::attrVlanConfig_ && change.keyIs<Bridging::VlanId>()) {
    Bridging::VlanId const vid = change.key<Bridging::VlanId>();
    if (auto const config = brConfig->vlanConfig(vid))
      vlanConfigIs(config);
    else
      vlanConfigDel(vid);
  } else if (attr == Bridging::Config::attrSwitchIntfConfig_ && change.keyIs<Nivo::IntfId>()) {
    Nivo::IntfId const intf = change.key<Nivo::IntfId>();
    // A port without configuration floods and has source-port filtering on; one that gains or
    // loses its configuration changes both as a setting would.
    auto *const had = brSwitchIntfConfig(intf);
    // Whether the interface was held before must be read above this point, as brSwitchIntfConfigIs
    // creates the entry and would hide the difference. If it was held and still has a
    // configuration, no flooding review is started here.
    if (auto const config = brConfig->switchIntfConfig(intf)) {
      auto *const r = brSwitchIntfConfigIs(config);
      if (!had && r && !r->isZombie()) r->handleFloodingEnabled();
    } else if (had) {
      // Before the deletion, because the handler needs the reactor's root and interface id to find
      // the VRF.
      if (!had->isZombie()) had->handleFloodingEnabled();
      brSwitchIntfConfigDel(intf);
    }
  } else if (attr == Bridging::Config::attrFdbConfig_ && change.keyIs<Bridging::Fid>()) {
    Bridging::Fid const fid = change.key<Bridging::Fid>();
    if (auto const config = brConfig->fdbConfig(fid))
      brFdbConfigIs(config);
    else
      brFdbConfigDel(fid);
  }
}

// --- PIM/IGMP enable and bidirectional PIM ---

bool MiraRoot::l2EnabledVlan(Bridging::VlanId vid) const {
  // The all-VLAN switch wins over the per-VLAN settings. With it off, a VLAN set to true gives
  // true, and one set to false or not listed gives false.
  if (in_.l2Enabled) return true;
  auto const *on = l2EnabledOnVlan_.find(vid);
  return on && *on;
}

void MiraRoot::pimEnabledDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != PimEnabled::attrPimVlanEnabled_ && attr != PimEnabled::attrIgmpVlanEnabled_) return;
  if (!change.keyIs<Bridging::VlanId>()) return;
  handlePimEnabled(change.key<Bridging::VlanId>());
}

void MiraRoot::handlePimEnabled(Bridging::VlanId vid) {
  DTRACE(MiraTrace::mira(), 9, "handlePimEnabled ( {} ) af: {}", vid, af());
  if (!initialized_) return;
  // Marked whatever the L2 setting; the floodset and Ethernet group steps below are for L2 VLANs
  // only.
  markVlanDirtyInChangeSet(vid);
  if (!l2EnabledVlan(vid)) return;
  // Stops when IGMP is enabled on the VLAN and the helper does not add the CPU for such VLANs; a
  // missing helper counts as not adding it. With IGMP off, or with no enable state at all, the two
  // steps below run.
  if (in_.pimEnabled && in_.pimEnabled->igmpVlanEnabled(vid) &&
      !(miraHelper_ && miraHelper_->addCpuForIgmpEnabledVlan()))
    return;
  doMarkMulticastFloodsetDirty(vid);
  doEnableDisableVlanEthGroup(vid);
}

void MiraRoot::bidirInOifSetIs(bool v) {
  if (v == bidirInOifSet_) return;
  // Set before the review starts, so code run by it sees the new value. Turning the switch on and
  // turning it off both lead to the same review.
  bidirInOifSet_ = v;
  handleBidirInOifSet();
}

void MiraRoot::handleBidirInOifSet() {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "handleBidirInOifSet af: {}", af());
  // Without the PIM status no VRF can be told to be bidirectional, so nothing is marked, though
  // the new switch value stays.
  if (!mcastPimStatus_) return;
  // Only VRFs with bidirectional PIM enabled are picked, and they are collected before the marking
  // so that it does not run inside the walk over mira_.
  std::vector<Vorn::Ptr<Mira>> bidir;
  for (auto const &[vrf, m] : mira_)
    if (mcastPimStatus_->pimEnabledBidirVrf(vrf)) bidir.push_back(m);
  for (auto const &m : bidir) {
    DTRACE(th, 8, "handleBidirInOifSet Mira kickReview {}", m->vrfName());
    m->doMarkAllVlansDirty();
  }
}

// --- Switching ---

void MiraRoot::reactorsActiveIs(bool on) {
  vxlanReactorsActiveIs(on);
  mcastIntfReactorsActiveIs(on);
  l2ReactorsActiveIs(on);
  // The three reactors behind pointers may be absent and are skipped then; the configuration
  // collections are members and pass the switch on to their entries.
  if (zelBrTopo_) zelBrTopo_->notificationActiveIs(on);
  if (zelVlanStatusDir_) zelVlanStatusDir_->notificationActiveIs(on);
  if (zelSnoopingStatus_) zelSnoopingStatus_->notificationActiveIs(on);
  vlanConfig_.cascadeActive(on);
  brFdbConfig_.cascadeActive(on);
  brSwitchIntfConfig_.cascadeActive(on);
  tunnelReactorsActiveIs(on);
}

void MiraRoot::reactorsZombieIs(bool zombie) {
  vxlanReactorsZombieIs(zombie);
  mcastIntfReactorsZombieIs(zombie);
  if (zelBrTopo_) zelBrTopo_->zelDoZombieReactors(zombie);
  if (zelVlanStatusDir_) zelVlanStatusDir_->zelDoZombieReactors(zombie);
  if (zelSnoopingStatus_) zelSnoopingStatus_->zelDoZombieReactors(zombie);
  vlanConfig_.cascadeZombie(zombie);
  brFdbConfig_.cascadeZombie(zombie);
  brSwitchIntfConfig_.cascadeZombie(zombie);
  tunnelReactorsZombieIs(zombie);
}

void MiraRoot::reactorsRootDel() {
  vxlanReactorsRootDel();
  mcastIntfReactorsRootDel();
  l2ReactorsRootDel();
  if (zelBrTopo_) zelBrTopo_->rootDel();
  if (zelVlanStatusDir_) zelVlanStatusDir_->rootDel();
  if (zelSnoopingStatus_) zelSnoopingStatus_->rootDel();
  // The collections are told unconditionally, even when empty, unlike the optional reactors above.
  vlanConfig_.ownerGone();
  brFdbConfig_.ownerGone();
  brSwitchIntfConfig_.ownerGone();
  tunnelReactorsRootDel();
}

}  // namespace Fanorel
