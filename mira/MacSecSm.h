#pragma once
// Fanorel::MacSecSm: one per Mira root, on the set of MACsec-enabled interfaces. An interface that
// enters or leaves the set changes how the flood-set routes sending to it are built: every route of
// the family's L2 flood-set table whose output set has a member on the interface gets its accepting
// VLAN marked dirty through the root (doMarkVlanDirty), once per such member. At creation every
// interface already in the set is handled as if just added. Routes without an output set, and
// routes without accepting VLAN (counted), are skipped.
//
//   root->macSecEnabledIntfIs(set);   // the root keeps a MacSecSm while the set is present

#include "state/local/MacSecEnabledIntf.h"
#include "trace/DebugHandle.h"
#include "zel/Notifier.h"

namespace Fanorel {

class MiraRoot;

class MacSecSm : public Zel::NotifieeConst {
 public:
  MacSecSm(Vorn::PtrConst<MacSecEnabledIntf> macSecEnabledIntf, MiraRoot *miraRoot);
  static Vorn::Ptr<MacSecSm> MacSecSmIs(Vorn::PtrConst<MacSecEnabledIntf> macSecEnabledIntf, MiraRoot *miraRoot);

  MacSecEnabledIntf const *macSecEnabledIntf() const noexcept {
    return static_cast<MacSecEnabledIntf const *>(notifier());
  }
  MiraRoot *miraRoot() const noexcept { return miraRoot_; }

  void handleInitialized();
  // Every interface of the set.
  void handleMacSecEnabledIntf();
  void handleMacSecEnabledIntf(Nivo::IntfId intfId);
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 private:
  MiraRoot *const miraRoot_;
};

}  // namespace Fanorel
