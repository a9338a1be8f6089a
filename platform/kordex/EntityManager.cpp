/*
 * Resolves slash-separated paths against one root directory. Publishing goes through parentOf,
 * which creates missing directories, while entityDel only looks them up. Mount groups made here
 * hold a counted pointer back to the manager.
 */
#include "kordex/EntityManager.h"

namespace Kordex {

namespace {
std::string_view trimSlashes(std::string_view p) {
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  return p;
}
}  // namespace

// root_ is built from the member because the parameter has been moved from by then; rootPath_ must
// stay declared before root_.
EntityManager::EntityManager(std::string name, std::string rootPath)
    : name_(std::move(name)), rootPath_(std::move(rootPath)), root_(Zel::globalDir()->dirIs(rootPath_)) {}

Vorn::Ptr<Zel::Entity> EntityManager::getEntity(std::string_view path) const { return root_->entityPtr(path); }

Vorn::Ptr<MountGroup> EntityManager::getMountGroup(Mounter *mounter) {
  ZEL_ASSERT_TEXT(refCount() > 0, "Kordex::EntityManager must be held by a Vorn::Ptr");
  auto group = Vorn::make<MountGroup>(Vorn::Ptr<EntityManager>(this), mounter);
  auto const *named = dynamic_cast<Zel::Entity const *>(mounter);
  requestLog().append({.kind = RequestKind::getMountGroup,
                       .manager = name_,
                       .group = group->serial(),
                       .mounter = !mounter ? "None"
                                  : named  ? named->name()
                                           : "unnamed"});
  return group;
}

std::pair<Vorn::Ptr<Zel::Dir>, std::string_view> EntityManager::parentOf(std::string_view path) {
  path = trimSlashes(path);
  if (path.empty()) throw Zel::ArgumentException("Kordex::EntityManager: empty entity path");
  auto const slash = path.rfind('/');
  if (slash == std::string_view::npos) return {root_, path};
  // "/a/b/c/" is trimmed to "a/b/c" and gives directory "a/b" and leaf "c". The leaf is a view
  // into the caller's path, which must outlive it.
  return {root_->dirIs(path.substr(0, slash)), path.substr(slash + 1)};
}

bool EntityManager::entityDel(std::string_view path) {
  path = trimSlashes(path);
  if (path.empty()) return false;
  auto const slash = path.rfind('/');
  auto const leaf = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // A look-up rather than dirIs, so deleting under a missing parent creates nothing; a null parent
  // makes the result false.
  auto dir = slash == std::string_view::npos ? root_ : getEntity<Zel::Dir>(path.substr(0, slash));
  return dir && dir->deleteEntity(leaf);
}

}  // namespace Kordex
