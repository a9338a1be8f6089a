/*
 * Counts, per VTEP, the VLANs that list it and turns that count into the deletion mark of the
 * VTEP's tunnel configuration. Flood-set changes travel from OismFloodSetSm1 to the VLAN's
 * FloodSetSm2 child, through eventToOismStream, into eventToQuorx_pipeline1; the reconcile stream
 * feeds the same pipeline with addresses taken from the directory. Both share groupBy_, which
 * holds the VLAN sets and a cached configuration per VTEP. Start and destruction bypass the
 * group-by and write the marks of the whole directory through markAll.
 */
#include "overlay/HerTunnelConfigSm.h"

#include <fmt/format.h>

#include "quorx/Pipeline.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {

constexpr char const *qc = "Fanorel::QuorrCode::HerTunnelConfigSm::";
using Multicast::Tunnel::TunnelId;
using Multicast::Tunnel::TunnelType;
using Unit = ::QuorrCode::Unit;

// Turns a presence flag into the optional the streams carry: a value means the pair exists, an
// empty optional withdraws it. The pipeline tests has_value() and nothing else.
Zel::Optional<Unit> validIf(bool present) { return present ? Zel::Optional<Unit>(Unit()) : Zel::Optional<Unit>(); }

}  // namespace

// ---- this.initialized, this.ready, this.deleting ----

HerTunnelConfigSm::BuiltinSmAttr::BuiltinSmAttr(HerTunnelConfigSm *root, std::string traceClass, unsigned scan,
                                                std::size_t stream, std::function<void()> emit)
    : Quorx::InputSm(root, nullptr, std::move(traceClass)), scan(*this, scan, stream, {std::move(emit), nullptr, false}) {
  handleInitialized();
}

// ---- oismFloodSet.floodSet[].vtep[] ----

