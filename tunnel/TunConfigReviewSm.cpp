/*
 * Raises or lowers the active version of tunnel configurations to the highest version found in the
 * version lists, and removes configurations that no list names any more. Reactors follow the
 * version lists, the vxlanMcast configurations and the multicast route tables. They only say when
 * to look: updateTunnelConfig reads the collections afresh and decides for one tunnel, and
 * doMaybeReconcileTunnelConfig repeats that for every directory once the route tables are
 * initialized. Reviewers sharing one ConfigDirColl register their version lists there, so none
 * removes a tunnel that another still lists. A zombie reviewer changes no configuration.
 */
#include "tunnel/TunConfigReviewSm.h"

#include <algorithm>
#include <vector>

#include "trace/DuoTrace.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Fanorel {

using Multicast::Tunnel::Config;
using Multicast::Tunnel::ConfigDir;

namespace {

// The removal trace's word and value by kind.
std::string removalText(Multicast::Tunnel::TunnelId const &id) {
  using T = Multicast::Tunnel::TunnelType;
  // The tunnel type selects which part of the id is read, so an accessor is called only for its
  // own kind; the three VXLAN kinds share vxlan().
  switch (id.tunnelType()) {
    case T::vxlanMcast:
    case T::vxlanIR:
    case T::vxlanBum: return "tunnelIp, " + id.vxlan().stringValue();
    case T::vpls: return "pwIntf, " + id.vpls().stringValue();
    case T::mpls: return "tunnelId, " + id.mpls().stringValue();
    case T::gre: return "greIntf, " + id.greIntf().stringValue();
    case T::l2SubIntf: return "L2 sub-interface, " + id.l2subIntf().stringValue();
    default: return "none";
  }
}

}  // namespace

// The handle is looked up on the first call and kept in a function static, which C++ initializes
// once even when several threads arrive together.
Vorn::DebugHandle *TunConfigReviewSm::trace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("TunnelConfigReview");
  return h;
}

Flitlog::TraceHandle *TunConfigReviewSm::ring() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("TunnelConfigReview");
  return h;
}

// ---- version-list collection of one kind ----

TunConfigReviewSm::NestedSm_TunVersionListColl::NestedSm_TunVersionListColl(
    TunnelType t, Vorn::PtrConst<TunnelVersionListColl> const &c, TunConfigReviewSm *owner)
    : Follow<TunnelVersionListColl>(c,
                                    [this](Follow &, Zel::AttrId a, Zel::Change const &ch) {
                                      // Only a change that carries a tunnel key concerns one list;
                                      // other attributes of the collection are ignored.
                                      if (a == TunnelVersionListColl::attrTunnel_ && ch.keyIs<TunnelId>())
                                        handleTunnel(ch.key<TunnelId>());
                                    }),
      tunnelType_(t),
      owner_(owner) {
  // Lists already in the collection get their reactors here; handleTunnel adds and drops them one
  // at a time afterwards.
  if (c)
    for (auto const &[id, list] : c->tunnelColl()) tunVerListIs(list);
}

// Runs when a list appears in or leaves the collection. The configuration is decided first, which
// works because updateTunnelConfig reads the collection itself and not the reactors kept here;
// then the reactor is created, re-pointed or dropped to match.
void TunConfigReviewSm::NestedSm_TunVersionListColl::handleTunnel(TunnelId const &key) {
  TunnelId const id = key;
  // The owner's update can lead to this reactor being dropped, so it is held until the method
  // returns, and its state is tested again after the call.
  Vorn::Hold keep(this);
  if (owner_) owner_->updateTunnelConfig(id);
  if (isZombie() || !obj()) return;
  if (auto const list = obj()->tunnel(id))
    tunVerListIs(list);
  else
    tunVerListDel(id);
}

TunConfigReviewSm::NestedSm_TunVerList *TunConfigReviewSm::NestedSm_TunVersionListColl::tunVerList(
    TunnelId const &id) const {
  return tunVerList_.find(id);
}

