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
// Each also keeps the VRF's adapter's per-application statuses in step with the VRF's MFIB: the
// state-database machine its veskPtr entries with the Vesk::Multicast::Fib::Status children of the
// VRF's directory, named after their application ("sparsemode", "bidir", "static"); the
// shared-memory machine its pelgarPtr entries with the "status" collection of the VRF's table.
// A child of another name or type, or an entry for no application, is dropped and counted.
//
//   auto sm = Vesk::Multicast::Fib::MfibDirSm::MfibDirSmIs(mfibDir, vrfDir, em);   // switched on

#include <map>
#include <optional>
#include <string>

#include "kordex/EntityManager.h"
#include "nivo/AddressFamily.h"
#include "pkg/routing/MfibVrfDir.h"
#include "pkg/routing/PelgarMfib.h"
#include "pkg/routing/VeskMfib.h"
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
  bool hasVrf(std::string const &key) const { return vrf_.has(key); }
  // The application statuses the key's VRF now has from this machine, in place of `had`, which
  // becomes `now`. New and replaced statuses are put before the others are given back.
  template <class Status>
  void appsIs(std::string const &key, std::map<MfibAppType, Vorn::PtrConst<Status>> &had,
              std::map<MfibAppType, Vorn::PtrConst<Status>> now);
  void drop(char const *what, std::string_view why) { drops_.drop(what, why); }
  std::uint64_t drops() const noexcept { return drops_.drops(); }
  std::size_t size() const noexcept { return vrf_.size(); }

 private:
  void put(L3::VrfName const &v, MfibAppType a, Vorn::PtrConst<Vesk::Multicast::Fib::Status> const &s) {
    dir_->veskStatusIs(v, a, s);
  }
  void put(L3::VrfName const &v, MfibAppType a, Vorn::PtrConst<Pelgar::Multicast::Fib::Status> const &s) {
    dir_->pelgarStatusIs(v, a, s);
  }
  void giveBack(L3::VrfName const &v, MfibAppType a, Vorn::PtrConst<Vesk::Multicast::Fib::Status> const &s) {
    dir_->veskStatusDel(v, a, s);
  }
  void giveBack(L3::VrfName const &v, MfibAppType a, Vorn::PtrConst<Pelgar::Multicast::Fib::Status> const &s) {
    dir_->pelgarStatusDel(v, a, s);
  }

  Vorn::Ptr<MfibVrfDir> const dir_;
  Zel::OrderedMap<std::string, L3::VrfName> vrf_;
  Zel::DropCounter drops_;
};

template <class Status>
void MfibVrfFeed::appsIs(std::string const &key, std::map<MfibAppType, Vorn::PtrConst<Status>> &had,
                         std::map<MfibAppType, Vorn::PtrConst<Status>> now) {
  auto const old = std::move(had);
  had = std::move(now);
  auto const *vrf = vrf_.find(key);
  if (!vrf) return;
  L3::VrfName const v = *vrf;  // the reactions below may change vrf_
  for (auto const &[app, s] : had)
    if (auto const it = old.find(app); it == old.end() || it->second != s) put(v, app, s);
  for (auto const &[app, s] : old)
    if (auto const it = had.find(app); it == had.end() || it->second != s) giveBack(v, app, s);
}

// The application an MFIB status is named after; none for another name.
MfibAppType mfibAppOfName(std::string_view name) noexcept;

// A machine's reactor on one VRF's MFIB: hands every change to the owner with the VRF's key.
template <class Owner>
class VrfMfibWatch : public Zel::NotifieeConst {
 public:
  using Dispatch = void (Owner::*)(std::string const &key, Zel::AttrId, Zel::Change const &);
  VrfMfibWatch(Owner *owner, Dispatch dispatch, std::string key, Zel::Notifier const *n)
      : Zel::NotifieeConst(n), owner_(owner), dispatch_(dispatch), key_(std::move(key)) {}
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (owner_) (owner_->*dispatch_)(key_, a, c);
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  Owner *owner_;
  Dispatch dispatch_;
  std::string const key_;
};

// What a machine follows of one VRF's MFIB and the statuses it has put in the VRF's adapter.
template <class Owner, class Status>
struct VrfMfib {
  Vorn::Ptr<VrfMfibWatch<Owner>> watch;
  std::map<MfibAppType, Vorn::PtrConst<Status>> apps;
};

// What both directory machines share: the references they hold, one watch per VRF MFIB with the
// statuses it put, the switch of all their reactors and the teardown. `Machine` names how it finds
// the VRFs (its source) and reads a VRF's statuses.
template <class Machine, class Status>
class MfibDirSmBase : public Vorn::Node {
 public:
  std::uint64_t drops() const noexcept { return feed_.drops(); }
  bool notificationActive() const noexcept { return reactor_->notificationActive(); }
  void hasNotificationActiveIs(bool on) {
    reactor_->notificationActiveIs(on);
    for (auto &[key, vrf] : vrfMfib_) vrf.watch->notificationActiveIs(on);
  }

 protected:
  using SourceDispatch = typename Zel::Subscription<Machine>::Dispatch;
  using VrfDispatch = typename VrfMfibWatch<Machine>::Dispatch;
  using VrfMfibs = std::map<std::string, VrfMfib<Machine, Status>>;

  // `self` is the machine under construction: only kept here, no call reaches it yet.
  MfibDirSmBase(Machine *self, Vorn::Ptr<MfibVrfDir> dir, char const *traceName, Zel::Notifier const *source,
                SourceDispatch onSource, VrfDispatch onVrf)
      : feed_(std::move(dir), traceName),
        self_(self),
        onVrf_(onVrf),
        reactor_(Vorn::make<Zel::Subscription<Machine>>(self, onSource, source)) {}
  ~MfibDirSmBase() override {
    reactor_->ownerDel();
    reactor_->notificationActiveIs(false);
    while (!vrfMfib_.empty()) vrfMfibDel(vrfMfib_.begin());
  }

