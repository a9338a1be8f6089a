/*
 * Turns changes in four inputs into one yes-or-no decision per VLAN and writes the result to the
 * policy. Nested input machines watch VLAN ports, gateway entries, VTI flags and the MLAG peer
 * link; a port or gateway change names one VLAN, while a VTI or peer link change fans out over the
 * VLANs in the status directory. These paths meet in eventToQuorx_pipeline0, which rereads the
 * inputs instead of trusting what the event carried, then inserts or deletes the policy entry. The
 * root machine holds the inputs and the policy, and the nested machines reach it through
 * machine(). Machines are constructed first and activated afterwards, and glueCreate decides
 * whether an existing root can be kept.
 */
#include "overlay/McastTunnelPolicySm.h"

#include <fmt/format.h>

#include "changes/MiraGlueService.h"
#include "nivo/IntfIdKinds.h"
#include "quorx/Pipeline.h"
#include "vesk/SafeRead.h"

namespace Irb::Multicast {

namespace {

// Prefix of the full names that the input machine constructors pass to their base class. It is a
// plain pointer, so each use wraps it in std::string before appending the class name.
constexpr char const *qc = "Irb::Multicast::QuorrCode::McastTunnelPolicySm::";

// A walk over the VTI statuses, a hash map kept in insertion order. A hash map cannot seek a
// key, so a resumed walk steps to its bookmark from the start; a bookmark that has gone restarts
// the walk at the first status, which only repeats idempotent events. The directory holds a
// handful of VXLAN interfaces.
class VtiWalk final : public Quorx::KeyWalk<Nivo::IntfId> {
 public:
  using Map = Vxlan::VtiStatusDir::VtiStatuses::container_type;
  // A null bookmark starts at the first status. Otherwise the cursor stops on the bookmark itself,
  // not after it: with keys A, B, C and bookmark B the walk yields B, C.
  VtiWalk(Map const &m, Nivo::IntfId const *from) : cursor_(m) {
    if (!from) return;
    while (!cursor_.done() && !(cursor_.key() == *from)) cursor_.advance();
    // Reaching the end means the bookmark was not found, so a fresh cursor replaces the spent one:
    // with keys A, B, C and a vanished bookmark X the walk yields A, B, C. For an empty map the
    // fresh cursor is done as well.
    if (cursor_.done()) cursor_ = Zel::Cursor<Map>(m);
  }
  bool done() override { return cursor_.done(); }
  Nivo::IntfId const &key() override {
    // The key is copied into a member because the method returns a reference. The next call to
    // key() overwrites it, so a caller that needs the key for longer must copy it.
    key_ = cursor_.key();
    return key_;
  }
  void advance() override { cursor_.advance(); }

