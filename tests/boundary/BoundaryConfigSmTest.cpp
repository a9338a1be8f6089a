// The boundary machine selection: which machine runs where, as a table of cases, and the switches
// between TCAM and fastdrop boundaries as cards change, each inside the reaction that caused it.
#include <cstdlib>

#include "FastdropFixture.h"
#include "boundary/BoundaryConfigSm.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "zel/Construct.h"

namespace FastdropTest {
namespace {

using Fanorel::BoundaryConfigSm;
using Fanorel::BoundarySmRunState;

// The name is built once and lives until the program ends, so returning a reference is valid.
std::string const &tcamFeature() {
  static std::string const name = HwEpoch::stringValue(HwEpoch::EpochFeature::multicastBoundaryTcam);
  return name;
}

// A card's hardware: TCAM boundaries supported (mode 1), not (mode 0), or no such feature.
enum class Card : std::uint8_t { tcam, noTcam, noFeature };

// Holds up to two selections over the same hardware status, so a test can watch a linecard
// instance and the system-wide one react to the same card change.
class Selection : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // The variable belongs to the process, so a value from the shell or an earlier test would turn
    // the cases without a card from fastdrop to TCAM.
    unsetenv("SIMULATION_VMID");
  }
  void TearDown() override {
    // The selections go before the base fixture is torn down, because their machines still work on
    // its inputs.
    for (auto &s : sel) s = nullptr;
    unsetenv("SIMULATION_VMID");
    Fixture::TearDown();
  }
  void card(std::string const &name, Card c) {
    // Tests call this again with the same name to change a card while a selection runs. The
    // selection reacts inside these calls, so its machines may already have switched when card()
    // returns.
    auto const status = epoch->cardIs(name);
    if (c == Card::noFeature) {
      status->featureDel(tcamFeature());
      return;
    }
    status->featureIs(tcamFeature())->modeIs(c == Card::tcam ? HwEpoch::RestrictionStatus::modeSupported : 0);
  }
  // Inputs switched off are passed as null, which is how a selection learns that it may not run
  // that machine. The configuration and the MFIB status are passed in every case. Without a shared
  // collection the selection makes its own when fastdrop starts.
  Vorn::Ptr<BoundaryConfigSm> make(std::string const &name, bool tcamInputs = true, bool fastdropInputs = true,
                                   bool withEpoch = true, Vorn::Ptr<StatusColl> shared = nullptr) {
    return Fanorel::boundaryConfigSmFactory(
        withEpoch ? epoch : nullptr, name, config, mfib, tcamInputs ? pim : nullptr,
        tcamInputs ? fabric : nullptr, tcamInputs ? ivt : nullptr, fastdropInputs ? vrfLocal : nullptr,
        fastdropInputs ? kernel : nullptr, fastdropInputs ? hw : nullptr, shared);
  }
  static bool tcam(BoundaryConfigSm const &s) { return s.tcamBoundarySm() != nullptr; }
  static bool fastdrop(BoundaryConfigSm const &s) { return s.fastdropBoundarySm() != nullptr; }

  Vorn::Ptr<HwEpoch::Status> epoch = Vorn::make<HwEpoch::Status>("hwEpochStatus");
  Vorn::Ptr<BoundaryConfigSm> sel[2];
};

// The cases fill this by position. The last two fields are the expected result, the four before
// them the conditions. As all six are bool, reordering or inserting one would still compile and
// quietly change what the cases mean.
struct SelectionCase {
  char const *name;
  std::string linecard;
  std::vector<std::pair<std::string, Card>> cards;
  bool withEpoch;
  bool tcamInputs;
  bool fastdropInputs;
  bool simulation;  // SIMULATION_VMID set
  bool tcam;
  bool fastdrop;
};

