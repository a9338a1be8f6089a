#include "kordex/MountGroup.h"

#include <map>

#include "kordex/EntityManager.h"
#include "tumo/EventLoop.h"

namespace Kordex {

namespace {
std::map<std::string, std::vector<MountEntry>, std::less<>> &profiles() {
  static std::map<std::string, std::vector<MountEntry>, std::less<>> p;
  return p;
}
}  // namespace

void mountProfileIs(std::string const &name, std::vector<MountEntry> entries) { profiles()[name] = std::move(entries); }

std::vector<MountEntry> mountProfile(std::string const &name) {
  auto it = profiles().find(name);
  return it == profiles().end() ? std::vector<MountEntry>{} : it->second;
}

MountGroup::MountGroup(Vorn::Ptr<EntityManager> em, Mounter *mounter)
    : em_(std::move(em)), link_(mounter ? mounter->link() : nullptr) {}

void MountGroup::doMountProfile(std::string const &name) {
  for (auto const &e : mountProfile(name)) doMount(e.path, e.writable);
}

void MountGroup::doMount(std::string const &path, bool writable) {
  for (auto &m : mounts_) {
    if (m.path == path) {
      m.writable = m.writable || writable;
      return;
    }
  }
  mounts_.push_back({path, writable});
}

void MountGroup::doClose(bool, std::string const &, double) {
  ++closeCount_;
  // The completion keeps the entity manager, not the group (callers drop the group after
  // closing it) and not the mounter, which may go before the turn comes.
  Tumo::eventLoop().post([link = link_, em = em_] {
    Mounter *m = link ? link->mounter() : nullptr;
    if (!m) return;
    Vorn::Hold hold(dynamic_cast<Vorn::Node const *>(m));
    m->doKordexMountsComplete(MountStatus::success, em);
  });
}

}  // namespace Kordex
