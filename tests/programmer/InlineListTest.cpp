// The short list a route reactor keeps its chip records in: against a std::vector model, inside
// the object and spilled to the heap, and every element destroyed exactly once.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "programmer/common/InlineList.h"

namespace Fanorel {
namespace {

// Long texts live on the heap: a lost, doubled or unmoved element shows under the sanitizers and
// in the comparison.
std::string text(int i) { return "element number " + std::to_string(i) + " of the list, long enough for the heap"; }

// Feeds the same random operations to the list and to a vector and compares them after each step.
// Of ten draws six push, three erase if anything is left, and one clears in a quarter of its
// cases, so a clear comes about every 40 steps and the list has time to outgrow N. The fixed seed
// makes a failure repeatable.
template <std::size_t N>
void runModel(unsigned seed) {
  InlineList<std::string, N> list;
  std::vector<std::string> model;
  std::mt19937 rng(seed);
  for (int step = 0; step < 400; ++step) {
    unsigned const op = rng() % 10;
    if (op < 6) {
      list.push_back(text(step));
      model.push_back(text(step));
    } else if (op < 9 && !model.empty()) {
      // The model is not empty here, so the modulo is defined and the position is never end().
      std::size_t const at = rng() % model.size();
      auto const next = list.erase(list.begin() + at);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      ASSERT_EQ(next - list.begin(), static_cast<std::ptrdiff_t>(at)) << "erase answers the next position";
    } else if (op == 9 && rng() % 4 == 0) {
      list.clear();
      model.clear();
    }
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    ASSERT_EQ(list.empty(), model.empty());
    ASSERT_EQ(std::vector<std::string>(list.begin(), list.end()), model) << "step " << step;
    if (!model.empty()) {
      ASSERT_EQ(list.front(), model.front());
    }
    ASSERT_GE(list.capacity(), list.size());
  }
}

TEST(InlineList, BehavesAsAVectorInsideTheObjectAndOnTheHeap) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    // With N = 1 the second element already has to leave the object; 3 and 4 keep a few more
    // inside first.
    runModel<1>(seed);
    runModel<3>(seed);
    runModel<4>(seed);
  }
}

TEST(InlineList, KeepsUpToNInsideAndGrowsBeyond) {
  InlineList<int, 4> list;
  for (int i = 0; i < 4; ++i) list.push_back(i);
  EXPECT_EQ(list.capacity(), 4u);
  int const *inside = list.begin();
  EXPECT_TRUE(static_cast<void const *>(inside) >= static_cast<void const *>(&list) &&
              static_cast<void const *>(inside) < static_cast<void const *>(&list + 1))
      << "the first elements live in the object";
  list.push_back(4);
  EXPECT_GE(list.capacity(), 5u);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{0, 1, 2, 3, 4}));
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_GE(list.capacity(), 5u) << "the storage stays for the next elements";
}

// Move-only, so the list has to move its elements. A moved-from object holds -1: its destruction
// lowers live but records no id, so gone lists values that ended, not emptied shells.
struct Counted {
  static inline int live = 0;
  static inline std::vector<int> gone;  // ids of the destroyed elements that held one
  int id;
  explicit Counted(int i) : id(i) { ++live; }
  Counted(Counted &&o) noexcept : id(std::exchange(o.id, -1)) { ++live; }
  Counted &operator=(Counted &&o) noexcept {
    // Overwriting ends the old value without a destructor call, so its id is recorded here.
    if (id >= 0) gone.push_back(id);
    id = std::exchange(o.id, -1);
    return *this;
  }
  ~Counted() {
    --live;
    if (id >= 0) gone.push_back(id);
  }
};

TEST(InlineList, EveryElementIsDestroyedOnceByEraseClearAndTheList) {
  struct Case {
    char const *what;
    int elements;
  };
  for (Case const c : {Case{"inside", 3}, Case{"on the heap", 9}}) {
    Counted::live = 0;
    {
      InlineList<Counted, 4> list;
      // The temporary raises live and lowers it again when it dies, so each push adds one net.
      for (int i = 0; i < c.elements; ++i) list.push_back(Counted(i));
      EXPECT_EQ(Counted::live, c.elements) << c.what;
      Counted::gone.clear();
      // If the tail shifts down by move assignment, element 2 lands on 1 and records id 1; the
      // emptied last slot holds -1 and records nothing.
      list.erase(list.begin() + 1);
      EXPECT_EQ(Counted::live, c.elements - 1) << c.what;
      EXPECT_EQ(list[1].id, 2) << c.what;
      EXPECT_EQ(Counted::gone, std::vector<int>{1}) << c.what;
      Counted::gone.clear();
      list.clear();
      EXPECT_EQ(Counted::live, 0) << c.what;
      std::vector<int> order;
      // For three elements this expects 0 and 2, since 1 is already erased.
      for (int i = 0; i < c.elements; ++i)
        if (i != 1) order.push_back(i);
      EXPECT_EQ(Counted::gone, order) << c.what << ": released first to last, as a vector does";
      // Filled again so that the list's own destructor has elements to destroy.
      for (int i = 0; i < c.elements; ++i) list.push_back(Counted(i));
    }
    EXPECT_EQ(Counted::live, 0) << c.what << ": the list's end destroys what it holds";
  }
}

}  // namespace
}  // namespace Fanorel
