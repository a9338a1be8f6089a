#pragma once
// The root's nested reactors on its MFIB VRF directory and on the NSF clock; private to the
// root's sources.

#include "mira/MiraRoot.h"
#include "pkg/routing/MfibVrfDir.h"
#include "tumo/Clock.h"

namespace Fanorel {

// Follows the mfibVrfAdapter entries of the root's MFIB VRF directory.
class MiraRoot::ZelMfibVrf : public Zel::NotifieeConst {
 public:
  ZelMfibVrf(MiraRoot *root, Routing::Multicast::Fib::MfibVrfDir const *dir) : Zel::NotifieeConst(dir), root_(root) {
    if (dir) handleMfibVrfDir();
  }
  Routing::Multicast::Fib::MfibVrfDir const *dir() const noexcept {
    return static_cast<Routing::Multicast::Fib::MfibVrfDir const *>(notifier());
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr != Routing::Multicast::Fib::MfibVrfDir::attrMfibVrfAdapter_ || !change.keyIs<L3::VrfName>()) return;
    if (root_ && !isZombie()) root_->handleMfibVrfDir(change.key<L3::VrfName>());
  }
  void handleMfibVrfDir() {
    if (root_ && !isZombie()) root_->handleMfibVrfDir();
  }
  void rootDel() noexcept { root_ = nullptr; }

 private:
  MiraRoot *root_;
};

// The NSF deadline: NSF completes when the clock reaches it.
class MiraRoot::ZelNsfTimer : public Zel::Clock::NotifieeConst {
 public:
  ZelNsfTimer(MiraRoot *root, Zel::Clock const *clock) : Zel::Clock::NotifieeConst(clock), root_(root) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Zel::Clock::attrTimeMin_ && root_ && !isZombie()) root_->doNsfComplete();
  }
  void rootDel() noexcept { root_ = nullptr; }

 private:
  MiraRoot *root_;
};

}  // namespace Fanorel