// Keeps one reactor per tunnel id: a known id has its reactor pointed at the given list, a new id
// gets a new reactor. A null list throws, since the id is read from the list itself.
void TunConfigReviewSm::NestedSm_TunVersionListColl::tunVerListIs(Vorn::PtrConst<TunnelVersionList> const &list) {
  if (!list) throw Zel::NullArgumentException("Fanorel::TunConfigReviewSm::NestedSm_TunVersionListColl", "tunVerList");
  if (auto *r = tunVerList_.find(list->tunnelId())) {
    r->objIs(list);
    return;
  }
  tunVerList_.isWith(list->tunnelId(), [&] {
    return Vorn::make<NestedSm_TunVerList>(
        list, [this](Follow<TunnelVersionList> &self, Zel::AttrId a, Zel::Change const &) {
          // Only a version change can alter the outcome for a list that stays, so other attributes
          // do not start an update.
          if (a == TunnelVersionList::attrVersion_ && owner_ && self.obj())
            owner_->updateTunnelConfig(self.obj()->tunnelId());
        });
  });
}

void TunConfigReviewSm::NestedSm_TunVersionListColl::tunVerListDel(TunnelId const &id) { tunVerList_.del(id); }
void TunConfigReviewSm::NestedSm_TunVersionListColl::tunVerListDelAll() { tunVerList_.delAll(); }

// Moves this reactor to another collection of the same type. Lists of the new collection are taken
// over first, then reactors whose tunnel it lacks are dropped: with tunnels A and B before and B
// and C now, B is re-pointed, C added and A dropped.
void TunConfigReviewSm::NestedSm_TunVersionListColl::collIs(Vorn::PtrConst<TunnelVersionListColl> const &c) {
  if (c == obj()) return;
  objIs(c);
  if (!c) return;
  for (auto const &[id, list] : c->tunnelColl()) tunVerListIs(list);
  // The ids are gathered first because deleting inside the loop would change the map being walked.
  std::vector<TunnelId> gone;
  for (auto const &[id, r] : tunVerList_.reactors())
    if (!c->tunnel(id)) gone.push_back(id);
  for (auto const &id : gone) tunVerListDel(id);
}

// ---- the kind-1 configuration directory ----

TunConfigReviewSm::ZelVxlanMcastTunnelConfigDir::ZelVxlanMcastTunnelConfigDir(
    Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &d, TunConfigReviewSm *owner)
    : Follow<Multicast::Vxlan::VxlanMcastTunnelConfigDir>(
          d,
          [this](Follow &, Zel::AttrId a, Zel::Change const &ch) {
            // The key says which configuration changed; whether it was added or removed is read
            // from the directory, so a late notification still ends in the current state.
            if (a != Multicast::Vxlan::VxlanMcastTunnelConfigDir::attrVxlanMcastTunnelConfig_ ||
                !ch.keyIs<TunnelId>() || !obj())
              return;
            TunnelId const id = ch.key<TunnelId>();
            if (auto const c = obj()->tunnelConfig(id))
              tunnelConfigIs(c);
            else
              tunnelConfigDel(id);
          }),
      owner_(owner) {
  if (d)
    for (auto const &[id, c] : d->config()) tunnelConfigIs(c);
}

TunConfigReviewSm::NestedSm_TunnelConfig *TunConfigReviewSm::ZelVxlanMcastTunnelConfigDir::tunnelConfig(
    TunnelId const &id) const {
  return tunnelConfig_.find(id);
}