 private:
  Zel::Cursor<Map> cursor_;
  Nivo::IntfId key_;
};

// Builds the view from a getter and not from a pointer. Each of the three callbacks calls the
// getter again, so it sees the collection as it is at that moment, including when there is none.
template <class Get>
Quorx::View<Nivo::IntfId> vtiView(Get get) {
  Quorx::View<Nivo::IntfId> v;
  v.walkFrom = [get](Nivo::IntfId const *from) -> std::unique_ptr<Quorx::KeyWalk<Nivo::IntfId>> {
    auto const *c = get();
    // Without a collection the walk is empty rather than null, so the caller can use it without a
    // test. Size and version are 0 in the same case.
    if (!c) return std::make_unique<Quorx::detail::EmptyWalk<Nivo::IntfId>>();
    return std::make_unique<VtiWalk>(c->container(), from);
  };
  v.size = [get]() -> std::size_t {
    auto const *c = get();
    return c ? c->size() : 0;
  };
  v.version = [get]() -> std::uint32_t {
    auto const *c = get();
    return c ? c->version() : 0;
  };
  return v;
}

// The glue service's creator: the machine over the mounted inputs and the local status's policy,
// kept while the five inputs are the same objects.
Fanorel::ErasedRef glueCreate(Fanorel::ErasedRef const &current, Fanorel::MiraMount const &mount,
                              Fanorel::LocalStatus const &localStatus, Quorx::SmControl const &control) {
  auto const &vlanStatusDir = mount.vlanStatusDir();
  auto const &gatewayStatus = mount.oismGatewayStatus();
  auto const &mlagStatus = mount.mlagStatus();
  auto const &vtiStatusDir = mount.vtiStatusDir();
  auto const &policy = localStatus.mcastTunnelPolicy();
  // One absent input or an absent policy is enough to return an empty reference, even when current
  // still holds a machine.
  if (!vlanStatusDir || !gatewayStatus || !mlagStatus || !vtiStatusDir || !policy) return {};
  // The comparison is by object, not by content. If, say, only the VTI directory was replaced by
  // another object, the old machine would go on watching the former one, so a new machine is
  // built.
  if (auto const m = current.get<McastTunnelPolicySm>();
      m && m->vlanStatusDir() == vlanStatusDir && m->gatewayStatus() == gatewayStatus &&
      m->mlagStatus() == mlagStatus && m->vtiStatusDir() == vtiStatusDir && m->policy() == policy) {
    // A kept machine still receives the control of this call, because the control is not among the
    // compared objects and may differ from the one it was built with.
    m->quorrControlIs(control);
    return current;
  }
  Fanorel::ErasedRef fresh;
  fresh.is(McastTunnelPolicySm::McastTunnelPolicySmIs(vlanStatusDir, gatewayStatus, mlagStatus, vtiStatusDir, policy,
                                                      control));
  return fresh;
}

}  // namespace

// Passes on the address of glueCreate, which sits in the unnamed namespace and cannot be named
// from other source files.
void installTunnelPolicySm() { Fanorel::MiraGlueService::tunnelPolicySmCreatorIs(&glueCreate); }

// Stops at the first port that passes the filters. With member ports CPU, P and E and peer link P,
// the CPU and P are skipped and E gives true; without E the result is false.
bool McastTunnelPolicySmHelper::vlanHasEdgePorts(Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                                 Zel::Optional<Nivo::IntfId> peerLink) {
  if (!vlanStatus) return false;
  // Membership alone counts: the port's status value is not looked at, so a change in that value
  // cannot alter the answer.
  for (auto const &[port, status] : vlanStatus->vlanPortStatus()) {
    if (Nivo::CpuIntfId::isCpuIntfId(port) || Nivo::VxlanTunnelIntfId::isVxlanTunnelIntfId(port) ||
        Nivo::MplsTrunkIntfId::isMplsTrunkIntfId(port))
      continue;
    // With no peer link given, the port that would be the peer link counts as an edge port like
    // any other. The answer therefore depends on the MLAG status too, which is why a peer link
    // change makes the machine review its VLANs.
    if (peerLink.has_value() && port == peerLink.value()) continue;
    return true;
  }
  return false;
}

// ---- vlanStatusDir.vlanStatus[].vlanPortStatus[] ----

Vorn::Ptr<McastTunnelPolicySm::VlanStatusSm1> McastTunnelPolicySm::VlanStatusSm1::VlanStatusSm1Is(
    Vorn::PtrConst<Bridging::VlanStatus> en, Quorx::InputSm *parent, Bridging::VlanId key) {
  // Notification is switched on only after make has returned, so the object is complete and owned
  // by a Ptr before it becomes active. The other input machines and the root follow the same two
  // steps.
  auto sm = Vorn::make<VlanStatusSm1>(std::move(en), parent, key);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// A child of the directory machine: it passes a null root and its parent to the base class, and
// gives its scan no stream index, since it is reached through the parent's scan.
McastTunnelPolicySm::VlanStatusSm1::VlanStatusSm1(Vorn::PtrConst<Bridging::VlanStatus> en, Quorx::InputSm *parent,
                                                  Bridging::VlanId key)
    : Quorx::InputSmOf<Bridging::VlanStatus>(nullptr, parent, std::string(qc) + "VlanStatusSm1", std::move(en)),
      smKey(key),
      scan0(*this, 0, std::nullopt,
            {Quorx::orderedView<Nivo::IntfId>([this] { return this->en() ? &this->en()->vlanPortStatus() : nullptr; }),
             [this](Nivo::IntfId const &port) { handleVlanPortStatus0(port); }, nullptr,
             [this](Nivo::IntfId const &port) {
               // The withdraw hook sends the port without a status and does not read the entity.
               // The decision looks up the VLAN again anyway.
               if (machine()) machine()->eventToVlanStatusStream(smKey, port, {});
             },
             "vlanPortStatus"}) {
  // Stays in the constructor body, where the key and the scan are already built. The other
  // constructors also make this call last.
  handleInitialized();
}

void McastTunnelPolicySm::VlanStatusSm1::handleVlanPortStatus0(Nivo::IntfId port) {
  if (!machine() || !en()) return;
  // A null result means the port is no longer a member. The event is still sent, with an empty
  // status, because losing its last edge port can turn a VLAN from allowed to not allowed.
  Bridging::VlanPortStatus const *status = en()->vlanPortStatus(port);
  machine()->eventToVlanStatusStream(smKey, port,
                                     status ? Zel::Optional<Bridging::VlanPortStatus>(*status)
                                            : Zel::Optional<Bridging::VlanPortStatus>());
}

void McastTunnelPolicySm::VlanStatusSm1::onInput(Zel::AttrId attr, Zel::Change const &c) {
  // Changes to other attributes, or without a port key, are ignored. Matching ones go through the
  // scan rather than straight to the handler, so the scan knows about the key.
  if (attr == Bridging::VlanStatus::attrVlanPortStatus_ && c.keyIs<Nivo::IntfId>())
    scan0.handleKey(c.key<Nivo::IntfId>());
}

Vorn::Ptr<McastTunnelPolicySm::VlanStatusDirSm0> McastTunnelPolicySm::VlanStatusDirSm0::VlanStatusDirSm0Is(
    Vorn::PtrConst<Bridging::VlanStatusDir> en, McastTunnelPolicySm *root) {
  auto sm = Vorn::make<VlanStatusDirSm0>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// The child collection is declared before scan0 in the class and so is constructed first; the
// scan's callbacks use it. The stream name must match one in the list that the root's constructor
// gives to Quorx::Root.
McastTunnelPolicySm::VlanStatusDirSm0::VlanStatusDirSm0(Vorn::PtrConst<Bridging::VlanStatusDir> en,
                                                        McastTunnelPolicySm *root)
    : Quorx::InputSmOf<Bridging::VlanStatusDir>(root, nullptr, std::string(qc) + "VlanStatusDirSm0", std::move(en)),
      childSmVlanStatusBridgingVlanStatusPtrConst(*this),
      scan0(*this, 0, root->streamIndex("vlanStatusStream"),
            {Quorx::orderedView<Bridging::VlanId>([this] { return this->en() ? &this->en()->vlanStatus() : nullptr; }),
             [this](Bridging::VlanId const &k) { handleVlanStatus0(k); },
             [this](Bridging::VlanId const &k) -> Quorx::ScanLevel * {
               // Lets the scan descend from a VLAN to its ports. A VLAN without a child machine
               // yields null, meaning there is no lower level to scan.
               VlanStatusSm1 *c = childSmVlanStatusBridgingVlanStatusPtrConst.get(k);
               return c ? &c->scan0 : nullptr;
             },
             nullptr, "vlanStatus"}) {
  handleInitialized();
}

// Brings the child in line with the directory, then reports the VLAN. If VLAN 100 is removed, its
// child is deleted, the event names 100, and the decision finds no status and deletes the policy
// entry.
void McastTunnelPolicySm::VlanStatusDirSm0::handleVlanStatus0(Bridging::VlanId k) {
  if (!en()) return;
  if (Vorn::PtrConst<Bridging::VlanStatus> const status = en()->vlanStatus(k)) {
    childSmVlanStatusBridgingVlanStatusPtrConst.is(k, status.get(),
                                                   [&] { return VlanStatusSm1::VlanStatusSm1Is(status, this, k); });
  } else {
    childSmVlanStatusBridgingVlanStatusPtrConst.del(k);
  }
  // The VLAN itself: a status with no ports sends no port event when it comes or goes, and
  // whether the VLAN has a status is part of the decision.
  if (machine()) machine()->eventToVlanStatusStream(k, {}, {});
}

void McastTunnelPolicySm::VlanStatusDirSm0::onInput(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == Bridging::VlanStatusDir::attrVlanStatus_ && c.keyIs<Bridging::VlanId>())
    scan0.handleKey(c.key<Bridging::VlanId>());
}

// ---- gatewayStatus.vlanStatus[] ----

Vorn::Ptr<McastTunnelPolicySm::GatewayStatusSm2> McastTunnelPolicySm::GatewayStatusSm2::GatewayStatusSm2Is(
    Vorn::PtrConst<GatewayEsStatus> en, McastTunnelPolicySm *root) {
  auto sm = Vorn::make<GatewayStatusSm2>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Gateway entries have no child machines, so one scan covers the table. Its keys are extended VLAN
// ids, which may lie outside the plain VLAN range; the decision sorts those out.
McastTunnelPolicySm::GatewayStatusSm2::GatewayStatusSm2(Vorn::PtrConst<GatewayEsStatus> en, McastTunnelPolicySm *root)
    : Quorx::InputSmOf<GatewayEsStatus>(root, nullptr, std::string(qc) + "GatewayStatusSm2", std::move(en)),
      scan1(*this, 1, root->streamIndex("gatewayStream"),
            {Quorx::tableView<Bridging::ExtendedVlanId>(
                 [this] { return this->en() ? &this->en()->vlanStatusColl() : nullptr; }),
             [this](Bridging::ExtendedVlanId const &k) { handleVlanStatus1(k); }, nullptr,
             [this](Bridging::ExtendedVlanId const &k) {
               if (machine()) machine()->eventToGatewayStream(k, {});
             },
             "vlanStatus"}) {
  handleInitialized();
}

void McastTunnelPolicySm::GatewayStatusSm2::handleVlanStatus1(Bridging::ExtendedVlanId k) {
  if (!machine() || !en()) return;
  // A corrupted read is reported to the table (the scan sees it and stays incomplete) and
  // counts as no entry.
  GatewayEsVlanStatus const *entry = ZelSharedMem::lookupInPlace(en()->vlanStatusColl(), k);
  // The entry is carried for the trace line only; eventToGatewayStream passes on just the key. A
  // missing entry must still send an event, as the gateway may have been the VLAN's only reason to
  // be allowed.
  machine()->eventToGatewayStream(k, entry ? Zel::Optional<GatewayEsVlanStatus>(*entry)
                                           : Zel::Optional<GatewayEsVlanStatus>());
}

void McastTunnelPolicySm::GatewayStatusSm2::onInput(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == GatewayEsStatus::attrVlanStatus_ && c.keyIs<Bridging::ExtendedVlanId>())
    scan1.handleKey(c.key<Bridging::ExtendedVlanId>());
}

// ---- vtiStatusDir.vtiStatus[].vtepToVtepBridging ----

Vorn::Ptr<McastTunnelPolicySm::VtiStatusSm4> McastTunnelPolicySm::VtiStatusSm4::VtiStatusSm4Is(
    Vorn::PtrConst<Vxlan::VtiStatus> en, Quorx::InputSm *parent, Nivo::IntfId key) {
  auto sm = Vorn::make<VtiStatusSm4>(std::move(en), parent, key);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Watches a single flag, so it uses a scalar scan with a send hook and a withdraw hook instead of
// a keyed view.
McastTunnelPolicySm::VtiStatusSm4::VtiStatusSm4(Vorn::PtrConst<Vxlan::VtiStatus> en, Quorx::InputSm *parent,
                                                Nivo::IntfId key)
    : Quorx::InputSmOf<Vxlan::VtiStatus>(nullptr, parent, std::string(qc) + "VtiStatusSm4", std::move(en)),
      smKey(key),
      scan2(*this, 2, std::nullopt,
            {[this] { handleVtepToVtepBridging2(); },
             [this] {
               if (machine()) machine()->eventToQuorx_stream0(smKey, {});
             },
             true}) {
  handleInitialized();
}

void McastTunnelPolicySm::VtiStatusSm4::handleVtepToVtepBridging2() {
  if (!machine() || !en()) return;
  machine()->eventToQuorx_stream0(smKey, Zel::Optional<bool>(en()->vtepToVtepBridging()));
}

void McastTunnelPolicySm::VtiStatusSm4::onInput(Zel::AttrId attr, Zel::Change const &) {
  // The flag is a single value without a key, so the change itself is not examined and the handler
  // reads the current value from the entity.
  if (attr == Vxlan::VtiStatus::attrVtepToVtepBridging_) handleVtepToVtepBridging2();
}

Vorn::Ptr<McastTunnelPolicySm::VtiStatusDirSm3> McastTunnelPolicySm::VtiStatusDirSm3::VtiStatusDirSm3Is(
    Vorn::PtrConst<Vxlan::VtiStatusDir> en, McastTunnelPolicySm *root) {
  auto sm = Vorn::make<VtiStatusDirSm3>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

McastTunnelPolicySm::VtiStatusDirSm3::VtiStatusDirSm3(Vorn::PtrConst<Vxlan::VtiStatusDir> en,
                                                      McastTunnelPolicySm *root)
    : Quorx::InputSmOf<Vxlan::VtiStatusDir>(root, nullptr, std::string(qc) + "VtiStatusDirSm3", std::move(en)),
      childSmVtiStatusVxlanVtiStatusPtrConst(*this),
      scan2(*this, 2, root->streamIndex("quorx_stream0"),
            {vtiView([this] { return this->en() ? &this->en()->vtiStatus() : nullptr; }),
             [this](Nivo::IntfId const &k) { handleVtiStatus2(k); },
             [this](Nivo::IntfId const &k) -> Quorx::ScanLevel * {
               VtiStatusSm4 *c = childSmVtiStatusVxlanVtiStatusPtrConst.get(k);
               return c ? &c->scan2 : nullptr;
             },
             nullptr, "vtiStatus"}) {
  handleInitialized();
}

// Sends no event of its own, in contrast to handleVlanStatus0: events about a VTI come from the
// child machine, through its scan2 and its onInput.
void McastTunnelPolicySm::VtiStatusDirSm3::handleVtiStatus2(Nivo::IntfId k) {
  if (!en()) return;
  // A key that is not found and a key that holds a null pointer are treated alike: the child is
  // deleted.
  if (auto const *found = en()->vtiStatus().find(k); found && *found) {
    // Holds its own Ptr to the status, so the code below does not depend on the map slot that
    // found points to.
    Vorn::PtrConst<Vxlan::VtiStatus> const status = *found;
    childSmVtiStatusVxlanVtiStatusPtrConst.is(k, status.get(),
                                              [&] { return VtiStatusSm4::VtiStatusSm4Is(status, this, k); });
  } else {
    childSmVtiStatusVxlanVtiStatusPtrConst.del(k);
  }
}

void McastTunnelPolicySm::VtiStatusDirSm3::onInput(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == Vxlan::VtiStatusDir::attrVtiStatus_ && c.keyIs<Nivo::IntfId>()) scan2.handleKey(c.key<Nivo::IntfId>());
}

// ---- mlagStatus.peerLinkIntf ----

Vorn::Ptr<McastTunnelPolicySm::MlagStatusSm5> McastTunnelPolicySm::MlagStatusSm5::MlagStatusSm5Is(
    Vorn::PtrConst<Mlag::Status> en, McastTunnelPolicySm *root) {
  auto sm = Vorn::make<MlagStatusSm5>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

McastTunnelPolicySm::MlagStatusSm5::MlagStatusSm5(Vorn::PtrConst<Mlag::Status> en, McastTunnelPolicySm *root)
    : Quorx::InputSmOf<Mlag::Status>(root, nullptr, std::string(qc) + "MlagStatusSm5", std::move(en)),
      scan3(*this, 3, root->streamIndex("quorx_stream1"),
            {// A reference: sent by a scan and withdrawn only while it is set.
             [this] {
               // An unset peer link sends nothing from the scan. VLANs decided through the other
               // streams read the link themselves and see that it is unset.
               if (machine() && machine()->peerLink().has_value()) handlePeerLinkIntf3();
             },
             [this] {
               if (machine() && machine()->peerLink().has_value()) machine()->eventToQuorx_stream1({});
             },
             true}) {
  handleInitialized();
}

void McastTunnelPolicySm::MlagStatusSm5::handlePeerLinkIntf3() {
  // Reads the link through the root's peerLink(), the same call the decision makes, so both treat
  // an unset link the same way.
  if (machine()) machine()->eventToQuorx_stream1(machine()->peerLink());
}

void McastTunnelPolicySm::MlagStatusSm5::onInput(Zel::AttrId attr, Zel::Change const &) {
  // Unlike the scan hooks, this path has no test for a set link, because clearing it matters too.
  // When link P is cleared, a VLAN whose only port is P gains an edge port and becomes allowed.
  if (attr == Mlag::Status::attrPeerLink_) handlePeerLinkIntf3();
}

// ---- the machine ----

McastTunnelPolicySm::McastTunnelPolicySm(Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir,
                                         Vorn::PtrConst<GatewayEsStatus> gatewayStatus,
                                         Vorn::PtrConst<Mlag::Status> mlagStatus,
                                         Vorn::PtrConst<Vxlan::VtiStatusDir> vtiStatusDir,
                                         Vorn::Ptr<McastTunnelPolicy> policy, Quorx::SmControl const &quorrControl)
    : Quorx::Root({"Irb::Multicast::McastTunnelPolicySm",
                   true,
                   {"quorx_stream1", "quorx_stream0", "gatewayStream", "vlanStatusStream"}},
                  quorrControl),
      vlanStatusDir_(std::move(vlanStatusDir)),
      gatewayStatus_(std::move(gatewayStatus)),
      mlagStatus_(std::move(mlagStatus)),
      vtiStatusDir_(std::move(vtiStatusDir)),
      policy_(std::move(policy)) {
  // The hooks let the output list the policy's entries and delete one by key, which the clean-up
  // at start needs. If the policy still holds VLANs 10 and 20 and the second pass names only 10,
  // the entry for 20 is removed.
  output_ = outputIs<Output>(
      "policyIngressVlanAllowedOutput", Quorx::Feeds::all(),
      Output::Hooks{Quorx::orderedView<Bridging::ExtendedVlanId>(
                        [this] { return policy_ ? &policy_->ingressVlanAllowed() : nullptr; }),
                    [this](Bridging::ExtendedVlanId const &k) { policy_->ingressVlanAllowedDel(k); }});
  // The input machines in declaration order, which is also the order of the second pass.
  inputSlotIs(
      "mlagStatusSm5", [this] { return mlagStatus_.get(); },
      [this] { return MlagStatusSm5::MlagStatusSm5Is(mlagStatus_, this); });
  // The order of these calls also fixes the slot numbers. The accessors in the header static_cast
  // inputSm(0) to MlagStatusSm5, 1 to GatewayStatusSm2, 2 to VtiStatusDirSm3 and 3 to
  // VlanStatusDirSm0, so a reordering here must be matched there or the casts name the wrong type.
  inputSlotIs(
      "gatewayStatusSm2", [this] { return gatewayStatus_.get(); },
      [this] { return GatewayStatusSm2::GatewayStatusSm2Is(gatewayStatus_, this); });
  inputSlotIs(
      "vtiStatusDirSm3", [this] { return vtiStatusDir_.get(); },
      [this] { return VtiStatusDirSm3::VtiStatusDirSm3Is(vtiStatusDir_, this); });
  inputSlotIs(
      "vlanStatusDirSm0", [this] { return vlanStatusDir_.get(); },
      [this] { return VlanStatusDirSm0::VlanStatusDirSm0Is(vlanStatusDir_, this); });
  // Comes after the output and the four slots are registered, so they are in place when
  // initialization is reported.
  handleInitialized();
}

// Switches notification off while the inputs, the policy and this class's overrides still exist.
// By the time the base destructor runs, those members are gone.
McastTunnelPolicySm::~McastTunnelPolicySm() { hasNotificationActiveIs(false); }

Vorn::Ptr<McastTunnelPolicySm> McastTunnelPolicySm::McastTunnelPolicySmIs(
    Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir, Vorn::PtrConst<GatewayEsStatus> gatewayStatus,
    Vorn::PtrConst<Mlag::Status> mlagStatus, Vorn::PtrConst<Vxlan::VtiStatusDir> vtiStatusDir,
    Vorn::Ptr<McastTunnelPolicy> policy, Quorx::SmControl const &quorrControl) {
  auto sm = Vorn::make<McastTunnelPolicySm>(std::move(vlanStatusDir), std::move(gatewayStatus), std::move(mlagStatus),
                                            std::move(vtiStatusDir), std::move(policy), quorrControl);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Names all five arguments as required. The review and the decision dereference the VLAN
// directory, the gateway status and the policy without a null test of their own.
void McastTunnelPolicySm::checkArgs() {
  checkArg(vlanStatusDir_ != nullptr, "vlanStatusDir");
  checkArg(gatewayStatus_ != nullptr, "gatewayStatus");
  checkArg(mlagStatus_ != nullptr, "mlagStatus");
  checkArg(vtiStatusDir_ != nullptr, "vtiStatusDir");
  checkArg(policy_ != nullptr, "policy");
}

Zel::Optional<Nivo::IntfId> McastTunnelPolicySm::peerLink() const {
  Nivo::IntfId const link = mlagStatus_ ? mlagStatus_->peerLink() : Nivo::IntfId();
  // An interface id that tests false stands for no peer link and becomes an empty optional, so
  // vlanHasEdgePorts does not compare ports with a null id.
  return link ? Zel::Optional<Nivo::IntfId>(link) : Zel::Optional<Nivo::IntfId>();
}

bool McastTunnelPolicySm::vtepToVtepBridging() const {
  // Built once, on the first call, because this runs inside the per-VLAN decision.
  static Nivo::IntfId const vxlan1 = McastTunnelPolicy::vxlan1Intf();
  Vxlan::VtiStatus const *vti = vtiStatusDir_ ? vtiStatusDir_->vtiStatus(vxlan1) : nullptr;
  // A missing directory or a missing status for this one interface counts as bridging off. Flags
  // of other VTIs have no influence.
  return vti && vti->vtepToVtepBridging();
}

void McastTunnelPolicySm::eventToVlanStatusStream(Bridging::VlanId vlanId, Zel::Optional<Nivo::IntfId> const &port,
                                                  Zel::Optional<Bridging::VlanPortStatus> const &portStatus) {
  if (!open()) return;
  QTRACE(7, "vlanStatusStream = from( vlanStatusDir.vlanStatus[].vlanPortStatus[] ): vlanId={} port={} portStatus={}",
         vlanId, port, portStatus);
  // The port and its status end here. The VLAN id is widened to the extended type so that port,
  // gateway and review events share one key: a port change in VLAN 100 and a gateway change for
  // 100 lead to the same decision.
  eventToQuorx_pipeline0(Bridging::ExtendedVlanId(vlanId));
}

void McastTunnelPolicySm::eventToGatewayStream(Bridging::ExtendedVlanId eVlanId,
                                               Zel::Optional<GatewayEsVlanStatus> const &entry) {
  if (!open()) return;
  QTRACE(7, "gatewayStream = from( gatewayStatus.vlanStatus[] ): eVlanId={} entry={}", eVlanId, entry);
  eventToQuorx_pipeline0(eVlanId);
}

void McastTunnelPolicySm::eventToQuorx_stream0(Nivo::IntfId vti, Zel::Optional<bool> const &vtepToVtepBridging) {
  if (!open()) return;
  QTRACE(7, "Line 30: from( vtiStatusDir.vtiStatus[].vtepToVtepBridging ): vti={} vtepToVtepBridging={}", vti,
         vtepToVtepBridging);
  // The event drops which VTI changed, since the flag affects every VLAN at once. A change on an
  // interface other than the one vtepToVtepBridging() reads also causes a review, which then
  // leaves that part of the rule unchanged.
  eventToVlanReviewStream(::QuorrCode::Unit());
}

void McastTunnelPolicySm::eventToQuorx_stream1(Zel::Optional<Nivo::IntfId> const &peerLink) {
  if (!open()) return;
  QTRACE(7, "Line 30: from( mlagStatus.peerLinkIntf ): peerLinkIntf={}", peerLink);
  eventToVlanReviewStream(::QuorrCode::Unit());
}

// Runs the decision once per VLAN that has a status: with VLANs 10, 20 and 30 in the directory,
// one peer link change gives three decisions. A VLAN known only to the gateway is not visited, and
// need not be, because without a status it is not allowed whatever the flag or the link says.
void McastTunnelPolicySm::eventToVlanReviewStream(::QuorrCode::Unit) {
  if (!open()) return;
  QTRACE(7, "vlanReviewStream = merge( quorx_stream0, quorx_stream1 ):");
  using Statuses = Bridging::VlanStatusDir::VlanStatuses::container_type;
  Statuses const &statuses = vlanStatusDir_->vlanStatus().container();
  QTRACE(6, " foreach( vlanStatusDir.vlanStatus ) flattening {} elements", statuses.size());
  // A cursor: the decision publishes policy changes, whose reactions may change the directory.
  for (Zel::Cursor<Statuses> c(statuses); !c.done(); c.advance()) {
    // The id is copied out of the entry, so it stays valid if a reaction to the decision removes
    // that entry.
    Bridging::VlanId const vlan = c.entry().first;
    QTRACE(9, "Flattening element: {}", vlan);
    eventToQuorx_pipeline0(Bridging::ExtendedVlanId(vlan));
  }
}

void McastTunnelPolicySm::eventToQuorx_pipeline0(Bridging::ExtendedVlanId eVlanId) {
  if (!open()) return;
  QTRACE(7, "Line 35: merge( vlanStatusStream, gatewayStream, vlanReviewStream ): eVlanId={}", eVlanId);
  // Only the gateway table, keyed by extended VLAN, can name an id that is no VLAN; the policy
  // holds VLANs only.
  auto const vlan = drops().convert("gateway VLAN", [&] { return Bridging::VlanId(eVlanId.value()); });
  if (!vlan) return;
  // Marks the VLAN before the outcome is known. The early return for an unreadable gateway table
  // depends on this: an unmarked entry would be removed as stale at start, although the decision
  // meant to leave it alone.
  output_->markSeen(eVlanId);
  bool allowed = false;
  // Without a VLAN status, allowed stays false and the entry is deleted, even if the gateway table
  // lists the VLAN.
  if (Vorn::PtrConst<Bridging::VlanStatus> const status = vlanStatusDir_->vlanStatus(*vlan)) {
    // The gateway table is consulted only if neither an edge port nor bridging settles the matter,
    // so a corrupted table cannot hold up a VLAN that is allowed for one of those reasons.
    allowed = McastTunnelPolicySmHelper::vlanHasEdgePorts(status, peerLink()) || vtepToVtepBridging();
    if (!allowed) {
      auto const &gateway = gatewayStatus_->vlanStatusColl();
      // The boolean from the lookup cannot tell a missing entry from an unreadable one, so the
      // counter is compared before and after. A count of 7 both times makes false mean not listed;
      // 7 then 8 means the read failed and its answer is discarded.
      std::uint64_t const corruptions = gateway.corruptionCount();
      allowed = ZelSharedMem::contains(gateway, eVlanId);
      // An unreadable gateway table decides nothing: the entry keeps its state until a readable
      // event names the VLAN again.
      if (gateway.corruptionCount() != corruptions) {
        drops().drop("policy decision", fmt::format("the gateway status of VLAN {} could not be read", eVlanId));
        return;
      }
    }
  }
  // For a VLAN whose only port is the CPU, with bridging off, a gateway entry leads to an
  // insertion here. When that entry goes away, the next event for the VLAN finds no reason left
  // and takes the other branch.
  if (allowed) {
    QTRACE(7, "into( policy.ingressVlanAllowed[ eVlanId ] ): inserting k1={}", eVlanId);
    policy_->ingressVlanAllowedIs(eVlanId);
  } else {
    QTRACE(7, "into( policy.ingressVlanAllowed[ eVlanId ] ): deleting k1={}", eVlanId);
    // Also runs for a VLAN that has no policy entry, for example one that was never allowed.
    policy_->ingressVlanAllowedDel(eVlanId);
  }
}

}  // namespace Irb::Multicast
