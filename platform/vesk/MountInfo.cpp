/*
 * Renders mount information as one line of text, its form chosen by the variant's held type and,
 * for Vesk, by whether a collection is present.
 */
#include "vesk/MountInfo.h"

#include <fmt/format.h>

namespace ZelSharedMem {

namespace {
char const *boolText(bool b) noexcept { return b ? "True" : "False"; }

std::string typeText(ZelVesk::ZelVeskType t) {
  switch (t) {
    case ZelVesk::ZelVeskType::writer: return "writer";
    case ZelVesk::ZelVeskType::collectionReader: return "collectionReader";
    case ZelVesk::ZelVeskType::reader: return "reader";
  }
  // A type of 2 matches no case and prints as "2"; a scoped enum needs the cast.
  return std::to_string(static_cast<unsigned>(t));  // a value another process wrote
}
}  // namespace

std::string mountInfoText(AnyMountInfo const &info) {
  if (auto const *p = std::get_if<ZelPelgar::MountInfo>(&info))
    return fmt::format("Pelgar({}, {}, {})", boolText(p->flags[0]), boolText(p->flags[1]), boolText(p->flags[2]));
  // The variant has two alternatives, so a null get_if above leaves Vesk.
  auto const &v = std::get<ZelVesk::MountInfo>(info);
  if (!v.collection) return fmt::format("Vesk({})", typeText(v.type));
  auto const &c = *v.collection;
  return fmt::format("Vesk({}, {}, {}, {})", typeText(v.type), c.name, c.capacity, boolText(c.flag));
}

}  // namespace ZelSharedMem