// The fixture already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class SelectionTable : public Selection, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTable, RunsTheMachineTheHardwareAndTheInputsAllow) {
  SelectionCase const &c = GetParam();
  // Set before the selection is built, since the first choice of machine is made during
  // construction. TearDown clears it again.
  if (c.simulation) setenv("SIMULATION_VMID", "1", 1);
  for (auto const &[name, kind] : c.cards) card(name, kind);
  sel[0] = make(c.linecard, c.tcamInputs, c.fastdropInputs, c.withEpoch);
  EXPECT_EQ(tcam(*sel[0]), c.tcam);
  EXPECT_EQ(fastdrop(*sel[0]), c.fastdrop);
  // Compares two truth values, so the run state must be start when TCAM is expected and must not
  // be start when it is not.
  EXPECT_EQ(sel[0]->tcamSmRunState() == BoundarySmRunState::start, c.tcam);
  EXPECT_EQ(sel[0]->boundarySmPolicy(), Fanorel::BoundarySmPolicy::runPerSystem);
  EXPECT_TRUE(sel[0]->initialized());
  if (c.fastdrop) {
    EXPECT_EQ(sel[0]->fastdropBoundarySm()->mode(), BoundarySmMode::system);
    EXPECT_EQ(sel[0]->fastdropStatusColl()->vrfStatusCount(), 0u) << "a new, empty collection";
    // Compares identity, not content: the machine has to write into the very collection the
    // selection hands out.
    EXPECT_EQ(sel[0]->fastdropBoundarySm()->statusColl(), sel[0]->fastdropStatusColl());
  } else {
    EXPECT_EQ(sel[0]->fastdropStatusColl(), nullptr);
  }
}

using CardList = std::vector<std::pair<std::string, Card>>;
// The fixed system looks at its own card: without TCAM support, or without any card, it falls to
// fastdrop, and with the needed inputs missing it runs nothing. In simulation a missing card
// counts as TCAM. On a modular system all cards matter: one card without support, such as Lc2
// beside Lc1, starts fastdrop system-wide and keeps TCAM off on Lc1 too, although Lc1 supports it.
// The lambda supplies the test names, which have to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTable,
    ::testing::Values(
        SelectionCase{"fixedTcam", "FixedSystem", CardList{{"FixedSystem", Card::tcam}}, true, true, true, false, true,
                      false},
        SelectionCase{"fixedNoTcam", "FixedSystem", CardList{{"FixedSystem", Card::noTcam}}, true, true, true, false,
                      false, true},
        SelectionCase{"fixedNoTcamNoFastdropInputs", "FixedSystem", CardList{{"FixedSystem", Card::noTcam}}, true, true,
                      false, false, false, false},
        SelectionCase{"fixedTcamNoTcamInputs", "FixedSystem", CardList{{"FixedSystem", Card::tcam}}, true, false, true,
                      false, false, false},
        SelectionCase{"fixedNoFeature", "FixedSystem", CardList{{"FixedSystem", Card::noFeature}}, true, true, true,
                      false, false, true},
        SelectionCase{"fixedNoEpoch", "FixedSystem", CardList{}, false, true, true, false, false, true},
        SelectionCase{"fixedNoEpochNoFastdropInputs", "FixedSystem", CardList{}, false, true, false, false, false,
                      false},
        SelectionCase{"fixedNoCardSimulation", "FixedSystem", CardList{}, true, true, true, true, true, false},
        SelectionCase{"fixedNoCard", "FixedSystem", CardList{}, true, true, true, false, false, true},
        SelectionCase{"systemWithFastdropCard", "", CardList{{"Lc1", Card::tcam}, {"Lc2", Card::noTcam}}, true, true,
                      true, false, false, true},
        SelectionCase{"systemWithoutFastdropCard", "", CardList{{"Lc1", Card::tcam}}, true, true, true, false, false,
                      false},
        SelectionCase{"linecardAllTcam", "Lc1", CardList{{"Lc1", Card::tcam}, {"Lc2", Card::tcam}}, true, true, false,
                      false, true, false},
        SelectionCase{"linecardAnotherCardNoTcam", "Lc1", CardList{{"Lc1", Card::tcam}, {"Lc2", Card::noTcam}}, true,
                      true, false, false, false, false},
        SelectionCase{"linecardOwnCardNoTcam", "Lc1", CardList{{"Lc1", Card::noTcam}}, true, true, false, false, false,
                      false},
        SelectionCase{"linecardNoTcamInputs", "Lc1", CardList{{"Lc1", Card::tcam}}, true, false, false, false, false,
                      false}),
    [](auto const &info) { return std::string(info.param.name); });

