/*
 * Marks VLANs dirty in a change set when the VXLAN enabled status changes in a way that concerns
 * them. VxlanStatusSm0 listens to three attributes and turns notifications and scans into events
 * on the root machine: a VLAN-to-VNI entry, a VRF's SBD VLAN, or the flood-set flag. The matching
 * pipeline method drops events until the initial scan is done and while the machine is not ready,
 * then marks the VLANs through mark.
 */
#include "overlay/VxlanStatusChangeSm.h"

#include <fmt/format.h>

#include "quorx/Output.h"
#include "quorx/Pipeline.h"

namespace Fanorel {

namespace {
constexpr char const *qc = "Fanorel::Vxlan::QuorrCode::VxlanStatusChangeSm::";

// Takes the raw number so that it can be tested before a VlanId is made from it; 0 and 4095 fail.
bool isVlan(std::uint16_t v) { return v >= Bridging::VlanId::min() && v <= Bridging::VlanId::max(); }
}  // namespace

using EnabledStatus = ::Vxlan::EnabledStatus;

// ---- the input machine ----

Vorn::Ptr<VxlanStatusChangeSm::VxlanStatusSm0> VxlanStatusChangeSm::VxlanStatusSm0::VxlanStatusSm0Is(
    Vorn::PtrConst<EnabledStatus> en, VxlanStatusChangeSm *root) {
  auto sm = Vorn::make<VxlanStatusSm0>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// The lambdas write this->en() because the constructor parameter en hides the accessor of that
// name. The views yield null when there is no status to scan.
VxlanStatusChangeSm::VxlanStatusSm0::VxlanStatusSm0(Vorn::PtrConst<EnabledStatus> en, VxlanStatusChangeSm *root)
    : Quorx::InputSmOf<EnabledStatus>(root, nullptr, std::string(qc) + "VxlanStatusSm0", std::move(en)),
      scan0(*this, 0, root->streamIndex("quorx_pipeline0"),
            {Quorx::orderedView<std::uint16_t>([this] { return this->en() ? &this->en()->vlanToVniMap() : nullptr; }),
             [this](std::uint16_t const &k) { handleVlanToVniMap0(k); }, nullptr,
             [this](std::uint16_t const &k) {
               if (machine()) machine()->eventToQuorx_pipeline0(k, {});
             },
             "vlanToVniMap"}),
      scan1(*this, 1, root->streamIndex("quorx_pipeline1"),
            {Quorx::orderedView<L3::VrfName>([this] { return this->en() ? &this->en()->vrfToSBDVlan() : nullptr; }),
             [this](L3::VrfName const &k) { handleVrfToSBDVlan1(k); }, nullptr,
             [this](L3::VrfName const &k) {
               // Reports the entry as leaving: its present SBD VLAN is passed as the old value and
               // the new one stays empty.
               Zel::Optional<std::uint16_t> cur;
               if (auto const *v = this->en()->vrfToSBDVlan(k)) cur = *v;
               if (machine()) machine()->eventToQuorx_pipeline1(k, cur, {});
             },
             "vrfToSBDVlan"}),
      scan2(*this, 2, root->streamIndex("quorx_pipeline2"),
            {[this] { handleDecapUcastMcastFloodsetExcludeCpu2(); }, nullptr, true}) {
  handleInitialized();
}

void VxlanStatusChangeSm::VxlanStatusSm0::handleVlanToVniMap0(std::uint16_t key) {
  if (!machine()) return;
  Zel::Optional<std::uint32_t> vni;
  // A key no longer in the map leaves the VNI empty, yet the event is still sent, so removing a
  // mapping dirties its VLAN as well.
  if (auto const *v = en()->vlanToVniMap().find(key)) vni = *v;
  machine()->eventToQuorx_pipeline0(key, vni);
}

void VxlanStatusChangeSm::VxlanStatusSm0::handleVrfToSBDVlan1(L3::VrfName const &key) {
  if (!machine()) return;
  Zel::Optional<std::uint16_t> cur;
  // This is the value after the change. If a VRF moves from SBD VLAN 100 to 200, the event carries
  // old 100 and new 200; if its entry is gone, the new side is empty.
  if (auto const *v = en()->vrfToSBDVlan(key)) cur = *v;
  // A notification carries the previous SBD VLAN; a scan reports the entry as new.
  Zel::Optional<std::uint16_t> const old = reactionOld_ ? *reactionOld_ : Zel::Optional<std::uint16_t>();
  machine()->eventToQuorx_pipeline1(key, old, cur);
}

void VxlanStatusChangeSm::VxlanStatusSm0::handleDecapUcastMcastFloodsetExcludeCpu2() {
  if (initialized() && machine()) machine()->eventToQuorx_pipeline2(en()->decapUcastMcastFloodsetExcludeCpu());
}

// Notifications for other attributes, or for the two maps without a key of the expected type, are
// ignored.
void VxlanStatusChangeSm::VxlanStatusSm0::onInput(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == EnabledStatus::attrVlanToVniMap_ && c.keyIs<std::uint16_t>()) {
    scan0.handleKey(c.key<std::uint16_t>());
  } else if (attr == EnabledStatus::attrVrfToSBDVlan_ && c.keyIs<L3::VrfName>()) {
    Zel::Optional<std::uint16_t> old;
    if (auto const *p = c.previous<std::uint16_t>()) old = *p;
    // Carries the previous value past handleKey, which takes only the key, to handleVrfToSBDVlan1.
    // It is cleared straight afterwards so that a later scan does not take it for its own old
    // value.
    reactionOld_ = old;
    scan1.handleKey(c.key<L3::VrfName>());
    reactionOld_.reset();
  } else if (attr == EnabledStatus::attrDecapUcastMcastFloodsetExcludeCpu_) {
    handleDecapUcastMcastFloodsetExcludeCpu2();
  }
}

// ---- the machine ----

VxlanStatusChangeSm::VxlanStatusChangeSm(Vorn::PtrConst<EnabledStatus> vxlanStatus,
                                         Vorn::Ptr<DirtyChangeSet> changeSet, Quorx::SmControl const &quorrControl)
    : Quorx::Root({"Fanorel::Vxlan::VxlanStatusChangeSm", true, {"quorx_pipeline2", "quorx_pipeline1", "quorx_pipeline0"}},
                  quorrControl),
      vxlanStatus_(std::move(vxlanStatus)),
      changeSet_(std::move(changeSet)) {
  outputIs<Quorx::EventSinkOutput>("changeSetDirtyVlanOutput");
  inputSlotIs(
      "vxlanStatusSm0", [this] { return vxlanStatus_.get(); },
      [this] { return VxlanStatusSm0::VxlanStatusSm0Is(vxlanStatus_, this); });
  // Comes after the output and the input slot have been registered.
  handleInitialized();
}

// Switched off here, while vxlanStatus_ and changeSet_ still exist; the base destructor would run
// after they are gone.
VxlanStatusChangeSm::~VxlanStatusChangeSm() { hasNotificationActiveIs(false); }

Vorn::Ptr<VxlanStatusChangeSm> VxlanStatusChangeSm::VxlanStatusChangeSmIs(Vorn::PtrConst<EnabledStatus> vxlanStatus,
                                                                          Vorn::Ptr<DirtyChangeSet> changeSet,
                                                                          Quorx::SmControl const &quorrControl) {
  auto sm = Vorn::make<VxlanStatusChangeSm>(std::move(vxlanStatus), std::move(changeSet), quorrControl);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Both are needed because mark and eventToQuorx_pipeline2 dereference them without a check.
void VxlanStatusChangeSm::checkArgs() {
  checkArg(vxlanStatus_ != nullptr, "vxlanStatus");
  checkArg(changeSet_ != nullptr, "changeSet");
}

// A bad key is counted and skipped rather than turned into a VlanId: 10 gives VLAN 10, while 4095
// gives nothing and one drop.
std::optional<Bridging::VlanId> VxlanStatusChangeSm::vniMapVlan(std::uint16_t key) {
  if (isVlan(key)) return Bridging::VlanId(key);
  drops().drop("VNI-map key", fmt::format("vlanToVniMap key {} is not a VLAN (1 to 4094)", key));
  return std::nullopt;
}

void VxlanStatusChangeSm::mark(Bridging::VlanId vlan) {
  QTRACE(7, "into( changeSet.dirtyVlan ): inserting value={}", vlan);
  changeSet_->dirtyVlanIs(vlan);
}

// The VNI is not looked at: a mapping added, changed or removed marks the VLAN alike.
void VxlanStatusChangeSm::eventToQuorx_pipeline0(std::uint16_t vlan, Zel::Optional<std::uint32_t> const &) {
  // Entries met during the initial scan mark nothing; only later changes do.
  if (!initialScanDone()) return;
  QTRACE(7, "Line 15: from( vxlanStatus.vlanToVniMap[] ): vlan={}", vlan);
  if (!Quorx::filter(*this, ready(), "this.ready")) return;
  if (auto const v = vniMapVlan(vlan)) mark(*v);
}

void VxlanStatusChangeSm::eventToQuorx_pipeline1(L3::VrfName const &, Zel::Optional<std::uint16_t> const &oldSbd,
                                                 Zel::Optional<std::uint16_t> const &newSbd) {
  if (!initialScanDone()) return;
  QTRACE(7, "Line 21: from( vxlanStatus.vrfToSBDVlan[] ): oldSbd={} newSbd={}", oldSbd, newSbd);
  if (!Quorx::filter(*this, ready(), "this.ready")) return;
  // Out of range (0 included) means no SBD VLAN on that side.
  if (oldSbd.has_value() && isVlan(oldSbd.value())) mark(Bridging::VlanId(oldSbd.value()));
  // Both sides are marked because a move affects the VLAN left as well as the one taken up. With
  // old 100 and new 0, only 100 is marked.
  if (newSbd.has_value() && isVlan(newSbd.value())) mark(Bridging::VlanId(newSbd.value()));
}

// The flag's value does not matter, only that it was reported: it concerns all VLANs, so each
// valid key of the VNI map is marked. For keys 10, 20 and 4095 this marks 10 and 20 and counts one
// drop.
void VxlanStatusChangeSm::eventToQuorx_pipeline2(bool) {
  if (!initialScanDone()) return;
  QTRACE(7, "Line 35: from( vxlanStatus.decapUcastMcastFloodsetExcludeCpu ):");
  if (!Quorx::filter(*this, ready(), "this.ready")) return;
  auto const &map = vxlanStatus_->vlanToVniMap();
  QTRACE(6, " foreach( vxlanStatus.vlanToVniMap ) flattening {} elements", map.size());
  // Keys first: marking may reach code that changes the map.
  std::vector<std::uint16_t> keys;
  keys.reserve(map.size());
  for (auto const &[k, vni] : map) keys.push_back(k);
  // Works on the copied keys, so a mapping removed by an earlier mark in this loop still has its
  // VLAN marked.
  for (std::uint16_t const k : keys) {
    QTRACE(9, "Flattening element: {}", k);
    if (auto const v = vniMapVlan(k)) mark(*v);
  }
}

}  // namespace Fanorel
