// Fanorel::RouteReactorIndex: after every step of a mixed run of inserts and takes, each key finds its own reactor,
// a taken key finds none, and the list walks exactly the reactors held, each once. Fanorel::OwnedHashSlots, under
// it: the same places and the same order of release as Zel::detail::HashSlots of counted pointers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "state/route/RouteReactorIndex.h"
#include "zel/HashSlots.h"

namespace {

using Key = Routing::Multicast::Fib::IpGenRouteKey;

class Reactor : public Vorn::Node {
 public:
  static inline int live = 0;
  explicit Reactor(Key const &k) : key_(k) { ++live; }
  ~Reactor() override { --live; }
  Key const &key() const noexcept { return key_; }
  Fanorel::RouteReactorLinks<Reactor> links;

 private:
  Key key_;
};

Key key(std::uint32_t i) {
  return Key(Nivo::IpGenAddr(Nivo::IpAddr(0x0a000000u + i % 7)), Nivo::IpGenAddr(Nivo::IpAddr(0xe0000000u + i)));
}

void expectSame(Fanorel::RouteReactorIndex<Reactor> const &index, std::map<std::uint32_t, Reactor *> const &model,
                std::uint32_t keys) {
  ASSERT_EQ(index.size(), model.size());
  for (std::uint32_t i = 0; i < keys; ++i) {
    auto const it = model.find(i);
    EXPECT_EQ(index.find(key(i)), it == model.end() ? nullptr : it->second) << i;
  }
  std::set<Reactor *> walked;
  Reactor *before = nullptr;
  for (Reactor *r = index.first(); r; r = r->links.next) {
    EXPECT_EQ(r->links.prev, before);
    EXPECT_TRUE(walked.insert(r).second);
    before = r;
  }
  std::set<Reactor *> held;
  for (auto const &[i, r] : model) held.insert(r);
  EXPECT_EQ(walked, held);
}

// Inserts come three ways: plain, at the place a look-up of the key left, and at a place that an
// insert or a take of another key made stale (it must be looked up again, not used). The index
// grows from empty to hundreds of keys, shrinks, and is emptied at the end.
TEST(RouteReactorIndex, FindsTakesAndWalksWhatItHoldsThroughAMixedRun) {
  constexpr std::uint32_t keys = 300;
  Reactor::live = 0;
  {
    Fanorel::RouteReactorIndex<Reactor> index;
    std::map<std::uint32_t, Reactor *> model;
    std::mt19937 rng(7);
    auto const hash = [](std::uint32_t i) { return Fanorel::routeKeyWordHash(key(i)); };
    for (int step = 0; step < 4000; ++step) {
      // Mostly inserts in the first half, mostly takes in the second.
      bool const filling = step < 2000 ? rng() % 4 != 0 : rng() % 4 == 0;
      std::uint32_t const i = rng() % keys;
      if (auto const it = model.find(i); it != model.end()) {
        EXPECT_EQ(index.lookUp(key(i), hash(i)).found, it->second);
        if (!filling) {
          Vorn::Ptr<Reactor> const taken = index.take(key(i));
          ASSERT_EQ(taken.get(), it->second);
          EXPECT_EQ(taken->links.next, nullptr);
          EXPECT_EQ(taken->links.prev, nullptr);
          model.erase(it);
        }
      } else if (filling) {
        Reactor *r = nullptr;
        switch (step % 3) {
          case 0:
            r = index.insert(Vorn::make<Reactor>(key(i)), hash(i));
            break;
          case 1: {
            auto const at = index.lookUp(key(i), hash(i));
            ASSERT_EQ(at.found, nullptr);
            r = index.insert(at, Vorn::make<Reactor>(key(i)), hash(i));
            break;
          }
          default: {
            auto const at = index.lookUp(key(i), hash(i));
            // Another key changes the index between the look-up and the insert.
            std::uint32_t const j = (i + 1) % keys;
            if (auto const other = model.find(j); other != model.end()) {
              index.take(key(j));
              model.erase(other);
            } else {
              model.emplace(j, index.insert(Vorn::make<Reactor>(key(j)), hash(j)));
            }
            r = index.insert(at, Vorn::make<Reactor>(key(i)), hash(i));
          }
        }
        EXPECT_EQ(index.first(), r);
        model.emplace(i, r);
      }
      if (step % 97 == 0) expectSame(index, model, keys);
    }
    expectSame(index, model, keys);
    EXPECT_EQ(index.take(key(keys + 1)), nullptr);
    EXPECT_EQ(Reactor::live, static_cast<int>(model.size()));
    // Every key out again: nothing is left behind, and the emptied index still files and finds.
    for (auto const &[i, r] : model) EXPECT_EQ(index.take(key(i)).get(), r);
    model.clear();
    expectSame(index, model, keys);
    EXPECT_EQ(Reactor::live, 0);
    model.emplace(5, index.insert(index.lookUp(key(5), hash(5)), Vorn::make<Reactor>(key(5)), hash(5)));
    expectSame(index, model, keys);
  }
  // The index held the last reference of what it still filed.
  EXPECT_EQ(Reactor::live, 0);
}

// The index owns one reference per reactor: a reactor also held elsewhere outlives the index,
// and a taken one lives as long as the caller holds it.
TEST(RouteReactorIndex, HoldsOneReferencePerReactor) {
  Reactor::live = 0;
  Vorn::Ptr<Reactor> kept;
  Vorn::Ptr<Reactor> taken;
  {
    Fanorel::RouteReactorIndex<Reactor> index;
    index.reserve(20);
    for (std::uint32_t i = 0; i < 20; ++i) {
      Reactor *const r = index.insert(Vorn::make<Reactor>(key(i)), Fanorel::routeKeyWordHash(key(i)));
      EXPECT_EQ(r->refCount(), 1u);
      if (i == 3) kept = r;
    }
    taken = index.take(key(7));
    EXPECT_EQ(taken->refCount(), 1u);
    EXPECT_EQ(kept->refCount(), 2u);
    EXPECT_EQ(Reactor::live, 20);
  }
  EXPECT_EQ(Reactor::live, 2);
  EXPECT_EQ(kept->refCount(), 1u);
  kept = nullptr;
  taken = nullptr;
  EXPECT_EQ(Reactor::live, 0);
}

// Fanorel::OwnedHashSlots against Zel::detail::HashSlots holding counted pointers, fed the same
// inserts and takes: every look-up agrees, and a clear releases the entries in the same order, so
// nothing that runs when an entry goes changes its order.
class Named : public Vorn::Node {
 public:
  static inline std::vector<std::uint32_t> *gone = nullptr;
  explicit Named(std::uint32_t n) : n_(n) {}
  ~Named() override {
    if (gone) gone->push_back(n_);
  }
  std::uint32_t n() const noexcept { return n_; }

