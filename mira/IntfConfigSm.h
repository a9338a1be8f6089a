#pragma once
// Fanorel::IntfConfigSm: the reactor of one interface's MFIB configuration in the VRF of the
// interface. It mirrors the configuration's noFastdrop into the VRF's Mira: while it is set, the
// interface's VLAN is in the Mira's noFastdropVlan set (RPF failures there create no fastdrop
// entry), and switching it on clears the VRF's fastdrops once. The root keeps one per interface
// that has a configuration, a VLAN and a VRF with a Mira (MiraRoot::intfConfigSm); its VLAN and
// Mira are fixed, a change of either gives a new reactor.
//
//   auto sm = IntfConfigSm::IntfConfigSmIs(config, vlan, mira);   // applies noFastdrop at once
//   sm->handleDel();                                               // undoes it before removal
//
// Never: keep one past the removal of its Mira (the root removes them together).

#include <string>

#include "pkg/bridging/VlanId.h"
#include "pkg/routing/FibConfig.h"
#include "zel/Notifier.h"

namespace Fanorel {

class Mira;

class IntfConfigSm : public Zel::NotifieeConst {
 public:
  IntfConfigSm(Vorn::PtrConst<Routing::Multicast::Fib::IntfConfig> const &intfConfig, Bridging::VlanId vid, Mira *mira);
  ~IntfConfigSm() override;
  // Builds the reactor, applies the configuration and switches it on.
  static Vorn::Ptr<IntfConfigSm> IntfConfigSmIs(Vorn::PtrConst<Routing::Multicast::Fib::IntfConfig> const &intfConfig,
                                                Bridging::VlanId vid, Mira *mira);

  Routing::Multicast::Fib::IntfConfig const *intfConfig() const noexcept {
    return static_cast<Routing::Multicast::Fib::IntfConfig const *>(notifier());
  }
  // The interface's name: the configuration's name, the key in the root's collection.
  std::string const &name() const noexcept { return name_; }
  Bridging::VlanId vid() const noexcept { return vid_; }
  Mira *mira() const noexcept { return mira_; }
  bool oldNoFastdrop() const noexcept { return oldNoFastdrop_; }

  // Another configuration object of the interface: watched, and applied when present.
  void intfConfigIs(Vorn::PtrConst<Routing::Multicast::Fib::IntfConfig> const &intfConfig);
  void handleNoFastdrop();
  void handleDel();
  // Cuts the reactor loose from its Mira without touching it (the Mira is going).
  void miraDel() noexcept { mira_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 protected:
  void postRepoint() override;

 private:
  std::string name_;
  Bridging::VlanId const vid_;
  Mira *mira_;
  bool oldNoFastdrop_ = false;
};

inline Vorn::Ptr<IntfConfigSm> intfConfigSmFactory(
    Vorn::PtrConst<Routing::Multicast::Fib::IntfConfig> const &intfConfig, Bridging::VlanId vid, Mira *mira) {
  return IntfConfigSm::IntfConfigSmIs(intfConfig, vid, mira);
}

}  // namespace Fanorel