// Follows one configuration. The same object again is a no-op; a different object under a known id
// is reviewed at once, because its deletion mark may differ from the old one's.
void TunConfigReviewSm::ZelVxlanMcastTunnelConfigDir::tunnelConfigIs(Vorn::PtrConst<Config> const &config) {
  if (!config)
    throw Zel::NullArgumentException("Fanorel::TunConfigReviewSm::ZelVxlanMcastTunnelConfigDir", "tunnelConfig");
  if (auto *r = tunnelConfig_.find(config->tunnelId())) {
    // The counted pointer keeps the reactor alive through objIs and the owner's update, either of
    // which may reach code that drops it from the map.
    Vorn::Ptr<NestedSm_TunnelConfig> const reactor = r;
    if (reactor->obj() == config) return;
    reactor->objIs(config);
    if (!reactor->isZombie() && owner_) owner_->updateTunnelConfig(config->tunnelId());
    return;
  }
  tunnelConfig_.isWith(config->tunnelId(), [&] {
    return Vorn::make<NestedSm_TunnelConfig>(config, [this](Follow<Config> &self, Zel::AttrId a, Zel::Change const &) {
      // The mark matters because updateTunnelConfig leaves an unlisted vxlanMcast configuration
      // alone until it is marked; setting the mark later must therefore start the decision again.
      if (a == Config::attrMarkedForDeletion_ && owner_ && self.obj()) owner_->updateTunnelConfig(self.obj()->tunnelId());
    });
  });
}

void TunConfigReviewSm::ZelVxlanMcastTunnelConfigDir::tunnelConfigDel(TunnelId const &id) {
  tunnelConfig_.del(id);
}
void TunConfigReviewSm::ZelVxlanMcastTunnelConfigDir::tunnelConfigDelAll() { tunnelConfig_.delAll(); }

// Switches to another directory in the order collIs uses: take over what it holds, then drop the
// reactors for ids it lacks.
void TunConfigReviewSm::ZelVxlanMcastTunnelConfigDir::dirIs(
    Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &d) {
  if (d == obj()) return;
  objIs(d);
  if (!d) return;
  for (auto const &[id, c] : d->config()) tunnelConfigIs(c);
  std::vector<TunnelId> gone;
  for (auto const &[id, r] : tunnelConfig_.reactors())
    if (!d->tunnelConfigHas(id)) gone.push_back(id);
  for (auto const &id : gone) tunnelConfigDel(id);
}

// ---- the reviewer ----

TunConfigReviewSm::TunConfigReviewSm(
    Vorn::Ptr<MrouteTableColl> const &mrouteTableColl,
    Vorn::PtrConst<Multicast::Tunnel::TunnelVersionListDirColl> const &tunVersionListDirColl,
    Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &tunnelConfigDirColl)
    : mrouteTableColl_(mrouteTableColl),
      tunVersionListDirColl_(tunVersionListDirColl),
      tunnelConfigDirColl_(tunnelConfigDirColl) {
  collReactor_ = Vorn::make<Follow<MrouteTableColl>>(
      mrouteTableColl, [this](Follow<MrouteTableColl> &, Zel::AttrId a, Zel::Change const &c) { collDispatch(a, c); });
  collReactor_->notificationActiveIs(true);
  vlDirSub_ = Vorn::make<Zel::Subscription<TunConfigReviewSm>>(this, &TunConfigReviewSm::tunVersionListDirCollDispatch,
                                                               tunVersionListDirColl.get());
  cfgDirSub_ = Vorn::make<Zel::Subscription<TunConfigReviewSm>>(this, &TunConfigReviewSm::tunnelConfigDirCollDispatch,
                                                                tunnelConfigDirColl.get());
  // Makes this reviewer's version lists visible to the others on the same configuration
  // directories, whose updateTunnelConfig counts them before removing anything.
  if (tunnelConfigDirColl_) tunnelConfigDirColl_->versionListUserIs(tunVersionListDirColl_.get());
  try {
    doMaybeReconcileTunnelConfig();
  } catch (...) {
    // No destructor runs for a reviewer that was never built: take its entry back.
    if (tunnelConfigDirColl_) tunnelConfigDirColl_->versionListUserDel(tunVersionListDirColl_.get());
    throw;
  }
  // The reconcile above returns early while a route table is uninitialized, so the directory is
  // attached here in any case. If it was attached already, dirIs sees the same object and does
  // nothing.
  handleTunnelConfigDir(TunnelType::vxlanMcast);
  if (tunVersionListDirColl_)
    for (auto const &[t, c] : tunVersionListDirColl_->tunnelVersionListCollColl()) tunVersionListCollIs(t, c);
  if (mrouteTableColl_) {
    for (auto const &[vrf, table] : mrouteTableColl_->vrfMrouteTable()) mrtIs(table);
    zel_MrouteTableColl_L2FloodsetTableInIs(mrouteTableColl_->l2FloodsetTable());
  }
}