  // Follows the VRF MFIB `mfib` under `key`: a new watch, switched as the machine is, or the
  // present one re-pointed.
  void watchIs(std::string const &key, Zel::Notifier const *mfib) {
    auto &v = vrfMfib_[key];
    if (v.watch) {
      v.watch->notifierIs(mfib);
      return;
    }
    v.watch = Vorn::make<VrfMfibWatch<Machine>>(self_, onVrf_, key, mfib);
    v.watch->notificationActiveIs(reactor_->notificationActive());
  }
  // Stops following the VRF MFIB and gives back the statuses it put.
  void vrfMfibDel(typename VrfMfibs::iterator vrf) {
    vrf->second.watch->ownerDel();
    vrf->second.watch->notificationActiveIs(false);
    auto const key = vrf->first;
    auto had = std::move(vrf->second.apps);
    vrfMfib_.erase(vrf);
    feed_.appsIs(key, had, {});
  }

  MfibVrfFeed feed_;
  VrfMfibs vrfMfib_;

 private:
  Machine *const self_;
  VrfDispatch const onVrf_;
  Vorn::Ptr<Zel::Subscription<Machine>> reactor_;
};

}  // namespace Routing::Multicast::Fib::detail

namespace Vesk::Multicast::Fib {

class MfibDirSm : public Routing::Multicast::Fib::detail::MfibDirSmBase<MfibDirSm, Status> {
 public:
  MfibDirSm(Vorn::PtrConst<Zel::Dir> mfibDir, Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
            Vorn::Ptr<Kordex::EntityManager> em);
  static Vorn::Ptr<MfibDirSm> MfibDirSmIs(Vorn::PtrConst<Zel::Dir> mfibDir,
                                          Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                                          Vorn::Ptr<Kordex::EntityManager> em);

  Vorn::PtrConst<Zel::Dir> const &mfibDir() const noexcept { return mfibDir_; }
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const &mfibVrfDir() const noexcept { return mfibVrfDir_; }
  Vorn::Ptr<Kordex::EntityManager> const &em() const noexcept { return em_; }

 private:
  void mfibDirDispatch(Zel::AttrId attr, Zel::Change const &change);
  void vrfMfibDispatch(std::string const &key, Zel::AttrId attr, Zel::Change const &change);
  void handleEntity(std::string const &name);
  // Puts the VRF's application statuses in its adapter and removes the ones that went; a bad
  // child is dropped and counted when it is the changed one (every bad child when null).
  void syncApps(std::string const &name, std::string const *changed);

  Vorn::PtrConst<Zel::Dir> const mfibDir_;
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const mfibVrfDir_;
  Vorn::Ptr<Kordex::EntityManager> const em_;
};

}  // namespace Vesk::Multicast::Fib

namespace Pelgar::Multicast::Fib {

// The MFIB status table of one VRF in shared memory; its name is the VRF's name. "status" holds
// the status of each application that publishes routes for the VRF.
class StatusByVrf : public ZelPelgar::Entity {
 public:
  ZEL_ATTR_ID(attrStatus_, "status");
  using Statuses = Zel::MapAttr<Routing::Multicast::Fib::MfibAppType, Vorn::PtrConst<Status>>;
  using ZelPelgar::Entity::Entity;

  Statuses const &status() const noexcept { return status_; }
  Vorn::PtrConst<Status> status(Routing::Multicast::Fib::MfibAppType app) const { return status_.get(app); }
  void statusIs(Routing::Multicast::Fib::MfibAppType app, Vorn::PtrConst<Status> s) { status_.set(app, std::move(s)); }
  Vorn::PtrConst<Status> statusDel(Routing::Multicast::Fib::MfibAppType app) { return status_.del(app); }

  // "routing/multicast/fib/vrf/<vrf>" ("routing6/..." for IPv6); the empty VRF gives the
  // directory of the family's tables, with its trailing '/'.
  static std::string mountPath(Nivo::AddressFamily af, std::string const &vrf);

 private:
  Statuses status_{this, attrStatus_};
};

class MfibDirSm : public Routing::Multicast::Fib::detail::MfibDirSmBase<MfibDirSm, Status> {
 public:
  MfibDirSm(Vorn::PtrConst<ZelSharedMem::MountedPaths> mountedPaths,
            Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir, Vorn::Ptr<ZelSharedMem::EntityManager> em);
  static Vorn::Ptr<MfibDirSm> MfibDirSmIs(Vorn::PtrConst<ZelSharedMem::MountedPaths> mountedPaths,
                                          Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                                          Vorn::Ptr<ZelSharedMem::EntityManager> em);

  Vorn::PtrConst<ZelSharedMem::MountedPaths> const &mountedPaths() const noexcept { return mountedPaths_; }
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const &mfibVrfDir() const noexcept { return mfibVrfDir_; }
  Vorn::Ptr<ZelSharedMem::EntityManager> const &em() const noexcept { return em_; }

 private:
  void mountedPathsDispatch(Zel::AttrId attr, Zel::Change const &change);
  void vrfMfibDispatch(std::string const &key, Zel::AttrId attr, Zel::Change const &change);
  void handlePath(std::string const &path);
  void syncApps(std::string const &path, Routing::Multicast::Fib::MfibAppType const *changed);

  Vorn::PtrConst<ZelSharedMem::MountedPaths> const mountedPaths_;
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const mfibVrfDir_;
  Vorn::Ptr<ZelSharedMem::EntityManager> const em_;
};

}  // namespace Pelgar::Multicast::Fib
