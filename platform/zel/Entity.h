#pragma once
// Named entities, the type registry that creates them by type name, and directories.

#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "zel/Exception.h"
#include "zel/Notifier.h"

namespace Zel {

class Entity;
using Args = std::vector<std::any>;
using Creator = std::function<Vorn::Ptr<Entity>(std::string const &name, Args const &args)>;

struct TypeInfo {
  std::string name;
  Creator creator;
};

class Entity : public Notifier {
 public:
  explicit Entity(std::string name) : name_(std::move(name)) {}

  std::string const &name() const noexcept { return name_; }
  Entity *parent() const noexcept { return parent_; }
  void parentIs(Entity *p) {
    parent_ = p;
    handleParent();
  }
  // "/a/b/name" from the process root directory.
  std::string fullName() const;

  TypeInfo const *typeData() const override;
  std::string describe() const override;

 protected:
  virtual void handleParent() {}

 private:
  std::string const name_;
  Entity *parent_ = nullptr;
};

class TypeRegistry {
 public:
  static TypeRegistry &instance();

  // Registers a type name with its creator; a name registered twice keeps the first.
  TypeInfo const *typeIs(std::string const &name, std::type_index type, Creator creator);
  TypeInfo const *type(std::string const &name) const;
  TypeInfo const *type(std::type_index type) const;
  // Unknown types and refused arguments throw Zel::ArgumentException.
  Vorn::Ptr<Entity> create(std::string const &typeName, std::string const &name, Args const &args = {}) const;

 private:
  std::map<std::string, TypeInfo, std::less<>> byName_;
  std::map<std::type_index, TypeInfo const *> byType_;
};

// Name-only creator: refuses arguments.
template <class T>
Creator nameOnlyCreator(std::string typeName) {
  return [typeName](std::string const &name, Args const &args) -> Vorn::Ptr<Entity> {
    if (!args.empty())
      throw ArgumentException(typeName + ": unexpected constructor arguments (" + std::to_string(args.size()) + ")");
    return Vorn::Ptr<Entity>(new T(name));
  };
}

// Pulls argument i as T, or throws Zel::ArgumentException naming the type and the argument.
template <class T>
T const &arg(Args const &args, std::size_t i, char const *typeName) {
  if (i >= args.size())
    throw ArgumentException(std::string(typeName) + ": missing constructor argument " + std::to_string(i));
  if (auto const *p = std::any_cast<T>(&args[i])) return *p;
  throw ArgumentException(std::string(typeName) + ": constructor argument " + std::to_string(i) +
                          " has the wrong type");
}

#define ZEL_CONCAT_(a, b) a##b
#define ZEL_CONCAT(a, b) ZEL_CONCAT_(a, b)
#define ZEL_REGISTER_TYPE_CREATOR(Type, creator)                                              \
  [[maybe_unused]] static ::Zel::TypeInfo const *const ZEL_CONCAT(zelRegistered_, __LINE__) = \
      ::Zel::TypeRegistry::instance().typeIs(#Type, std::type_index(typeid(Type)), (creator))
#define ZEL_REGISTER_TYPE(Type) ZEL_REGISTER_TYPE_CREATOR(Type, ::Zel::nameOnlyCreator<Type>(#Type))

// A directory: children ordered by name. Publishes the child's name on every add, replace or
// remove (attribute "entity").
class Dir : public Entity {
 public:
  ZEL_ATTR_ID(attrEntity_, "entity");

  explicit Dir(std::string name) : Entity(std::move(name)) {}
  ~Dir() override;

  // The child, or the entity at a '/' path relative to this directory; null when absent.
  Vorn::Ptr<Entity> entityPtr(std::string_view path) const;
  // Null when absent or of another type.
  template <class T>
  Vorn::Ptr<T> entityPtr(std::string_view path) const {
    return Vorn::ptrCast<T>(entityPtr(path));
  }

  // Creates a child through the registry; an existing child of that name is returned unchanged.
  Vorn::Ptr<Entity> createEntity(std::string const &typeName, std::string const &entityName, Args const &args = {});
  // Inserts or replaces the child under its own name. Null throws; the same object is a no-op.
  void entityIs(Vorn::Ptr<Entity> const &e);
  // Removes and releases the child; false when there was none.
  bool deleteEntity(std::string const &name);
  // The directory at a '/' path, creating the missing ones.
  Vorn::Ptr<Dir> dirIs(std::string_view path);

  std::size_t entityCount() const noexcept { return children_.size(); }
  std::map<std::string, Vorn::Ptr<Entity>, std::less<>> const &entities() const noexcept { return children_; }

 private:
  std::map<std::string, Vorn::Ptr<Entity>, std::less<>> children_;
};

// The process root directory.
Dir *globalDir();

}  // namespace Zel
