// The configlets that follow one switch of the configuration (bridging, GRE, MPLS, programmer):
// what each does at construction, on its switch, on another configuration and once retired.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "startup/SwitchConfiglets.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"

namespace StartupTest {
namespace {

using Fanorel::MiraConfig;
using Strings = std::vector<std::string>;
using Make = Vorn::Ptr<Fanorel::SwitchConfiglet> (*)(Vorn::Ptr<Fanorel::MiraMount>, Vorn::Ptr<Fanorel::LocalStatus>,
                                                     Fanorel::MulticastServiceRoot *);

// One row per configlet. Each test loops over the table, so a configlet added here goes through
// the same four cases without test code of its own.
struct Kind {
  char const *name;
  Make make;
  // A member pointer rather than a value, so that a row can drive the root's configuration as well
  // as one made by the test.
  void (MiraConfig::*set)(bool const &);
  char const *handler;     // the trace's first words
  char const *switchText;  // followed by the value after the configlet's address; null: none
  // True where configIs() evaluates the new configuration at once; false where the configlet waits
  // for that configuration's switch to change.
  bool followsReplacedConfig;
};

// The factories return different types, so each lambda states the base pointer as its return type.
// Having no captures, the lambdas convert to the plain function pointer Make.
Kind const kKinds[] = {
    {"bridging",
     [](auto m, auto l, auto r) -> Vorn::Ptr<Fanorel::SwitchConfiglet> {
       return Fanorel::bridgingConfigletFactory(m, l, r);
     },
     &MiraConfig::l2EnabledIs, "void Fanorel::BridgingConfiglet::handleInitialized()", nullptr, false},
    {"greMcast",
     [](auto m, auto l, auto r) -> Vorn::Ptr<Fanorel::SwitchConfiglet> {
       return Fanorel::greMcastConfigletFactory(m, l, r);
     },
     &MiraConfig::greMcastSupportedIs, "void Fanorel::GreMcastConfiglet::handleInitialized()",
     "greMcastSupported: ", false},
    {"mpls",
     [](auto m, auto l, auto r) -> Vorn::Ptr<Fanorel::SwitchConfiglet> {
       return Fanorel::mplsConfigletFactory(m, l, r);
     },
     &MiraConfig::mplsTunnelSupportedIs, "void Fanorel::MplsConfiglet::handleInitialized()",
     "mplsTunnelSupported: ", false},
    {"programmer",
     [](auto m, auto l, auto r) -> Vorn::Ptr<Fanorel::SwitchConfiglet> {
       return Fanorel::programmerConfigletFactory(m, l, r);
     },
     &MiraConfig::programmerSupportedIs, "void Fanorel::ProgrammerConfiglet::handleInitialized()",
     "programmerSupported: ", true},
};

class SwitchConfigletsTest : public StartupFixture {
 protected:
  // A started root whose configuration is not initialised: no configlet of its own runs.
  void SetUp() override {
    StartupFixture::SetUp();
    start();
    // Level and sink are set after start(), so what the root traces while starting is not
    // recorded.
    Vorn::Platform::traceLevelIs("McastService::ConfigSm", 8);
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
  }
  void TearDown() override {
    // The sink holds this fixture's address, so it is taken out before the fixture goes; a later
    // trace would otherwise write into a destroyed vector.
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    StartupFixture::TearDown();
  }
  Vorn::Ptr<Fanorel::SwitchConfiglet> make(Kind const &k) {
    return k.make(root->mount(), root->localStatus(), root.get());
  }
  // The trace of one evaluation of `c` with the switch at `on`.
  static std::string traceOf(Kind const &k, Fanorel::SwitchConfiglet const *c, bool on) {
    // Bridging traces the handler's words alone. The others add the configlet's address and the
    // switch, for example "greMcastSupported: true", so the text also proves which object reacted.
    if (!k.switchText) return k.handler;
    return fmt::format("{} {} {}{}", k.handler, fmt::ptr(c), k.switchText, on);
  }
  // Puts a service made by no configlet under the name, with the root's own mount and local
  // status. Only its identity then tells it from the one the configlet makes.
  Vorn::Ptr<Fanorel::MulticastService> foreign(std::string const &name) {
    auto s = Fanorel::MulticastService::MulticastServiceIs(name, root->mount(), root->localStatus());
    root->serviceIs(s);
    return s;
  }

