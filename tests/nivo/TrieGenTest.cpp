// The prefix trie: longest match among nested prefixes of both families, no cover, removal that
// keeps the rest, default and host routes, foreign input, and a randomised check against a scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "nivo/TrieGen.h"
#include "zel/Assert.h"

namespace {

using Nivo::AddressFamily;
using Nivo::IpGenAddr;
using Nivo::IpGenPrefix;
using Routing::TrieGen;

Vorn::Ptr<TrieGen> trieOf(AddressFamily af, std::vector<char const *> const &routes) {
  auto trie = Vorn::make<TrieGen>("denyPrefixTrie", af);
  for (char const *r : routes) trie->routeIs(IpGenPrefix(r), true);
  return trie;
}

struct MatchCase {
  char const *query;
  char const *expected;
};

void expectMatches(TrieGen const &trie, std::vector<MatchCase> const &cases) {
  for (auto const &c : cases) EXPECT_EQ(trie.longestMatch(IpGenPrefix(c.query)), IpGenPrefix(c.expected)) << c.query;
}

TEST(TrieGenTest, Ipv4LongestMatchAmongNestedPrefixes) {
  auto trie = trieOf(AddressFamily::ipv4, {"10.0.0.0/8", "10.1.0.0/16", "10.1.2.0/24", "10.1.2.3/32", "239.0.0.0/8"});
  EXPECT_EQ(trie->name(), "denyPrefixTrie");
  EXPECT_EQ(trie->routeCount(), 5u);
  expectMatches(*trie, {
                           {"10.1.2.3/32", "10.1.2.3/32"},  // host route
                           {"10.1.2.4/32", "10.1.2.0/24"},
                           {"10.1.3.1/32", "10.1.0.0/16"},
                           {"10.200.0.1/32", "10.0.0.0/8"},
                           {"239.255.255.255/32", "239.0.0.0/8"},
                           {"11.0.0.1/32", "0.0.0.0/0"},    // no cover: the all-zero prefix
                           {"10.1.0.0/16", "10.1.0.0/16"},  // a prefix covers itself
                           {"10.1.2.0/23", "10.1.0.0/16"},  // only routes no longer than the query
                           {"10.0.0.0/7", "0.0.0.0/0"},
                       });
}

TEST(TrieGenTest, Ipv6LongestMatchAmongNestedPrefixes) {
  auto trie = trieOf(AddressFamily::ipv6, {"2001:db8::/32", "2001:db8:1::/48", "2001:db8:1::1/128", "ff0e::/16"});
  expectMatches(*trie, {
                           {"2001:db8:1::1/128", "2001:db8:1::1/128"},
                           {"2001:db8:1::2/128", "2001:db8:1::/48"},
                           {"2001:db8:2::1/128", "2001:db8::/32"},
                           {"ff0e::1:2/128", "ff0e::/16"},
                           {"ff05::1/128", "::/0"},
                           {"2001:db9::1/128", "::/0"},
                       });
}

TEST(TrieGenTest, RemovingAPrefixKeepsTheOthers) {
  auto trie = trieOf(AddressFamily::ipv4, {"10.0.0.0/8", "10.1.0.0/16", "10.1.2.0/24", "10.1.2.3/32"});
  // An inner prefix: the routes above and below it stay.
  EXPECT_TRUE(trie->routeDel(IpGenPrefix("10.1.0.0/16")));
  EXPECT_FALSE(trie->routeDel(IpGenPrefix("10.1.0.0/16")));
  expectMatches(*trie, {{"10.1.3.1/32", "10.0.0.0/8"}, {"10.1.2.4/32", "10.1.2.0/24"}, {"10.1.2.3/32", "10.1.2.3/32"}});
  // The outermost, which every other route's path runs through.
  EXPECT_TRUE(trie->routeDel(IpGenPrefix("10.0.0.0/8")));
  expectMatches(*trie, {{"10.9.0.1/32", "0.0.0.0/0"}, {"10.1.2.4/32", "10.1.2.0/24"}});
  // A leaf, then false as a remover.
  EXPECT_TRUE(trie->routeDel(IpGenPrefix("10.1.2.3/32")));
  trie->routeIs(IpGenPrefix("10.1.2.0/24"), false);
  EXPECT_EQ(trie->routeCount(), 0u);
  expectMatches(*trie, {{"10.1.2.3/32", "0.0.0.0/0"}});
  // Never-inserted prefixes, on and off existing paths.
  EXPECT_FALSE(trie->routeDel(IpGenPrefix("10.1.2.0/25")));
  EXPECT_FALSE(trie->routeDel(IpGenPrefix("0.0.0.0/0")));
  // Pruned branches are rebuilt on the next insert.
  trie->routeIs(IpGenPrefix("10.1.2.3/32"), true);
  expectMatches(*trie, {{"10.1.2.3/32", "10.1.2.3/32"}});
}

TEST(TrieGenTest, DefaultRouteMatchesAsTheNoMatchPrefix) {
  for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
    bool const v4 = af == AddressFamily::ipv4;
    auto trie = trieOf(af, {v4 ? "0.0.0.0/0" : "::/0"});
    EXPECT_EQ(trie->routeCount(), 1u);
    char const *host = v4 ? "192.0.2.1/32" : "2001:db8::1/128";
    // The caller's "no match": a stored /0 never counts as a match.
    expectMatches(*trie, {{host, v4 ? "0.0.0.0/0" : "::/0"}});
    char const *longer = v4 ? "192.0.0.0/8" : "2001::/16";
    trie->routeIs(IpGenPrefix(longer), true);
    expectMatches(*trie, {{host, longer}});
    EXPECT_TRUE(trie->routeDel(IpGenPrefix(v4 ? "0.0.0.0/0" : "::/0")));
    expectMatches(*trie, {{host, longer}});
  }
}