// A hardware agent may create the selection by type name from the factory's ten inputs.
TEST_F(Selection, IsCreatableByTypeNameFromTheFactorysTenInputs) {
  card("FixedSystem", Card::tcam);
  // The ten inputs leave out the shared collection that the factory also takes, so this selection
  // makes its own.
  sel[0] = Zel::construct<BoundaryConfigSm>(
      "Fanorel::BoundaryConfigSm", {epoch, "FixedSystem", config, mfib, pim, fabric, ivt, vrfLocal, kernel, hw});
  ASSERT_TRUE(sel[0]);
  EXPECT_TRUE(sel[0]->initialized());
  EXPECT_TRUE(tcam(*sel[0]));
  card("FixedSystem", Card::noTcam);
  EXPECT_TRUE(fastdrop(*sel[0])) << "switched on: the card change reaches it";
  // Leaving out the three fastdrop inputs is an error here; the factory instead takes null for
  // them.
  EXPECT_THROW(Zel::construct("Fanorel::BoundaryConfigSm", {epoch, "FixedSystem", config, mfib, pim, fabric, ivt}),
               Zel::ArgumentException);
}

TEST_F(Selection, AFixedSystemSwitchesInsideTheReactionThatChangedItsCard) {
  card("FixedSystem", Card::tcam);
  sel[0] = make("FixedSystem");
  ASSERT_TRUE(tcam(*sel[0]));
  card("FixedSystem", Card::noTcam);
  // No loop turn in between: the change itself switched the machines.
  EXPECT_FALSE(tcam(*sel[0]));
  EXPECT_TRUE(fastdrop(*sel[0]));
  card("FixedSystem", Card::tcam);
  EXPECT_TRUE(tcam(*sel[0]));
  EXPECT_FALSE(fastdrop(*sel[0]));
  // The selection's own collection goes with the fastdrop machine, so readers must not expect it
  // after a switch to TCAM.
  EXPECT_EQ(sel[0]->fastdropStatusColl(), nullptr);
}

TEST_F(Selection, AFixedSystemWithoutFastdropInputsKeepsTcamWhenItsCardLosesIt) {
  card("FixedSystem", Card::tcam);
  sel[0] = make("FixedSystem", true, false);
  // The outcome depends on history. Starting with this card and these inputs runs no machine at
  // all, as the table's fixedNoTcamNoFastdropInputs case shows, but a TCAM machine already running
  // stays because nothing could replace it.
  card("FixedSystem", Card::noTcam);
  EXPECT_TRUE(tcam(*sel[0]));
  EXPECT_FALSE(fastdrop(*sel[0]));
}

// The TCAM machine needs the PIM status, the fabric and the VLAN table only: a card given no MFIB
// status and none of the fastdrop inputs still runs it, from the factory and from a card change.
TEST_F(Selection, TheTcamMachineRunsWithoutTheMfibStatusAndTheFastdropInputs) {
  // Built directly from the factory because make() passes the MFIB status in every case.
  auto bare = [&] {
    return Fanorel::boundaryConfigSmFactory(epoch, "FixedSystem", config, nullptr, pim, fabric, ivt, nullptr, nullptr,
                                            nullptr);
  };
  card("FixedSystem", Card::tcam);
  ASSERT_NO_THROW(sel[0] = bare());
  ASSERT_TRUE(tcam(*sel[0]));
  EXPECT_EQ(sel[0]->tcamBoundarySm()->intfSmCount(), 0u);
  card("FixedSystem", Card::noTcam);  // no fastdrop inputs: TCAM stays
  EXPECT_TRUE(tcam(*sel[0]));

  // Started by the epoch reaction: the card gains the feature after the machine was built.
  sel[0] = nullptr;
  // The earlier selection was released first; assigning over it would build the new one while the
  // old TCAM machine was still running on the same fabric. The card has mode 0 by now, so this one
  // starts without a machine.
  ASSERT_NO_THROW(sel[0] = bare());
  EXPECT_FALSE(tcam(*sel[0]));
  EXPECT_NO_THROW(card("FixedSystem", Card::tcam));
  EXPECT_TRUE(tcam(*sel[0]));
  EXPECT_FALSE(fastdrop(*sel[0]));
}

