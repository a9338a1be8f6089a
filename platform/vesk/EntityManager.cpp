/*
 * Keeps one table object per path and a process-wide lookup of managers by name. A mount goes
 * through a group to its manager's entityIs, which finds or creates the table and announces a new
 * one; the mount information is then applied to the table and recorded in the group. Unmounting
 * drops only the group's records, while entityDel is what takes a table out of the manager.
 */
#include "vesk/EntityManager.h"

#include <algorithm>

#include "vesk/CollectionBase.h"
#include "vesk/Entity.h"

namespace ZelSharedMem {

namespace {
// Managers by name, not owned: a manager lives as long as its holders keep it.
std::map<std::string, EntityManager *, std::less<>> &managers() {
  // Built on first use, and since each manager's constructor calls this, the map outlives managers
  // that are themselves static objects.
  static std::map<std::string, EntityManager *, std::less<>> m;
  return m;
}

// Runs on every mount, repeated ones included. A table that is not a ZelSharedMem::Entity is left
// as it is.
void applyMountInfo(Zel::Entity &table, AnyMountInfo const &info) {
  auto *t = dynamic_cast<Entity *>(&table);
  if (!t) return;
  t->mountedIs(true);
  for (auto *c : t->collections()) c->handleMountStatus();
  auto const *vesk = std::get_if<ZelVesk::MountInfo>(&info);
  if (!vesk || !vesk->collection || vesk->collection->capacity == 0) return;
  auto *c = t->collection(vesk->collection->name);
  // A capacity already set wins: mounts asking for 1000 and then 2000 leave 1000.
  if (c && !c->capacity()) c->capacityIs(vesk->collection->capacity);
}
}  // namespace

MountGroup::MountGroup(Vorn::Ptr<EntityManager> em)
    : em_(std::move(em)), serial_(Kordex::requestLog().groupSerialNew()) {}

void MountGroup::log(Kordex::Request r) const {
  r.manager = em_ ? em_->name() : std::string();
  r.group = serial_;
  Kordex::requestLog().append(std::move(r));
}

Vorn::Ptr<Zel::Entity> MountGroup::mount(std::string const &path, std::string const &typeName,
                                         AnyMountInfo const &info) {
  // Logged before the attempt: a refused type is a request all the same.
  log({.kind = Kordex::RequestKind::shmemMount, .path = path, .typeName = typeName, .info = mountInfoText(info)});
  // Throws for an unknown type before anything is recorded, so mounts_ lists only mounts that
  // succeeded.
  auto table = em_->entityIs(path, typeName);
  applyMountInfo(*table, info);
  mounts_.push_back({path, typeName, info});
  return table;
}

bool MountGroup::unmount(std::string const &path) {
  log({.kind = Kordex::RequestKind::shmemUnmount, .path = path});
  // Mounting a path twice leaves two records, and one call here removes both.
  auto const n = std::erase_if(mounts_, [&](MountRecord const &r) { return r.path == path; });
  return n != 0;
}

void MountGroup::doClose() {
  log({.kind = Kordex::RequestKind::shmemClose});
  closed_ = true;
}

EntityManager::EntityManager(std::string name) : name_(std::move(name)) { managers().try_emplace(name_, this); }

EntityManager::~EntityManager() {
  auto &m = managers();
  // A later manager of the same name was never registered, so its end must not erase the first
  // one's entry.
  if (auto it = m.find(name_); it != m.end() && it->second == this) m.erase(it);
}

Vorn::Ptr<EntityManager> EntityManager::getEntityManager(std::string const &name, bool create) {
  auto &m = managers();
  if (auto it = m.find(name); it != m.end()) return Vorn::Ptr<EntityManager>(it->second);
  return create ? Vorn::make<EntityManager>(name) : nullptr;
}

Vorn::Ptr<MountGroup> EntityManager::getMountGroup() {
  ZEL_ASSERT_TEXT(refCount() > 0, "ZelSharedMem::EntityManager must be held by a Vorn::Ptr");
  auto group = Vorn::make<MountGroup>(Vorn::Ptr<EntityManager>(this));
  Kordex::requestLog().append(
      {.kind = Kordex::RequestKind::shmemGetMountGroup, .manager = name_, .group = group->serial()});
  return group;
}

void EntityManager::assertSafeToAccess(std::string_view path) const {
  Kordex::requestLog().append(
      {.kind = Kordex::RequestKind::assertSafeToAccess, .manager = name_, .path = std::string(path)});
}

Vorn::Ptr<Zel::Entity> EntityManager::getEntity(std::string_view path) const {
  auto it = tables_.find(path);
  return it == tables_.end() ? nullptr : it->second;
}

Vorn::Ptr<Zel::Entity> EntityManager::entityIs(std::string const &path, std::string const &typeName) {
  if (auto it = tables_.find(path); it != tables_.end()) return it->second;
  auto const slash = path.rfind('/');
  // The path "a/b/c" creates a table named "c"; a path without a slash is the name itself.
  auto table =
      Zel::TypeRegistry::instance().create(typeName, slash == std::string::npos ? path : path.substr(slash + 1));
  if (!table) throw Zel::ArgumentException("no table created for type " + typeName);
  tables_.emplace(path, table);
  // Stored before it is announced, so a listener that looks the path up finds the table.
  notifyKey(attrEntity_, path);
  return table;
}

bool EntityManager::entityDel(std::string const &path) {
  auto it = tables_.find(path);
  if (it == tables_.end()) return false;
  // This reference keeps the table alive through the notification, by which time the path no
  // longer resolves.
  Vorn::Ptr<Zel::Entity> old = std::move(it->second);
  tables_.erase(it);
  notifyKey(attrEntity_, path, &old);
  return true;
}

}  // namespace ZelSharedMem
