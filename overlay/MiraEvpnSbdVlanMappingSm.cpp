/*
 * Carries a change of the VLAN-to-SBD table to the dirty change set through one pipeline. A table
 * notification enters at the input machine's onInput, which hands the VLAN to scan0; the scan's
 * callbacks then lead to eventToQuorx_pipeline0 on the root, where two gates decide whether the
 * VLAN is marked. Both creators construct first and turn notifications on afterwards, and the root
 * builds the input machine through the slot it registers.
 */
#include "overlay/MiraEvpnSbdVlanMappingSm.h"

#include "vesk/SafeRead.h"

namespace Fanorel {

using Irb::Multicast::McastIrbStatus;

Vorn::Ptr<MiraEvpnSbdVlanMappingSm::IrbStatusSm0> MiraEvpnSbdVlanMappingSm::IrbStatusSm0::IrbStatusSm0Is(
    Vorn::PtrConst<McastIrbStatus> en, MiraEvpnSbdVlanMappingSm *root) {
  auto sm = Vorn::make<IrbStatusSm0>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

MiraEvpnSbdVlanMappingSm::IrbStatusSm0::IrbStatusSm0(Vorn::PtrConst<McastIrbStatus> en,
                                                     MiraEvpnSbdVlanMappingSm *root)
    : Quorx::InputSmOf<McastIrbStatus>(root, nullptr, "Fanorel::QuorrCode::MiraEvpnSbdVlanMappingSm::IrbStatusSm0",
                                       std::move(en)),
      scan0(*this, 0, root->streamIndex("quorx_pipeline0"),
            {Quorx::tableView<Bridging::VlanId>([this] { return this->en() ? &this->en()->vlanToSbdColl() : nullptr; }),
             [this](Bridging::VlanId const &v) { handleVlanToSbd0(v); }, nullptr,
             [this](Bridging::VlanId const &v) { machine()->eventToQuorx_pipeline0(v, {}); }, "vlanToSbd"}) {
  handleInitialized();
}

void MiraEvpnSbdVlanMappingSm::IrbStatusSm0::handleVlanToSbd0(Bridging::VlanId vlan) {
  Zel::Optional<VlanToSbd> entry;
  // The entry is copied out of the table, and a VLAN with no entry goes on with an empty optional,
  // so a removal reaches the pipeline too.
  if (auto const *e = ZelSharedMem::lookupInPlace(en()->vlanToSbdColl(), vlan)) entry = *e;
  machine()->eventToQuorx_pipeline0(vlan, entry);
}

void MiraEvpnSbdVlanMappingSm::IrbStatusSm0::onInput(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == McastIrbStatus::attrVlanToSbd_ && c.keyIs<Bridging::VlanId>()) scan0.handleKey(c.key<Bridging::VlanId>());
}

MiraEvpnSbdVlanMappingSm::MiraEvpnSbdVlanMappingSm(Vorn::PtrConst<McastIrbStatus> irbStatus,
                                                   Vorn::Ptr<DirtyChangeSet> dirtyChangeSet,
                                                   Quorx::SmControl const &quorrControl)
    : Quorx::Root({"Fanorel::MiraEvpnSbdVlanMappingSm", true, {"quorx_pipeline0"}}, quorrControl),
      irbStatus_(std::move(irbStatus)),
      dirtyChangeSet_(std::move(dirtyChangeSet)) {
  outputIs<Quorx::EventSinkOutput>("dirtyChangeSetDirtyVlanOutput");
  // irbStatusSm0() reads this machine as input 0, so this slot must stay the first one registered.
  inputSlotIs(
      "irbStatusSm0", [this] { return irbStatus_.get(); },
      [this] { return IrbStatusSm0::IrbStatusSm0Is(irbStatus_, this); });
  handleInitialized();
}

Vorn::Ptr<MiraEvpnSbdVlanMappingSm> MiraEvpnSbdVlanMappingSm::MiraEvpnSbdVlanMappingSmIs(
    Vorn::PtrConst<McastIrbStatus> irbStatus, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet,
    Quorx::SmControl const &quorrControl) {
  auto sm = Vorn::make<MiraEvpnSbdVlanMappingSm>(std::move(irbStatus), std::move(dirtyChangeSet), quorrControl);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MiraEvpnSbdVlanMappingSm::checkArgs() {
  checkArg(irbStatus_ != nullptr, "irbStatus");
  checkArg(dirtyChangeSet_ != nullptr, "dirtyChangeSet");
}

// The entry's content is not looked at: if VLAN 10 moves from SBD VLAN 100 to 200, or loses its
// entry, the mark is the same, VLAN 10.
void MiraEvpnSbdVlanMappingSm::eventToQuorx_pipeline0(Bridging::VlanId vlan, Zel::Optional<VlanToSbd> const &) {
  // Events of the first scan stop here, which is what keeps entries present at creation from
  // marking.
  if (!initialScanDone()) return;
  QTRACE(7, "Line 14: from( irbStatus.vlanToSbd[] ): vlanId={}", vlan);
  if (!Quorx::filter(*this, ready(), "this.ready")) return;
  QTRACE(7, "into( dirtyChangeSet.dirtyVlan ): inserting value={}", vlan);
  dirtyChangeSet_->dirtyVlanIs(vlan);
}

}  // namespace Fanorel
