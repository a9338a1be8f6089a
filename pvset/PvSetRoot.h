#pragma once
// Fanorel::PvSetRoot: what the candidate filter and the DF port update read of the routing root
// of their address family: the bridging configuration, the feature configuration, the root's
// ignoreVlanForL2Groups, port-property mask and MACsec interfaces, the hook object, the EVPN
// questions and the family's shared output-interface sets. The routing root supplies one (an
// adapter over Fanorel::MiraRoot); tests fill one by hand.
//
//   PvSetRoot root;
//   root.brConfigIs(brConfig);  root.miraHelperIs(helper);
//   maybeAddPvToPvSet(vlan, candidate, groupMac, kind, root, vlanStatus, ...);
//
// The stored inputs may be absent (null). The EVPN questions answer as for a root without EVPN
// state (no single-active segment; every port may flood) until a derived root overrides them.

#include <cstdint>

#include "nivo/IntfId.h"
#include "pkg/bridging/BridgingConfig.h"
#include "pkg/bridging/VlanId.h"
#include "state/config/ConfigValues.h"
#include "state/local/MacSecEnabledIntf.h"
#include "state/local/MiraConfig.h"
#include "state/local/MiraHelper.h"
#include "state/pvset/OifSet.h"
#include "state/pvset/PortVlanSet.h"
#include "state/route/MrouteTableColl.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class PvSetRoot {
 public:
  PvSetRoot() = default;
  virtual ~PvSetRoot() = default;

  virtual MiraConfig const *config() const { return config_.get(); }
  void configIs(Vorn::PtrConst<MiraConfig> c) noexcept { config_ = std::move(c); }
  virtual Bridging::Config const *brConfig() const { return brConfig_.get(); }
  void brConfigIs(Vorn::PtrConst<Bridging::Config> c) noexcept { brConfig_ = std::move(c); }
  virtual bool ignoreVlanForL2Groups() const { return ignoreVlanForL2Groups_; }
  void ignoreVlanForL2GroupsIs(bool v) noexcept { ignoreVlanForL2Groups_ = v; }
  virtual PortPropertyMask portPropertyMask() const { return portPropertyMask_; }
  void portPropertyMaskIs(PortPropertyMask m) noexcept { portPropertyMask_ = m; }
  virtual MacSecEnabledIntf const *macSecEnabledIntf() const { return macSecEnabledIntf_.get(); }
  void macSecEnabledIntfIs(Vorn::PtrConst<MacSecEnabledIntf> m) noexcept { macSecEnabledIntf_ = std::move(m); }
  // The family's hook object; null when it has none.
  virtual MiraHelper *miraHelper() const { return miraHelper_.get(); }
  void miraHelperIs(Vorn::Ptr<MiraHelper> h) noexcept { miraHelper_ = std::move(h); }
  // The hook object, or the default one when the family has none.
  MiraHelper &miraHelperOrDefault() const {
    MiraHelper *h = miraHelper();
    return h ? *h : defaultMiraHelper();
  }

  // The port is an edge port of a single-active EVPN segment.
  virtual bool isSingleActiveEvpnPort(Bridging::VlanId, Nivo::IntfId) const { return false; }
  // The port may flood on the VLAN as the EVPN designated forwarder (or the VLAN has no DF state).
  virtual bool checkEvpnDfPorts(Bridging::VlanId, Nivo::IntfId) const { return true; }

  // The family's one shared output-interface set equal to pvSet; null without a table collection.
  virtual Vorn::PtrConst<OifSet> getOifSet(PortVlanSet const &pvSet) const {
    return mrouteTableColl_ ? mrouteTableColl_->getOifSet(pvSet) : nullptr;
  }
  void mrouteTableCollIs(Vorn::Ptr<MrouteTableColl> c) noexcept { mrouteTableColl_ = std::move(c); }

 private:
  Vorn::PtrConst<MiraConfig> config_;
  Vorn::PtrConst<Bridging::Config> brConfig_;
  bool ignoreVlanForL2Groups_ = false;
  PortPropertyMask portPropertyMask_;
  Vorn::PtrConst<MacSecEnabledIntf> macSecEnabledIntf_;
  Vorn::Ptr<MiraHelper> miraHelper_;
  Vorn::Ptr<MrouteTableColl> mrouteTableColl_;
};

}  // namespace Fanorel
