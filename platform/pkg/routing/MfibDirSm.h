#pragma once
// The routing package's MFIB directory machines, which keep the mfibVrfAdapter entries of a
// Routing::Multicast::Fib::MfibVrfDir in step with the MFIBs published per VRF:
// - Vesk::Multicast::Fib::MfibDirSm follows the state-database MFIB directory of a family
//   ("routing/multicast/fib"): every entity in it is the MFIB of the VRF it is named after;
// - Pelgar::Multicast::Fib::MfibDirSm follows the paths a ZelPelgar::DirMounter has mounted: every
//   mounted Pelgar::Multicast::Fib::StatusByVrf table is the MFIB of the VRF it is named after.
// Each holds one reference per VRF it sees on the directory's entry and gives them back when the
// VRF goes and when the machine itself goes. Names that are no VRF name (over 100 bytes) are
// dropped, counted and traced.
//
//   auto sm = Vesk::Multicast::Fib::MfibDirSm::MfibDirSmIs(mfibDir, vrfDir, em);   // switched on

#include <optional>
#include <string>

#include "kordex/EntityManager.h"
#include "nivo/AddressFamily.h"
#include "pkg/routing/MfibVrfDir.h"
#include "trace/DropCounter.h"
#include "vesk/DirMounter.h"
#include "vesk/Entity.h"
#include "vesk/EntityManager.h"
#include "zel/Collections.h"
#include "zel/Entity.h"
#include "zel/Subscription.h"

namespace Routing::Multicast::Fib::detail {

// The references one machine holds on an MfibVrfDir, by the source key that gave them.
class MfibVrfFeed {
 public:
  explicit MfibVrfFeed(Vorn::Ptr<MfibVrfDir> dir, char const *traceName);
  ~MfibVrfFeed();

  // The source key now stands for the VRF of that name (validated), or for none (null).
  void keyIs(std::string const &key, std::string const *vrfName);
  std::uint64_t drops() const noexcept { return drops_.drops(); }
  std::size_t size() const noexcept { return vrf_.size(); }

 private:
  Vorn::Ptr<MfibVrfDir> const dir_;
  Zel::OrderedMap<std::string, L3::VrfName> vrf_;
  Zel::DropCounter drops_;
};

}  // namespace Routing::Multicast::Fib::detail

namespace Vesk::Multicast::Fib {

class MfibDirSm : public Vorn::Node {
 public:
  MfibDirSm(Vorn::PtrConst<Zel::Dir> mfibDir, Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
            Vorn::Ptr<Kordex::EntityManager> em);
  ~MfibDirSm() override;
  static Vorn::Ptr<MfibDirSm> MfibDirSmIs(Vorn::PtrConst<Zel::Dir> mfibDir,
                                          Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                                          Vorn::Ptr<Kordex::EntityManager> em);

  Vorn::PtrConst<Zel::Dir> const &mfibDir() const noexcept { return mfibDir_; }
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const &mfibVrfDir() const noexcept { return mfibVrfDir_; }
  Vorn::Ptr<Kordex::EntityManager> const &em() const noexcept { return em_; }
  std::uint64_t drops() const noexcept { return feed_.drops(); }

  bool notificationActive() const noexcept { return reactor_->notificationActive(); }
  void hasNotificationActiveIs(bool on) { reactor_->notificationActiveIs(on); }

 private:
  void mfibDirDispatch(Zel::AttrId attr, Zel::Change const &change);
  void handleEntity(std::string const &name);

  Vorn::PtrConst<Zel::Dir> const mfibDir_;
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const mfibVrfDir_;
  Vorn::Ptr<Kordex::EntityManager> const em_;
  Routing::Multicast::Fib::detail::MfibVrfFeed feed_;
  Vorn::Ptr<Zel::Subscription<MfibDirSm>> reactor_;
};

}  // namespace Vesk::Multicast::Fib

namespace Pelgar::Multicast::Fib {

// The MFIB status table of one VRF in shared memory; its name is the VRF's name.
class StatusByVrf : public ZelPelgar::Entity {
 public:
  using ZelPelgar::Entity::Entity;
  // "routing/multicast/fib/vrf/<vrf>" ("routing6/..." for IPv6); the empty VRF gives the
  // directory of the family's tables, with its trailing '/'.
  static std::string mountPath(Nivo::AddressFamily af, std::string const &vrf);
};

class MfibDirSm : public Vorn::Node {
 public:
  MfibDirSm(Vorn::PtrConst<ZelSharedMem::MountedPaths> mountedPaths,
            Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir, Vorn::Ptr<ZelSharedMem::EntityManager> em);
  ~MfibDirSm() override;
  static Vorn::Ptr<MfibDirSm> MfibDirSmIs(Vorn::PtrConst<ZelSharedMem::MountedPaths> mountedPaths,
                                          Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                                          Vorn::Ptr<ZelSharedMem::EntityManager> em);

  Vorn::PtrConst<ZelSharedMem::MountedPaths> const &mountedPaths() const noexcept { return mountedPaths_; }
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const &mfibVrfDir() const noexcept { return mfibVrfDir_; }
  Vorn::Ptr<ZelSharedMem::EntityManager> const &em() const noexcept { return em_; }
  std::uint64_t drops() const noexcept { return feed_.drops(); }

  bool notificationActive() const noexcept { return reactor_->notificationActive(); }
  void hasNotificationActiveIs(bool on) { reactor_->notificationActiveIs(on); }

 private:
  void mountedPathsDispatch(Zel::AttrId attr, Zel::Change const &change);
  void handlePath(std::string const &path);

  Vorn::PtrConst<ZelSharedMem::MountedPaths> const mountedPaths_;
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const mfibVrfDir_;
  Vorn::Ptr<ZelSharedMem::EntityManager> const em_;
  Routing::Multicast::Fib::detail::MfibVrfFeed feed_;
  Vorn::Ptr<Zel::Subscription<MfibDirSm>> reactor_;
};

}  // namespace Pelgar::Multicast::Fib
