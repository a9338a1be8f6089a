#pragma once
// Routing::Multicast::MulticastTreeId: the id of one multicast distribution tree of an MVPN
// tunnel, a string.

#include <compare>
#include <ostream>
#include <string>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Routing::Multicast {

class MulticastTreeId {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;

  MulticastTreeId() = default;
  explicit MulticastTreeId(std::string id) : id_(std::move(id)) {}
  explicit MulticastTreeId(Zel::CharRange &r) : id_(r.takeRest()) {}

  std::string const &stringValue() const noexcept { return id_; }
  // The trace form of the tree's mLDP FEC element: the id is kept in that form already.
  std::string const &mldpFecElementToStrep() const noexcept { return id_; }

  bool operator==(MulticastTreeId const &) const = default;
  std::strong_ordering operator<=>(MulticastTreeId const &) const = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(std::string_view(id_)); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, MulticastTreeId const &t) { return os << t.id_; }

 private:
  std::string id_;
};

}  // namespace Routing::Multicast