Vorn::Ptr<HerTunnelConfigSm::FloodSetSm2> HerTunnelConfigSm::FloodSetSm2::FloodSetSm2Is(
    Vorn::PtrConst<Routing::Multicast::Evpn::OismVlanFloodSet> en, Quorx::InputSm *parent, Bridging::VlanId key) {
  auto sm = Vorn::make<FloodSetSm2>(std::move(en), parent, key);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// scan1 names no stream because it runs as a level below the parent's scan, which fetches it
// through the child table. Its last callback sends an empty value at once, so that withdrawal
// needs no read of the set.
HerTunnelConfigSm::FloodSetSm2::FloodSetSm2(Vorn::PtrConst<Routing::Multicast::Evpn::OismVlanFloodSet> en,
                                            Quorx::InputSm *parent, Bridging::VlanId key)
    : Quorx::InputSmOf<Routing::Multicast::Evpn::OismVlanFloodSet>(nullptr, parent, std::string(qc) + "FloodSetSm2",
                                                                   std::move(en)),
      smKey(key),
      scan1(*this, 1, std::nullopt,
            {Quorx::tableView<Nivo::IpGenAddr>([this] { return this->en() ? &this->en()->vtepColl() : nullptr; }),
             // The scan hands over the key it stands on: a member, no look-up needed.
             [this](Nivo::IpGenAddr const &vtep) {
               if (machine() && machine()->open()) sendVtep1(vtep, true);
             },
             nullptr,
             [this](Nivo::IpGenAddr const &vtep) {
               if (machine()) machine()->eventToOismStream(smKey, vtep, {});
             },
             "vtep", false}) {
  handleInitialized();
}

void HerTunnelConfigSm::FloodSetSm2::handleVtep1(Nivo::IpGenAddr const &vtep) {
  HerTunnelConfigSm *m = machine();
  // The machine pointer, the flood set and the initialized state are all checked, since the code
  // below dereferences the first two.
  if (!m || !en() || !initialized()) return;
  QTRACE(8, "k: {}", vtep);
  if (!m->open()) return;  // the first pass sends nothing: no look-up
  auto const &set = en()->vtepColl();
  // The count is taken before the look-up, so that a rise during the read can be told from older
  // corruption. Example: 4 before and 5 after means that the answer of contains() is not usable,
  // even if it says absent.
  std::uint64_t const corruptions = set.corruptionCount();
  bool const present = ZelSharedMem::contains(set, vtep);
  // An unreadable set decides nothing: a scan sees the report and stays incomplete, a reaction
  // leaves the pair as it was.
  if (set.corruptionCount() != corruptions) {
    m->drops().drop("VTEP", fmt::format("the VTEP set of VLAN {} could not be read", smKey));
    return;
  }
  sendVtep1(vtep, present);
}

void HerTunnelConfigSm::FloodSetSm2::sendVtep1(Nivo::IpGenAddr const &vtep, bool present) {
  HerTunnelConfigSm *m = machine();
  // A VTEP without an address is reported and dropped here, before it could become a group-by key
  // and a tunnel id shared by unrelated VLANs.
  if (!vtep) {
    m->drops().drop("VTEP", fmt::format("VLAN {} lists a VTEP without an address", smKey));
    return;
  }
  m->eventToOismStream(smKey, vtep, validIf(present));
}

// A notification reads the set; the scan's walk goes through its own per-key step.
void HerTunnelConfigSm::FloodSetSm2::onInput(Zel::AttrId attr, Zel::Change const &c) {
  // A change of the VTEP attribute that carries no address key is ignored here.
  if (attr == Routing::Multicast::Evpn::OismVlanFloodSet::attrVtep_ && c.keyIs<Nivo::IpGenAddr>())
    handleVtep1(c.key<Nivo::IpGenAddr>());
}

Vorn::Ptr<HerTunnelConfigSm::OismFloodSetSm1> HerTunnelConfigSm::OismFloodSetSm1::OismFloodSetSm1Is(
    Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> en, HerTunnelConfigSm *root) {
  auto sm = Vorn::make<OismFloodSetSm1>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

HerTunnelConfigSm::OismFloodSetSm1::OismFloodSetSm1(Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> en,
                                                    HerTunnelConfigSm *root)
    : Quorx::InputSmOf<Routing::Multicast::Evpn::OismFloodSet>(root, nullptr, std::string(qc) + "OismFloodSetSm1",
                                                               std::move(en)),
      childSmFloodSetRoutingMulticastEvpnOismVlanFloodSetPtrConst(*this),
      scan1(*this, 1, root->streamIndex("oismStream"),
            {Quorx::tableView<Bridging::VlanId>([this] { return this->en() ? &this->en()->floodSetColl() : nullptr; }),
             [this](Bridging::VlanId const &vlan) { handleFloodSet1(vlan); },
             [this](Bridging::VlanId const &vlan) -> Quorx::ScanLevel * {
               // A VLAN may have no child, for instance when its entry could not be read and none
               // existed before; null then tells the scan that there is no level to descend into.
               FloodSetSm2 *c = childSmFloodSetRoutingMulticastEvpnOismVlanFloodSetPtrConst.get(vlan);
               return c ? &c->scan1 : nullptr;
             },
             nullptr, "floodSet"}) {
  handleInitialized();
}

void HerTunnelConfigSm::OismFloodSetSm1::handleFloodSet1(Bridging::VlanId vlan) {
  if (!en()) return;
  auto const &table = en()->floodSetColl();
  std::uint64_t const corruptions = table.corruptionCount();
  // A null result has two meanings, an absent VLAN or an unreadable entry, and the corruption
  // count tells them apart.
  Vorn::PtrConst<Routing::Multicast::Evpn::OismVlanFloodSet> const floodSet = ZelSharedMem::lookup(table, vlan);
  // An unreadable entry keeps its child: only a readable absence withdraws the VLAN's pairs.
  if (table.corruptionCount() != corruptions) return;
  auto &children = childSmFloodSetRoutingMulticastEvpnOismVlanFloodSetPtrConst;
  if (floodSet)
    children.is(vlan, floodSet.get(), [&] { return FloodSetSm2::FloodSetSm2Is(floodSet, this, vlan); });
  else
    children.del(vlan);
}

void HerTunnelConfigSm::OismFloodSetSm1::onInput(Zel::AttrId attr, Zel::Change const &c) {
  // The key goes through the scan instead of straight to handleFloodSet1, so the scan's callbacks
  // decide how the VLAN and its child level are handled.
  if (attr == Routing::Multicast::Evpn::OismFloodSet::attrFloodSet_ && c.keyIs<Bridging::VlanId>())
    scan1.handleKey(c.key<Bridging::VlanId>());
}

// ---- the machine ----

HerTunnelConfigSm::HerTunnelConfigSm(Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet,
                                     Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> vxlanMcastHerTunnelConfigDir,
                                     Quorx::SmControl const &quorrControl)
    : Quorx::Root({"Fanorel::HerTunnelConfigSm",
                   false,
                   {"quorx_pipeline2", "reconcileStream", "oismStream", "quorx_pipeline0"}},
                  quorrControl),
      oismFloodSet_(std::move(oismFloodSet)),
      configDir_(std::move(vxlanMcastHerTunnelConfigDir)) {
  // Neither output is reconciled by a deletion scan: the reconcile stream re-derives the marks
  // once both are ready.
  outputIs<Quorx::EventSinkOutput>("vxlanMcastHerTunnelConfigDirVxlanMcastHerTunnelConfigOutput",
                                   Quorx::Feeds::of({streamIndex("reconcileStream"), streamIndex("oismStream")}));
  outputIs<Quorx::EventSinkOutput>("multicastVxlanVxlanMcastHerTunnelConfigPtrMarkedForDeletionOutput",
                                   Quorx::Feeds::all());
  // Builds a factory that runs later, after this lambda's parameters are gone, so it captures them
  // by value. Capturing by reference would leave name, scan, stream and emit dangling.
  auto attrSm = [this](char const *name, unsigned scan, char const *stream, std::function<void()> emit) {
    return [this, name, scan, stream, emit] {
      auto sm = Vorn::make<BuiltinSmAttr>(this, std::string(qc) + name, scan, streamIndex(stream), emit);
      sm->hasNotificationActiveIs(true);
      return Vorn::Ptr<Quorx::InputSm>(sm);
    };
  };
  // The built-in attributes belong to the machine itself, so their slots use it as their input
  // object, and that is never null.
  auto const self = [this]() -> Vorn::Node const * { return this; };
  // The slot order here is fixed by the header: its accessors cast inputSm(0) to inputSm(3)
  // without a check, so moving a slot would return the wrong type. This slot has no emit function,
  // because the deleting event comes from the destructor and not from a scan.
  inputSlotIs("builtinSmAttrNdeletingSm4", self, attrSm("BuiltinSmAttrNdeletingSm4", 3, "quorx_pipeline2", nullptr));
  inputSlotIs("builtinSmAttrNinitializedSm0", self,
              attrSm("BuiltinSmAttrNinitializedSm0", 0, "quorx_pipeline0", [this] { eventToQuorx_pipeline0(Unit()); }));
  // ready() is read when the scan step runs, not when the slot is declared, so the stream gets the
  // state of that moment.
  inputSlotIs("builtinSmAttrNreadySm3", self,
              attrSm("BuiltinSmAttrNreadySm3", 2, "reconcileStream", [this] { eventToReconcileStream(ready()); }));
  inputSlotIs(
      "oismFloodSetSm1", [this] { return oismFloodSet_.get(); },
      [this] { return OismFloodSetSm1::OismFloodSetSm1Is(oismFloodSet_, this); });
  handleInitialized();
}

HerTunnelConfigSm::~HerTunnelConfigSm() {
  // Notifications go off before the marking. A flood-set reaction that ran afterwards could clear
  // the mark of a VTEP that some VLAN still lists.
  hasNotificationActiveIs(false);
  // The last reference went: head-end replication is no longer in use.
  handleBuiltinSmAttrNdeleting();
}

Vorn::Ptr<HerTunnelConfigSm> HerTunnelConfigSm::HerTunnelConfigSmIs(
    Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const &oismFloodSet,
    Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const &vxlanMcastHerTunnelConfigDir,
    Quorx::SmControl const &quorrControl) {
  auto sm = Vorn::make<HerTunnelConfigSm>(oismFloodSet, vxlanMcastHerTunnelConfigDir, quorrControl);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void HerTunnelConfigSm::checkArgs() {
  checkArg(oismFloodSet_ != nullptr, "oismFloodSet");
  checkArg(configDir_ != nullptr, "vxlanMcastHerTunnelConfigDir");
}

void HerTunnelConfigSm::createInputSms() {
  inputSmIs(1);  // initialized
  inputSmIs(2);  // ready
  inputSmIs(0);  // deleting
  inputSmIs(3);  // the flood sets
}

HerTunnelConfigSm::GroupByCollectionValueType0 const *HerTunnelConfigSm::groupByAttr0(Nivo::IpGenAddr const &vtep) const {
  // The pointer is borrowed: it stays good while the map or another holder keeps the entry, and
  // the pipeline erases an entry once its VLAN set is empty.
  auto const *e = groupBy_.find(vtep);
  return e ? e->get() : nullptr;
}

void HerTunnelConfigSm::handleBuiltinSmAttrNdeleting() {
  // A machine destroyed before it was initialized leaves the directory's marks as they are.
  if (!initialized()) return;
  deleting_ = true;
  eventToQuorx_pipeline2(true);
}

void HerTunnelConfigSm::handleBuiltinSmAttrNready(bool r) {
  if (!initialized()) return;
  eventToReconcileStream(r);
}

void HerTunnelConfigSm::eventToOismStream(Bridging::VlanId vlanId, Nivo::IpGenAddr const &vtepId,
                                          Zel::Optional<Unit> const &valid) {
  if (!open()) return;
  QTRACE(7, "oismStream = from( oismFloodSet.floodSet[].vtep[] ): vlanId={} vtepId={} valid={}", vlanId, vtepId,
         valid);
  // The VLAN is widened to VlanIdOrNone because the merge also takes reconcile events, which have
  // no VLAN.
  eventToQuorx_pipeline1(Bridging::VlanIdOrNone(vlanId), vtepId, valid);
}

void HerTunnelConfigSm::eventToReconcileStream(bool r) {
  if (!open()) return;
  QTRACE(7, "reconcileStream = from( this.ready ): ready={}", r);
  // A change to not ready ends here, so losing readiness marks nothing.
  if (!Quorx::filter(*this, r, "( ready == true )")) return;
  using Configs = Multicast::Tunnel::ConfigDir::ConfigMap::container_type;
  Configs const &configs = configDir_->config().container();
  QTRACE(6, " foreach( vxlanMcastHerTunnelConfigDir.vxlanMcastHerTunnelConfig ) flattening {} elements",
         configs.size());
  for (Zel::Cursor<Configs> c(configs); !c.done(); c.advance()) {
    TunnelId const id = c.entry().first;
    QTRACE(9, "Flattening element: {}", id);
    TunnelType const t = id.tunnelType();
    if (!Quorx::filter(*this, t == TunnelType::vxlanIR || t == TunnelType::vxlanMcast || t == TunnelType::vxlanBum,
                       "( ( ( tunnelId.tunnelType == TunnelType::vxlanIR() ) || ( tunnelId.tunnelType == "
                       "TunnelType::vxlanMcast() ) ) || ( tunnelId.tunnelType == TunnelType::vxlanBum() ) )"))
      continue;
    // With no VLAN and no value, the pipeline erases a key that no flood set adds, so the count
    // stays that of the listing VLANs. An address listed by VLAN 10 keeps count 1 and stays
    // unmarked; one listed by none gets 0 and is marked.
    eventToQuorx_pipeline1(Bridging::VlanIdOrNone(), id.vxlan(), {});
  }
}

void HerTunnelConfigSm::eventToQuorx_pipeline1(Bridging::VlanIdOrNone vlanId, Nivo::IpGenAddr const &vtepId,
                                               Zel::Optional<Unit> const &valid) {
  if (!open()) return;
  QTRACE(7, "Line 46: merge( oismStream, reconcileStream ): vlanId={} vtepId={} valid={}", vlanId, vtepId, valid);
  // The event holds its entry, so the count is read from it even after the entry left the map.
  Vorn::Ptr<GroupByCollectionValueType0> entry;
  if (auto const *e = groupBy_.find(vtepId)) {
    entry = *e;
  } else {
    // An entry is made even for a withdrawal or a reconcile event, so the code below has a set and
    // a cache to work on. If its set is still empty, it leaves the map again further down.
    entry = Vorn::make<GroupByCollectionValueType0>();
    groupBy_.put(vtepId, entry);
  }
  if (valid.has_value()) {
    QTRACE(6, "Inserting value {} with key {} into groupby collection with key {}", valid, vlanId, vtepId);
    // Example: VLANs 10 and 20 both list one VTEP, so its set has size 2. Withdrawing 10 leaves 1
    // and the mark stays false; withdrawing 20 leaves 0, the map entry goes and the mark becomes
    // true.
    entry->coll.insert(vlanId);
  } else {
    QTRACE(6, "Deleting key {} from groupby collection with key {}", vlanId, vtepId);
    entry->coll.erase(vlanId);
    if (entry->coll.empty()) groupBy_.erase(vtepId);
  }
  std::size_t const vlans = entry->coll.size();
  TunnelId const tunnelId = TunnelId::fromVxlanIR(vtepId);
  // The reference points into the entry, which the local pointer keeps alive even if the map has
  // just dropped it.
  if (auto const &config = configOf(*entry, tunnelId)) {
    QTRACE(7, "into( outputHerTunnelConfig.markedForDeletion ): inserting value={}", vlans == 0);
    config->markedForDeletionIs(vlans == 0);
  } else if (vlans > 0) {
    QTRACE(7, "into( vxlanMcastHerTunnelConfigDir.vxlanMcastHerTunnelConfig[ tunnelId ] ): inserting k1={}, value={}",
           tunnelId, vlans);
    // Creation happens for a listed VTEP alone, so a withdrawal never adds a configuration. The
    // entry still caches null here; configOf looks again once the directory's generation differs.
    configDir_->vxlanMcastHerTunnelConfigIs(tunnelId);
  } else {
    QTRACE(6, "filter( vxlanMcastHerTunnelConfig ) failed, terminating pipeline");
  }
}

Vorn::Ptr<Multicast::Tunnel::Config> const &HerTunnelConfigSm::configOf(GroupByCollectionValueType0 &entry,
                                                                        TunnelId const &tunnelId) const {
  std::uint64_t const generation = configDir_->config().container().generation();
  // A null result is cached as well, so repeated events for a VTEP without a configuration cost no
  // look-up while the generation stands still. A new entry starts with all bits set as its
  // generation, which forces the first look-up.
  if (entry.configGeneration != generation) {
    entry.config = configDir_->tunnelConfig(tunnelId);
    entry.configGeneration = generation;
  }
  return entry.config;
}

void HerTunnelConfigSm::eventToQuorx_pipeline0(Unit) {
  if (!open()) return;
  QTRACE(7, "Line 22: from( this.initialized ):");
  // Marks left from before this start are cleared first; the reconcile stream later sets those of
  // VTEPs that no VLAN lists.
  markAll(false);
}

void HerTunnelConfigSm::eventToQuorx_pipeline2(bool d) {
  if (!open()) return;
  QTRACE(7, "Line 61: from( this.deleting ): deleting={}", d);
  if (!Quorx::filter(*this, d, "deleting")) return;
  markAll(true);
}

// There is no test of the tunnel type here, unlike in the reconcile stream, so configurations of
// other kinds in the directory are written too.
void HerTunnelConfigSm::markAll(bool marked) {
  using Configs = Multicast::Tunnel::ConfigDir::ConfigMap::container_type;
  Configs const &configs = configDir_->config().container();
  QTRACE(6, " foreach( vxlanMcastHerTunnelConfigDir.vxlanMcastHerTunnelConfig ) flattening {} elements",
         configs.size());
  for (Zel::Cursor<Configs> c(configs); !c.done(); c.advance()) {
    // The local copy holds a reference, so the configuration outlives the write even if the
    // directory lets go of it meanwhile.
    Vorn::Ptr<Multicast::Tunnel::Config> const config = c.entry().second;
    QTRACE(9, "Flattening element: {}", config->tunnelId());
    QTRACE(7, "into( vxlanMcastHerTunnelConfig.markedForDeletion ): inserting value={}", marked);
    config->markedForDeletionIs(marked);
  }
}

}  // namespace Fanorel
