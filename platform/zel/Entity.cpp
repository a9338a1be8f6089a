#include "zel/Entity.h"

#include <cxxabi.h>

namespace Zel {

std::string Entity::fullName() const {
  if (!parent_) return name_;
  return parent_->fullName() + "/" + name_;
}

TypeInfo const *Entity::typeData() const { return TypeRegistry::instance().type(std::type_index(typeid(*this))); }

std::string Entity::describe() const {
  auto const *t = typeData();
  return (t ? t->name : Notifier::describe()) + " '" + name_ + "'";
}

TypeRegistry &TypeRegistry::instance() {
  static TypeRegistry r;
  return r;
}

TypeInfo const *TypeRegistry::typeIs(std::string const &name, std::type_index type, Creator creator) {
  auto [it, inserted] = byName_.try_emplace(name, TypeInfo{name, std::move(creator)});
  if (inserted) byType_.emplace(type, &it->second);
  return &it->second;
}

TypeInfo const *TypeRegistry::type(std::string const &name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &it->second;
}

TypeInfo const *TypeRegistry::type(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

Vorn::Ptr<Entity> TypeRegistry::create(std::string const &typeName, std::string const &name, Args const &args) const {
  auto const *t = type(typeName);
  if (!t) throw ArgumentException("unknown type " + typeName);
  return t->creator(name, args);
}

Dir::~Dir() {
  for (auto &[n, e] : children_) e->parentIs(nullptr);
}

Vorn::Ptr<Entity> Dir::entityPtr(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return Vorn::Ptr<Entity>(const_cast<Dir *>(this));
  auto const slash = path.find('/');
  auto const head = path.substr(0, slash);
  auto it = children_.find(head);
  if (it == children_.end()) return nullptr;
  if (slash == std::string_view::npos) return it->second;
  auto const *sub = dynamic_cast<Dir const *>(it->second.get());
  return sub ? sub->entityPtr(path.substr(slash + 1)) : nullptr;
}

Vorn::Ptr<Entity> Dir::createEntity(std::string const &typeName, std::string const &entityName, Args const &args) {
  if (auto it = children_.find(entityName); it != children_.end()) return it->second;
  auto e = TypeRegistry::instance().create(typeName, entityName, args);
  entityIs(e);
  return e;
}

void Dir::entityIs(Vorn::Ptr<Entity> const &e) {
  if (!e) throw NullArgumentException("Zel::Dir", "entity");
  auto [it, inserted] = children_.try_emplace(e->name(), e);
  Vorn::Ptr<Entity> old;
  if (!inserted) {
    if (it->second == e) return;
    old = std::exchange(it->second, e);
    old->parentIs(nullptr);
  }
  e->parentIs(this);
  notifyKey(attrEntity_, e->name(), old ? &old : nullptr);
}

bool Dir::deleteEntity(std::string const &name) {
  auto it = children_.find(name);
  if (it == children_.end()) return false;
  Vorn::Ptr<Entity> old = std::move(it->second);
  children_.erase(it);
  old->parentIs(nullptr);
  notifyKey(attrEntity_, name, &old);
  return true;
}

Vorn::Ptr<Dir> Dir::dirIs(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return Vorn::Ptr<Dir>(this);
  auto const slash = path.find('/');
  std::string const head(path.substr(0, slash));
  Vorn::Ptr<Dir> sub;
  if (auto it = children_.find(head); it != children_.end()) {
    sub = Vorn::ptrCast<Dir>(it->second);
    if (!sub) throw ArgumentException(fullName() + "/" + head + " is not a directory");
  } else {
    sub = Vorn::make<Dir>(head);
    entityIs(sub);
  }
  return slash == std::string_view::npos ? sub : sub->dirIs(path.substr(slash + 1));
}

Dir *globalDir() {
  // Lives for the process: static-storage objects may look paths up while they are destroyed.
  static Dir *root = [] {
    auto *d = new Dir("");
    d->ref();
    return d;
  }();
  return root;
}

ZEL_REGISTER_TYPE(Zel::Dir);

}  // namespace Zel
