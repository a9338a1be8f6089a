#pragma once
// Table types of the shared-memory tests.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vesk/PelgarValueMap.h"
#include "vesk/Table.h"

namespace VeskTest {

// A key whose table hash is chosen by the test, to show the (hash, key) order.
struct Key {
  std::uint32_t h = 0;
  std::uint32_t id = 0;
  std::uint32_t hash(std::uint32_t seed) const { return h + seed; }
  auto operator<=>(Key const &) const = default;
};

struct Route {
  Key key;
  int metric = 0;
  bool operator==(Route const &) const = default;
};

class RouteTable : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  ZEL_VESK_TABLE(route, Route, Key, Route)
};

// A value that owns heap memory, so that reading a freed or emptied entry shows.
struct Named {
  Key key;
  std::string name;
  bool operator==(Named const &) const = default;
};

class NamedTable : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  ZEL_VESK_TABLE(named, Named, Key, Named)
};

class Shared : public Vorn::Node {
 public:
  explicit Shared(int v) : value(v) {}
  int value;
};

class FloodSet : public ZelPelgar::Entity {
 public:
  using ZelPelgar::Entity::Entity;
  ZEL_PELGAR_SET(vtep, Vtep, Key)
  ZEL_PELGAR_MAP(obj, Obj, Key, Vorn::PtrConst<Shared>)
};

class OtherTable : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
};

// Records every change a publisher sends: the key and the previous value of the attribute.
template <class K, class V>
class Recorder : public Zel::NotifieeConst {
 public:
  struct Seen {
    K key;
    bool hasPrevious;
    V previous;
  };
  Recorder(Zel::Notifier const *n, Zel::AttrId attr) : Zel::NotifieeConst(n), attr_(attr) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (a != attr_) return;
    auto const *p = c.previous<V>();
    seen.push_back({c.key<K>(), p != nullptr, p ? *p : V{}});
    if (onChange) onChange(c.key<K>());
  }
  std::vector<Seen> seen;
  std::function<void(K const &)> onChange;

 private:
  Zel::AttrId attr_;
};

inline Route route(std::uint32_t h, std::uint32_t id, int metric = 0) { return Route{Key{h, id}, metric}; }

}  // namespace VeskTest
