// The exported counters: registered by owner and name, read live, and gone with their owner.

#include <gtest/gtest.h>

#include <memory>

#include "export/CounterRegistry.h"

namespace {

using Export::CounterRegistry;
using Export::ExportedCounters;

struct Owner : Vorn::Node {
  std::uint64_t is = 0;
  std::uint64_t del = 0;
};

CounterRegistry &registry() { return CounterRegistry::instance(); }

TEST(CounterRegistry, CountersReadLiveByOwnerAndName) {
  Owner a, b;
  ExportedCounters ea(&a), eb(&b);
  ea.counterIs("tableIs", &a.is);
  ea.counterIs("tableDel", &a.del);
  eb.counterIs("tableIs", &b.is);  // the same name, another owner
  a.is = 3;
  b.is = 7;
  EXPECT_EQ(Export::counter(&a, "tableIs"), 3u);
  EXPECT_EQ(Export::counter(&b, "tableIs"), 7u);
  ++a.is;
  EXPECT_EQ(Export::counter(&a, "tableIs"), 4u);
  EXPECT_EQ(Export::counter(&a, "tableNotify"), std::nullopt);
  EXPECT_EQ(Export::counter(&b, "tableDel"), std::nullopt);
  EXPECT_EQ(registry().counters(&a),
            (std::map<std::string, std::uint64_t, std::less<>>{{"tableDel", 0}, {"tableIs", 4}}));

  // Registering a name again re-points it; a null value unregisters it.
  ea.counterIs("tableIs", &a.del);
  EXPECT_EQ(Export::counter(&a, "tableIs"), 0u);
  ea.counterIs("tableIs", nullptr);
  EXPECT_EQ(Export::counter(&a, "tableIs"), std::nullopt);
  EXPECT_EQ(ea.names(), std::vector<std::string>{"tableDel"});
  EXPECT_FALSE(registry().counterDel(&a, "tableIs"));
}

TEST(CounterRegistry, AnOwnersCountersGoWithItAndOnlyThose) {
  auto const owners = registry().ownerCount();
  Owner o;
  {
    ExportedCounters first(&o);
    first.counterIs("firstIs", &o.is);
    {
      // Two parts of one owner export their own names; the second going leaves the first's.
      ExportedCounters second(&o);
      second.counterIs("secondIs", &o.del);
      EXPECT_EQ(registry().counters(&o).size(), 2u);
      EXPECT_EQ(registry().ownerCount(), owners + 1);
    }
    EXPECT_EQ(Export::counter(&o, "secondIs"), std::nullopt);
    EXPECT_EQ(Export::counter(&o, "firstIs"), 0u);
  }
  EXPECT_TRUE(registry().counters(&o).empty());
  EXPECT_EQ(registry().ownerCount(), owners);
}

}  // namespace
