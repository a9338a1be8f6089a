#pragma once
// Fanorel::VxlanStatusChangeSm: once ready, marks VLANs dirty in a change set when VXLAN's
// view of them changes in the VXLAN enabled status:
//
//   Line 15: from( vxlanStatus.vlanToVniMap[] ) filter( this.ready ) into( changeSet.dirtyVlan )
//   Line 21: from( vxlanStatus.vrfToSBDVlan[] ) filter( this.ready ) old, new SBD VLAN into( changeSet.dirtyVlan )
//   Line 35: from( vxlanStatus.decapUcastMcastFloodsetExcludeCpu ) filter( this.ready )
//            foreach( vxlanStatus.vlanToVniMap ) into( changeSet.dirtyVlan )
//
// The contents present at creation mark nothing. The VNI-map keys are the agent's raw numbers: a
// key outside 1 to 4094 is dropped, counted and traced (an SBD VLAN out of range is skipped
// silently, as a VRF without SBD). Synchronous by default (the service's control): ready before
// its creator returns; with an asynchronous control it scans in the tasks
// "Fanorel::Vxlan::VxlanStatusChangeSm-VxlanStatusSm0InputScanTask<n>", n = 0, 1, 2.
//
// It lives in Fanorel itself, not in a nested Vxlan namespace, which would hide the VXLAN package's
// ::Vxlan from every Fanorel source that sees this header; its traces and task names keep the
// machine's full name "Fanorel::Vxlan::VxlanStatusChangeSm".
//
//   auto sm = Fanorel::VxlanStatusChangeSm::VxlanStatusChangeSmIs(enabled, ls->dirtyChangeSet(), c);

#include <cstdint>
#include <optional>

#include "pkg/vxlan/EnabledStatus.h"
#include "quorx/CollectionScan.h"
#include "quorx/Root.h"
#include "state/dirty/DirtyChangeSet.h"
#include "zel/Optional.h"

namespace Fanorel {

class VxlanStatusChangeSm : public Quorx::Root {
 public:
  using EnabledStatus = ::Vxlan::EnabledStatus;

  // Fanorel::Vxlan::QuorrCode::VxlanStatusChangeSm::VxlanStatusSm0: the input machine, one scan per source.
  class VxlanStatusSm0 : public Quorx::InputSmOf<EnabledStatus> {
   public:
    static Vorn::Ptr<VxlanStatusSm0> VxlanStatusSm0Is(Vorn::PtrConst<EnabledStatus> en, VxlanStatusChangeSm *root);
    VxlanStatusSm0(Vorn::PtrConst<EnabledStatus> en, VxlanStatusChangeSm *root);
    VxlanStatusChangeSm *machine() const { return static_cast<VxlanStatusChangeSm *>(root()); }
    void handleVlanToVniMap0(std::uint16_t key);
    void handleVrfToSBDVlan1(L3::VrfName const &key);
    void handleDecapUcastMcastFloodsetExcludeCpu2();

    Quorx::CollectionScan<std::uint16_t> scan0;
    Quorx::CollectionScan<L3::VrfName> scan1;
    Quorx::ScalarScan scan2;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;

   private:
    // A notification's previous SBD VLAN, while its per-key handler runs (a scan has none).
    std::optional<Zel::Optional<std::uint16_t>> reactionOld_;
  };

  VxlanStatusChangeSm(Vorn::PtrConst<EnabledStatus> vxlanStatus, Vorn::Ptr<DirtyChangeSet> changeSet,
                      Quorx::SmControl const &quorrControl);
  ~VxlanStatusChangeSm() override;
  static Vorn::Ptr<VxlanStatusChangeSm> VxlanStatusChangeSmIs(Vorn::PtrConst<EnabledStatus> vxlanStatus,
                                                              Vorn::Ptr<DirtyChangeSet> changeSet,
                                                              Quorx::SmControl const &quorrControl);

  Vorn::PtrConst<EnabledStatus> const &vxlanStatus() const noexcept { return vxlanStatus_; }
  Vorn::Ptr<DirtyChangeSet> const &changeSet() const noexcept { return changeSet_; }
  VxlanStatusSm0 *vxlanStatusSm0() const { return static_cast<VxlanStatusSm0 *>(inputSm(0)); }

  // The pipeline entries.
  void eventToQuorx_pipeline0(std::uint16_t vlan, Zel::Optional<std::uint32_t> const &vni);
  void eventToQuorx_pipeline1(L3::VrfName const &vrf, Zel::Optional<std::uint16_t> const &oldSbd,
                              Zel::Optional<std::uint16_t> const &newSbd);
  void eventToQuorx_pipeline2(bool);

 protected:
  void checkArgs() override;

 private:
  // A VNI-map key as a VLAN; outside 1 to 4094 dropped, counted and traced.
  std::optional<Bridging::VlanId> vniMapVlan(std::uint16_t key);
  void mark(Bridging::VlanId vlan);

  Vorn::PtrConst<EnabledStatus> const vxlanStatus_;
  Vorn::Ptr<DirtyChangeSet> const changeSet_;
};

inline Vorn::Ptr<VxlanStatusChangeSm> vxlanStatusChangeSmFactory(Vorn::PtrConst<::Vxlan::EnabledStatus> vxlanStatus,
                                                                 Vorn::Ptr<DirtyChangeSet> changeSet,
                                                                 Quorx::SmControl const &control) {
  return VxlanStatusChangeSm::VxlanStatusChangeSmIs(std::move(vxlanStatus), std::move(changeSet), control);
}

}  // namespace Fanorel
