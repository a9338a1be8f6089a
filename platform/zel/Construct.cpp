#include "zel/Construct.h"

namespace Zel {

ConstructRegistry &ConstructRegistry::instance() {
  static ConstructRegistry r;
  return r;
}

TypeInfo const *ConstructRegistry::typeIs(std::string const &name, std::type_index type, std::size_t arity,
                                          NodeCreator creator) {
  // The first registration of a name wins, as in the type registry.
  if (TypeInfo const *const known = TypeRegistry::instance().type(name)) return known;
  // In a directory only entities live: the name's directory creator says how to build it instead.
  auto const refuse = [name](std::string const &, Args const &) -> Vorn::Ptr<Entity> {
    throw ArgumentException(name + " is not an entity: construct it by type name with its creator's arguments");
  };
  TypeInfo const *const info = TypeRegistry::instance().typeIs(name, type, refuse);
  byName_.try_emplace(name, Entry{arity, std::move(creator)});
  return info;
}

std::size_t ConstructRegistry::arity(std::string const &typeName) const {
  auto it = byName_.find(typeName);
  if (it == byName_.end()) throw ArgumentException("unknown type " + typeName);
  return it->second.arity;
}

Vorn::Ptr<Vorn::Node> ConstructRegistry::construct(std::string const &typeName, Args const &args) const {
  auto it = byName_.find(typeName);
  if (it == byName_.end()) {
    if (TypeRegistry::instance().type(typeName))
      throw ArgumentException(typeName + " is an entity: create it by name in a directory");
    throw ArgumentException("unknown type " + typeName);
  }
  return it->second.creator(args);
}

namespace detail {

void constructArgWrong(std::string const &typeName, std::size_t i) {
  throw ArgumentException(typeName + ": constructor argument " + std::to_string(i) + " has the wrong type");
}

}  // namespace detail

}  // namespace Zel
