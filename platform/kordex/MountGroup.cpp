/*
 * Records mount requests and turns each close into one callback posted to the event loop. Profiles
 * live in a process-wide table and are expanded into a group's entries when they are mounted, so
 * redefining one later leaves existing groups unchanged.
 */
#include "kordex/MountGroup.h"

#include <map>

#include "kordex/EntityManager.h"
#include "tumo/EventLoop.h"

namespace Kordex {

namespace {
// A function-local static is built on first use, so profiles can be defined even during static
// initialisation.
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
    : em_(std::move(em)), link_(mounter ? mounter->link() : nullptr), serial_(requestLog().groupSerialNew()) {}

void MountGroup::log(Request r) const {
  r.manager = em_ ? em_->name() : std::string();
  r.group = serial_;
  requestLog().append(std::move(r));
}

void MountGroup::doMountProfile(std::string const &name) {
  log({.kind = RequestKind::doMountProfile, .path = name});
  for (auto const &e : mountProfile(name)) mountEntryIs(e.path, e.writable);
}

void MountGroup::doMount(std::string const &path, bool writable) {
  log({.kind = RequestKind::doMount, .path = path, .writable = writable});
  mountEntryIs(path, writable);
}

void MountGroup::mountEntryIs(std::string const &path, bool writable) {
  for (auto &m : mounts_) {
    if (m.path == path) {
      // Write access is only ever gained: mounting read-only after writable keeps the entry
      // writable.
      m.writable = m.writable || writable;
      return;
    }
  }
  mounts_.push_back({path, writable});
}

void MountGroup::doClose(bool wait, std::string const &reason, double timeout) {
  // `wait`, `reason` and `timeout` are only logged; they do not affect when the completion comes.
  log({.kind = RequestKind::doClose, .wait = wait, .reason = reason, .timeout = timeout});
  ++closeCount_;
  // The completion keeps the entity manager, not the group (callers drop the group after
  // closing it) and not the mounter, which may go before the turn comes.
  Tumo::eventLoop().post([link = link_, em = em_] {
    // The link is read when the turn comes, not at closing, so a mounter destroyed in between
    // shows up as null.
    Mounter *m = link ? link->mounter() : nullptr;
    if (!m) return;
    // The cast gives null for a mounter that is not a Vorn::Node.
    Vorn::Hold hold(dynamic_cast<Vorn::Node const *>(m));
    m->doKordexMountsComplete(MountStatus::success, em);
  });
}

}  // namespace Kordex
