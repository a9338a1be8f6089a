/*
 * Turns directory notifications into marks through three layers: a root that holds the directory
 * and the change set, a level-0 machine on the directory, and one level-1 child per entry. A
 * notification reaches a scan, the scan calls the child or sends an event, and the event passes
 * the root's open and ready checks before the entry's key is marked. The values carried along are
 * not read; the key alone reaches the change set. The VLAN and LAG machines share the templates,
 * while the Ethernet machine has its own two levels because its entries offer a single attribute
 * and no collection.
 */
#include "changes/BridgingStatusChangeSms.h"

namespace Fanorel::Bridging {

namespace {
// The pipeline name has to match the one the level-0 machines pass to streamIndex.
Quorx::Root::Spec spec(char const *fullName) { return {fullName, true, {"quorx_pipeline0"}}; }
}  // namespace

// ---- VLAN port membership ----

VlanStatusDirChangeSm::VlanStatusDirChangeSm(Vorn::PtrConst<Dir> vlanStatusDir, Vorn::Ptr<DirtyChangeSet> changeSet,
                                             Quorx::SmControl const &quorrControl)
    : Quorx::Root(spec("Fanorel::Bridging::VlanStatusDirChangeSm"), quorrControl),
      vlanStatusDir_(std::move(vlanStatusDir)),
      changeSet_(std::move(changeSet)) {
  outputIs<Quorx::EventSinkOutput>("changeSetDirtyVlanOutput");
  // This has to stay the first slot and keep building this type: vlanStatusDirSm0() casts
  // inputSm(0) without a check. Both closures read the member when they are called.
  inputSlotIs(
      "vlanStatusDirSm0", [this] { return vlanStatusDir_.get(); },
      [this] { return VlanStatusDirSm0::DirSmIs(vlanStatusDir_, this); });
  // Comes last, once the output and the input slot are registered.
  handleInitialized();
}

Vorn::Ptr<VlanStatusDirChangeSm> VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(Vorn::PtrConst<Dir> vlanStatusDir,
                                                                                 Vorn::Ptr<DirtyChangeSet> changeSet,
                                                                                 Quorx::SmControl const &quorrControl) {
  auto sm = Vorn::make<VlanStatusDirChangeSm>(std::move(vlanStatusDir), std::move(changeSet), quorrControl);
  // Switched on after construction has finished, when virtual calls such as checkArgs reach this
  // class.
  sm->hasNotificationActiveIs(true);
  return sm;
}

void VlanStatusDirChangeSm::checkArgs() {
  checkArg(vlanStatusDir_ != nullptr, "vlanStatusDir");
  checkArg(changeSet_ != nullptr, "changeSet");
}

// A null status stands for a port entry that is gone and becomes an empty optional; otherwise the
// port's status is copied into the optional.
void VlanStatusDirChangeSm::event(Element const &e, Nivo::IntfId intf, ::Bridging::VlanPortStatus const *status) {
  eventToQuorx_pipeline0(e.vlanId(), intf,
                         status ? Zel::Optional<::Bridging::VlanPortStatus>(*status) : Zel::Optional<::Bridging::VlanPortStatus>());
}

void VlanStatusDirChangeSm::eventToQuorx_pipeline0(Key0 vlanId, Nivo::IntfId,
                                                   Zel::Optional<::Bridging::VlanPortStatus> const &) {
  if (!open()) return;
  QTRACE(7, "Line 14: from( vlanStatusDir.vlanStatus[].vlanPortStatus[] ): vlanId={}", vlanId);
  // Events caused by the directory's contents at start end here. Later, a VLAN 10 that leaves with
  // three port entries passes three times and calls dirtyVlanIs(10) three times.
  if (!Quorx::filter(*this, ready(), "this.ready")) return;
  QTRACE(7, "into( changeSet.dirtyVlan ): inserting value={}", vlanId);
  changeSet_->dirtyVlanIs(vlanId);
}

// ---- LAG membership ----

EthLagIntfStatusDirChangeSm::EthLagIntfStatusDirChangeSm(Vorn::PtrConst<Dir> lagIntfStatusDir,
                                                         Vorn::Ptr<DirtyChangeSet> changeSet,
                                                         Quorx::SmControl const &quorrControl)
    : Quorx::Root(spec("Fanorel::Bridging::EthLagIntfStatusDirChangeSm"), quorrControl),
      lagIntfStatusDir_(std::move(lagIntfStatusDir)),
      changeSet_(std::move(changeSet)) {
  outputIs<Quorx::EventSinkOutput>("changeSetDirtyLagOutput");
  // lagIntfStatusDirSm0() relies on this being slot 0, with this machine type.
  inputSlotIs(
      "lagIntfStatusDirSm0", [this] { return lagIntfStatusDir_.get(); },
      [this] { return LagIntfStatusDirSm0::DirSmIs(lagIntfStatusDir_, this); });
  handleInitialized();
}

Vorn::Ptr<EthLagIntfStatusDirChangeSm> EthLagIntfStatusDirChangeSm::EthLagIntfStatusDirChangeSmIs(
    Vorn::PtrConst<Dir> lagIntfStatusDir, Vorn::Ptr<DirtyChangeSet> changeSet, Quorx::SmControl const &quorrControl) {
  auto sm = Vorn::make<EthLagIntfStatusDirChangeSm>(std::move(lagIntfStatusDir), std::move(changeSet), quorrControl);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void EthLagIntfStatusDirChangeSm::checkArgs() {
  checkArg(lagIntfStatusDir_ != nullptr, "lagIntfStatusDir");
  checkArg(changeSet_ != nullptr, "changeSet");
}

// Two levels of pointer: a null outer pointer means the member left and gives an empty optional,
// while a present entry is passed on as the pointer it holds.
void EthLagIntfStatusDirChangeSm::event(Element const &e, Nivo::IntfId member,
                                        Vorn::PtrConst<::Interface::EthIntfStatus> const *status) {
  using Opt = Zel::Optional<Vorn::PtrConst<::Interface::EthIntfStatus>>;
  eventToQuorx_pipeline0(e.intfId(), member, status ? Opt(*status) : Opt());
}

void EthLagIntfStatusDirChangeSm::eventToQuorx_pipeline0(
    Nivo::IntfId lagIntfId, Nivo::IntfId, Zel::Optional<Vorn::PtrConst<::Interface::EthIntfStatus>> const &) {
  if (!open()) return;
  QTRACE(7, "Line 15: from( lagIntfStatusDir.intfStatus[].member[] ): lagIntfId={}", lagIntfId);
  if (!Quorx::filter(*this, ready(), "this.ready")) return;
  QTRACE(7, "into( changeSet.dirtyLag ): inserting value={}", lagIntfId);
  // The key marked is the LAG and not the member, so two members joining LAG 5 call dirtyLagIs for
  // LAG 5 twice.
  changeSet_->dirtyLagIs(lagIntfId);
}

// ---- Ethernet interface activity ----

Vorn::Ptr<EthIntfStatusDirChangeSm::IntfStatusSm1> EthIntfStatusDirChangeSm::IntfStatusSm1::IntfStatusSm1Is(
    Vorn::PtrConst<::Interface::EthIntfStatus> en, Quorx::InputSm *parent, Nivo::IntfId key) {
  auto sm = Vorn::make<IntfStatusSm1>(std::move(en), parent, key);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// The scan gets two actions, one that sends the current status and one that sends an empty
// optional when the status is withdrawn. With a single attribute there is no key to scan by and no
// level below.
EthIntfStatusDirChangeSm::IntfStatusSm1::IntfStatusSm1(Vorn::PtrConst<::Interface::EthIntfStatus> en,
                                                       Quorx::InputSm *parent, Nivo::IntfId key)
    : Quorx::InputSmOf<::Interface::EthIntfStatus>(
          nullptr, parent, "Fanorel::Bridging::QuorrCode::EthIntfStatusDirChangeSm::IntfStatusSm1", std::move(en)),
      smKey(key),
      scan0(*this, 0, std::nullopt,
            {[this] { handleMacActive0(); },
             [this] {
               // A child whose parent was cut has no machine and withdraws silently;
               // handleIntfStatus0 depends on this when it replaces a status.
               if (machine()) machine()->eventToQuorx_pipeline0(smKey, {});
             },
             true}) {
  handleInitialized();
}

void EthIntfStatusDirChangeSm::IntfStatusSm1::handleMacActive0() {
  // Nothing is sent before initialization is complete or after the child was detached.
  if (!initialized() || !machine()) return;
  machine()->eventToQuorx_pipeline0(smKey, Vorn::PtrConst<::Interface::EthIntfStatus>(en()));
}

void EthIntfStatusDirChangeSm::IntfStatusSm1::onInput(Zel::AttrId attr, Zel::Change const &) {
  // Every notification of macActive, whatever its value.
  if (attr == ::Interface::EthIntfStatus::attrMacActive_) handleMacActive0();
}

Vorn::Ptr<EthIntfStatusDirChangeSm::EthIntfStatusDirSm0> EthIntfStatusDirChangeSm::EthIntfStatusDirSm0::
    EthIntfStatusDirSm0Is(Vorn::PtrConst<Dir> en, EthIntfStatusDirChangeSm *root) {
  auto sm = Vorn::make<EthIntfStatusDirSm0>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Scans the directory by interface and descends into each child's own scan. The directory level
// has no withdrawal action of its own, since the removal event comes from the child.
EthIntfStatusDirChangeSm::EthIntfStatusDirSm0::EthIntfStatusDirSm0(Vorn::PtrConst<Dir> en,
                                                                   EthIntfStatusDirChangeSm *root)
    : Quorx::InputSmOf<Dir>(root, nullptr, "Fanorel::Bridging::QuorrCode::EthIntfStatusDirChangeSm::EthIntfStatusDirSm0",
                            std::move(en)),
      children(*this),
      scan0(*this, 0, root->streamIndex("quorx_pipeline0"),
            {Quorx::orderedView<Nivo::IntfId>([this] { return this->en() ? &this->en()->intfStatus() : nullptr; }),
             [this](Nivo::IntfId const &k) { handleIntfStatus0(k); },
             [this](Nivo::IntfId const &k) -> Quorx::ScanLevel * {
               // A key without a child gives null, so the scan has nothing to descend into there.
               IntfStatusSm1 *c = children.get(k);
               return c ? &c->scan0 : nullptr;
             },
             nullptr, "intfStatus"}) {
  handleInitialized();
}

// Looks the key up in the directory instead of relying on the kind of change, so one handler
// serves an added, a replaced and a removed status, and the scan at start as well.
void EthIntfStatusDirChangeSm::EthIntfStatusDirSm0::handleIntfStatus0(Nivo::IntfId k) {
  if (auto s = en()->intfStatus(k)) {
    Vorn::PtrConst<::Interface::EthIntfStatus> st = s;
    // A status replaced under its key: the old child goes without its removal event, since the
    // new child's scan marks the interface anyway; one replacement is one mark.
    if (IntfStatusSm1 *old = children.get(k); old && old->enNode() != st.get()) old->parentIs(nullptr);
    // The status object's address decides: the same object keeps its child, another one gets a new
    // child, which is active when the factory returns.
    children.is(k, st.get(), [&] { return IntfStatusSm1::IntfStatusSm1Is(st, this, k); });
  } else {
    // The child still has its parent here, so its withdrawal sends the one event that marks the
    // departed interface.
    children.del(k);
  }
}

void EthIntfStatusDirChangeSm::EthIntfStatusDirSm0::onInput(Zel::AttrId attr, Zel::Change const &c) {
  // Notifications of other attributes, or without an interface key, are ignored.
  if (attr == Dir::attrIntfStatus_ && c.keyIs<Nivo::IntfId>()) scan0.handleKey(c.key<Nivo::IntfId>());
}

EthIntfStatusDirChangeSm::EthIntfStatusDirChangeSm(Vorn::PtrConst<Dir> ethIntfStatusDir,
                                                   Vorn::Ptr<DirtyChangeSet> changeSet,
                                                   Quorx::SmControl const &quorrControl)
    : Quorx::Root(spec("Fanorel::Bridging::EthIntfStatusDirChangeSm"), quorrControl),
      ethIntfStatusDir_(std::move(ethIntfStatusDir)),
      changeSet_(std::move(changeSet)) {
  outputIs<Quorx::EventSinkOutput>("changeSetDirtyL1PortOutput");
  // ethIntfStatusDirSm0() casts slot 0 to this type, so the order of registration matters here
  // too.
  inputSlotIs(
      "ethIntfStatusDirSm0", [this] { return ethIntfStatusDir_.get(); },
      [this] { return EthIntfStatusDirSm0::EthIntfStatusDirSm0Is(ethIntfStatusDir_, this); });
  handleInitialized();
}

Vorn::Ptr<EthIntfStatusDirChangeSm> EthIntfStatusDirChangeSm::EthIntfStatusDirChangeSmIs(
    Vorn::PtrConst<Dir> ethIntfStatusDir, Vorn::Ptr<DirtyChangeSet> changeSet, Quorx::SmControl const &quorrControl) {
  auto sm = Vorn::make<EthIntfStatusDirChangeSm>(std::move(ethIntfStatusDir), std::move(changeSet), quorrControl);
  // As with the other two machines, callers of the factory receive a machine that is already
  // running.
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Both arguments are needed: the directory feeds the input slot and the change set is dereferenced
// with no further test when a mark is made.
void EthIntfStatusDirChangeSm::checkArgs() {
  checkArg(ethIntfStatusDir_ != nullptr, "ethIntfStatusDir");
  checkArg(changeSet_ != nullptr, "changeSet");
}

void EthIntfStatusDirChangeSm::eventToQuorx_pipeline0(
    Nivo::IntfId intfId, Zel::Optional<Vorn::PtrConst<::Interface::EthIntfStatus>> const &) {
  if (!open()) return;
  // The doubled braces are format escapes and print as single ones; intfId fills the one real
  // placeholder.
  QTRACE(7, "Line 15: from( ethIntfStatusDir.intfStatus[].{{ macActive }} ): intfId={}", intfId);
  // Interfaces already present at start are stopped here. Once the machine is ready, macActive
  // going down and up again passes twice and marks the port twice, as the value itself is not
  // compared.
  if (!Quorx::filter(*this, ready(), "this.ready")) return;
  QTRACE(7, "into( changeSet.dirtyL1Port ): inserting value={}", intfId);
  changeSet_->dirtyL1PortIs(intfId);
}

}  // namespace Fanorel::Bridging
