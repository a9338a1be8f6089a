#pragma once
// The chip collections of the simulated fabrics, written once: chips created in place with the
// fabric as parent, keyed by name, refused when re-instantiated with another index.

#include <cstdint>
#include <string>
#include <vector>

#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

template <class Coll>
typename Coll::mapped_type simChipIs(Zel::Entity &fabric, Coll &coll, std::string const &name, std::uint32_t index,
                                     char const *cls, char const *attr) {
  using Chip = typename Coll::mapped_type::element_type;
  return Zel::instantiateIn(
      coll, name, cls, attr, [index](Chip const &c) -> char const * { return c.index() == index ? nullptr : "index"; },
      [&] {
        auto chip = Vorn::make<Chip>(name, index);
        chip->parentIs(&fabric);
        return chip;
      });
}

// The parent is cleared before the removal is published, so subscribers see an orphan.
template <class Coll>
typename Coll::mapped_type simChipDel(Coll &coll, std::string const &name) {
  auto chip = coll.get(name);
  if (!chip) return chip;
  chip->parentIs(nullptr);
  coll.del(name);
  return chip;
}

template <class Coll>
void simChipDelAll(Coll &coll) {
  std::vector<std::string> names;
  for (auto const &[n, c] : coll) names.push_back(n);
  for (auto const &n : names) simChipDel(coll, n);
}

template <class Coll>
void simChipsOrphan(Coll &coll) {
  for (auto const &[n, c] : coll) c->parentIs(nullptr);
}

}  // namespace Fanorel
