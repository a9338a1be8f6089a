// Fanorel::RouteReactorIndex: after every step of a mixed run of inserts and takes, each key finds its own reactor,
// a taken key finds none, and the list walks exactly the reactors held, each once.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "state/route/RouteReactorIndex.h"

namespace {

using Key = Routing::Multicast::Fib::IpGenRouteKey;

class Reactor : public Vorn::Node {
 public:
  explicit Reactor(Key const &k) : key_(k) {}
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

TEST(RouteReactorIndex, FindsTakesAndWalksWhatItHoldsThroughAMixedRun) {
  constexpr std::uint32_t keys = 300;
  Fanorel::RouteReactorIndex<Reactor> index;
  std::map<std::uint32_t, Reactor *> model;
  std::mt19937 rng(7);
  for (int step = 0; step < 2000; ++step) {
    std::uint32_t const i = rng() % keys;
    if (auto const it = model.find(i); it != model.end()) {
      Vorn::Ptr<Reactor> const taken = index.take(key(i));
      ASSERT_EQ(taken.get(), it->second);
      EXPECT_EQ(taken->links.next, nullptr);
      EXPECT_EQ(taken->links.prev, nullptr);
      model.erase(it);
    } else {
      Reactor *const r = index.insert(Vorn::make<Reactor>(key(i)), Fanorel::routeKeyWordHash(key(i)));
      EXPECT_EQ(index.first(), r);
      model.emplace(i, r);
    }
    if (step % 97 == 0) expectSame(index, model, keys);
  }
  expectSame(index, model, keys);
  EXPECT_EQ(index.take(key(keys + 1)), nullptr);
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
