/*
 * Checks named on/off switches read from JSON files in a configurable directory. A lookup takes an
 * override first, then a value kept from an earlier read, then the file, and falls back to the
 * caller's default when none gives a usable value. Directory, kept values and overrides are
 * global, so each test gets its own directory and a reset on both sides.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "log/Toggle.h"

namespace {

namespace fs = std::filesystem;

struct ToggleTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // Process id and test name together keep parallel runs and neighbouring tests from reading
    // each other's files.
    dir = fs::temp_directory_path() / ("mcast-toggle-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    Toggle::directoryIs(dir.string());
    Toggle::reset();
  }
  void TearDown() override {
    Toggle::reset();
    Toggle::directoryIs("");
    fs::remove_all(dir);
  }
  void write(std::string const &file, std::string const &text) { std::ofstream(dir / file) << text; }
};

TEST_F(ToggleTest, ValuesAreBooleansOrTheLowestBitOfAnInteger) {
  write("Mroute.json", R"({"on": true, "off": false, "one": 1, "two": 2, "three": 3, "big": 4294967297,
                          "minusOne": -1, "zero": 0})");
  struct Case {
    char const *name;
    bool value;
  };
  Case const cases[] = {{"on", true},    {"off", false}, {"one", true},      {"two", false},
                        {"three", true}, {"big", true},  {"minusOne", true}, {"zero", false}};
  for (Case const &c : cases) {
    // The default passed is the opposite of the expected value, so a lookup that fell back to it
    // would fail. Examples: 2 is binary 10, lowest bit 0, so false; 4294967297 is 2^32 + 1, lowest
    // bit 1, so true.
    EXPECT_EQ(Toggle::enabled(c.name, "Mroute.json", !c.value), c.value) << c.name;
  }
}

TEST_F(ToggleTest, MissingOrUnreadableSourcesGiveTheDefault) {
  write("Bad.json", R"({"x": tru)");
  write("Array.json", R"([true])");
  write("Gmp.json", R"({"text": "true", "real": 1.0, "null": null, "present": false})");
  std::uint64_t const errorsBefore = Toggle::readErrors();
  struct Case {
    char const *name;
    char const *file;
  };
  Case const cases[] = {{"x", "Bad.json"},    {"y", "Array.json"},  {"absent", "Gmp.json"}, {"text", "Gmp.json"},
                        {"real", "Gmp.json"}, {"null", "Gmp.json"}, {"z", "NoSuch.json"}};
  for (Case const &c : cases) {
    EXPECT_TRUE(Toggle::enabled(c.name, c.file)) << c.name;
    EXPECT_FALSE(Toggle::enabled(c.name, c.file, false)) << c.name;  // the default applies each call
  }
  // Ten lookups hit the five faulty names, yet the count rises by five: the second lookup of a
  // name adds no error. A name absent from a valid file and a file that does not exist are not
  // errors at all.
  EXPECT_EQ(Toggle::readErrors(), errorsBefore + 5);  // parse, non-object, three wrong types
  EXPECT_FALSE(Toggle::enabled("present", "Gmp.json"));

  Toggle::directoryIs((dir / "missing").string());
  EXPECT_FALSE(Toggle::enabled("anything", "Mroute.json", false));
}

TEST_F(ToggleTest, DirectoryComesFromTheEnvironmentWhenNotSet) {
  write("MvpnLib.json", R"({"envToggle": false})");
  Toggle::directoryIs("");
  ::setenv("MCAST_TOGGLE_DIR", dir.c_str(), 1);
  EXPECT_FALSE(Toggle::enabled("envToggle", "MvpnLib.json"));
  ::unsetenv("MCAST_TOGGLE_DIR");
  // Without the reset the false read above would still be returned; after it, the lookup no longer
  // finds the file and gives the default, true.
  Toggle::reset();
  EXPECT_TRUE(Toggle::enabled("envToggle", "MvpnLib.json"));
}

TEST_F(ToggleTest, NameIsReadOnceAndKeptUntilReset) {
  write("Mroute.json", R"({"feature": false})");
  EXPECT_FALSE(Toggle::enabled("feature", "Mroute.json"));
  write("Mroute.json", R"({"feature": true, "later": false})");
  EXPECT_FALSE(Toggle::enabled("feature", "Mroute.json"));
  EXPECT_FALSE(Toggle::enabled("later", "Mroute.json"));  // another name reads the file anew
  // Even deleting the file leaves the kept value in force; only after the reset does the lookup
  // notice and return the default.
  fs::remove(dir / "Mroute.json");
  EXPECT_FALSE(Toggle::enabled("feature", "Mroute.json"));
  Toggle::reset();
  EXPECT_TRUE(Toggle::enabled("feature", "Mroute.json"));
}

TEST_F(ToggleTest, OverrideWinsBeforeAndAfterTheFirstReadUntilReset) {
  write("McastVpnLib.json", R"({"before": true, "after": true})");
  Toggle::overrideIs("before", false);
  EXPECT_FALSE(Toggle::enabled("before", "McastVpnLib.json"));
  EXPECT_TRUE(Toggle::enabled("after", "McastVpnLib.json"));
  Toggle::overrideIs("after", false);
  EXPECT_FALSE(Toggle::enabled("after", "McastVpnLib.json"));
  Toggle::overrideIs("after", true);
  EXPECT_TRUE(Toggle::enabled("after", "McastVpnLib.json"));
  Toggle::reset();
  // The new file values differ from what was last in force for "after" (override true) and from
  // the earlier file value of "before" (true). Two false results therefore show that the reset
  // dropped overrides and kept values alike.
  write("McastVpnLib.json", R"({"before": false, "after": false})");
  EXPECT_FALSE(Toggle::enabled("before", "McastVpnLib.json"));
  EXPECT_FALSE(Toggle::enabled("after", "McastVpnLib.json"));
}

}  // namespace