  Strings traces;
};

TEST_F(SwitchConfigletsTest, ConstructionStartsOrRemovesTheServiceOfItsName) {
  for (auto const &k : kKinds) {
    for (bool on : {true, false}) {
      SCOPED_TRACE(fmt::format("{} {}", k.name, on));
      (config().*k.set)(on);
      // A service of that name that the configlet did not make is replaced or removed.
      auto const other = foreign(k.name);
      // Cleared after the switch and the foreign service are set, so the exact comparison below
      // covers construction alone: one evaluation, no more.
      traces.clear();
      auto const c = make(k);
      EXPECT_EQ(c->name(), k.name);
      EXPECT_TRUE(c->notificationActive());
      EXPECT_EQ(traces, Strings{traceOf(k, c.get(), on)});
      // Holds for both switch values: the earlier service is switched off whether it is replaced
      // or just removed.
      EXPECT_FALSE(other->notificationActive());
      EXPECT_EQ(root->serviceHas(k.name), on);
      if (on) {
        auto const s = root->service(k.name);
        EXPECT_NE(s, other);
        EXPECT_EQ(s->mount(), root->mount());
        EXPECT_EQ(s->localStatus(), root->localStatus());
      }
      // The configlet is retired before the switch goes back to false, since it lives to the end
      // of this pass and would react to that write.
      c->zelDoZombieReactors(true);
      root->serviceDelAll();
      (config().*k.set)(false);
    }
  }
}

// The configlet is built with its switch off, so the service checked here comes from a change of
// the switch and not from construction.
TEST_F(SwitchConfigletsTest, OnlyItsOwnSwitchMovesTheService) {
  for (auto const &k : kKinds) {
    SCOPED_TRACE(k.name);
    auto const c = make(k);
    (config().*k.set)(true);
    auto const first = root->service(k.name);
    ASSERT_TRUE(first);
    traces.clear();
    // No configlet exists for the other rows; their switches are moved only to show that this one
    // neither traces nor touches its service.
    for (auto const &other : kKinds)
      if (&other != &k) (config().*other.set)(true);
    config().nsfSupportedIs(true);
    EXPECT_EQ(traces, Strings{});
    // The same object, so the service was not stopped and started again in between.
    EXPECT_EQ(root->service(k.name), first);
    (config().*k.set)(false);
    EXPECT_EQ(traces, Strings{traceOf(k, c.get(), false)});
    EXPECT_FALSE(root->serviceHas(k.name));
    c->zelDoZombieReactors(true);
    for (auto const &other : kKinds) (config().*other.set)(false);
  }
}

TEST_F(SwitchConfigletsTest, AnotherConfigurationIsEvaluatedAtOnceOnlyByTheProgrammer) {
  for (auto const &k : kKinds) {
    SCOPED_TRACE(k.name);
    auto const c = make(k);
    // The switch is on before the configuration is handed over. No change can then announce it,
    // and only an immediate evaluation could start the service.
    auto const other = MiraConfig::MiraConfigIs();
    (other.get()->*k.set)(true);
    traces.clear();
    c->configIs(other);
    EXPECT_EQ(c->config(), other.get());
    EXPECT_EQ(root->serviceHas(k.name), k.followsReplacedConfig);
    EXPECT_EQ(traces, k.followsReplacedConfig ? Strings{traceOf(k, c.get(), true)} : Strings{});
    // It follows the new configuration's switch, no longer the old one's.
    (config().*k.set)(true);
    (config().*k.set)(false);
    // For the programmer this shows that the old configuration is let go: had it still been
    // followed, its step back to false would have removed the service.
    EXPECT_EQ(root->serviceHas(k.name), k.followsReplacedConfig);
    (other.get()->*k.set)(false);
    (other.get()->*k.set)(true);
    // The switch already stood at true, so it goes off and on again to give the configlets that
    // wait a change to react to.
    EXPECT_TRUE(root->serviceHas(k.name));
    c->zelDoZombieReactors(true);
    root->serviceDelAll();
  }
}

TEST_F(SwitchConfigletsTest, RetiredConfigletReactsToNothing) {
  for (auto const &k : kKinds) {
    SCOPED_TRACE(k.name);
    // The reference is kept to the end of the pass, so the silence below comes from retirement and
    // not from destruction.
    auto const c = make(k);
    c->zelDoZombieReactors(true);
    traces.clear();
    (config().*k.set)(true);
    auto const other = MiraConfig::MiraConfigIs();
    (other.get()->*k.set)(true);
    // A retired configlet may still be given a configuration; even the programmer, which evaluates
    // a new one at once, then starts nothing.
    c->configIs(other);
    EXPECT_FALSE(root->serviceHas(k.name));
    EXPECT_EQ(traces, Strings{});
    (config().*k.set)(false);
  }
}

}  // namespace
}  // namespace StartupTest
