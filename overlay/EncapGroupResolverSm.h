#pragma once
// Fanorel::EncapGroupResolverSm: merges the underlay groups both families' overlays use into the
// process-wide merged set. The merge reads both sets afresh for the changed group: the IPv4 domain
// wins when both families use a group, the IPv6 one when only IPv6 does, and a group neither uses
// leaves the merged set. At start it deletes the groups an earlier resolver left behind that
// neither set holds. Releasing the machine leaves the merged set as it is.
//
//   auto sm = EncapGroupResolverSm::EncapGroupResolverSmIs(v4Use, v6Use, merged, control);

#include "quorx/InputSm.h"
#include "quorx/KeyedOutput.h"
#include "quorx/Root.h"
#include "state/local/EncapGroupStatus.h"

namespace Fanorel {

class EncapGroupResolverSm : public Quorx::Root {
 public:
  using UnderlayAddr = Routing::Multicast::UnderlayAddr;
  using Domain = Irb::Multicast::Domain;

  struct EncapGroupOutputKeyType {
    UnderlayAddr k0;
    bool k0Valid = false;
    void validate() { k0Valid = true; }
    EncapGroupOutputKeyType() = default;
    ZEL_VALUE_FIELDS(EncapGroupOutputKeyType, "Fanorel::EncapGroupResolverSm::EncapGroupOutputKeyType", k0, k0Valid);
  };
  using Output = Quorx::FlatKeyedOutput<EncapGroupOutputKeyType>;
  template <unsigned S>
  class OverlayUseSm;

  EncapGroupResolverSm(Vorn::PtrConst<EncapGroupStatus> ipv4OverlayUse, Vorn::PtrConst<EncapGroupStatus> ipv6OverlayUse,
                       Vorn::Ptr<EncapGroupStatus> encap, Quorx::SmControl const &control);
  ~EncapGroupResolverSm() override;
  static Vorn::Ptr<EncapGroupResolverSm> EncapGroupResolverSmIs(Vorn::PtrConst<EncapGroupStatus> ipv4OverlayUse,
                                                                Vorn::PtrConst<EncapGroupStatus> ipv6OverlayUse,
                                                                Vorn::Ptr<EncapGroupStatus> encap,
                                                                Quorx::SmControl const &control);

  Vorn::PtrConst<EncapGroupStatus> const &ipv4OverlayUse() const noexcept { return ipv4OverlayUse_; }
  Vorn::PtrConst<EncapGroupStatus> const &ipv6OverlayUse() const noexcept { return ipv6OverlayUse_; }
  Vorn::Ptr<EncapGroupStatus> const &encap() const noexcept { return encap_; }
  Output *encapGroupOutput() const noexcept { return output_; }

  // The streams of the two inputs; both only carry the key into the merge.
  void eventToQuorx_stream0(UnderlayAddr const &g);
  void eventToQuorx_stream1(UnderlayAddr const &g);

 protected:
  void checkArgs() override;

 private:
  void eventToQuorx_pipeline0(UnderlayAddr const &g);

  Vorn::PtrConst<EncapGroupStatus> ipv4OverlayUse_;
  Vorn::PtrConst<EncapGroupStatus> ipv6OverlayUse_;
  Vorn::Ptr<EncapGroupStatus> encap_;
  Output *output_ = nullptr;
};

inline Vorn::Ptr<EncapGroupResolverSm> encapGroupResolverSmFactory(Vorn::PtrConst<EncapGroupStatus> ipv4OverlayUse,
                                                                   Vorn::PtrConst<EncapGroupStatus> ipv6OverlayUse,
                                                                   Vorn::Ptr<EncapGroupStatus> encap,
                                                                   Quorx::SmControl const &control) {
  return EncapGroupResolverSm::EncapGroupResolverSmIs(std::move(ipv4OverlayUse), std::move(ipv6OverlayUse),
                                                      std::move(encap), control);
}

}  // namespace Fanorel