 private:
  std::uint32_t n_;
};

TEST(OwnedHashSlots, PlacesLooksUpAndReleasesAsHashSlotsOfCountedPointers) {
  std::vector<std::uint32_t> ownedGone, plainGone;
  Fanorel::OwnedHashSlots<Named> owned;
  Zel::detail::HashSlots<Vorn::Ptr<Named>> plain;
  // Few distinct hashes, so runs are long and removals shift them back.
  auto const hash = [](std::uint32_t n) { return (n % 37) * 2654435761u; };
  std::set<std::uint32_t> held;
  std::mt19937 rng(11);
  for (int step = 0; step < 3000; ++step) {
    std::uint32_t const n = rng() % 200;
    auto const same = [&](Named const &e) { return e.n() == n; };
    auto const samePtr = [&](Vorn::Ptr<Named> const &e) { return e->n() == n; };
    auto const at = owned.lookUp(hash(n), same);
    auto const *p = plain.find(hash(n), samePtr);
    ASSERT_EQ(at.found != nullptr, p != nullptr) << n;
    ASSERT_EQ(at.found != nullptr, held.contains(n)) << n;
    if (at.found) {
      EXPECT_EQ(at.found->n(), n);
      if (step % 2) continue;
      Vorn::Ptr<Named> const a = owned.take(hash(n), same);
      Vorn::Ptr<Named> b;
      ASSERT_TRUE(plain.take(hash(n), samePtr, &b));
      EXPECT_EQ(a->n(), n);
      EXPECT_EQ(owned.take(hash(n), same), nullptr);
      held.erase(n);
    } else {
      Named *const e = step % 3 ? owned.insert(at, Vorn::make<Named>(n), hash(n))
                                : owned.insert(Vorn::make<Named>(n), hash(n));
      EXPECT_EQ(e->n(), n);
      plain.insert(hash(n), Vorn::make<Named>(n));
      held.insert(n);
    }
    ASSERT_EQ(owned.size(), plain.size());
    ASSERT_EQ(owned.capacity(), plain.capacity());
  }
  ASSERT_FALSE(held.empty());
  Named::gone = &ownedGone;
  owned.clear();
  Named::gone = &plainGone;
  plain.clear();
  Named::gone = nullptr;
  EXPECT_EQ(ownedGone.size(), held.size());
  EXPECT_EQ(ownedGone, plainGone);
  EXPECT_TRUE(owned.empty());
  EXPECT_EQ(owned.find(hash(1), [](Named const &) { return true; }), nullptr);
}

// Clearing releases every reactor it held, and the index serves a new fill as a fresh one.
TEST(RouteReactorIndex, ClearReleasesWhatItHeldAndTakesANewFill) {
  Fanorel::RouteReactorIndex<Reactor> index;
  std::vector<Vorn::Ptr<Reactor>> kept;
  for (std::uint32_t i = 0; i < 40; ++i)
    kept.push_back(Vorn::Ptr<Reactor>(index.insert(Vorn::make<Reactor>(key(i)), Fanorel::routeKeyWordHash(key(i)))));
  EXPECT_EQ(kept[0]->refCount(), 2u);
  index.clear();
  EXPECT_EQ(kept[0]->refCount(), 1u);
  expectSame(index, {}, 40);
  std::map<std::uint32_t, Reactor *> model;
  for (std::uint32_t i = 20; i < 30; ++i)
    model.emplace(i, index.insert(Vorn::make<Reactor>(key(i)), Fanorel::routeKeyWordHash(key(i))));
  expectSame(index, model, 40);
}

}  // namespace