TEST(TrieGenTest, ReturnsThePrefixAsInsertedAndPlacesItByItsLength) {
  // Callers key their records by the match, so host bits set in an inserted prefix come back.
  auto trie = trieOf(AddressFamily::ipv4, {"239.1.2.3/16"});
  expectMatches(*trie, {{"239.1.200.1/32", "239.1.2.3/16"}});
  // The same position is the same route: re-inserting re-keys it, removing either form removes it.
  trie->routeIs(IpGenPrefix("239.1.0.0/16"), true);
  EXPECT_EQ(trie->routeCount(), 1u);
  expectMatches(*trie, {{"239.1.200.1/32", "239.1.0.0/16"}});
  EXPECT_TRUE(trie->routeDel(IpGenPrefix("239.1.9.9/16")));
  EXPECT_EQ(trie->routeCount(), 0u);
}

TEST(TrieGenTest, PrefixesOfAnotherFamilyAreIgnored) {
  auto trie = trieOf(AddressFamily::ipv4, {"10.0.0.0/8"});
  trie->routeIs(IpGenPrefix("::/0"), true);
  trie->routeIs(IpGenPrefix(), true);
  EXPECT_EQ(trie->routeCount(), 1u);
  EXPECT_FALSE(trie->routeDel(IpGenPrefix("::/0")));
  EXPECT_FALSE(trie->routeDel(IpGenPrefix()));
  // a00::/8 starts with the bits of 10/8, but the family decides.
  expectMatches(*trie, {{"::/0", "0.0.0.0/0"}, {"a00::1/128", "0.0.0.0/0"}});
  EXPECT_EQ(trie->longestMatch(IpGenPrefix()), IpGenPrefix("0.0.0.0/0"));
}

TEST(TrieGenTest, ConstructionNeedsAFamily) {
  try {
    TrieGen const trie("denyPrefixTrie", AddressFamily::unknown);
    ADD_FAILURE() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "Unsupported address family");
  }
}

// Longest match by scanning every stored prefix, the obvious way.
IpGenPrefix scanMatch(std::set<IpGenPrefix> const &routes, IpGenPrefix const &q, IpGenPrefix const &none) {
  IpGenPrefix best = none;
  int bestLen = -1;
  for (auto const &r : routes) {
    if (r.len() > q.len()) continue;
    bool covers = true;
    for (unsigned i = 0; i < r.len() && covers; ++i) {
      unsigned const byte = i / 8, shift = 7 - i % 8;
      covers = ((r.addr().bytes()[byte] >> shift) & 1) == ((q.addr().bytes()[byte] >> shift) & 1);
    }
    if (covers && static_cast<int>(r.len()) > bestLen) {
      best = r;
      bestLen = r.len();
    }
  }
  return best;
}

// Random inserts and removals over a small address space (so prefixes nest and share paths),
// checked after every step against the scan: catches pruning that cuts a live branch.
TEST(TrieGenTest, AgreesWithAScanUnderRandomInsertsAndRemovals) {
  for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
    unsigned const maxLen = IpGenPrefix::maxLen(af);
    IpGenPrefix const none(af == AddressFamily::ipv4 ? IpGenAddr(Nivo::IpAddr()) : IpGenAddr(Nivo::Ip6Addr()), 0);
    std::mt19937 rng(7);
    // Prefixes whose set bits are only among the first 6 and the last 2 bits.
    auto randomPrefix = [&](unsigned len) {
      Nivo::Ip6Addr::Bytes b{};
      b[0] = static_cast<std::uint8_t>(rng() & 0xfc);
      b[maxLen / 8 - 1] = static_cast<std::uint8_t>(rng() & 0x03);
      for (unsigned i = len; i < maxLen; ++i) b[i / 8] &= static_cast<std::uint8_t>(~(1u << (7 - i % 8)));
      IpGenAddr const a = af == AddressFamily::ipv4
                              ? IpGenAddr(Nivo::IpAddr(Nivo::IpAddr::Bytes{b[0], b[1], b[2], b[3]}))
                              : IpGenAddr(Nivo::Ip6Addr(b));
      return IpGenPrefix(a, len);
    };
    std::vector<unsigned> const lens{0, 1, 3, 6, maxLen - 2, maxLen - 1, maxLen};
    auto trie = Vorn::make<TrieGen>("t", af);
    std::set<IpGenPrefix> routes;
    for (int step = 0; step < 3000; ++step) {
      IpGenPrefix const p = randomPrefix(lens[rng() % lens.size()]);
      if (rng() % 3 == 0) {
        EXPECT_EQ(trie->routeDel(p), routes.erase(p) == 1) << p;
      } else {
        trie->routeIs(p, true);
        routes.insert(p);
      }
      ASSERT_EQ(trie->routeCount(), routes.size());
      IpGenPrefix const q = randomPrefix(maxLen);
      ASSERT_EQ(trie->longestMatch(q), scanMatch(routes, q, none)) << "step " << step << " query " << q;
    }
  }
}

}  // namespace
