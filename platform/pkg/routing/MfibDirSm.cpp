#include "pkg/routing/MfibDirSm.h"

#include "pkg/MountPath.h"

ZEL_REGISTER_TYPE(Pelgar::Multicast::Fib::StatusByVrf);

namespace Routing::Multicast::Fib::detail {

MfibVrfFeed::MfibVrfFeed(Vorn::Ptr<MfibVrfDir> dir, char const *traceName)
    : dir_(std::move(dir)), drops_(Vorn::Platform::getDebugHandler(traceName)) {
  if (!dir_) throw Zel::NullArgumentException(traceName, "mfibVrfDir");
}

MfibVrfFeed::~MfibVrfFeed() {
  for (auto const &[key, vrf] : vrf_) dir_->mfibVrfAdapterDel(vrf);
}

void MfibVrfFeed::keyIs(std::string const &key, std::string const *vrfName) {
  std::optional<L3::VrfName> vrf;
  if (vrfName) vrf = drops_.convert("MFIB VRF name", [&] { return L3::VrfName(*vrfName); });
  auto const *had = vrf_.find(key);
  if (had && vrf && *had == *vrf) return;
  if (vrf) dir_->mfibVrfAdapterIs(*vrf);  // before the old one goes, so a renamed VRF never flaps
  if (had) {
    L3::VrfName const old = *had;
    vrf_.erase(key);
    dir_->mfibVrfAdapterDel(old);
  }
  if (vrf) vrf_.put(key, *vrf);
}

}  // namespace Routing::Multicast::Fib::detail

namespace Vesk::Multicast::Fib {

MfibDirSm::MfibDirSm(Vorn::PtrConst<Zel::Dir> mfibDir, Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                     Vorn::Ptr<Kordex::EntityManager> em)
    : mfibDir_(std::move(mfibDir)),
      mfibVrfDir_(std::move(mfibVrfDir)),
      em_(std::move(em)),
      feed_(mfibVrfDir_, "Vesk::Multicast::Fib::MfibDirSm"),
      reactor_(Vorn::make<Zel::Subscription<MfibDirSm>>(this, &MfibDirSm::mfibDirDispatch, mfibDir_.get())) {
  if (mfibDir_)
    for (auto const &[name, e] : mfibDir_->entities()) handleEntity(name);
}

MfibDirSm::~MfibDirSm() {
  reactor_->ownerDel();
  reactor_->notificationActiveIs(false);
}

Vorn::Ptr<MfibDirSm> MfibDirSm::MfibDirSmIs(Vorn::PtrConst<Zel::Dir> mfibDir,
                                            Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                                            Vorn::Ptr<Kordex::EntityManager> em) {
  auto sm = Vorn::make<MfibDirSm>(std::move(mfibDir), std::move(mfibVrfDir), std::move(em));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MfibDirSm::mfibDirDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr == Zel::Dir::attrEntity_ && change.keyIs<std::string>()) handleEntity(change.key<std::string>());
}

void MfibDirSm::handleEntity(std::string const &name) {
  bool const present = mfibDir_ && mfibDir_->entityPtr(name);
  feed_.keyIs(name, present ? &name : nullptr);
}

}  // namespace Vesk::Multicast::Fib

namespace Pelgar::Multicast::Fib {

std::string StatusByVrf::mountPath(Nivo::AddressFamily af, std::string const &vrf) {
  return Pkg::familyPath(af, "routing/multicast/fib/vrf/", "routing6/multicast/fib/vrf/") + vrf;
}

MfibDirSm::MfibDirSm(Vorn::PtrConst<ZelSharedMem::MountedPaths> mountedPaths,
                     Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                     Vorn::Ptr<ZelSharedMem::EntityManager> em)
    : mountedPaths_(std::move(mountedPaths)),
      mfibVrfDir_(std::move(mfibVrfDir)),
      em_(std::move(em)),
      feed_(mfibVrfDir_, "Pelgar::Multicast::Fib::MfibDirSm"),
      reactor_(Vorn::make<Zel::Subscription<MfibDirSm>>(this, &MfibDirSm::mountedPathsDispatch, mountedPaths_.get())) {
  if (mountedPaths_)
    for (auto const &path : *mountedPaths_) handlePath(path);
}

MfibDirSm::~MfibDirSm() {
  reactor_->ownerDel();
  reactor_->notificationActiveIs(false);
}

Vorn::Ptr<MfibDirSm> MfibDirSm::MfibDirSmIs(Vorn::PtrConst<ZelSharedMem::MountedPaths> mountedPaths,
                                            Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                                            Vorn::Ptr<ZelSharedMem::EntityManager> em) {
  auto sm = Vorn::make<MfibDirSm>(std::move(mountedPaths), std::move(mfibVrfDir), std::move(em));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MfibDirSm::mountedPathsDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr == ZelSharedMem::MountedPaths::attrPath_ && change.keyIs<std::string>())
    handlePath(change.key<std::string>());
}

void MfibDirSm::handlePath(std::string const &path) {
  auto const table = mountedPaths_ && mountedPaths_->has(path) && em_ ? em_->getEntity(path) : nullptr;
  feed_.keyIs(path, table ? &table->name() : nullptr);
}

}  // namespace Pelgar::Multicast::Fib
