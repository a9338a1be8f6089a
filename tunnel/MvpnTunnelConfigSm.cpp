/*
 * Decides for each MPLS multicast tunnel whether its configuration is marked for deletion: it
 * stays unmarked while at least one of its trees maps to a VRF that has an entry in the interface
 * table. Changes to a tunnel's trees, a tree's VRF, a VRF's interface or the machine's readiness
 * are turned into (tunnel, tree) pairs that meet in eventToTunnelIdtreeIdStream(). That step reads
 * the current maps again rather than trusting the event, so repeated or reordered events lead to
 * the same mark. The trees in use are kept per tunnel in groupByAttr0_, and the steps do nothing
 * while open() is false.
 */
#include "tunnel/MvpnTunnelConfigSm.h"

#include <vector>

#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {
// Prefix of the trace class names that the input machines below pass to their base.
constexpr char const *qc = "Fanorel::QuorrCode::MvpnTunnelConfigSm::";
}  // namespace

// ---- mvpnMap.tunnelIdToTreeIdColl[].keyColl[] and mvpnMap.treeIdToVrfId[] ----

Vorn::Ptr<MvpnTunnelConfigSm::TunnelIdToTreeIdCollSm1>
MvpnTunnelConfigSm::TunnelIdToTreeIdCollSm1::TunnelIdToTreeIdCollSm1Is(
    Vorn::PtrConst<Routing::Multicast::TunnelIdToTreeIdColl> en, Quorx::InputSm *parent, TunnelId key) {
  auto sm = Vorn::make<TunnelIdToTreeIdCollSm1>(std::move(en), parent, key);
  // Switched on after construction, when a Vorn::Ptr already holds the machine; the other creators
  // here keep the same order.
  sm->hasNotificationActiveIs(true);
  return sm;
}

MvpnTunnelConfigSm::TunnelIdToTreeIdCollSm1::TunnelIdToTreeIdCollSm1(
    Vorn::PtrConst<Routing::Multicast::TunnelIdToTreeIdColl> en, Quorx::InputSm *parent, TunnelId key)
    : Quorx::InputSmOf<Routing::Multicast::TunnelIdToTreeIdColl>(
          nullptr, parent, std::string(qc) + "TunnelIdToTreeIdCollSm1", std::move(en)),
      smKey(key),
      scan0(*this, 0, std::nullopt,
            {Quorx::orderedView<TreeId>([this] { return this->en() ? &this->en()->keyColl() : nullptr; }),
             [this](TreeId const &t) {
               // Both callbacks send the same event, with no word on whether the tree came or
               // went. The pair just says what to evaluate, and the final step finds out from the
               // maps whether the tree is still there.
               if (auto *m = machine()) m->eventToTunnelIdToTreeIdStream(smKey, t);
             },
             nullptr,
             [this](TreeId const &t) {
               if (auto *m = machine()) m->eventToTunnelIdToTreeIdStream(smKey, t);
             },
             "keyColl"}) {
  // Comes last in the constructor, when the scan it may set going has been built.
  handleInitialized();
}

void MvpnTunnelConfigSm::TunnelIdToTreeIdCollSm1::onInput(Zel::AttrId attr, Zel::Change const &c) {
  // The key type is checked before the key is read, so a change that carries no tree id is
  // ignored.
  if (attr == Routing::Multicast::TunnelIdToTreeIdColl::attrKeyColl_ && c.keyIs<TreeId>())
    scan0.handleKey(c.key<TreeId>());
}

