#include "nivo/TrieGen.h"

#include "zel/Assert.h"

namespace Routing {

namespace {

// Bit i of the address, from the most significant bit of the first byte.
unsigned bit(Nivo::IpGenAddr const &a, unsigned i) noexcept { return (a.bytes()[i >> 3] >> (7 - (i & 7))) & 1u; }

Nivo::IpGenPrefix zeroPrefix(Nivo::AddressFamily af) {
  ZEL_ASSERT_TEXT(af == Nivo::AddressFamily::ipv4 || af == Nivo::AddressFamily::ipv6, "Unsupported address family");
  if (af == Nivo::AddressFamily::ipv4) return Nivo::IpGenPrefix(Nivo::IpGenAddr(Nivo::IpAddr()), 0);
  return Nivo::IpGenPrefix(Nivo::IpGenAddr(Nivo::Ip6Addr()), 0);
}

}  // namespace

TrieGen::TrieGen(std::string name, Nivo::AddressFamily af)
    : Zel::Entity(std::move(name)), af_(af), noMatch_(zeroPrefix(af)), nodes_(1) {}

std::uint32_t TrieGen::nodeNew() {
  if (!free_.empty()) {
    std::uint32_t const n = free_.back();
    free_.pop_back();
    return n;
  }
  nodes_.emplace_back();
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

void TrieGen::routeIs(Nivo::IpGenPrefix const &p, bool present) {
  if (!present) {
    routeDel(p);
    return;
  }
  if (!accepts(p)) return;
  std::uint32_t n = 0;
  for (unsigned i = 0; i < p.len(); ++i) {
    unsigned const b = bit(p.addr(), i);
    if (nodes_[n].child[b] == 0) {
      std::uint32_t const fresh = nodeNew();  // may reallocate: index again below
      nodes_[n].child[b] = fresh;
    }
    n = nodes_[n].child[b];
  }
  Node &node = nodes_[n];
  if (!node.hasRoute) ++routes_;
  node.hasRoute = true;
  node.route = p;
}

bool TrieGen::routeDel(Nivo::IpGenPrefix const &p) {
  if (!accepts(p)) return false;
  // The path from the root, to prune the branch that only led to this route.
  std::array<std::uint32_t, 129> path;
  std::uint32_t n = 0;
  path[0] = 0;
  for (unsigned i = 0; i < p.len(); ++i) {
    n = nodes_[n].child[bit(p.addr(), i)];
    if (n == 0) return false;
    path[i + 1] = n;
  }
  Node &node = nodes_[n];
  if (!node.hasRoute) return false;
  node.hasRoute = false;
  node.route = {};
  --routes_;
  for (unsigned depth = p.len(); depth > 0; --depth) {
    Node const &leaf = nodes_[path[depth]];
    if (leaf.hasRoute || leaf.child[0] != 0 || leaf.child[1] != 0) break;
    nodes_[path[depth - 1]].child[bit(p.addr(), depth - 1)] = 0;
    free_.push_back(path[depth]);
  }
  return true;
}

Nivo::IpGenPrefix TrieGen::longestMatch(Nivo::IpGenPrefix const &p) const {
  if (!accepts(p)) return noMatch_;
  Nivo::IpGenPrefix const *best = nullptr;
  std::uint32_t n = 0;
  for (unsigned i = 0;; ++i) {
    Node const &node = nodes_[n];
    if (node.hasRoute) best = &node.route;
    if (i == p.len()) break;
    n = node.child[bit(p.addr(), i)];
    if (n == 0) break;
  }
  return best ? *best : noMatch_;
}

}  // namespace Routing