TEST_F(Selection, BothSwitchesOnAModularSystem) {
  card("Lc1", Card::tcam);
  card("Lc2", Card::tcam);
  sel[0] = make("Lc1", true, false);  // a linecard instance: TCAM inputs only
  sel[1] = make("", false, true);     // the system-wide instance: fastdrop inputs only
  EXPECT_TRUE(tcam(*sel[0]));
  EXPECT_FALSE(fastdrop(*sel[1]));
  // A card without TCAM boundaries appears: every linecard stops TCAM, the system starts fastdrop.
  card("Lc3", Card::noTcam);
  // Lc1 itself still supports TCAM; it stops because a linecard instance follows the support of
  // every card, not just its own.
  EXPECT_FALSE(tcam(*sel[0]));
  EXPECT_TRUE(fastdrop(*sel[1]));
  EXPECT_EQ(sel[1]->fastdropLinecardCount(), 1u);
  // It gains the feature: fastdrop stops, TCAM starts again.
  card("Lc3", Card::tcam);
  EXPECT_TRUE(tcam(*sel[0]));
  EXPECT_FALSE(fastdrop(*sel[1]));
  // Its feature goes (counts as no support), then the card itself goes.
  card("Lc3", Card::noFeature);
  EXPECT_FALSE(tcam(*sel[0]));
  EXPECT_TRUE(fastdrop(*sel[1]));
  // A deleted card no longer counts, unlike one that is present without the feature, so the last
  // obstacle to TCAM is gone.
  epoch->cardDel("Lc3");
  EXPECT_TRUE(tcam(*sel[0]));
  EXPECT_FALSE(fastdrop(*sel[1]));
  EXPECT_EQ(sel[1]->fastdropLinecardCount(), 0u);
  EXPECT_FALSE(tcam(*sel[1])) << "the system-wide instance never runs TCAM";
}

TEST_F(Selection, ALinecardWhoseOwnCardStatusGoesKeepsItsTcamMachine) {
  card("Lc1", Card::tcam);
  sel[0] = make("Lc1", true, false);
  auto const machine = sel[0]->tcamBoundarySm();
  // Losing the status of its own card is not read as losing support: the same machine stays,
  // whereas a card still present with mode 0 would stop it.
  epoch->cardDel("Lc1");
  EXPECT_EQ(sel[0]->tcamBoundarySm(), machine);
}

TEST_F(Selection, AReplacedCardStatusIsFollowedWithItsFeatures) {
  card("FixedSystem", Card::tcam);
  sel[0] = make("FixedSystem");
  auto fresh = Vorn::make<HwEpoch::CardStatus>("FixedSystem");
  // The mode is set before the status is put in place, so the selection has to read the features
  // the new object already carries; no later change announces them.
  fresh->featureIs(tcamFeature())->modeIs(0);
  epoch->cardIs("FixedSystem", fresh);
  EXPECT_TRUE(fastdrop(*sel[0]));
  // Changes the replacement object directly, which only works if the selection now follows it and
  // not the one it replaced.
  fresh->feature(tcamFeature())->modeIs(1);
  EXPECT_TRUE(tcam(*sel[0]));
}

TEST_F(Selection, ApplyingTheSameRunStatesAgainKeepsTheMachinesAndTheCollection) {
  card("FixedSystem", Card::noTcam);
  sel[0] = make("FixedSystem");
  auto const root = sel[0]->fastdropBoundarySm();
  auto const coll = sel[0]->fastdropStatusColl();
  // Both calls evaluate unchanged hardware. A needless restart would replace the machine and also
  // throw away the selection's own collection with the drops recorded in it.
  sel[0]->handleLinecard("FixedSystem");
  sel[0]->applyBoundarySmRunState();
  EXPECT_EQ(sel[0]->fastdropBoundarySm(), root);
  EXPECT_EQ(sel[0]->fastdropStatusColl(), coll);
}

