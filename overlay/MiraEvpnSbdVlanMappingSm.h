#pragma once
// Fanorel::MiraEvpnSbdVlanMappingSm: once ready, marks a VLAN dirty in the family's change set on
// every change of the VLAN's entry in the IRB multicast status's VLAN-to-SBD table (added, SBD
// VLAN changed, removed, or notified unchanged). The entries present at creation mark nothing;
// the SBD VLANs are never marked.
//
//   Line 14: from( irbStatus.vlanToSbd[] ) filter( this.ready ) into( dirtyChangeSet.dirtyVlan )
//
// Synchronous by default (the container's control): ready before its creator returns. With an
// asynchronous control it scans in the task "Fanorel::MiraEvpnSbdVlanMappingSm-IrbStatusSm0InputScanTask0".
//
//   auto sm = MiraEvpnSbdVlanMappingSm::MiraEvpnSbdVlanMappingSmIs(afMount->irbStatus(), afLocal->afDirtySet(), c);

#include "pkg/irb/McastIrbStatus.h"
#include "quorx/CollectionScan.h"
#include "quorx/Pipeline.h"
#include "quorx/Root.h"
#include "state/dirty/DirtyChangeSet.h"
#include "zel/Optional.h"

namespace Fanorel {

class MiraEvpnSbdVlanMappingSm : public Quorx::Root {
 public:
  using VlanToSbd = Irb::Multicast::VlanToSbd;

  // Fanorel::QuorrCode::MiraEvpnSbdVlanMappingSm::IrbStatusSm0: the input machine of irbStatus.
  class IrbStatusSm0 : public Quorx::InputSmOf<Irb::Multicast::McastIrbStatus> {
   public:
    static Vorn::Ptr<IrbStatusSm0> IrbStatusSm0Is(Vorn::PtrConst<Irb::Multicast::McastIrbStatus> en,
                                                  MiraEvpnSbdVlanMappingSm *root);
    IrbStatusSm0(Vorn::PtrConst<Irb::Multicast::McastIrbStatus> en, MiraEvpnSbdVlanMappingSm *root);
    MiraEvpnSbdVlanMappingSm *machine() const { return static_cast<MiraEvpnSbdVlanMappingSm *>(root()); }
    // The VLAN's current entry (none when deleted, or when the table is unreadable).
    void handleVlanToSbd0(Bridging::VlanId vlan);

    Quorx::CollectionScan<Bridging::VlanId> scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  MiraEvpnSbdVlanMappingSm(Vorn::PtrConst<Irb::Multicast::McastIrbStatus> irbStatus,
                           Vorn::Ptr<DirtyChangeSet> dirtyChangeSet, Quorx::SmControl const &quorrControl);
  static Vorn::Ptr<MiraEvpnSbdVlanMappingSm> MiraEvpnSbdVlanMappingSmIs(
      Vorn::PtrConst<Irb::Multicast::McastIrbStatus> irbStatus, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet,
      Quorx::SmControl const &quorrControl);

  Vorn::PtrConst<Irb::Multicast::McastIrbStatus> const &irbStatus() const noexcept { return irbStatus_; }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  IrbStatusSm0 *irbStatusSm0() const { return static_cast<IrbStatusSm0 *>(inputSm(0)); }

  // The pipeline entry.
  void eventToQuorx_pipeline0(Bridging::VlanId vlan, Zel::Optional<VlanToSbd> const &entry);

 protected:
  void checkArgs() override;

 private:
  Vorn::PtrConst<Irb::Multicast::McastIrbStatus> const irbStatus_;
  Vorn::Ptr<DirtyChangeSet> const dirtyChangeSet_;
};

inline Vorn::Ptr<MiraEvpnSbdVlanMappingSm> miraEvpnSbdVlanMappingSmFactory(
    Vorn::PtrConst<Irb::Multicast::McastIrbStatus> irbStatus, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet,
    Quorx::SmControl const &quorrControl) {
  return MiraEvpnSbdVlanMappingSm::MiraEvpnSbdVlanMappingSmIs(std::move(irbStatus), std::move(dirtyChangeSet),
                                                              quorrControl);
}

}  // namespace Fanorel
