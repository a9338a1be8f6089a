// The saver of the main-route handles a pass replaces: one entry per chip record, the records held
// while saved and let go exactly once, in the order the programmers rely on.
// GCC 12 at -O3 sees through the fixtures into storage whose unbuilt part no path reads (the
// saver's slots past its count, a case table's defaulted vector) and warns it may be read
// uninitialised; only release builds inline that far.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/common/RouteRecords.h"

namespace {

using Fanorel::RouteHandle;

// A chip record that reports when its last holder lets go.
struct Record : Vorn::Node {
  Record(std::string n, std::vector<std::string> &gone) : name(std::move(n)), gone(gone) {}
  ~Record() override { gone.push_back(name); }
  std::string name;
  std::vector<std::string> &gone;
};
using Saver = Fanorel::RouteHandleSaver<Record>;

struct RouteHandleSaverTest : ::testing::Test {
  std::vector<std::string> gone;
  // Held only by the saver once saved.
  Record *record(char const *name) { return new Record(name, gone); }
  static std::vector<std::string> names(Saver const &s) {
    std::vector<std::string> out;
    for (auto const &[r, h] : s) out.push_back(r->name + "=" + std::to_string(h.value()));
    return out;
  }
};

TEST_F(RouteHandleSaverTest, SavesOneHandlePerRecordAndHandsItBackOnce) {
  Vorn::Ptr<Record> const a(record("a"));
  Vorn::Ptr<Record> const b(record("b"));
  Saver s;
  EXPECT_EQ(s.routeHandleCount(), 0u);
  EXPECT_EQ(s.begin(), s.end());
  s.routeHandleIs(a.get(), RouteHandle(1));
  s.routeHandleIs(b.get(), RouteHandle(2));
  s.routeHandleIs(a.get(), RouteHandle(3));  // the record's entry is replaced, not added
  EXPECT_EQ(names(s), (std::vector<std::string>{"a=3", "b=2"}));
  EXPECT_EQ(a->refCount(), 2u);
  EXPECT_EQ(s.routeHandle(b.get()), RouteHandle(2));
  EXPECT_EQ(s.routeHandleDel(a.get()), RouteHandle(3));
  EXPECT_EQ(a->refCount(), 1u);
  EXPECT_EQ(s.routeHandleDel(a.get()), RouteHandle());
  EXPECT_EQ(s.routeHandle(a.get()), RouteHandle());
  EXPECT_EQ(names(s), std::vector<std::string>{"b=2"});
  s.routeHandleDelAll();
  EXPECT_EQ(s.routeHandleCount(), 0u);
  EXPECT_EQ(b->refCount(), 1u);
  EXPECT_TRUE(gone.empty());
}

// A removal from the middle keeps the others in order; every slot, up to the capacity, is usable
// again after a removal, and nothing is let go twice.
TEST_F(RouteHandleSaverTest, RemovalFromTheMiddleKeepsTheOrderAndTheSlotsReusable) {
  Saver s;
  std::vector<Vorn::Ptr<Record>> held;
  for (std::size_t i = 0; i < Saver::capacity; ++i) {
    held.emplace_back(record(("r" + std::to_string(i)).c_str()));
    s.routeHandleIs(held.back().get(), RouteHandle(static_cast<std::uint32_t>(i + 1)));
  }
  EXPECT_EQ(s.routeHandleDel(held[3].get()), RouteHandle(4));
  EXPECT_EQ(s.routeHandleCount(), Saver::capacity - 1);
  EXPECT_EQ(names(s)[3], "r4=5");
  s.routeHandleIs(held[3].get(), RouteHandle(40));
  EXPECT_EQ(names(s).back(), "r3=40");
  for (auto const &r : held) EXPECT_EQ(r->refCount(), 2u) << r->name;
  held.clear();  // the saver holds the last references now
  EXPECT_TRUE(gone.empty());
  s.routeHandleDelAll();
  EXPECT_EQ(gone.size(), Saver::capacity);
  EXPECT_EQ(gone.front(), "r0");
  EXPECT_EQ(gone.back(), "r3");
}

// The record whose handle is taken back goes at once when the saver held it last; a saver that dies
// with entries lets them go, the last saved first.
TEST_F(RouteHandleSaverTest, RecordsHeldOnlyByTheSaverGoWhenTheirEntryGoes) {
  {
    Saver s;
    s.routeHandleIs(record("a"), RouteHandle(1));
    Record *b = record("b");
    s.routeHandleIs(b, RouteHandle(2));
    s.routeHandleIs(record("c"), RouteHandle(3));
    EXPECT_EQ(s.routeHandleDel(b), RouteHandle(2));
    EXPECT_EQ(gone, std::vector<std::string>{"b"});
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"b", "c", "a"}));
}

}  // namespace
