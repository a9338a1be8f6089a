/*
 * Keeps the process-wide tables of reflected attributes and operations, and resolves an object and
 * a name to an entry. Registration adds entries through insert(); attributeIs(), attribute() and
 * call() find them through lookup() and run the closures stored there. A name with no matching
 * entry ends in an ArgumentException that gives the object's dynamic type.
 */
#include "zel/Reflect.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <fmt/format.h>

namespace Zel {

namespace {

std::string dynamicTypeName(Vorn::Node const &obj) {
  char const *mangled = typeid(obj).name();
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void *)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && d ? std::string(d.get()) : std::string(mangled);
}

// The entry for the object's dynamic type, else the first registered for a base of it.
template <class E>
E const *lookup(std::map<std::string, std::vector<E>, std::less<>> const &m, Vorn::Node const &obj,
                std::string_view name) {
  auto it = m.find(name);
  if (it == m.end()) return nullptr;
  std::type_index const dyn(typeid(obj));
  // The exact type gets a pass of its own, so a base registered earlier cannot hide the entry of
  // the derived class.
  for (E const &e : it->second)
    if (e.type == dyn) return &e;
  for (E const &e : it->second)
    if (e.matches(obj)) return &e;
  return nullptr;
}

template <class E>
bool insert(std::map<std::string, std::vector<E>, std::less<>> &m, std::string const &name, E e) {
  auto &list = m[name];
  for (E const &x : list)
    if (x.type == e.type) return false;
  // This may move the entries of the list, so a pointer from lookup() must not be kept across a
  // registration under the same name.
  list.push_back(std::move(e));
  return true;
}

}  // namespace

void badValue(std::string_view what, std::string_view expected) {
  throw ArgumentException(fmt::format("{}: bad value, expected {}", what, expected));
}

Reflection &Reflection::instance() {
  // Built on first use, so static initialisers of other source files can register in whatever
  // order they run.
  static Reflection r;
  return r;
}

bool Reflection::attrIs(std::string const &name, Attr a) { return insert(attrs_, name, std::move(a)); }
bool Reflection::opIs(std::string const &name, Op o) { return insert(ops_, name, std::move(o)); }

Reflection::Attr const *Reflection::attr(Vorn::Node const &obj, std::string_view name) const {
  return lookup(attrs_, obj, name);
}
Reflection::Op const *Reflection::op(Vorn::Node const &obj, std::string_view name) const {
  return lookup(ops_, obj, name);
}

namespace {
Reflection::Attr const &attrOf(Vorn::Node const &obj, std::string_view name) {
  if (auto const *a = Reflection::instance().attr(obj, name)) return *a;
  throw ArgumentException(fmt::format("{}: no reflected attribute {}", dynamicTypeName(obj), name));
}
}  // namespace

void attributeIs(Vorn::Node &obj, std::string_view name, Value const &value) { attrOf(obj, name).set(obj, value); }

Value attribute(Vorn::Node const &obj, std::string_view name) { return attrOf(obj, name).get(obj); }

std::optional<Value> call(Vorn::Node &obj, std::string_view opName, NamedArgs const &args) {
  Reflection::Op const *op = Reflection::instance().op(obj, opName);
  if (!op) throw ArgumentException(fmt::format("{}: no reflected operation {}", dynamicTypeName(obj), opName));
  // One slot per declared argument, null until given. With argNames {socket, vlan} and args {vlan:
  // 10, socket: 7}, the slots end up pointing at 7, then 10.
  std::vector<Value const *> ordered(op->argNames.size(), nullptr);
  for (auto const &[argName, value] : args) {
    std::size_t i = 0;
    while (i < op->argNames.size() && op->argNames[i] != argName) ++i;
    if (i == op->argNames.size())
      throw ArgumentException(fmt::format("{}::{}: unknown argument {}", op->typeName, opName, argName));
    if (ordered[i])
      throw ArgumentException(fmt::format("{}::{}: argument {} given twice", op->typeName, opName, argName));
    // Points into args, which outlives the invocation below.
    ordered[i] = &value;
  }
  // There are no default values: every declared argument must be given.
  for (std::size_t i = 0; i < ordered.size(); ++i)
    if (!ordered[i])
      throw ArgumentException(fmt::format("{}::{}: missing argument {}", op->typeName, opName, op->argNames[i]));
  return op->invoke(obj, ordered);
}

}  // namespace Zel
