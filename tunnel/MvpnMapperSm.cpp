#include "tunnel/MvpnMapperSm.h"

#include <utility>
#include <vector>

namespace Fanorel {

namespace {
constexpr char const *qc = "Fanorel::QuorrCode::MvpnMapperSm::";

// The scan flags, in declaration order.
enum Stream : std::size_t { pipeline0 = 0, rib = 1, encapIntf = 2, pipeline1 = 3, encap = 4 };

// An event (o, n) as its elements: the old value's removal when it differs from the new one, then the new value.
template <class V>
std::vector<std::pair<V, bool>> elementsOf(Zel::Optional<V> const &o, Zel::Optional<V> const &n) {
  std::vector<std::pair<V, bool>> out;
  if (o.has_value() && o != n) out.emplace_back(o.value(), false);
  if (n.has_value()) out.emplace_back(n.value(), true);
  return out;
}

template <class V>
Zel::Optional<V> optionalOf(V const *v) {
  return v ? Zel::Optional<V>(*v) : Zel::Optional<V>();
}
}  // namespace

// ---- mvpnEncap.vrfStatus[].encapTunnel[] and .encapIntfTunnel[] ----

Vorn::Ptr<MvpnMapperSm::VrfStatusSm1> MvpnMapperSm::VrfStatusSm1::VrfStatusSm1Is(
    Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> en, Quorx::InputSm *parent, VrfId key) {
  auto sm = Vorn::make<VrfStatusSm1>(std::move(en), parent, key);
  sm->hasNotificationActiveIs(true);
  return sm;
}

MvpnMapperSm::VrfStatusSm1::VrfStatusSm1(Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> en,
                                         Quorx::InputSm *parent, VrfId key)
    : Quorx::InputSmOf<Routing::Multicast::MvpnVrfTunnelEncapStatus>(nullptr, parent, std::string(qc) + "VrfStatusSm1",
                                                                     std::move(en)),
      smKey(key),
      scan0(*this, 0, std::nullopt,
            {Quorx::orderedView<RouteKey>([this] { return this->en() ? &this->en()->encapTunnel() : nullptr; }),
             [this](RouteKey const &k) {
               if (MvpnMapperSm *m = machine())
                 m->eventToEncapTunnelStream(smKey, k, {}, optionalOf(this->en()->lookupEncapTunnel(k)));
             },
             nullptr,
             [this](RouteKey const &k) {
               if (MvpnMapperSm *m = machine())
                 m->eventToEncapTunnelStream(smKey, k, optionalOf(this->en()->lookupEncapTunnel(k)), {});
             },
             "encapTunnel"}),
      scan1(*this, 1, std::nullopt,
            {Quorx::orderedView<RouteIntfKey>([this] { return this->en() ? &this->en()->encapIntfTunnel() : nullptr; }),
             [this](RouteIntfKey const &k) {
               if (MvpnMapperSm *m = machine())
                 m->eventToEncapIntfTunnelStream(smKey, k, {}, optionalOf(this->en()->lookupEncapIntfTunnel(k)));
             },
             nullptr,
             [this](RouteIntfKey const &k) {
               if (MvpnMapperSm *m = machine())
                 m->eventToEncapIntfTunnelStream(smKey, k, optionalOf(this->en()->lookupEncapIntfTunnel(k)), {});
             },
             "encapIntfTunnel"}) {
  handleInitialized();
}

void MvpnMapperSm::VrfStatusSm1::onInput(Zel::AttrId attr, Zel::Change const &c) {
  MvpnMapperSm *m = machine();
  if (!m || !initialized()) return;
  using S = Routing::Multicast::MvpnVrfTunnelEncapStatus;
  if (attr == S::attrEncapTunnel_ && c.keyIs<RouteKey>()) {
    RouteKey const k = c.key<RouteKey>();
    QTRACE(8, "k: {}", k);
    scan0.versionIs(en()->encapTunnel().version());
    m->eventToEncapTunnelStream(smKey, k, optionalOf(c.previous<EncapTunnel>()),
                                optionalOf(this->en()->lookupEncapTunnel(k)));
  } else if (attr == S::attrEncapIntfTunnel_ && c.keyIs<RouteIntfKey>()) {
    RouteIntfKey const k = c.key<RouteIntfKey>();
    QTRACE(8, "k: {}", k);
    scan1.versionIs(en()->encapIntfTunnel().version());
    m->eventToEncapIntfTunnelStream(smKey, k, optionalOf(c.previous<EncapIntfTunnel>()),
                                    optionalOf(this->en()->lookupEncapIntfTunnel(k)));
  }
}

Vorn::Ptr<MvpnMapperSm::MvpnEncapSm0> MvpnMapperSm::MvpnEncapSm0::MvpnEncapSm0Is(
    Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> en, MvpnMapperSm *root) {
  auto sm = Vorn::make<MvpnEncapSm0>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

MvpnMapperSm::MvpnEncapSm0::MvpnEncapSm0(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> en,
                                         MvpnMapperSm *root)
    : Quorx::InputSmOf<Routing::Multicast::MvpnTunnelEncapStatus>(root, nullptr, std::string(qc) + "MvpnEncapSm0",
                                                                  std::move(en)),
      childSmVrfStatusRoutingMulticastMvpnVrfTunnelEncapStatusPtrConst(*this),
      scan0(*this, 0, root->streamIndex("encapTunnelStream"),
            {Quorx::orderedView<VrfId>([this] { return this->en() ? &this->en()->vrfStatus() : nullptr; }),
             [this](VrfId const &k) { handleVrfStatus(k); },
             [this](VrfId const &k) -> Quorx::ScanLevel * {
               auto *c = childSmVrfStatusRoutingMulticastMvpnVrfTunnelEncapStatusPtrConst.get(k);
               return c ? &c->scan0 : nullptr;
             },
             nullptr, "vrfStatus"}),
      scan1(*this, 1, root->streamIndex("encapIntfTunnelStream"),
            {Quorx::orderedView<VrfId>([this] { return this->en() ? &this->en()->vrfStatus() : nullptr; }),
             [this](VrfId const &k) { handleVrfStatus(k); },
             [this](VrfId const &k) -> Quorx::ScanLevel * {
               auto *c = childSmVrfStatusRoutingMulticastMvpnVrfTunnelEncapStatusPtrConst.get(k);
               return c ? &c->scan1 : nullptr;
             },
             nullptr, "vrfStatus"}) {
  handleInitialized();
}

void MvpnMapperSm::MvpnEncapSm0::handleVrfStatus(VrfId k) {
  auto &children = childSmVrfStatusRoutingMulticastMvpnVrfTunnelEncapStatusPtrConst;
  if (auto s = en()->vrfStatus(k)) {
    Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> const st = s;
    children.is(k, st.get(), [&] { return VrfStatusSm1::VrfStatusSm1Is(st, this, k); });
  } else {
    children.del(k);
  }
}

// Level 1 first: a VRF that goes withdraws its routes on interfaces before its routes.
void MvpnMapperSm::MvpnEncapSm0::onInput(Zel::AttrId attr, Zel::Change const &c) {
  if (attr != Routing::Multicast::MvpnTunnelEncapStatus::attrVrfStatus_ || !c.keyIs<VrfId>()) return;
  VrfId const k = c.key<VrfId>();
  scan1.handleKey(k);
  if (!isZombie()) scan0.handleKey(k);
}

// ---- mvpnRib.entry[] ----

Vorn::Ptr<MvpnMapperSm::MvpnRibSm2> MvpnMapperSm::MvpnRibSm2::MvpnRibSm2Is(
    Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> en, MvpnMapperSm *root) {
  auto sm = Vorn::make<MvpnRibSm2>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

MvpnMapperSm::MvpnRibSm2::MvpnRibSm2(Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> en, MvpnMapperSm *root)
    : Quorx::InputSmOf<::Tunnel::TunnelTable::MulticastTunnelRib>(root, nullptr, std::string(qc) + "MvpnRibSm2",
                                                                  std::move(en)),
      scan2(*this, 2, root->streamIndex("ribStream"),
            {Quorx::orderedView<TreeId>([this] { return this->en() ? &this->en()->entry() : nullptr; }),
             [this](TreeId const &k) {
               if (MvpnMapperSm *m = machine()) m->eventToRibStream(k, {}, optionalOf(this->en()->entryFind(k)));
             },
             nullptr,
             [this](TreeId const &k) {
               if (MvpnMapperSm *m = machine()) m->eventToRibStream(k, optionalOf(this->en()->entryFind(k)), {});
             },
             "entry"}) {
  handleInitialized();
}

void MvpnMapperSm::MvpnRibSm2::onInput(Zel::AttrId attr, Zel::Change const &c) {
  MvpnMapperSm *m = machine();
  if (!m || !initialized()) return;
  if (attr != ::Tunnel::TunnelTable::MulticastTunnelRib::attrEntry_ || !c.keyIs<TreeId>()) return;
  TreeId const k = c.key<TreeId>();
  QTRACE(8, "k: {}", k);
  scan2.versionIs(en()->entry().version());
  m->eventToRibStream(k, optionalOf(c.previous<RibEntry>()), optionalOf(this->en()->entryFind(k)));
}

// ---- the built-in flags ----

MvpnMapperSm::BuiltinSm::BuiltinSm(MvpnMapperSm *root, std::string traceClass, unsigned level,
                                   std::string const &stream, bool sendsReady)
    : Quorx::InputSm(root, nullptr, std::move(traceClass)),
      scan(*this, level, root->streamIndex(stream),
           {sendsReady ? std::function<void()>([this] {
              if (MvpnMapperSm *m = machine()) m->eventToQuorx_pipeline0(m->ready());
            })
                       : std::function<void()>(),
            nullptr, false}) {
  handleInitialized();
}

Vorn::Ptr<MvpnMapperSm::BuiltinSm> MvpnMapperSm::builtinSmAttrNreadySm3Is(bool, MvpnMapperSm *root) {
  auto sm = Vorn::make<BuiltinSm>(root, std::string(qc) + "BuiltinSmAttrNreadySm3", 3, "quorx_pipeline0", true);
  sm->hasNotificationActiveIs(true);
  return sm;
}

Vorn::Ptr<MvpnMapperSm::BuiltinSm> MvpnMapperSm::builtinSmAttrNdeletingSm4Is(bool, MvpnMapperSm *root) {
  auto sm = Vorn::make<BuiltinSm>(root, std::string(qc) + "BuiltinSmAttrNdeletingSm4", 4, "quorx_pipeline1", false);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// ---- the root ----

MvpnMapperSm::MvpnMapperSm(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mvpnEncap,
                           Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> mvpnRib,
                           Vorn::Ptr<Routing::Multicast::MvpnMapper> mvpnMap, Quorx::SmControl const &control)
    : Quorx::Root({"Fanorel::MvpnMapperSm",
                   false,
                   {"quorx_pipeline0", "ribStream", "encapIntfTunnelStream", "quorx_pipeline1", "encapTunnelStream"}},
                  control),
      mvpnEncap_(std::move(mvpnEncap)),
      mvpnRib_(std::move(mvpnRib)),
      mvpnMap_(std::move(mvpnMap)) {
  using Routing::Multicast::MvpnMapper;
  auto map = [this]() -> MvpnMapper const * { return mvpnMap_.get(); };
  outputIs<Quorx::EventSinkOutput>("mvpnMapReadyOutput", Quorx::Feeds::of({pipeline0, pipeline1}));
  treeIdCollOutput_ = outputIs<TreeIdCollOutput>(
      "mvpnMapTunnelIdToTreeIdCollKeyCollOutput", Quorx::Feeds::of({rib}),
      TreeIdCollOutput::Hooks{
          Quorx::orderedView<TunnelId>([map] { return map() ? &map()->tunnelIdToTreeIdCollColl() : nullptr; }),
          [map](TunnelId const &t) {
            return Quorx::orderedView<TreeId>([map, t]() -> Routing::Multicast::TunnelIdToTreeIdColl::KeyColl const * {
              auto const c = map() ? map()->tunnelIdToTreeIdColl(t) : nullptr;
              return c ? &c->keyColl() : nullptr;
            });
          },
          [this](TunnelId const &t, TreeId const &tree) {
            if (auto c = mvpnMap_->tunnelIdToTreeIdColl(t)) c->keyCollDel(tree);
          },
          [this](TunnelId const &t) { mvpnMap_->tunnelIdToTreeIdCollDel(t); }});
  treeIdToVrfIdOutput_ = outputIs<TreeIdToVrfIdOutput>(
      "mvpnMapTreeIdToVrfIdOutput", Quorx::Feeds::of({encap, encapIntf}),
      TreeIdToVrfIdOutput::Hooks{
          Quorx::orderedView<TreeId>([map] { return map() ? &map()->treeIdToVrfIdColl() : nullptr; }),
          [this](TreeId const &tree, VrfId const &v) {
            QTRACE(7, "into( mvpnMap.treeIdToVrfId[ mcastTreeId ] ): inserting k1={}, value={}", tree, v);
            mvpnMap_->treeIdToVrfIdIs(tree, v);
          },
          [this](TreeId const &tree) { mvpnMap_->treeIdToVrfIdDel(tree); }});
  routeIntfKeysOutput_ = outputIs<RouteIntfKeysOutput>(
      "mvpnMapTunnelIdToRouteIntfKeysKeyCollOutput", Quorx::Feeds::of({rib, encapIntf}),
      RouteIntfKeysOutput::Hooks{
          Quorx::orderedView<TunnelId>([map] { return map() ? &map()->tunnelIdToRouteIntfKeysColl() : nullptr; }),
          [map](TunnelId const &t) {
            return Quorx::orderedView<VrfRouteIntfKey>(
                [map, t]() -> Routing::Multicast::MvpnVrfRouteIntfKeyColl::KeyColl const * {
                  auto const c = map() ? map()->tunnelIdToRouteIntfKeys(t) : nullptr;
                  return c ? &c->keyColl() : nullptr;
                });
          },
          [this](TunnelId const &t, VrfRouteIntfKey const &k) {
            if (auto c = mvpnMap_->tunnelIdToRouteIntfKeys(t)) c->keyCollDel(k);
          },
          [this](TunnelId const &t) { mvpnMap_->tunnelIdToRouteIntfKeysDel(t); }});
  routeIntfKeyOutput_ = outputIs<RouteIntfKeyOutput>(
      "mvpnMapRouteIntfKeyToTunnelIdOutput", Quorx::Feeds::of({rib, encapIntf}),
      RouteIntfKeyOutput::Hooks{
          Quorx::orderedView<VrfRouteIntfKey>([map] { return map() ? &map()->routeIntfKeyToTunnelIdColl() : nullptr; }),
          [this](VrfRouteIntfKey const &k) { mvpnMap_->routeIntfKeyToTunnelIdDel(k); }});
  routeKeysOutput_ = outputIs<RouteKeysOutput>(
      "mvpnMapTunnelIdToRouteKeysKeyCollOutput", Quorx::Feeds::of({rib, encap}),
      RouteKeysOutput::Hooks{
          Quorx::orderedView<TunnelId>([map] { return map() ? &map()->tunnelIdToRouteKeysColl() : nullptr; }),
          [map](TunnelId const &t) {
            return Quorx::orderedView<VrfRouteKey>(
                [map, t]() -> Routing::Multicast::MvpnVrfRouteKeyColl::KeyColl const * {
                  auto const c = map() ? map()->tunnelIdToRouteKeys(t) : nullptr;
                  return c ? &c->keyColl() : nullptr;
                });
          },
          [this](TunnelId const &t, VrfRouteKey const &k) {
            if (auto c = mvpnMap_->tunnelIdToRouteKeys(t)) c->keyCollDel(k);
          },
          [this](TunnelId const &t) { mvpnMap_->tunnelIdToRouteKeysDel(t); }});
  routeKeyOutput_ = outputIs<RouteKeyOutput>(
      "mvpnMapRouteKeyToTunnelIdOutput", Quorx::Feeds::of({rib, encap}),
      RouteKeyOutput::Hooks{
          Quorx::orderedView<VrfRouteKey>([map] { return map() ? &map()->routeKeyToTunnelIdColl() : nullptr; }),
          [this](VrfRouteKey const &k) { mvpnMap_->routeKeyToTunnelIdDel(k); }});

  // Level-0 input machines in creation order: ready, deleting, rib, encap.
  inputSlotIs(
      "builtinSmAttrNreadySm3", [] { return static_cast<Vorn::Node const *>(nullptr); },
      [this] { return builtinSmAttrNreadySm3Is(true, this); });
  inputSlotIs(
      "builtinSmAttrNdeletingSm4", [] { return static_cast<Vorn::Node const *>(nullptr); },
      [this] { return builtinSmAttrNdeletingSm4Is(true, this); });
  inputSlotIs(
      "mvpnRibSm2", [this] { return mvpnRib_.get(); }, [this] { return MvpnRibSm2::MvpnRibSm2Is(mvpnRib_, this); });
  inputSlotIs(
      "mvpnEncapSm0", [this] { return mvpnEncap_.get(); },
      [this] { return MvpnEncapSm0::MvpnEncapSm0Is(mvpnEncap_, this); });
  handleInitialized();
}

MvpnMapperSm::~MvpnMapperSm() {
  hasNotificationActiveIs(false);
  if (initialized()) handleBuiltinSmAttrNdeleting();
  zelDoZombieReactors(true);
}

Vorn::Ptr<MvpnMapperSm> MvpnMapperSm::MvpnMapperSmIs(
    Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mvpnEncap,
    Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> mvpnRib,
    Vorn::Ptr<Routing::Multicast::MvpnMapper> mvpnMap, Quorx::SmControl const &control) {
  auto sm = Vorn::make<MvpnMapperSm>(std::move(mvpnEncap), std::move(mvpnRib), std::move(mvpnMap), control);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MvpnMapperSm::checkArgs() {
  checkArg(mvpnEncap_ != nullptr, "mvpnEncap");
  checkArg(mvpnRib_ != nullptr, "mvpnRib");
  checkArg(mvpnMap_ != nullptr, "mvpnMap");
}

void MvpnMapperSm::handleReadyChange(bool ready) { eventToQuorx_pipeline0(ready); }

void MvpnMapperSm::handleBuiltinSmAttrNdeleting() {
  if (!initialized()) return;
  deleting_ = true;
  eventToQuorx_pipeline1(true);
}

// ---- the program ----

std::optional<MvpnMapperSm::TunnelId> MvpnMapperSm::ribTunnel(TreeId const &tree) const {
  auto const *e = mvpnRib_->entryFind(tree);
  if (!e || !e->hasTunnel()) return std::nullopt;
  return e->tunnelId;
}

void MvpnMapperSm::eventToEncapTunnelStream(VrfId vrfId, RouteKey const &routeKey, Zel::Optional<EncapTunnel> const &o,
                                            Zel::Optional<EncapTunnel> const &n) {
  if (!open()) return;
  QTRACE(7,
         "encapTunnelStream = from( mvpnEncap.vrfStatus[].encapTunnel[] ): vrfId={} routeKey={} "
         "oldMvpnEncapTunnel={} newMvpnEncapTunnel={}",
         vrfId, routeKey, o, n);
  for (auto const &[value, insert] : elementsOf(o, n)) {
    QTRACE(9, "Flattening element: {}", value);
    TreeId const &tree = value.encapTunnel;
    QTRACE(7,
           "encapTreeToVrfIdStream = encapTunnelStream => vrfId={} routeKey={} routeIntfKey={} mcastTreeId={} "
           "operation={}",
           vrfId, routeKey, "None", tree, insert);
    eventToEncapStream(vrfId, routeKey, {}, tree, insert);
    eventToRkToTunnelIdStream(vrfId, routeKey, tree, insert);
    eventToTunnelIdToRksStream(vrfId, routeKey, tree, insert);
  }
}

void MvpnMapperSm::eventToEncapIntfTunnelStream(VrfId vrfId, RouteIntfKey const &routeIntfKey,
                                                Zel::Optional<EncapIntfTunnel> const &o,
                                                Zel::Optional<EncapIntfTunnel> const &n) {
  if (!open()) return;
  QTRACE(7,
         "encapIntfTunnelStream = from( mvpnEncap.vrfStatus[].encapIntfTunnel[] ): vrfId={} routeIntfKey={} "
         "oldMvpnEncapTunnel={} newMvpnEncapTunnel={}",
         vrfId, routeIntfKey, o, n);
  for (auto const &[value, insert] : elementsOf(o, n)) {
    QTRACE(9, "Flattening element: {}", value);
    TreeId const &tree = value.encapTunnel;
    QTRACE(7,
           "encapIntfTreeToVrfIdStream = encapIntfTunnelStream => vrfId={} routeKey={} routeIntfKey={} "
           "mcastTreeId={} operation={}",
           vrfId, "None", routeIntfKey, tree, insert);
    eventToEncapStream(vrfId, {}, routeIntfKey, tree, insert);
    eventToRikToTunnelIdStream(vrfId, routeIntfKey, tree, insert);
    eventToTunnelIdToRiksStream(vrfId, routeIntfKey, tree, insert);
  }
}

// The tree's group holds (VRF id, key) members; the tree's VRF is the smallest VRF id among them.
void MvpnMapperSm::eventToEncapStream(VrfId vrfId, Zel::Optional<RouteKey> const &routeKey,
                                      Zel::Optional<RouteIntfKey> const &routeIntfKey, TreeId const &tree,
                                      bool insert) {
  if (!open()) return;
  QTRACE(7,
         "encapStream = merge( encapTreeToVrfIdStream, encapIntfTreeToVrfIdStream ): vrfId={} routeKey={} "
         "routeIntfKey={} mcastTreeId={} operation={}",
         vrfId, routeKey, routeIntfKey, tree, insert);
  GroupMember const member(vrfId, routeKey.has_value()
                                      ? Routing::Multicast::MvpnKeyWrapper::routeKey(routeKey.value())
                                      : Routing::Multicast::MvpnKeyWrapper::routeIntfKey(routeIntfKey.value()));
  Zel::Optional<VrfId> value;
  if (insert) {
    auto &group = groupByAttr0_[tree];
    QTRACE(6, "Inserting value {} with key {} into groupby collection with key {}", member, member, tree);
    group.coll.insert(member);
    value = group.coll.begin()->vrfId;
  } else if (auto it = groupByAttr0_.find(tree); it != groupByAttr0_.end()) {
    QTRACE(6, "Deleting key {} from groupby collection with key {}", member, tree);
    it->second.coll.erase(member);
    if (it->second.coll.empty())
      groupByAttr0_.erase(it);
    else
      value = it->second.coll.begin()->vrfId;
  }
  auto const gate = treeIdToVrfIdOutput_->gate(tree, value);
  if (value.has_value()) {
    if (!gate.write) return;
    QTRACE(7, "into( mvpnMap.treeIdToVrfId[ mcastTreeId ] ): inserting k1={}, value={}", tree, value.value());
    mvpnMap_->treeIdToVrfIdIs(tree, value.value());
  } else if (gate.del) {
    QTRACE(7, "into( mvpnMap.treeIdToVrfId[ mcastTreeId ] ): deleting k1={}", tree);
    mvpnMap_->treeIdToVrfIdDel(tree);
  }
}

void MvpnMapperSm::routeKeyInto(VrfRouteKey const &key, TunnelId tunnelId, bool insert) {
  routeKeyOutput_->markSeen(key);
  if (insert) {
    QTRACE(7, "into( mvpnMap.routeKeyToTunnelId[ vrfRouteKey ] ): inserting k1={}, value={}", key, tunnelId);
    mvpnMap_->routeKeyToTunnelIdIs(key, tunnelId);
  } else {
    QTRACE(7, "into( mvpnMap.routeKeyToTunnelId[ vrfRouteKey ] ): deleting k1={}", key);
    mvpnMap_->routeKeyToTunnelIdDel(key);
  }
}

void MvpnMapperSm::routeIntfKeyInto(VrfRouteIntfKey const &key, TunnelId tunnelId, bool insert) {
  routeIntfKeyOutput_->markSeen(key);
  if (insert) {
    QTRACE(7, "into( mvpnMap.routeIntfKeyToTunnelId[ vrfRouteIntfKey ] ): inserting k1={}, value={}", key, tunnelId);
    mvpnMap_->routeIntfKeyToTunnelIdIs(key, tunnelId);
  } else {
    QTRACE(7, "into( mvpnMap.routeIntfKeyToTunnelId[ vrfRouteIntfKey ] ): deleting k1={}", key);
    mvpnMap_->routeIntfKeyToTunnelIdDel(key);
  }
}

void MvpnMapperSm::routeKeysInto(TunnelId tunnelId, VrfRouteKey const &key, bool insert) {
  routeKeysOutput_->markSeen(tunnelId, key);
  if (insert) {
    QTRACE(7, "into( mvpnMap.tunnelIdToRouteKeys[ tunnelId ].keyColl[ vrfRouteKey ] ): inserting k1={}, k2={}",
           tunnelId, key);
    mvpnMap_->tunnelIdToRouteKeysIs(tunnelId)->keyCollIs(key);
    return;
  }
  auto const c = mvpnMap_->tunnelIdToRouteKeys(tunnelId);
  if (!c) return;
  QTRACE(7, "into( mvpnMap.tunnelIdToRouteKeys[ tunnelId ].keyColl[ vrfRouteKey ] ): deleting k1={}, k2={}", tunnelId,
         key);
  c->keyCollDel(key);
  if (c->keyCollCount() == 0) mvpnMap_->tunnelIdToRouteKeysDel(tunnelId);
}

void MvpnMapperSm::routeIntfKeysInto(TunnelId tunnelId, VrfRouteIntfKey const &key, bool insert) {
  routeIntfKeysOutput_->markSeen(tunnelId, key);
  if (insert) {
    QTRACE(7, "into( mvpnMap.tunnelIdToRouteIntfKeys[ tunnelId ].keyColl[ vrfRouteIntfKey ] ): inserting k1={}, k2={}",
           tunnelId, key);
    mvpnMap_->tunnelIdToRouteIntfKeysIs(tunnelId)->keyCollIs(key);
    return;
  }
  auto const c = mvpnMap_->tunnelIdToRouteIntfKeys(tunnelId);
  if (!c) return;
  QTRACE(7, "into( mvpnMap.tunnelIdToRouteIntfKeys[ tunnelId ].keyColl[ vrfRouteIntfKey ] ): deleting k1={}, k2={}",
         tunnelId, key);
  c->keyCollDel(key);
  if (c->keyCollCount() == 0) mvpnMap_->tunnelIdToRouteIntfKeysDel(tunnelId);
}

void MvpnMapperSm::eventToRkToTunnelIdStream(VrfId vrfId, RouteKey const &routeKey, TreeId const &tree, bool insert) {
  if (!open()) return;
  QTRACE(7, "rkToTunnelIdStream = encapTunnelStream => vrfId={} routeKey={} mcastTreeId={} operation={}", vrfId,
         routeKey, tree, insert);
  auto const tunnel = ribTunnel(tree);
  routeKeyInto(VrfRouteKey(vrfId, routeKey), tunnel.value_or(TunnelId()), insert && tunnel.has_value());
}

void MvpnMapperSm::eventToRikToTunnelIdStream(VrfId vrfId, RouteIntfKey const &routeIntfKey, TreeId const &tree,
                                              bool insert) {
  if (!open()) return;
  QTRACE(7, "rikToTunnelIdStream = encapIntfTunnelStream => vrfId={} routeIntfKey={} mcastTreeId={} operation={}",
         vrfId, routeIntfKey, tree, insert);
  auto const tunnel = ribTunnel(tree);
  routeIntfKeyInto(VrfRouteIntfKey(vrfId, routeIntfKey), tunnel.value_or(TunnelId()), insert && tunnel.has_value());
}

void MvpnMapperSm::eventToTunnelIdToRksStream(VrfId vrfId, RouteKey const &routeKey, TreeId const &tree, bool insert) {
  if (!open()) return;
  QTRACE(7, "tunnelIdToRksStream = encapTunnelStream => vrfId={} routeKey={} mcastTreeId={} operation={}", vrfId,
         routeKey, tree, insert);
  auto const tunnel = ribTunnel(tree);
  if (!Quorx::filter(*this, tunnel.has_value(), "tunnelId")) return;
  routeKeysInto(*tunnel, VrfRouteKey(vrfId, routeKey), insert);
}

void MvpnMapperSm::eventToTunnelIdToRiksStream(VrfId vrfId, RouteIntfKey const &routeIntfKey, TreeId const &tree,
                                               bool insert) {
  if (!open()) return;
  QTRACE(7, "tunnelIdToRiksStream = encapIntfTunnelStream => vrfId={} routeIntfKey={} mcastTreeId={} operation={}",
         vrfId, routeIntfKey, tree, insert);
  auto const tunnel = ribTunnel(tree);
  if (!Quorx::filter(*this, tunnel.has_value(), "tunnelId")) return;
  routeIntfKeysInto(*tunnel, VrfRouteIntfKey(vrfId, routeIntfKey), insert);
}

// A RIB entry without a tunnel (every bit set) counts as no entry here too, as in the encapsulation steps.
void MvpnMapperSm::eventToRibStream(TreeId const &tree, Zel::Optional<RibEntry> const &o,
                                    Zel::Optional<RibEntry> const &n) {
  if (!open()) return;
  QTRACE(7, "ribStream = from( mvpnRib.entry[] ): mcastTreeId={} oldTunnelTableEntry={} newTunnelTableEntry={}", tree,
         o, n);
  for (auto const &[entry, insert] : elementsOf(o, n)) {
    QTRACE(9, "Flattening element: {}", entry);
    if (!Quorx::filter(*this, entry.hasTunnel(), "tunnelId")) continue;
    eventToRibTunnelToTreeIdsStream(tree, entry.tunnelId, insert);
    eventToRibKeyToTunnelIdStream(tree, entry.tunnelId, insert);
    eventToRibIntfKeyToTunnelIdStream(tree, entry.tunnelId, insert);
  }
}

void MvpnMapperSm::eventToRibTunnelToTreeIdsStream(TreeId const &tree, TunnelId tunnelId, bool insert) {
  if (!open()) return;
  QTRACE(7, "ribTunnelToTreeIdsStream = ribStream => mcastTreeId={} tunnelId={} operation={}", tree, tunnelId, insert);
  treeIdCollOutput_->markSeen(tunnelId, tree);
  if (insert) {
    QTRACE(7, "into( mvpnMap.tunnelIdToTreeIdColl[ tunnelId ].keyColl[ mcastTreeId ] ): inserting k1={}, k2={}",
           tunnelId, tree);
    mvpnMap_->tunnelIdToTreeIdCollIs(tunnelId)->keyCollIs(tree);
    return;
  }
  auto const c = mvpnMap_->tunnelIdToTreeIdColl(tunnelId);
  if (!c) return;
  QTRACE(7, "into( mvpnMap.tunnelIdToTreeIdColl[ tunnelId ].keyColl[ mcastTreeId ] ): deleting k1={}, k2={}", tunnelId,
         tree);
  c->keyCollDel(tree);
  if (c->keyCollCount() == 0) mvpnMap_->tunnelIdToTreeIdCollDel(tunnelId);
}

// Every route of every VRF on the tree: there is no index from tree to routes, so this walks every entry.
void MvpnMapperSm::eventToRibKeyToTunnelIdStream(TreeId const &tree, TunnelId tunnelId, bool insert) {
  if (!open()) return;
  QTRACE(7, "ribKeyToTunnelIdStream = ribStream => mcastTreeId={} tunnelId={} operation={}", tree, tunnelId, insert);
  std::vector<VrfRouteKey> keys;
  for (auto const &[vrf, status] : mvpnEncap_->vrfStatus()) {
    if (!status) continue;
    QTRACE(6, " foreach( vrfEncapStatus.encapTunnel ) flattening {} elements", status->encapTunnel().size());
    for (auto const &[k, v] : status->encapTunnel()) {
      if (!(v.encapTunnel == tree)) continue;
      keys.emplace_back(vrf, k);
    }
  }
  for (auto const &key : keys) {
    routeKeyInto(key, tunnelId, insert);
    routeKeysInto(tunnelId, key, insert);
  }
}

void MvpnMapperSm::eventToRibIntfKeyToTunnelIdStream(TreeId const &tree, TunnelId tunnelId, bool insert) {
  if (!open()) return;
  QTRACE(7, "ribIntfKeyToTunnelIdStream = ribStream => mcastTreeId={} tunnelId={} operation={}", tree, tunnelId,
         insert);
  std::vector<VrfRouteIntfKey> keys;
  for (auto const &[vrf, status] : mvpnEncap_->vrfStatus()) {
    if (!status) continue;
    QTRACE(6, " foreach( vrfEncapStatus.encapIntfTunnel ) flattening {} elements", status->encapIntfTunnel().size());
    for (auto const &[k, v] : status->encapIntfTunnel()) {
      if (!(v.encapTunnel == tree)) continue;
      keys.emplace_back(vrf, k);
    }
  }
  for (auto const &key : keys) {
    routeIntfKeyInto(key, tunnelId, insert);
    routeIntfKeysInto(tunnelId, key, insert);
  }
}

void MvpnMapperSm::eventToQuorx_pipeline0(bool ready) {
  if (!open()) return;
  QTRACE(7, "Line 139: from( this.ready ): ready={}", ready);
  QTRACE(7, "into( mvpnMap.ready ): inserting value={}", ready);
  mvpnMap_->readyIs(ready);
}

void MvpnMapperSm::eventToQuorx_pipeline1(bool deleting) {
  if (!open()) return;
  QTRACE(7, "Line 143: from( this.deleting ): deleting={}", deleting);
  if (!Quorx::filter(*this, deleting, "deleting")) return;
  QTRACE(7, "into( mvpnMap.ready ): inserting value={}", false);
  mvpnMap_->readyIs(false);
}

}  // namespace Fanorel
