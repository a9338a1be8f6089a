/*
 * Turns changes in two MFIB sources, a state-database directory and a set of mounted paths, into
 * VRF references and per-application statuses on one MfibVrfDir. In both machines a change names
 * only a key; the handler looks up what is there now, updates the feed's VRF reference, sets a
 * watch on that VRF's MFIB and calls syncApps. syncApps rebuilds the whole application map and
 * leaves it to the feed to put or give back just the differences. Statuses go before the VRF
 * reference, because the feed finds the VRF through that reference's key.
 */
#include "pkg/routing/MfibDirSm.h"

#include <fmt/format.h>

#include "pkg/MountPath.h"

ZEL_REGISTER_TYPE(Pelgar::Multicast::Fib::StatusByVrf);

namespace Routing::Multicast::Fib::detail {

MfibVrfFeed::MfibVrfFeed(Vorn::Ptr<MfibVrfDir> dir, char const *traceName)
    : dir_(std::move(dir)), drops_(Vorn::Platform::getDebugHandler(traceName)) {
  if (!dir_) throw Zel::NullArgumentException(traceName, "mfibVrfDir");
}

// Gives back once per key, matching the one mfibVrfAdapterIs that keyIs made for it, even where
// two keys name the same VRF.
MfibVrfFeed::~MfibVrfFeed() {
  for (auto const &[key, vrf] : vrf_) dir_->mfibVrfAdapterDel(vrf);
}

// A name that fails conversion acts like null: the key's former VRF, if any, is given back. When a
// key moves from "red" to "blue", blue is taken, red is erased and given back, then blue is
// stored.
void MfibVrfFeed::keyIs(std::string const &key, std::string const *vrfName) {
  std::optional<L3::VrfName> vrf;
  if (vrfName) vrf = drops_.convert("MFIB VRF name", [&] { return L3::VrfName(*vrfName); });
  auto const *had = vrf_.find(key);
  // Taking the same VRF again would add a reference that the map, with one entry per key, could
  // not give back.
  if (had && vrf && *had == *vrf) return;
  if (vrf) dir_->mfibVrfAdapterIs(*vrf);  // before the old one goes, so a renamed VRF never flaps
  if (had) {
    // Copied because `had` points into vrf_ and the erase ends that entry.
    L3::VrfName const old = *had;
    vrf_.erase(key);
    dir_->mfibVrfAdapterDel(old);
  }
  if (vrf) vrf_.put(key, *vrf);
}

MfibAppType mfibAppOfName(std::string_view name) noexcept {
  if (name == "sparsemode") return MfibAppType::sparsemode;
  if (name == "bidir") return MfibAppType::bidir;
  if (name == "static") return MfibAppType::staticMroute;
  return MfibAppType::none;
}

}  // namespace Routing::Multicast::Fib::detail

namespace Vesk::Multicast::Fib {

MfibDirSm::MfibDirSm(Vorn::PtrConst<Zel::Dir> mfibDir, Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                     Vorn::Ptr<Kordex::EntityManager> em)
    : MfibDirSmBase(this, mfibVrfDir, "Vesk::Multicast::Fib::MfibDirSm", mfibDir.get(), &MfibDirSm::mfibDirDispatch,
                    &MfibDirSm::vrfMfibDispatch),
      mfibDir_(std::move(mfibDir)),
      mfibVrfDir_(std::move(mfibVrfDir)),
      em_(std::move(em)) {
  // Entities already present cause no change notification, so they are taken in here.
  if (mfibDir_)
    for (auto const &[name, e] : mfibDir_->entities()) handleEntity(name);
}

Vorn::Ptr<MfibDirSm> MfibDirSm::MfibDirSmIs(Vorn::PtrConst<Zel::Dir> mfibDir,
                                            Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                                            Vorn::Ptr<Kordex::EntityManager> em) {
  auto sm = Vorn::make<MfibDirSm>(std::move(mfibDir), std::move(mfibVrfDir), std::move(em));
  // Comes after the constructor's scan, so the switch also reaches the watches that scan created.
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MfibDirSm::mfibDirDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr == Zel::Dir::attrEntity_ && change.keyIs<std::string>()) handleEntity(change.key<std::string>());
}

void MfibDirSm::vrfMfibDispatch(std::string const &key, Zel::AttrId attr, Zel::Change const &change) {
  if (attr == Zel::Dir::attrEntity_ && change.keyIs<std::string>()) syncApps(key, &change.key<std::string>());
}

void MfibDirSm::handleEntity(std::string const &name) {
  auto const entity = mfibDir_ ? mfibDir_->entityPtr(name) : nullptr;
  auto const vrf = vrfMfib_.find(name);
  if (!entity) {
    // With the key gone from the feed, appsIs would return early and the statuses would stay in
    // the adapter.
    if (vrf != vrfMfib_.end()) vrfMfibDel(vrf);  // the applications go before the adapter
    feed_.keyIs(name, nullptr);
    return;
  }
  feed_.keyIs(name, &name);
  if (!feed_.hasVrf(name)) return;  // no VRF name: dropped
  // For a replaced entity the present watch is re-pointed and the statuses already put are kept,
  // so the sync below touches only those that differ.
  watchIs(name, entity.get());
  syncApps(name, nullptr);
}