Vorn::Ptr<MvpnTunnelConfigSm::MvpnMapSm0> MvpnTunnelConfigSm::MvpnMapSm0::MvpnMapSm0Is(
    Vorn::PtrConst<Routing::Multicast::MvpnMapper> en, MvpnTunnelConfigSm *root) {
  auto sm = Vorn::make<MvpnMapSm0>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Watches two maps of one mapper: scan0 goes over the tunnels and descends into each child's
// trees, while scan1 goes over the trees that have a VRF. The stream names looked up here must be
// among those the root's constructor lists.
MvpnTunnelConfigSm::MvpnMapSm0::MvpnMapSm0(Vorn::PtrConst<Routing::Multicast::MvpnMapper> en, MvpnTunnelConfigSm *root)
    : Quorx::InputSmOf<Routing::Multicast::MvpnMapper>(root, nullptr, std::string(qc) + "MvpnMapSm0", std::move(en)),
      childSmTunnelIdToTreeIdCollRoutingMulticastTunnelIdToTreeIdColl(*this),
      scan0(*this, 0, root->streamIndex("tunnelIdToTreeIdStream"),
            {Quorx::orderedView<TunnelId>(
                 [this] { return this->en() ? &this->en()->tunnelIdToTreeIdCollColl() : nullptr; }),
             [this](TunnelId const &k) { handleTunnelIdToTreeIdColl0(k); },
             [this](TunnelId const &k) -> Quorx::ScanLevel * {
               // The child's scan0 continues this level with the tunnel's trees. A tunnel that has
               // no child gives null, so there is nothing to descend into.
               auto *c = childSmTunnelIdToTreeIdCollRoutingMulticastTunnelIdToTreeIdColl.get(k);
               return c ? &c->scan0 : nullptr;
             },
             nullptr, "tunnelIdToTreeIdColl"}),
      scan1(*this, 1, root->streamIndex("treeIdToVrfIdStream"),
            {Quorx::orderedView<TreeId>([this] { return this->en() ? &this->en()->treeIdToVrfIdColl() : nullptr; }),
             [this](TreeId const &t) {
               if (auto *m = machine()) m->eventToTreeIdToVrfIdStream(t);
             },
             nullptr,
             [this](TreeId const &t) {
               if (auto *m = machine()) m->eventToTreeIdToVrfIdStream(t);
             },
             "treeIdToVrfId"}) {
  handleInitialized();
}

// An entry that goes has its child replay its trees before the child is removed.
void MvpnTunnelConfigSm::MvpnMapSm0::handleTunnelIdToTreeIdColl0(TunnelId k) {
  auto &children = childSmTunnelIdToTreeIdCollRoutingMulticastTunnelIdToTreeIdColl;
  if (auto e = en()->tunnelIdToTreeIdColl(k)) {
    Vorn::PtrConst<Routing::Multicast::TunnelIdToTreeIdColl> const el = e;
    children.is(k, el.get(), [&] { return TunnelIdToTreeIdCollSm1::TunnelIdToTreeIdCollSm1Is(el, this, k); });
  } else {
    children.del(k);
  }
}

void MvpnTunnelConfigSm::MvpnMapSm0::onInput(Zel::AttrId attr, Zel::Change const &c) {
  using M = Routing::Multicast::MvpnMapper;
  // The two maps have different key types, so each change goes to the scan whose key it carries.
  if (attr == M::attrTunnelIdToTreeIdColl_ && c.keyIs<TunnelId>())
    scan0.handleKey(c.key<TunnelId>());
  else if (attr == M::attrTreeIdToVrfId_ && c.keyIs<TreeId>())
    scan1.handleKey(c.key<TreeId>());
}

// ---- mvpnIntfStatus.vrfIntfId[] ----

Vorn::Ptr<MvpnTunnelConfigSm::MvpnIntfStatusSm2> MvpnTunnelConfigSm::MvpnIntfStatusSm2::MvpnIntfStatusSm2Is(
    Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> en, MvpnTunnelConfigSm *root) {
  auto sm = Vorn::make<MvpnIntfStatusSm2>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

MvpnTunnelConfigSm::MvpnIntfStatusSm2::MvpnIntfStatusSm2(Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> en,
                                                         MvpnTunnelConfigSm *root)
    : Quorx::InputSmOf<Routing::Multicast::MvpnIntfStatus>(root, nullptr, std::string(qc) + "MvpnIntfStatusSm2",
                                                           std::move(en)),
      scan2(*this, 2, root->streamIndex("mvpnIntfStatusStream"),
            {Quorx::tableView<VrfId>([this] { return this->en() ? &this->en()->vrfIntfIdColl() : nullptr; }),
             [this](VrfId const &v) {
               // Sends the VRF id alone: what counts is whether the VRF has an entry, not which
               // interface the entry names.
               if (auto *m = machine()) m->eventToMvpnIntfStatusStream(v);
             },
             nullptr,
             [this](VrfId const &v) {
               if (auto *m = machine()) m->eventToMvpnIntfStatusStream(v);
             },
             "vrfIntfId"}) {
  handleInitialized();
}

void MvpnTunnelConfigSm::MvpnIntfStatusSm2::onInput(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == Routing::Multicast::MvpnIntfStatus::attrVrfIntfId_ && c.keyIs<VrfId>()) scan2.handleKey(c.key<VrfId>());
}

// ---- this.ready ----

Vorn::Ptr<MvpnTunnelConfigSm::BuiltinSmAttrNreadySm3>
MvpnTunnelConfigSm::BuiltinSmAttrNreadySm3::BuiltinSmAttrNreadySm3Is(bool, MvpnTunnelConfigSm *root) {
  auto sm = Vorn::make<BuiltinSmAttrNreadySm3>(root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

MvpnTunnelConfigSm::BuiltinSmAttrNreadySm3::BuiltinSmAttrNreadySm3(MvpnTunnelConfigSm *root)
    : Quorx::InputSm(root, nullptr, std::string(qc) + "BuiltinSmAttrNreadySm3"),
      scan3(*this, 3, root->streamIndex("reconcileStream"),
            {[this] {
               // Reads ready() when the walk gets here, so the directory is gone through once with
               // the present value; later changes take the same path through handleReadyChange().
               if (auto *m = machine()) m->eventToReconcileStream(m->ready());
             },
             nullptr, false}) {
  handleInitialized();
}

// ---- the root ----

MvpnTunnelConfigSm::MvpnTunnelConfigSm(
    Vorn::PtrConst<Routing::Multicast::MvpnMapper> mvpnMap,
    Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mvpnIntfStatus,
    Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mvpnTunnelConfigDir,
    Quorx::SmControl const &control)
    : Quorx::Root({"Fanorel::MvpnTunnelConfigSm",
                   false,
                   {"reconcileStream", "mvpnIntfStatusStream", "treeIdToVrfIdStream", "tunnelIdToTreeIdStream"}},
                  control),
      mvpnMap_(std::move(mvpnMap)),
      mvpnIntfStatus_(std::move(mvpnIntfStatus)),
      mvpnTunnelConfigDir_(std::move(mvpnTunnelConfigDir)) {
  outputIs<Quorx::EventSinkOutput>("mvpnTunnelConfigDirMcastTunnelConfigMarkedForDeletionOutput", Quorx::Feeds::all());
  // This slot has no input node, hence the null; its machine watches the root's own flag. The
  // other two slots return the node they read.
  inputSlotIs(
      "builtinSmAttrNreadySm3", [] { return static_cast<Vorn::Node const *>(nullptr); },
      [this] { return BuiltinSmAttrNreadySm3::BuiltinSmAttrNreadySm3Is(true, this); });
  inputSlotIs(
      "mvpnIntfStatusSm2", [this] { return mvpnIntfStatus_.get(); },
      [this] { return MvpnIntfStatusSm2::MvpnIntfStatusSm2Is(mvpnIntfStatus_, this); });
  inputSlotIs(
      "mvpnMapSm0", [this] { return mvpnMap_.get(); }, [this] { return MvpnMapSm0::MvpnMapSm0Is(mvpnMap_, this); });
  // Runs after the output and all three slots are registered, since they are what the machine
  // starts with.
  handleInitialized();
}

MvpnTunnelConfigSm::~MvpnTunnelConfigSm() {
  // Stops events in the destructor body, while the maps and the directory are still held; members
  // are destroyed after it.
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
}

Vorn::Ptr<MvpnTunnelConfigSm> MvpnTunnelConfigSm::MvpnTunnelConfigSmIs(
    Vorn::PtrConst<Routing::Multicast::MvpnMapper> mvpnMap,
    Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mvpnIntfStatus,
    Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mvpnTunnelConfigDir,
    Quorx::SmControl const &control) {
  auto sm = Vorn::make<MvpnTunnelConfigSm>(std::move(mvpnMap), std::move(mvpnIntfStatus),
                                           std::move(mvpnTunnelConfigDir), control);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// The steps below dereference all three inputs without a null check, so they rely on these
// arguments being present.
void MvpnTunnelConfigSm::checkArgs() {
  checkArg(mvpnMap_ != nullptr, "mvpnMap");
  checkArg(mvpnIntfStatus_ != nullptr, "mvpnIntfStatus");
  checkArg(mvpnTunnelConfigDir_ != nullptr, "mvpnTunnelConfigDir");
}

void MvpnTunnelConfigSm::handleReadyChange(bool ready) { eventToReconcileStream(ready); }

// ---- the program ----

void MvpnTunnelConfigSm::eventToTunnelIdToTreeIdStream(TunnelId tunnelId, TreeId const &treeId) {
  if (!open()) return;
  QTRACE(7, "tunnelIdToTreeIdStream = from( mvpnMap.tunnelIdToTreeIdColl[].keyColl[] ): tunnelId={} treeId={}",
         tunnelId, treeId);
  eventToTunnelIdtreeIdStream(tunnelId, treeId);
}

// Finds the tunnels that carry the tree by testing every tunnel's set, as the map runs from tunnel
// to trees. A tree in the sets of tunnels 100 and 200 has both evaluated.
void MvpnTunnelConfigSm::eventToTreeIdToVrfIdStream(TreeId const &treeId) {
  if (!open()) return;
  QTRACE(7, "treeIdToVrfIdStream = from( mvpnMap.treeIdToVrfId[] ): mcastTreeId={}", treeId);
  // Matches are gathered first and evaluated after the loop, so nothing the evaluation sets off
  // can disturb the map being walked.
  std::vector<TunnelId> tunnels;
  QTRACE(6, " foreach( mvpnMap.tunnelIdToTreeIdColl ) flattening {} elements",
         mvpnMap_->tunnelIdToTreeIdCollColl().size());
  for (auto const &[id, coll] : mvpnMap_->tunnelIdToTreeIdCollColl()) {
    if (!Quorx::filter(*this, coll->keyCollHas(treeId), "( treeIdColl.keyColl[ mcastTreeId ] != None )")) continue;
    tunnels.push_back(coll->tunnelId());
  }
  for (auto const &t : tunnels) eventToTunnelIdtreeIdStream(t, treeId);
}

// Works backwards from VRF to trees to tunnels, testing every tunnel for each tree of the VRF. If
// VRF 5 owns trees A and B, both on tunnel 100, the pairs are (100, A) and (100, B), and tunnel
// 100 is evaluated twice with the same result.
void MvpnTunnelConfigSm::eventToMvpnIntfStatusStream(VrfId vrfId) {
  if (!open()) return;
  QTRACE(7, "mvpnIntfStatusStream = from( mvpnIntfStatus.vrfIntfId[] ): vrfId={}", vrfId);
  std::vector<std::pair<TunnelId, TreeId>> pairs;
  QTRACE(6, " foreach( mvpnMap.treeIdToVrfId ) flattening {} elements", mvpnMap_->treeIdToVrfIdColl().size());
  for (auto const &[tree, vrf] : mvpnMap_->treeIdToVrfIdColl()) {
    if (!Quorx::filter(*this, vrf == vrfId, "( outputVrfId == vrfId )")) continue;
    for (auto const &[id, coll] : mvpnMap_->tunnelIdToTreeIdCollColl()) {
      if (!Quorx::filter(*this, coll->keyCollHas(tree), "( treeIdColl.keyColl[ treeId ] != None )")) continue;
      pairs.emplace_back(coll->tunnelId(), tree);
    }
  }
  for (auto const &[t, tree] : pairs) eventToTunnelIdtreeIdStream(t, tree);
}

// The whole directory, whichever way `ready` went.
void MvpnTunnelConfigSm::eventToReconcileStream(bool ready) {
  if (!open()) return;
  QTRACE(7, "reconcileStream = from( this.ready ): ready={}", ready);
  // Works from a copy of the ids because the loop writes to the configurations; each is looked up
  // again and skipped if it has gone.
  std::vector<Multicast::Tunnel::TunnelId> ids;
  for (auto const &[id, config] : mvpnTunnelConfigDir_->config()) ids.push_back(id);
  QTRACE(6, " foreach( mvpnTunnelConfigDir.mcastTunnelConfig ) flattening {} elements", ids.size());
  for (auto const &id : ids) {
    QTRACE(9, "Flattening element: {}", id);
    auto const config = mvpnTunnelConfigDir_->mcastTunnelConfig(id);
    if (!config) continue;
    // Checked before id.mpls() is used. A configuration of another tunnel type is counted as a
    // drop and its mark is left alone.
    if (id.tunnelType() != Multicast::Tunnel::TunnelType::mpls) {
      drops().drop("configuration", fmt::format("{} is no MPLS tunnel", id));
      continue;
    }
    auto const coll = mvpnMap_->tunnelIdToTreeIdColl(id.mpls());
    if (!Quorx::filter(*this, coll != nullptr, "( treeIdColl != None )")) {
      QTRACE(7,
             "into( mvpnTunnelConfigDir.mcastTunnelConfig[ mcastTunnelId ].markedForDeletion ): inserting k1={}, "
             "value={}",
             id, true);
      // Marked directly, because a tunnel without a tree set has no tree from which to form a pair
      // for the common step. This is how configurations left with no trees are caught.
      config->markedForDeletionIs(true);
      continue;
    }
    // Relies on a tree set being non-empty while its entry exists: an empty one would send no pair
    // and leave the mark unwritten.
    std::vector<TreeId> trees(coll->keyColl().begin(), coll->keyColl().end());
    QTRACE(6, " foreach( ( *treeIdColl ).keyColl ) flattening {} elements", trees.size());
    for (auto const &tree : trees) eventToTunnelIdtreeIdStream(coll->tunnelId(), tree);
  }
}

// Needs two lookups to succeed: the tree has a VRF, and that VRF has an interface entry. A tree
// with no VRF counts as not in use.
bool MvpnTunnelConfigSm::treeInUse(TreeId const &tree) const {
  auto const *vrf = mvpnMap_->treeIdToVrfId(tree);
  return vrf && ZelSharedMem::contains(mvpnIntfStatus_->vrfIntfIdColl(), *vrf);
}

// The tunnel's use is decided from all its trees: one tree in use keeps it unmarked, whichever tree the event
// names, so a pass over its trees never writes a passing mark.
void MvpnTunnelConfigSm::eventToTunnelIdtreeIdStream(TunnelId tunnelId, TreeId const &treeId) {
  if (!open()) return;
  QTRACE(7,
         "tunnelIdtreeIdStream = merge( tunnelIdToTreeIdStream, treeIdToVrfIdStream, mvpnIntfStatusStream, "
         "reconcileStream ): tunnelId={} treeId={}",
         tunnelId, treeId);
  // Rebuilt from the current maps on every event; treeId serves just the trace. A tunnel whose
  // tree set has gone ends with an empty set here, which leads to a mark.
  std::set<TreeId> inUse;
  // Taken before the lookups because an unreadable entry could pass for an absent one. If the
  // count is 4 here and 5 after the loop, the result is discarded before the group or the mark is
  // touched.
  std::uint64_t const corruptions = mvpnIntfStatus_->vrfIntfIdColl().corruptionCount();
  if (auto const coll = mvpnMap_->tunnelIdToTreeIdColl(tunnelId))
    for (auto const &tree : coll->keyColl())
      if (treeInUse(tree)) inUse.insert(tree);
  if (mvpnIntfStatus_->vrfIntfIdColl().corruptionCount() != corruptions) {
    // An unreadable interface table says nothing about use: the mark stays as it is.
    drops().drop("MVPN interface status", fmt::format("unreadable while tunnel {} was evaluated", tunnelId));
    return;
  }
  auto it = groupByAttr0_.find(tunnelId);
  // A copy, since the stored set is replaced below; it is used for tracing which trees joined and
  // left.
  std::set<TreeId> const before = it != groupByAttr0_.end() ? it->second.coll : std::set<TreeId>();
  for (auto const &t : inUse)
    if (!before.count(t))
      QTRACE(6, "Inserting value {} with key {} into groupby collection with key {}", t, t, tunnelId);
  for (auto const &t : before)
    if (!inUse.count(t)) QTRACE(6, "Deleting key {} from groupby collection with key {}", t, tunnelId);
  // Keeps the rule that a tunnel has a group entry only while some tree is in use; the mark below
  // is read from that.
  if (inUse.empty()) {
    if (it != groupByAttr0_.end()) groupByAttr0_.erase(it);
  } else {
    groupByAttr0_[tunnelId].coll = std::move(inUse);
  }
  // With trees A and B and an interface for B's VRF alone, the group is {B} and marked is false.
  // When that interface goes, the group is erased and marked becomes true.
  bool const marked = !groupByAttr0_.count(tunnelId);
  auto const mcastTunnelId = Multicast::Tunnel::TunnelId::fromMpls(tunnelId);
  bool const present = mvpnTunnelConfigDir_->tunnelConfigHas(mcastTunnelId);
  // Stops just one of four cases: no configuration and a mark to set, where going on would call
  // for a configuration merely to mark it for deletion. An absent configuration with a tree in use
  // goes on, as do both cases where one is present.
  if (!Quorx::filter(*this, !(!present && marked), "( !( ( mcastTunnelConfig == None ) && outputMarkedForDeletion ) )"))
    return;
  QTRACE(7,
         "into( mvpnTunnelConfigDir.mcastTunnelConfig[ mcastTunnelId ].markedForDeletion ): inserting k1={}, "
         "value={}",
         mcastTunnelId, marked);
  // Written on every pass that gets here, whether or not the value changed. Writing false also
  // takes back an earlier mark when a tree comes into use again.
  mvpnTunnelConfigDir_->mcastTunnelConfigIs(mcastTunnelId)->markedForDeletionIs(marked);
}

}  // namespace Fanorel
