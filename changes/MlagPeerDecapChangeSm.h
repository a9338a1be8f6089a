#pragma once
// Fanorel::MlagPeerDecapChangeSm: marks dirty, for one address family, the underlay routes the
// MLAG peer sources: (P, G) for the peer's VTEP address P (type mlagVtepTypeDefault of the family's
// VXLAN MLAG collection) and the group G of every decapsulated underlay route.
//
//   vtep4Stream / vtep6Stream = from( vxlanMlagStatus.vtepTypeAddr[] / vtepTypeAddr6[] )   new, then old address
//   vtepStream = merge( vtep4Stream, vtep6Stream ), filter( this.ready ), foreach( decapConfig.decapRoute )
//   decapStream = from( decapConfig.decapRoute[] ), filter( this.ready ), filter( optAddr )
//   markDirtyStream = merge( vtepStream, decapStream ) into( changeSet.dirtyRoute )   a /32 or /128 (S,G)
//
// What the inputs hold at start is not marked.
//
//   auto sm = MlagPeerDecapChangeSm::MlagPeerDecapChangeSmIs(af, decapConfig, vxlanMlagStatus, changeSet, control);

#include "nivo/AddressFamily.h"
#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "pkg/vxlan/MlagStatus.h"
#include "quorx/CollectionScan.h"
#include "quorx/Pipeline.h"
#include "quorx/Root.h"
#include "state/dirty/DirtyChangeSet.h"

namespace Fanorel {

class MlagPeerDecapChangeSm : public Quorx::Root {
 public:
  using OptAddr = Zel::Optional<Vxlan::VtepTypeAddr>;

  class VxlanMlagStatusSm0 : public Quorx::InputSmOf<Vxlan::MlagStatus> {
   public:
    static Vorn::Ptr<VxlanMlagStatusSm0> VxlanMlagStatusSm0Is(Vorn::PtrConst<Vxlan::MlagStatus> en,
                                                               MlagPeerDecapChangeSm *root);
    VxlanMlagStatusSm0(Vorn::PtrConst<Vxlan::MlagStatus> en, MlagPeerDecapChangeSm *root);
    MlagPeerDecapChangeSm *machine() const { return static_cast<MlagPeerDecapChangeSm *>(root()); }
    // The reaction to a notification: the previous value it carries and the current entry.
    void handleVtepTypeAddr0Reactor(Vxlan::MlagVtepType key, Vxlan::VtepTypeAddr const *old);
    void handleVtepTypeAddr61Reactor(Vxlan::MlagVtepType key, Vxlan::VtepTypeAddr const *old);

    Quorx::CollectionScan<Vxlan::MlagVtepType> scan0;
    Quorx::CollectionScan<Vxlan::MlagVtepType> scan1;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  class DecapConfigSm1 : public Quorx::InputSmOf<Routing::Multicast::IpTunnelDecapConfig> {
   public:
    static Vorn::Ptr<DecapConfigSm1> DecapConfigSm1Is(Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> en,
                                                       MlagPeerDecapChangeSm *root);
    DecapConfigSm1(Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> en, MlagPeerDecapChangeSm *root);
    MlagPeerDecapChangeSm *machine() const { return static_cast<MlagPeerDecapChangeSm *>(root()); }

    Quorx::CollectionScan<Routing::Multicast::UnderlayRoute> scan2;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  MlagPeerDecapChangeSm(Nivo::AddressFamily af, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> decapConfig,
                        Vorn::PtrConst<Vxlan::MlagStatus> vxlanMlagStatus, Vorn::Ptr<DirtyChangeSet> changeSet,
                        Quorx::SmControl const &quorrControl);
  static Vorn::Ptr<MlagPeerDecapChangeSm> MlagPeerDecapChangeSmIs(
      Nivo::AddressFamily af, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> decapConfig,
      Vorn::PtrConst<Vxlan::MlagStatus> vxlanMlagStatus, Vorn::Ptr<DirtyChangeSet> changeSet,
      Quorx::SmControl const &quorrControl);

  Nivo::AddressFamily af() const noexcept { return af_; }
  Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> const &decapConfig() const noexcept { return decapConfig_; }
  Vorn::PtrConst<Vxlan::MlagStatus> const &vxlanMlagStatus() const noexcept { return vxlanMlagStatus_; }
  Vorn::Ptr<DirtyChangeSet> const &changeSet() const noexcept { return changeSet_; }
  DecapConfigSm1 *decapConfigSm1() const { return static_cast<DecapConfigSm1 *>(inputSm(0)); }
  VxlanMlagStatusSm0 *vxlanMlagStatusSm0() const { return static_cast<VxlanMlagStatusSm0 *>(inputSm(1)); }

  void eventToVtep4Stream(Vxlan::MlagVtepType vtepType, OptAddr const &optOldAddr, OptAddr const &optNewAddr);
  void eventToVtep6Stream(Vxlan::MlagVtepType vtepType, OptAddr const &optOldAddr, OptAddr const &optNewAddr);
  void eventToVtepStream(Vxlan::VtepTypeAddr const &peerAddr);
  void eventToDecapStream(Routing::Multicast::UnderlayRoute const &underlayRoute,
                          Zel::Optional<Routing::Multicast::IpTunnelDecapRoute> const &decapRoute);
  void eventToMarkDirtyStream(Nivo::IpGenAddr const &peerIpAddr, Routing::Multicast::UnderlayAddr const &uGroup);

 protected:
  void checkArgs() override;

 private:
  // Both VTEP streams after their family filter: the new address, then the old one when it differs.
  void vtepFlatten(OptAddr const &optOldAddr, OptAddr const &optNewAddr, bool v6);

  Nivo::AddressFamily const af_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> decapConfig_;
  Vorn::PtrConst<Vxlan::MlagStatus> vxlanMlagStatus_;
  Vorn::Ptr<DirtyChangeSet> changeSet_;
};

inline Vorn::Ptr<MlagPeerDecapChangeSm> mlagPeerDecapChangeSmFactory(
    Nivo::AddressFamily af, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> decapConfig,
    Vorn::PtrConst<Vxlan::MlagStatus> vxlanMlagStatus, Vorn::Ptr<DirtyChangeSet> changeSet,
    Quorx::SmControl const &quorrControl) {
  return MlagPeerDecapChangeSm::MlagPeerDecapChangeSmIs(af, std::move(decapConfig), std::move(vxlanMlagStatus),
                                                        std::move(changeSet), quorrControl);
}

}  // namespace Fanorel
