/*
 * Turns a VRF name into a mounted status table and back: mount() checks the name, builds the path,
 * mounts it and looks the table up, and unmount() rebuilds the same path from the name.
 */
#include "bidir/BidirStatusMounts.h"

#include <utility>

namespace Fanorel {

BidirStatusMounts::BidirStatusMounts(Vorn::Ptr<Kordex::EntityManager> em, Nivo::AddressFamily af,
                                     Vorn::DebugHandle const *th)
    : af_(af), th_(th), mount_(std::move(em)), drops_(th) {}

std::string BidirStatusMounts::mountPath(Nivo::AddressFamily af, L3::VrfName const &vrfName) {
  std::string path = af == Nivo::AddressFamily::ipv4 ? "routing/multicast/bidirstatus/" : "routing6/multicast/bidirstatus/";
  return path + vrfName.stringValue();
}

bool BidirStatusMounts::safeVrfName(L3::VrfName const &vrfName) {
  std::string const &name = vrfName.stringValue();
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return false;
  for (char const c : name) {
    // With a signed char, bytes from 0x80 up would be negative and fall under the 0x20 test,
    // refusing names with non-ASCII letters.
    auto const u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;  // NUL and the other control characters
  }
  return true;
}

Vorn::PtrConst<Vesk::Multicast::Fib::BidirStatus> BidirStatusMounts::mount(L3::VrfName const &vrfName) {
  if (!safeVrfName(vrfName)) {
    drops_.drop("bidir VRF name", "not usable in a mount path");
    return nullptr;
  }
  auto const path = mountPath(af_, vrfName);
  mount_.doInitialize();
  mount_.doMount(path, Vesk::Multicast::Fib::BidirStatus::typeName,
                 ZelVesk::MountInfo(ZelVesk::ZelVeskType::collectionReader));
  // Recorded before the lookup, so a path that yields no table still counts as mounted and
  // unmount() releases it.
  mounted_.insert(vrfName);
  auto status = mount_.getEntity<Vesk::Multicast::Fib::BidirStatus>(path);
  if (!status) DTRACE(th_, 1, "no bidir status table at {}", path);
  return status;
}

void BidirStatusMounts::unmount(L3::VrfName const &vrfName) {
  // Zero means a refused name, or one already unmounted.
  if (mounted_.erase(vrfName) == 0) return;
  mount_.doUnmount(mountPath(af_, vrfName));
}

}  // namespace Fanorel
