/*
 * Reads, sets and calls members of Vorn::Node objects by name, with a variant carrying the values.
 * The macros at the end register closures during static initialisation; each closure casts the
 * node to its class and converts with fromValue() and toValue(). Reflection stores them by name
 * and class, and attributeIs(), attribute() and call() pick the entry for an object and run it.
 */
#pragma once
// In-process reflection for the few attributes and operations that tests and debug commands
// reach by name. Nothing here is exposed outside the process.
//
//   ZEL_REFLECT_ATTR(Foo, testKill);                       // Foo::testKill() and Foo::testKillIs(v)
//   ZEL_REFLECT_OP(Foo, doPrintVlans, "socket", "vlan", "status");
//
//   Zel::attributeIs(foo, "testKill", true);
//   Zel::Value v = Zel::attribute(foo, "testKill");
//   Zel::call(foo, "doPrintVlans", {{"socket", 7}, {"vlan", 10}, {"status", "programmed"}});
//
// Values convert to the declared types: numbers within the type's range, strings through the
// type's text form (enumeration names, interface names, addresses), null or a node of the right
// type for counted pointers. Unknown names and values that do not convert throw
// Zel::ArgumentException. Registrations are found for the object's dynamic type, then for any
// registered base it derives from.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/Ptr.h"
#include "zel/Enum.h"
#include "zel/Exception.h"
#include "zel/Preprocessor.h"
#include "zel/TextForm.h"

namespace Zel {

using Value = std::variant<bool, std::int64_t, std::uint64_t, double, std::string, Vorn::Ptr<Vorn::Node>>;
using NamedArgs = std::vector<std::pair<std::string, Value>>;

// Being noreturn, it can end the branches of fromValue() that have no value to return.
[[noreturn]] void badValue(std::string_view what, std::string_view expected);

template <class T>
concept HasTextForm = NamedEnum<T> || TextValue<T>;

// Converts a reflected value to T; `what` names the attribute or argument in the error.
template <class T>
T fromValue(Value const &v, std::string_view what) {
  if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    // Only a boolean converts: an integer 1 is refused.
    if (auto const *b = std::get_if<bool>(&v)) return *b;
    badValue(what, "a boolean");
  } else if constexpr (std::is_integral_v<T>) {
    // std::in_range compares by mathematical value, whatever the signedness. For an 8-bit unsigned
    // T, 200 passes, while 300 and -1 fall through to badValue().
    if (auto const *i = std::get_if<std::int64_t>(&v); i && std::in_range<T>(*i)) return static_cast<T>(*i);
    if (auto const *u = std::get_if<std::uint64_t>(&v); u && std::in_range<T>(*u)) return static_cast<T>(*u);
    badValue(what, "an integer in range");
  } else if constexpr (std::is_floating_point_v<T>) {
    // Integers are accepted too, so a caller may write 2 for 2.0; large ones can lose precision in
    // the cast.
    if (auto const *d = std::get_if<double>(&v)) return static_cast<T>(*d);
    if (auto const *i = std::get_if<std::int64_t>(&v)) return static_cast<T>(*i);
    if (auto const *u = std::get_if<std::uint64_t>(&v)) return static_cast<T>(*u);
    badValue(what, "a number");
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (auto const *s = std::get_if<std::string>(&v)) return *s;
    badValue(what, "a string");
  } else if constexpr (IsVornPtr<T>::value) {
    using U = typename T::element_type;
    if (auto const *p = std::get_if<Vorn::Ptr<Vorn::Node>>(&v)) {
      // A null pointer is a valid value and skips the type check, which would otherwise reject it.
      if (!*p) return T();
      // The check is on the dynamic type, so a node of a class derived from U is accepted.
      if (auto *u = dynamic_cast<U *>(p->get())) return T(u);
      badValue(what, "a node of the attribute's type");
    }
    badValue(what, "a node");
  } else if constexpr (HasTextForm<T>) {
    // Parse and range errors from the text form become an ArgumentException naming the attribute
    // or argument, with the original message kept inside it.
    try {
      if (auto const *s = std::get_if<std::string>(&v)) return fromString<T>(*s);
      if constexpr (NamedEnum<T>) {
        // An enumeration also accepts its number; one outside unsigned, such as -1, is refused
        // before enumInstance() sees it.
        if (auto const *i = std::get_if<std::int64_t>(&v); i && std::in_range<unsigned>(*i))
          return enumInstance<T>(static_cast<unsigned>(*i));
        if (auto const *u = std::get_if<std::uint64_t>(&v); u && std::in_range<unsigned>(*u))
          return enumInstance<T>(static_cast<unsigned>(*u));
      } else if constexpr (std::is_constructible_v<T, std::uint32_t>) {
        // A text type that can be built from a 32-bit number accepts one as well; 4294967296 is
        // one too large and ends in badValue().
        if (auto const *i = std::get_if<std::int64_t>(&v); i && std::in_range<std::uint32_t>(*i))
          return T(static_cast<std::uint32_t>(*i));
        if (auto const *u = std::get_if<std::uint64_t>(&v); u && std::in_range<std::uint32_t>(*u))
          return T(static_cast<std::uint32_t>(*u));
      }
    } catch (Exception const &e) {
      badValue(what, e.what());
    }
    badValue(what, "its text form");
  } else {
    // The condition depends on T, so it fails only when this branch is instantiated for an
    // unsupported type.
    static_assert(sizeof(T) == 0, "type cannot be reflected");
  }
}

