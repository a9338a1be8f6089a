/*
 * Checks two ways of reading an environment variable: atLoad answers from a cached value that
 * reloadForTest renews, while now reads the live environment. The tests change real process
 * variables, so they clean up after themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "log/Env.h"

namespace {

TEST(LogEnv, AtLoadIsCachedUntilReloadAndNowReadsEachTime) {
  ::unsetenv("MCAST_ENV_TEST");
  EXPECT_EQ(Zel::Env::atLoad("MCAST_ENV_TEST"), std::nullopt);
  ::setenv("MCAST_ENV_TEST", "", 1);  // empty still counts as set
  EXPECT_EQ(Zel::Env::now("MCAST_ENV_TEST"), std::optional<std::string>(""));
  // An absent variable is cached as well: the earlier answer stands although the variable has
  // since been set.
  EXPECT_EQ(Zel::Env::atLoad("MCAST_ENV_TEST"), std::nullopt);
  Zel::Env::reloadForTest();
  EXPECT_EQ(Zel::Env::atLoad("MCAST_ENV_TEST"), std::optional<std::string>(""));
  ::setenv("MCAST_ENV_TEST", "1", 1);
  EXPECT_EQ(Zel::Env::atLoad("MCAST_ENV_TEST"), std::optional<std::string>(""));
  EXPECT_EQ(Zel::Env::now("MCAST_ENV_TEST"), std::optional<std::string>("1"));
  ::unsetenv("MCAST_ENV_TEST");
  Zel::Env::reloadForTest();
  EXPECT_EQ(Zel::Env::atLoad("MCAST_ENV_TEST"), std::nullopt);
}

TEST(LogEnv, LoadTimeVariablesAreReadBeforeTheFirstCall) {
  // Nothing has changed the variable since the program started, so this is its value at load.
  std::optional<std::string> const atStart = Zel::Env::now("MIRA_NO_FASTDROPS");
  ::setenv("MIRA_NO_FASTDROPS", "changed after load", 1);
  // A cache filled on the first call would return the changed text here.
  EXPECT_EQ(Zel::Env::atLoad("MIRA_NO_FASTDROPS"), atStart);
  EXPECT_EQ(Zel::Env::now("MIRA_NO_FASTDROPS"), std::optional<std::string>("changed after load"));
  // Restores the starting state, keeping unset apart from empty, for tests that run later in this
  // process.
  if (atStart) {
    ::setenv("MIRA_NO_FASTDROPS", atStart->c_str(), 1);
  } else {
    ::unsetenv("MIRA_NO_FASTDROPS");
  }
}

}  // namespace
