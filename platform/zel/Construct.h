#pragma once
// Creation by type name of registered types that are not entities: state machines, builders and
// plain collections have no name and are built from the arguments of their static creator. The
// type name goes into the type registry like an entity's, so one name is one type; creating such
// a type in a directory is refused with a hint to construct it.
//
//   ZEL_REGISTER_CONSTRUCT(Fanorel::Foo, &Fanorel::Foo::FooIs);   // in foo's .cpp
//   auto foo = Zel::construct<Fanorel::Foo>("Fanorel::Foo", {Vorn::Ptr<Bar>(bar), std::string("x")});
//
// Arguments come in the creator's order, each an std::any of the parameter's type without
// reference and cv-qualifiers. A counted pointer parameter also takes the pointer to the
// non-const type, a Vorn::Ptr<Vorn::Node> holding an object of its type, or nullptr; a string
// parameter also takes a char const *. Unknown types, a wrong count and arguments of another type
// throw Zel::ArgumentException naming the type (and the argument's position).

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "zel/Entity.h"
#include "zel/TextForm.h"

namespace Zel {

using NodeCreator = std::function<Vorn::Ptr<Vorn::Node>(Args const &args)>;

class ConstructRegistry {
 public:
  static ConstructRegistry &instance();

  // Registers the type under its name in the type registry (whose directory creator refuses it)
  // and keeps its creator; a name registered twice keeps the first.
  TypeInfo const *typeIs(std::string const &name, std::type_index type, std::size_t arity, NodeCreator creator);
  // Whether the name stands for a type built by construct(), and from how many arguments.
  bool constructible(std::string const &typeName) const { return byName_.contains(typeName); }
  std::size_t arity(std::string const &typeName) const;
  Vorn::Ptr<Vorn::Node> construct(std::string const &typeName, Args const &args) const;

 private:
  struct Entry {
    std::size_t arity;
    NodeCreator creator;
  };
  std::map<std::string, Entry, std::less<>> byName_;
};

// Builds a registered non-entity type from its creator's arguments.
inline Vorn::Ptr<Vorn::Node> construct(std::string const &typeName, Args const &args = {}) {
  return ConstructRegistry::instance().construct(typeName, args);
}
// The same, checked to be a T: another type throws Zel::ArgumentException.
template <class T>
Vorn::Ptr<T> construct(std::string const &typeName, Args const &args = {}) {
  Vorn::Ptr<Vorn::Node> const node = construct(typeName, args);
  if (auto *t = dynamic_cast<T *>(node.get())) return Vorn::Ptr<T>(t);
  throw ArgumentException(typeName + ": constructed object is not of the requested type");
}

namespace detail {

[[noreturn]] void constructArgWrong(std::string const &typeName, std::size_t i);

template <class T>
T constructArg(Args const &args, std::size_t i, std::string const &typeName) {
  std::any const &a = args[i];
  if (auto const *p = std::any_cast<T>(&a)) return *p;
  if constexpr (IsVornPtr<T>::value) {
    using U = std::remove_const_t<typename T::element_type>;
    if (auto const *p = std::any_cast<Vorn::Ptr<U>>(&a)) return T(*p);
    if (std::any_cast<std::nullptr_t>(&a)) return T();
    if (auto const *p = std::any_cast<Vorn::Ptr<Vorn::Node>>(&a)) {
      if (!*p) return T();
      if (auto *u = dynamic_cast<U *>(p->get())) return T(u);
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (auto const *p = std::any_cast<char const *>(&a)) return std::string(*p);
  }
  constructArgWrong(typeName, i);
}

// Converts every argument (left to right: the braced list orders them) and calls the creator.
template <class R, class... A, std::size_t... I>
Vorn::Ptr<Vorn::Node> callCreator(R (*fn)(A...), [[maybe_unused]] Args const &args,
                                  [[maybe_unused]] std::string const &typeName, std::index_sequence<I...>) {
  std::tuple<std::remove_cvref_t<A>...> converted{constructArg<std::remove_cvref_t<A>>(args, I, typeName)...};
  return std::apply(fn, std::move(converted));
}

}  // namespace detail

// The creator of a registered type from its static creator: checks the count, then converts the
// arguments and calls it.
template <class R, class... A>
NodeCreator staticCreator(std::string typeName, R (*fn)(A...)) {
  return [typeName = std::move(typeName), fn](Args const &args) -> Vorn::Ptr<Vorn::Node> {
    if (args.size() != sizeof...(A))
      throw ArgumentException(typeName + ": takes " + std::to_string(sizeof...(A)) + " constructor arguments, " +
                              std::to_string(args.size()) + " given");
    return detail::callCreator(fn, args, typeName, std::index_sequence_for<A...>{});
  };
}

template <class R, class... A>
constexpr std::size_t creatorArity(R (*)(A...)) {
  return sizeof...(A);
}

#define ZEL_REGISTER_CONSTRUCT(Type, creator)                                                                         \
  [[maybe_unused]] static ::Zel::TypeInfo const *const ZEL_CONCAT(zelConstructible_, __LINE__) =                      \
      ::Zel::ConstructRegistry::instance().typeIs(#Type, std::type_index(typeid(Type)), ::Zel::creatorArity(creator), \
                                                  ::Zel::staticCreator(#Type, creator))

}  // namespace Zel
