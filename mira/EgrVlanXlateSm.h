#pragma once
// Fanorel::EgrVlanXlateSm: the egress VLAN translation reactor. The Mira root keeps one on its
// bridging configuration while egrVlanXlateWithL3McastRequired is set. Every change of a switch
// interface's egress translation map marks the entry's VLAN (the key's, never the VLAN it is
// translated to) as a PD VLAN in the change set, the family's local change set, whose
// demultiplexer carries it to the VRFs of the VLAN. A configuration that appears marks every VLAN
// of its map. Routes built under translations that went are stale as well: another configuration
// object under an interface marks the VLANs of the old map and of the new one, and a configuration
// that goes marks the VLANs of its map. A key outside 1 to 4094 is dropped, counted and traced.
//
//   root->egrVlanXlateWithL3McastRequiredIs(true);   // the root keeps the reactor while set
//   auto sm = EgrVlanXlateSm::EgrVlanXlateSmIs(brConfig, changeSet);

#include <cstdint>

#include "pkg/bridging/BridgingConfig.h"
#include "state/dirty/DirtyChangeSet.h"
#include "trace/DropCounter.h"
#include "zel/NestedColl.h"
#include "zel/Notifier.h"

namespace Fanorel {

class EgrVlanXlateSm : public Zel::NotifieeConst {
 public:
  // Follows one switch interface's configuration; an egress translation entry added, changed or
  // removed marks the entry's VLAN.
  class NestedSm_BrSwitchIntfConfig : public Zel::NotifieeConst {
   public:
    NestedSm_BrSwitchIntfConfig(EgrVlanXlateSm *owner, Bridging::SwitchIntfConfig const *config)
        : Zel::NotifieeConst(config), owner_(owner), intfId_(config->intfId()) {}
    Bridging::SwitchIntfConfig const *config() const noexcept {
      return static_cast<Bridging::SwitchIntfConfig const *>(notifier());
    }
    Nivo::IntfId intfId() const noexcept { return intfId_; }
    void ownerDel() noexcept { owner_ = nullptr; }

    // Every entry of the map, as if each were just added.
    void handleEgrVlanXlate();
    void handleEgrVlanXlate(Bridging::VlanXlateKey const &key);
    void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

   private:
    EgrVlanXlateSm *owner_;
    Nivo::IntfId const intfId_;
  };
  using BrSwitchIntfConfigColl = Zel::NestedColl<Nivo::IntfId, NestedSm_BrSwitchIntfConfig>;

  // A null bridging configuration watches nothing; the change set is required.
  EgrVlanXlateSm(Vorn::PtrConst<Bridging::Config> bridgingConfig, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);
  ~EgrVlanXlateSm() override;
  static Vorn::Ptr<EgrVlanXlateSm> EgrVlanXlateSmIs(Vorn::PtrConst<Bridging::Config> bridgingConfig,
                                                     Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);

  Bridging::Config const *bridgingConfig() const noexcept { return static_cast<Bridging::Config const *>(notifier()); }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }

  BrSwitchIntfConfigColl::Reactors const &brSwitchIntfConfig() const noexcept { return brSwitchIntfConfig_.reactors(); }
  NestedSm_BrSwitchIntfConfig *brSwitchIntfConfig(Nivo::IntfId intf) const { return brSwitchIntfConfig_.find(intf); }
  // Creates the interface's reactor, which walks the map at once, or re-points the present one
  // to another object without a walk. Null throws Zel::NullArgumentException.
  NestedSm_BrSwitchIntfConfig *brSwitchIntfConfigIs(Vorn::PtrConst<Bridging::SwitchIntfConfig> const &config);
  // Detaches and removes the reactor; returns it (null when there was none). Marks nothing.
  Vorn::Ptr<NestedSm_BrSwitchIntfConfig> brSwitchIntfConfigDel(Nivo::IntfId intf) {
    return brSwitchIntfConfig_.del(intf);
  }
  void brSwitchIntfConfigDelAll() { brSwitchIntfConfig_.delAll(); }

  void hasNotificationActiveIs(bool active) { notificationActiveIs(active); }
  // Translation keys that were no VLAN.
  std::uint64_t dropCount() const noexcept { return drops_.drops(); }

  // The interface's entry of the configuration changed: the reactor follows it, and what the
  // routes were built from is marked (see the header comment).
  void handleSwitchIntfConfig(Nivo::IntfId intf);
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 protected:
  void cascadeNotificationActive(bool on) override { brSwitchIntfConfig_.cascadeActive(on); }
  void cascadeZombie(bool z) override { brSwitchIntfConfig_.cascadeZombie(z); }

 private:
  void markPdVlanDirty(Bridging::VlanXlateKey const &key);

  Vorn::Ptr<DirtyChangeSet> const dirtyChangeSet_;
  Zel::DropCounter drops_;
  BrSwitchIntfConfigColl brSwitchIntfConfig_{{.zombie = [this] { return isZombie(); },
                                              .active = [this] { return notificationActive(); }}};
};

inline Vorn::Ptr<EgrVlanXlateSm> egrVlanXlateSmFactory(Vorn::PtrConst<Bridging::Config> bridgingConfig,
                                                       Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  return EgrVlanXlateSm::EgrVlanXlateSmIs(std::move(bridgingConfig), std::move(dirtyChangeSet));
}

}  // namespace Fanorel
