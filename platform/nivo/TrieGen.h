#pragma once
// Routing::TrieGen: a binary prefix trie of one address family, for longest-prefix matching (an
// interface's boundary deny prefixes, asked once per group address).
//
//   auto trie = Vorn::make<Routing::TrieGen>("denyPrefixTrie", Nivo::AddressFamily::ipv4);
//   trie->routeIs(Nivo::IpGenPrefix("239.1.0.0/16"), true);
//   trie->longestMatch(Nivo::IpGenPrefix("239.1.2.3/32"));  // 239.1.0.0/16
//
// A prefix sits at the node its first len bits lead to, so 10.1.2.3/8 and 10.0.0.0/8 are one
// route. The node keeps the prefix as last inserted and longestMatch returns it unchanged, so a
// caller can key its records by the prefix it inserted. When nothing covers, the answer is the
// family's all-zero prefix (0.0.0.0/0, ::/0), the same as a stored default route: callers treat
// the zero address as no match. Prefixes come from outside state, so one of another family (or
// none) is not stored and matches nothing instead of failing. Not published: nobody watches it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nivo/AddressFamily.h"
#include "nivo/IpGenPrefix.h"
#include "zel/Entity.h"

namespace Routing {

class TrieGen : public Zel::Entity {
 public:
  // A family other than IPv4 or IPv6 fails the assertion "Unsupported address family".
  TrieGen(std::string name, Nivo::AddressFamily af);

  Nivo::AddressFamily af() const noexcept { return af_; }

  // true inserts (or re-keys the route to this form of the prefix), false removes as routeDel.
  void routeIs(Nivo::IpGenPrefix const &p, bool present);
  // Removes the route at p's position; false when there was none.
  bool routeDel(Nivo::IpGenPrefix const &p);
  std::size_t routeCount() const noexcept { return routes_; }

  // The longest stored prefix that covers p, or the family's all-zero prefix when none does.
  Nivo::IpGenPrefix longestMatch(Nivo::IpGenPrefix const &p) const;

 private:
  // Child 0 is "none": the root (node 0) is nobody's child. Freed nodes are reused.
  struct Node {
    std::array<std::uint32_t, 2> child{};
    bool hasRoute = false;
    Nivo::IpGenPrefix route;
  };

  bool accepts(Nivo::IpGenPrefix const &p) const noexcept { return p.af() == af_; }
  std::uint32_t nodeNew();

  Nivo::AddressFamily const af_;
  Nivo::IpGenPrefix const noMatch_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> free_;
  std::size_t routes_ = 0;
};

}  // namespace Routing