// Notifications are switched off and the zombie state set before anything is taken apart, so that
// a callback during teardown cannot change a configuration. The back pointers of the reactors are
// cleared before the children go.
TunConfigReviewSm::~TunConfigReviewSm() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  // The user list holds plain pointers, so the entry has to go while tunVersionListDirColl_ still
  // keeps the object alive.
  if (tunnelConfigDirColl_) tunnelConfigDirColl_->versionListUserDel(tunVersionListDirColl_.get());
  vlDirSub_->ownerDel();
  cfgDirSub_->ownerDel();
  collReactor_->ownerDel();
  tunVersionListCollDelAll();
  vxlanMcastTunnelConfigDirDel();
  mrtDelAll();
  zel_MrouteTableColl_L2FloodsetTableInDel();
}

// Activation comes after construction, when a counted pointer holds the finished object; it passes
// the active state on to the children the constructor made.
Vorn::Ptr<TunConfigReviewSm> TunConfigReviewSm::TunConfigReviewSmIs(
    Vorn::Ptr<MrouteTableColl> const &mrouteTableColl,
    Vorn::PtrConst<Multicast::Tunnel::TunnelVersionListDirColl> const &tunVersionListDirColl,
    Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &tunnelConfigDirColl) {
  auto sm = Vorn::make<TunConfigReviewSm>(mrouteTableColl, tunVersionListDirColl, tunnelConfigDirColl);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Takes only the key from the change and reads the table from the collection: present means follow
// it, absent means drop it.
void TunConfigReviewSm::collDispatch(Zel::AttrId a, Zel::Change const &c) {
  if (zombie_ || !mrouteTableColl_) return;
  if (a == MrouteTableColl::attrVrfMrouteTable_ && c.keyIs<L3::VrfName>()) {
    L3::VrfName const vrf = c.key<L3::VrfName>();
    if (auto const table = mrouteTableColl_->vrfMrouteTable(vrf))
      mrtIs(table);
    else
      mrtDel(vrf);
  } else if (a == MrouteTableColl::attrL2FloodsetTable_) {
    zel_MrouteTableColl_L2FloodsetTableInIs(mrouteTableColl_->l2FloodsetTable());
  }
}

void TunConfigReviewSm::tunVersionListDirCollDispatch(Zel::AttrId a, Zel::Change const &c) {
  if (zombie_ || a != Multicast::Tunnel::TunnelVersionListDirColl::attrTunnelVersionListColl_ ||
      !c.keyIs<TunnelType>() || !tunVersionListDirColl_)
    return;
  TunnelType const t = c.key<TunnelType>();
  if (auto const coll = tunVersionListDirColl_->tunnelVersionListColl(t))
    tunVersionListCollIs(t, coll);
  else
    tunVersionListCollDel(t);
}

void TunConfigReviewSm::tunnelConfigDirCollDispatch(Zel::AttrId a, Zel::Change const &c) {
  if (zombie_ || a != Multicast::Tunnel::ConfigDirColl::attrTunnelConfigDir_ || !c.keyIs<TunnelType>()) return;
  // zel_handleTunnelConfigDirColl_tunnelConfigDir
  handleTunnelConfigDir(c.key<TunnelType>());
}

TunConfigReviewSm::NestedSm_TunVersionListColl *TunConfigReviewSm::tunVersionListColl(TunnelType t) const {
  return tunVersionListColl_.find(t);
}

// A null collection means removal, a known type has its reactor moved to the new collection, and a
// new type gets a reactor of its own.
void TunConfigReviewSm::tunVersionListCollIs(TunnelType t, Vorn::PtrConst<TunnelVersionListColl> const &c) {
  if (!c) {
    tunVersionListCollDel(t);
    return;
  }
  if (auto *r = tunVersionListColl(t)) {
    r->collIs(c);
    return;
  }
  tunVersionListColl_.isWith(t, [&] { return Vorn::make<NestedSm_TunVersionListColl>(t, c, this); });
}

void TunConfigReviewSm::tunVersionListCollDel(TunnelType t) {
  // del hands back the removed reactor, which stays alive in this scope long enough to drop its
  // own children.
  if (auto const reactor = tunVersionListColl_.del(t)) reactor->tunVerListDelAll();
}

// Takes the first entry anew each round, since the deletion erases it and would invalidate an
// iterator.
void TunConfigReviewSm::tunVersionListCollDelAll() {
  while (!tunVersionListColl_.empty()) tunVersionListCollDel(tunVersionListColl_.reactors().begin()->first);
}

void TunConfigReviewSm::vxlanMcastTunnelConfigDirIs(
    Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &d) {
  if (!d) {
    vxlanMcastTunnelConfigDirDel();
    return;
  }
  if (vxlanDir_) {
    vxlanDir_->dirIs(d);
    return;
  }
  vxlanDir_ = Vorn::make<ZelVxlanMcastTunnelConfigDir>(d, this);
  // The cascades reach only children that exist when they run, so a reactor made later has to be
  // given the reviewer's current zombie and active state by hand.
  vxlanDir_->zelDoZombieReactors(zombie_);
  vxlanDir_->notificationActiveIs(active_ && !zombie_);
}

void TunConfigReviewSm::vxlanMcastTunnelConfigDirDel() {
  // The member is emptied before the teardown, so a nested call finds nothing and returns.
  auto const d = std::exchange(vxlanDir_, nullptr);
  if (!d) return;
  d->zelDoZombieReactors(true);
  d->ownerDel();
  d->notificationActiveIs(false);
  d->tunnelConfigDelAll();
}

TunConfigReviewSm::NestedSm_Mrt *TunConfigReviewSm::mrt(L3::VrfName const &vrf) const { return mrt_.find(vrf); }

// Follows one VRF's route table, keyed by the name the table itself gives. Replacing the table of
// a known VRF may complete the set of initialized tables, so it tries a reconcile; a null table
// throws.
void TunConfigReviewSm::mrtIs(Vorn::PtrConst<MrouteTable> const &table) {
  if (!table) throw Zel::NullArgumentException("Fanorel::TunConfigReviewSm", "mrt");
  L3::VrfName const vrf = table->vrfName();
  if (auto *r = mrt(vrf)) {
    if (r->obj() == table) return;
    r->objIs(table);
    if (!r->isZombie()) doMaybeReconcileTunnelConfig();
    return;
  }
  mrt_.isWith(vrf, [&] {
    return Vorn::make<NestedSm_Mrt>(table, [this](NestedSm_Mrt &, Zel::AttrId a, Zel::Change const &) {
      // A table becoming initialized may be the last one awaited, so each such change tries the
      // full pass again.
      if (a == MrouteTable::attrMroutesInitialized_) doMaybeReconcileTunnelConfig();
    });
  });
}

void TunConfigReviewSm::mrtDel(L3::VrfName const &vrf) { mrt_.del(vrf); }
void TunConfigReviewSm::mrtDelAll() { mrt_.delAll(); }

// The L2 flood set table is a single optional child beside the VRF tables and is handled like one
// of them, except that null removes it.
void TunConfigReviewSm::zel_MrouteTableColl_L2FloodsetTableInIs(Vorn::PtrConst<MrouteTable> const &table) {
  if (!table) {
    zel_MrouteTableColl_L2FloodsetTableInDel();
    return;
  }
  if (l2_) {
    if (l2_->obj() == table) return;
    l2_->objIs(table);
    if (!l2_->isZombie()) doMaybeReconcileTunnelConfig();
    return;
  }
  l2_ = Vorn::make<NestedSm_Mrt>(table, [this](NestedSm_Mrt &, Zel::AttrId a, Zel::Change const &) {
    if (a == MrouteTable::attrMroutesInitialized_) doMaybeReconcileTunnelConfig();
  });
  l2_->zelDoZombieReactors(zombie_);
  l2_->notificationActiveIs(active_ && !zombie_);
}

void TunConfigReviewSm::zel_MrouteTableColl_L2FloodsetTableInDel() {
  auto const r = std::exchange(l2_, nullptr);
  if (!r) return;
  r->zelDoZombieReactors(true);
  r->ownerDel();
  r->notificationActiveIs(false);
}

// One uninitialized table is enough to hold back the full pass. Without a table collection there
// is nothing to wait for, and the answer is true.
bool TunConfigReviewSm::allTablesInitialized() const {
  if (!mrouteTableColl_) return true;
  if (auto const &l2 = mrouteTableColl_->l2FloodsetTable(); l2 && !l2->mroutesInitialized()) return false;
  for (auto const &[vrf, table] : mrouteTableColl_->vrfMrouteTable())
    if (!table->mroutesInitialized()) return false;
  return true;
}

// Reviews every configuration of every directory, but only when all route tables are initialized;
// until then lists may still be incomplete and a tunnel could look unused. Single-tunnel updates
// do not pass through this gate.
void TunConfigReviewSm::doMaybeReconcileTunnelConfig() {
  DTRACE(trace(), 9, "doMaybeReconcileTunnelConfig");
  if (!allTablesInitialized()) return;
  if (!tunnelConfigDirColl_) {
    DUOTRACE(trace(), ring(), 8, "doMaybeReconcileTunnelConfig TunnelConfigDirColl is Null ");
    return;
  }
  Vorn::Hold keep(this);
  handleTunnelConfigDir(TunnelType::vxlanMcast);
  ++reconcilePasses_;
  // The directories are copied out as counted pointers, so changes to the collection during the
  // updates cannot disturb the walk.
  std::vector<Vorn::Ptr<ConfigDir>> dirs;
  for (auto const &[t, d] : tunnelConfigDirColl_->tunnelConfigDirColl()) dirs.push_back(d);
  for (auto const &dir : dirs) {
    DUOTRACE(trace(), ring(), 8, "doMaybeReconcileTunnelConfig TunnelConfigDir is {}", dir->tunnelType());
    Multicast::Tunnel::TunnelConfigIteratorConst it(*dir);
    for (it.updateConfigIterator(); !it.done(); it.updateConfigIterator()) {
      // An update may turn the reviewer into a zombie; the rest of the walk is then abandoned.
      if (zombie_) return;
      if (dir->tunnelType() == TunnelType::none) throw Zel::NoImplementationException("Case not Implemented");
      updateTunnelConfig(it.tunnelId());
    }
  }
}

void TunConfigReviewSm::removeConfig(ConfigDir &dir, TunnelId const &id) {
  DUOTRACE(trace(), ring(), 8, "updateTunnelConfig, delete tunnelConfig entry for {}", removalText(id));
  dir.tunnelConfigDel(id);
}

// Decides one tunnel from the current collections. With a list present the configuration stays and
// gets the highest version; with none it is removed, subject to its type. A type for which this
// reviewer has no list collection, or no directory exists, is left untouched.
void TunConfigReviewSm::updateTunnelConfig(TunnelId const &key) {
  if (zombie_) return;
  // Copied because the reference may point into a list or configuration that the work below
  // destroys.
  TunnelId const id = key;
  TunnelType const k = id.tunnelType();
  DTRACE(trace(), 9, "updateTunnelConfig TunnelId: {} ( {} )", id.stringValue(), k);
  auto const own = tunVersionListDirColl_ ? tunVersionListDirColl_->tunnelVersionListColl(k) : nullptr;
  if (!own) {
    DTRACE(trace(), 9, "updateTunnelConfig VersionListColl is empty  ");
    return;
  }
  auto const dir = tunnelConfigDirColl_ ? tunnelConfigDirColl_->tunnelConfigDir(k) : nullptr;
  if (!dir) {
    DTRACE(trace(), 9, "updateTunnelConfig TunnelConfigDir is empty  ");
    return;
  }
  // The tunnel's use over this reviewer's lists and those of the other family on the same directories.
  bool listed = false;
  bool versioned = false;
  std::uint64_t highest = 0;
  // Records two separate facts: that a list exists, and that it holds a version. A list without
  // versions still keeps the configuration from being removed.
  auto account = [&](TunnelVersionListColl const &coll) {
    auto const list = coll.tunnel(id);
    if (!list) return;
    listed = true;
    if (auto const v = list->maxVersion()) {
      versioned = true;
      highest = std::max(highest, *v);
    }
  };
  account(*own);
  for (auto const *user : tunnelConfigDirColl_->versionListUsers()) {
    // This reviewer's own lists were counted just above.
    if (user == tunVersionListDirColl_.get()) continue;
    if (auto const other = user->tunnelVersionListColl(k)) account(*other);
  }
  if (listed) {
    // Nothing is written without a version above 0 or without a configuration; this path never
    // creates one. Example: own list at version 3 and another user's at 5 give highest 5, which
    // becomes the active version; an empty list alone leaves the old value.
    if (!versioned || !dir->tunnelConfigHas(id) || highest == 0) return;
    DTRACE(trace(), 8, "updateTunnelConfig, update tunnelConfig for {} with active version {}", id.stringValue(),
           highest);
    dir->tunnelConfig(id)->activeVersionIs(highest);
    return;
  }
  switch (k) {
    case TunnelType::none: ZEL_ASSERT_TEXT(false, "0 && \"Unsupported tunnel type\""); return;
    case TunnelType::vxlanMcast:
    case TunnelType::mpls: {
      // Their owners delete them: an unmarked one stays.
      auto const config = dir->tunnelConfig(id);
      // For these two types a missing list is not enough: the deletion mark must be set too.
      // MvpnTunnelConfigSm sets and clears it for MPLS tunnels by MVPN use.
      if (!config || !config->markedForDeletion()) return;
      removeConfig(*dir, id);
      return;
    }
    default: removeConfig(*dir, id); return;
  }
}

// Only the vxlanMcast directory gets a reactor; the other types are read through the collection
// whenever a tunnel is decided. A missing directory arrives as null and detaches the reactor.
void TunConfigReviewSm::handleTunnelConfigDir(TunnelType t) {
  DTRACE(trace(), 8, "handleTunnelConfigDir({})", t);
  if (t != TunnelType::vxlanMcast) return;
  auto const dir = tunnelConfigDirColl_ ? tunnelConfigDirColl_->tunnelConfigDir(t) : nullptr;
  vxlanMcastTunnelConfigDirIs(
      Vorn::ptrCast<Multicast::Vxlan::VxlanMcastTunnelConfigDir const>(Vorn::PtrConst<ConfigDir>(dir)));
}

// Passes the active state to every child and subscription; a call that changes nothing returns at
// once. Zombie children stay inactive even when the reviewer is switched on.
void TunConfigReviewSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  collReactor_->notificationActiveIs(on);
  vlDirSub_->notificationActiveIs(on);
  cfgDirSub_->notificationActiveIs(on);
  tunVersionListColl_.cascadeActive(on);
  if (vxlanDir_) vxlanDir_->notificationActiveIs(on && !vxlanDir_->isZombie());
  mrt_.cascadeActive(on);
  if (l2_) l2_->notificationActiveIs(on && !l2_->isZombie());
}

// Passes the zombie state to the children first and then takes it on itself. Leaving the state
// also has to restore notifications.
void TunConfigReviewSm::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  collReactor_->zelDoZombieReactors(z);
  tunVersionListColl_.cascadeZombie(z);
  if (vxlanDir_) vxlanDir_->zelDoZombieReactors(z);
  mrt_.cascadeZombie(z);
  if (l2_) l2_->zelDoZombieReactors(z);
  zombie_ = z;
  if (!z) {
    bool const on = active_;
    // Flipping the flag gets past the early return in hasNotificationActiveIs. With active_ true
    // it becomes false, the call with true then differs, and every child is switched on again.
    active_ = !on;
    hasNotificationActiveIs(on);
  }
}

}  // namespace Fanorel