// Converts an attribute's or a result's value for the caller; value types give their text.
template <class T>
Value toValue(T const &v) {
  if constexpr (std::is_same_v<T, Value> || std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    // Widened to the variant's signed alternative explicitly, since a short or an int would not
    // select one alternative unambiguously.
    return static_cast<std::int64_t>(v);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::uint64_t>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(v);
  } else if constexpr (IsVornPtr<T>::value) {
    using U = std::remove_const_t<typename T::element_type>;
    // Value holds pointers to non-const nodes only, so the const of a pointer to a const node is
    // dropped here.
    return Vorn::Ptr<Vorn::Node>(const_cast<U *>(v.get()));
  } else if constexpr (HasTextForm<T>) {
    // Enumerations come out as their name, a string that fromValue() can parse back.
    return toString(v);
  } else {
    static_assert(sizeof(T) == 0, "type cannot be reflected");
  }
}

// The registry. One name maps to a list of entries because several classes may register the same
// name; the object decides which one applies.
class Reflection {
 public:
  using Matcher = bool (*)(Vorn::Node const &);
  using Getter = std::function<Value(Vorn::Node const &)>;
  using Setter = std::function<void(Vorn::Node &, Value const &)>;
  // Arguments in declared order.
  using Invoker = std::function<std::optional<Value>(Vorn::Node &, std::vector<Value const *> const &)>;

  // One attribute of one class. `type` serves the exact match and the duplicate check, `matches`
  // the search for a registered base.
  struct Attr {
    std::type_index type;
    std::string typeName;
    Matcher matches;
    Getter get;
    Setter set;
  };
  struct Op {
    std::type_index type;
    std::string typeName;
    Matcher matches;
    // Fixes the order in which call() passes the arguments to `invoke`, whatever order the caller
    // named them in.
    std::vector<std::string> argNames;
    Invoker invoke;
  };

  static Reflection &instance();

  // A (type, name) registered twice keeps the first.
  bool attrIs(std::string const &name, Attr a);
  bool opIs(std::string const &name, Op o);
  // Null when neither the object's class nor a base of it has the name. The entry stays owned by
  // the registry.
  Attr const *attr(Vorn::Node const &obj, std::string_view name) const;
  Op const *op(Vorn::Node const &obj, std::string_view name) const;

 private:
  // std::less<> allows lookup by string_view without building a string.
  std::map<std::string, std::vector<Attr>, std::less<>> attrs_;
  std::map<std::string, std::vector<Op>, std::less<>> ops_;
};

void attributeIs(Vorn::Node &obj, std::string_view name, Value const &value);
Value attribute(Vorn::Node const &obj, std::string_view name);
// The operation's result, or nothing for an operation that returns nothing.
std::optional<Value> call(Vorn::Node &obj, std::string_view op, NamedArgs const &args = {});

// True for C and for classes derived from it, which is how an entry of a base serves derived
// objects.
template <class C>
bool reflectMatches(Vorn::Node const &n) {
  return dynamic_cast<C const *>(&n) != nullptr;
}