TEST_F(Selection, AHandedOverCollectionOutlivesEveryStopAndAnOwnOneDoesNot) {
  // The boundary and the enabled routing give the VRF a fastdrop machine, which the injected
  // packet needs.
  boundary("Vlan10", pfx("239.0.0.0", 8));
  config->configIs("default")->routingIs(true);
  card("FixedSystem", Card::noTcam);
  auto const shared = statusCollFactory();
  sel[0] = make("FixedSystem", true, true, true, shared);
  sel[1] = make("FixedSystem");
  ASSERT_EQ(sel[0]->fastdropStatusColl(), shared);
  auto const vrfSm = sel[0]->fastdropBoundarySm()->boundaryFastdropSm(vrf);
  ASSERT_NE(vrfSm, nullptr);
  vrfSm->mrtPam()->pam()->inject(upcall(1, "10.0.0.1", "239.1.1.1"));
  auto const own = sel[1]->fastdropStatusColl();
  card("FixedSystem", Card::tcam);
  // The two card changes stop and restart fastdrop in both selections.
  card("FixedSystem", Card::noTcam);
  EXPECT_EQ(sel[0]->fastdropStatusColl(), shared);
  // No packet was injected after the restart, so the entry can only have survived in the shared
  // collection.
  EXPECT_TRUE(shared->vrfStatus(vrf)->fastdrop(intf("Vlan10"))->group(addr("239.1.1.1")));
  EXPECT_TRUE(denied(shared->vrfStatus(vrf), "Vlan10", "239.1.1.1")) << "enforced again after the restart";
  EXPECT_NE(sel[1]->fastdropStatusColl(), own);
}

TEST_F(Selection, OnlyThePerSystemPolicyIsSupportedOnAModularSystem) {
  Zel::assertionHandlerIs(Zel::throwOnAssert);
  card("Lc1", Card::tcam);
  sel[0] = make("Lc1", true, false);
  // Storing the policy raises nothing yet; the assertion comes when the policy is resolved.
  sel[0]->boundarySmPolicyIs(Fanorel::BoundarySmPolicy::runPerLinecard);
  EXPECT_THROW(
      {
        try {
          sel[0]->resolveBoundarySmPolicy();
        } catch (Zel::AssertionFailure const &e) {
          EXPECT_STREQ(e.what(), "0");
          // Rethrown so that the surrounding EXPECT_THROW still sees the exception after its text
          // was checked.
          throw;
        }
      },
      Zel::AssertionFailure);
}

TEST_F(Selection, ALinecardGivenTheFastdropInputsFailsItsInvariantWhenAFastdropCardAppears) {
  Zel::assertionHandlerIs(Zel::throwOnAssert);
  card("Lc1", Card::tcam);
  // Accepted at first: while every card supports TCAM, the fastdrop inputs of a linecard instance
  // stay unused.
  sel[0] = make("Lc1", true, true);
  try {
    // The reaction runs inside the card change, so its assertion comes out of this call and can be
    // caught here.
    card("Lc2", Card::noTcam);
    ADD_FAILURE() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    // The text is the asserted condition exactly as written in the source, so rewording that
    // condition means changing this string as well.
    EXPECT_STREQ(e.what(), "myLinecardName() == \"\" or isFixedSystem() or fastdropSmRunState() == stop()");
  }
}

TEST_F(Selection, TheLinecardCountIsTracedAsSpelled) {
  std::vector<std::string> traces;
  // The sink refers to the local vector, so it has to be removed before the test returns.
  Vorn::Platform::debugSinkIs([&](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
  // Tracing is raised only around the construction, which is when the linecards are first counted.
  Vorn::Platform::traceLevelIs("Mroute::Boundary", 6);
  card("Lc1", Card::noTcam);
  card("Lc2", Card::noTcam);
  sel[0] = make("", false, true);
  Vorn::Platform::traceLevelIs("Mroute::Boundary", -1);
  Vorn::Platform::debugSinkIs({});
  // The whole message is compared, "fastrop" included, so any change to the trace text must be
  // made here too. The count of 2 comes from Lc1 and Lc2, both without TCAM support.
  EXPECT_NE(std::find(traces.begin(), traces.end(), "initFastdropLinecardsColl, 2 linecards in fastrop mode"),
            traces.end());
}

}  // namespace
}  // namespace FastdropTest