void MfibDirSm::syncApps(std::string const &name, std::string const *changed) {
  using Routing::Multicast::Fib::MfibAppType;
  auto const vrf = vrfMfib_.find(name);
  if (vrf == vrfMfib_.end()) return;
  std::map<MfibAppType, Vorn::PtrConst<Status>> now;
  // An entity that is not a directory leaves `now` empty, which gives back every status put for
  // this VRF.
  if (auto const dir = Vorn::ptrCast<Zel::Dir>(mfibDir_->entityPtr(name)))
    for (auto const &[child, e] : dir->entities()) {
      auto const app = Routing::Multicast::Fib::detail::mfibAppOfName(child);
      auto const status = Vorn::ptrCast<Status>(e);
      if (app != MfibAppType::none && status) {
        now.emplace(app, status);
      } else if (!changed || *changed == child) {
        // Counts a bad child on the full scan or when it changed itself, so a later change of
        // "bidir" does not count an unrelated bad neighbour again.
        feed_.drop("MFIB status", fmt::format("{} of VRF {}: {}", child, name,
                                              status ? "no MFIB application" : "not a Vesk::Multicast::Fib::Status"));
      }
    }
  // With sparsemode A and bidir B put before and only sparsemode C now, C is put first, then A and
  // B are given back.
  feed_.appsIs(name, vrf->second.apps, std::move(now));
}

}  // namespace Vesk::Multicast::Fib

namespace Pelgar::Multicast::Fib {

std::string StatusByVrf::mountPath(Nivo::AddressFamily af, std::string const &vrf) {
  return Pkg::familyPath(af, "routing/multicast/fib/vrf/", "routing6/multicast/fib/vrf/") + vrf;
}

MfibDirSm::MfibDirSm(Vorn::PtrConst<ZelSharedMem::MountedPaths> mountedPaths,
                     Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir,
                     Vorn::Ptr<ZelSharedMem::EntityManager> em)
    : MfibDirSmBase(this, mfibVrfDir, "Pelgar::Multicast::Fib::MfibDirSm", mountedPaths.get(),
                    &MfibDirSm::mountedPathsDispatch, &MfibDirSm::vrfMfibDispatch),
      mountedPaths_(std::move(mountedPaths)),
      mfibVrfDir_(std::move(mfibVrfDir)),
      em_(std::move(em)) {
  if (mountedPaths_)
    for (auto const &path : *mountedPaths_) handlePath(path);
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

void MfibDirSm::vrfMfibDispatch(std::string const &key, Zel::AttrId attr, Zel::Change const &change) {
  if (attr == StatusByVrf::attrStatus_ && change.keyIs<Routing::Multicast::Fib::MfibAppType>())
    syncApps(key, &change.key<Routing::Multicast::Fib::MfibAppType>());
}

void MfibDirSm::handlePath(std::string const &path) {
  // A path no longer mounted counts as having no table, so unmounting takes the same way as
  // removal.
  auto const table = mountedPaths_ && mountedPaths_->has(path) && em_ ? em_->getEntity(path) : nullptr;
  auto const vrf = vrfMfib_.find(path);
  // Another table at the path, or none: the old one's applications go before its reference.
  if (vrf != vrfMfib_.end() && vrf->second.watch->notifier() != table.get()) vrfMfibDel(vrf);
  // The VRF comes from the table's name, not the path, so a new table at the same path can move
  // the key to another VRF.
  feed_.keyIs(path, table ? &table->name() : nullptr);
  // An entry still present here belongs to the same table, whose own watch reports its status
  // changes.
  if (!table || !feed_.hasVrf(path) || vrfMfib_.count(path)) return;
  watchIs(path, table.get());
  syncApps(path, nullptr);
}

void MfibDirSm::syncApps(std::string const &path, Routing::Multicast::Fib::MfibAppType const *changed) {
  using Routing::Multicast::Fib::MfibAppType;
  auto const vrf = vrfMfib_.find(path);
  auto const table = em_ ? em_->getEntity<StatusByVrf>(path) : nullptr;
  if (vrf == vrfMfib_.end()) return;
  std::map<MfibAppType, Vorn::PtrConst<Status>> now;
  if (table)
    for (auto const &[app, status] : table->status()) {
      // The application is the key of the table's map, so only an entry for no application or a
      // null status is dropped.
      if (app != MfibAppType::none && status) {
        now.emplace(app, status);
      } else if (!changed || *changed == app) {
        feed_.drop("MFIB status", fmt::format("{} of {}: {}", app, path, status ? "no MFIB application" : "null"));
      }
    }
  feed_.appsIs(path, vrf->second.apps, std::move(now));
}

}  // namespace Pelgar::Multicast::Fib