// V, the getter's result without const and reference, is also the type the setter's value is
// converted to.
template <class C, class Get, class Set>
bool reflectAttr(char const *typeName, char const *name, Get get, Set set) {
  using V = std::remove_cvref_t<std::invoke_result_t<Get, C const &>>;
  // Captured by value below, because the closure outlives this call.
  std::string const what = std::string(typeName) + "::" + name;
  return Reflection::instance().attrIs(
      name, Reflection::Attr{typeid(C), typeName, &reflectMatches<C>,
                             [get](Vorn::Node const &n) { return toValue<V>(get(dynamic_cast<C const &>(n))); },
                             [set, what](Vorn::Node &n, Value const &v) {
                               // Converted before the setter runs, so a value that does not
                               // convert leaves the object as it was.
                               V converted = fromValue<V>(v, what);
                               set(dynamic_cast<C &>(n), std::move(converted));
                             }});
}

template <class... S>
constexpr std::array<std::string_view, sizeof...(S)> reflectArgNames(S... s) {
  return {std::string_view(s)...};
}

template <class C, class Fn, class R, class... A, std::size_t N>
bool reflectOpImpl(char const *typeName, char const *name, Fn call, std::array<std::string_view, N> const &names) {
  // A wrong number of names stops the build instead of misplacing arguments at run time.
  static_assert(N == sizeof...(A), "ZEL_REFLECT_OP: one name per argument");
  std::string const what = std::string(typeName) + "::" + name;
  std::vector<std::string> argNames(names.begin(), names.end());
  Reflection::Invoker invoke = [call, what, argNames](Vorn::Node &n, std::vector<Value const *> const &args) {
    (void)args;
    return [&]<std::size_t... I>(std::index_sequence<I...>)->std::optional<Value> {
      // Convert every argument before the call, in order.
      std::tuple<std::remove_cvref_t<A>...> converted{
          fromValue<std::remove_cvref_t<A>>(*args[I], what + "(" + argNames[I] + ")")...};
      C &obj = dynamic_cast<C &>(n);
      if constexpr (std::is_void_v<R>) {
        call(obj, std::move(std::get<I>(converted))...);
        // No value at all, as distinct from a Value holding a null pointer.
        return std::nullopt;
      } else {
        return toValue<std::remove_cvref_t<R>>(call(obj, std::move(std::get<I>(converted))...));
      }
    }
    (std::index_sequence_for<A...>{});
  };
  // The invoker captured its own copy of argNames, so moving the vector here leaves its error
  // messages intact.
  return Reflection::instance().opIs(
      name, Reflection::Op{typeid(C), typeName, &reflectMatches<C>, std::move(argNames), std::move(invoke)});
}

// For an inherited member, &C::op has the type of the declaring class M. C is therefore given
// explicitly and becomes the registered class.
template <class C, class M, class R, class... A, std::size_t N>
bool reflectOp(char const *typeName, char const *name, R (M::*fn)(A...), std::array<std::string_view, N> const &names) {
  static_assert(std::is_base_of_v<M, C>);
  auto call = [fn](C &obj, auto &&...a) -> R { return (obj.*fn)(std::forward<decltype(a)>(a)...); };
  return reflectOpImpl<C, decltype(call), R, A...>(typeName, name, call, names);
}
// A pointer to a const member function is a different type, so const operations need this
// overload.
template <class C, class M, class R, class... A, std::size_t N>
bool reflectOp(char const *typeName, char const *name, R (M::*fn)(A...) const,
               std::array<std::string_view, N> const &names) {
  static_assert(std::is_base_of_v<M, C>);
  auto call = [fn](C &obj, auto &&...a) -> R { return (obj.*fn)(std::forward<decltype(a)>(a)...); };
  return reflectOpImpl<C, decltype(call), R, A...>(typeName, name, call, names);
}

}  // namespace Zel

// The static's initialiser does the registration, and __LINE__ in its name allows many uses per
// file but only one per line. decltype(auto) passes a returned reference on without a copy.
#define ZEL_REFLECT_ATTR(Type, attr)                                                                   \
  [[maybe_unused]] static bool const ZEL_PP_CAT(zelReflectAttr_, __LINE__) = ::Zel::reflectAttr<Type>( \
      #Type, #attr, [](Type const &zelObj) -> decltype(auto) { return zelObj.attr(); },                \
      [](Type &zelObj, auto &&zelValue) { zelObj.attr##Is(std::forward<decltype(zelValue)>(zelValue)); })

// Type::op must not be overloaded: its address could not be deduced by reflectOp().
#define ZEL_REFLECT_OP(Type, op, ...)                                      \
  [[maybe_unused]] static bool const ZEL_PP_CAT(zelReflectOp_, __LINE__) = \
      ::Zel::reflectOp<Type>(#Type, #op, &Type::op, ::Zel::reflectArgNames(__VA_ARGS__))
