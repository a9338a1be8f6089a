/*
 * Checks the config and status entries for MPLS labels and the tables that hold them: default
 * values, reading text forms back, access to absent labels, operation counters and the control
 * object. The tests create their own tables and watch them from outside, through a probe that
 * records published attributes and through the counter registry.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "export/CounterRegistry.h"
#include "state/tunnel/MplsDecapTables.h"
#include "zel/Exception.h"
#include "zel/TextForm.h"

using namespace Vesk::Multicast::Tunnel;

// MPLS labels have 20 bits, so the largest is 1048575. The default key is one above it and cannot
// collide with a real label.
TEST(MplsDecapTables, DefaultsAreTheOutOfRangeLabelWithNoVlanAndInvalidState) {
  MplsDecapConfig const c;
  EXPECT_EQ(c.key.value(), 1048576u);
  EXPECT_EQ(c.pmsiVlan, Bridging::VlanIdOrNone());
  EXPECT_FALSE(bool(c));
  MplsDecapStatus const s;
  EXPECT_EQ(s.key.value(), 1048576u);
  EXPECT_EQ(s.status, MvpnDecapHwState::invalid);
  EXPECT_EQ(MplsDecapStatus(Nivo::MplsLabel(16)).label(), Nivo::MplsLabel(16));
}

TEST(MplsDecapTables, StateNamesAndTextFormsReadBack) {
  EXPECT_EQ(stringValue(MvpnDecapHwState::notProgrammed), "notProgrammed");
  EXPECT_EQ(MvpnDecapHwStateInstance("notProgrammed"), MvpnDecapHwState::notProgrammed);
  // The number and the name lead to the same state, so the numeric value of notProgrammed is fixed
  // at 2.
  EXPECT_EQ(MvpnDecapHwStateInstance(2u), MvpnDecapHwState::notProgrammed);
  MplsDecapStatus const s(Nivo::MplsLabel(100), MvpnDecapHwState::programmed);
  std::string const text = s.stringValue();
  EXPECT_NE(text.find("Vesk::Multicast::Tunnel::MplsDecapStatus"), std::string::npos);
  Zel::CharRange r(text);
  EXPECT_TRUE(MplsDecapStatus(r).isEq(s));
  MplsDecapConfig const c(Nivo::MplsLabel(7), Bridging::VlanIdOrNone(30));
  std::string const ctext = c.stringValue();
  Zel::CharRange cr(ctext);
  EXPECT_TRUE(MplsDecapConfig(cr).isEq(c));
  std::string bad = text;
  // The replacement has ten characters like the word it replaces, so the state name is the only
  // thing in the text that changes.
  bad.replace(bad.find("programmed"), 10, "sideways!!");
  Zel::CharRange br(bad);
  // The braces matter: the macro runs its argument as a statement, and with parentheses this would
  // declare a new variable named br instead of parsing the text.
  EXPECT_ANY_THROW(MplsDecapStatus{br});
}

TEST(MplsDecapTables, RemovingAnAbsentLabelGivesTheDefaultAndPublishesNothing) {
  auto t = DecapStatus::DecapStatusIs("status");
  t->mplsDecapStatusIs(MplsDecapStatus(Nivo::MplsLabel(5), MvpnDecapHwState::programmed));
  EXPECT_EQ(t->mplsDecapStatus(Nivo::MplsLabel(5)).status, MvpnDecapHwState::programmed);
  // Label 5 is stored and label 6 is not. Removal and lookup both answer with a default entry, so
  // a caller recognises absence by the out-of-range key.
  auto const gone = t->mplsDecapStatusDel(Nivo::MplsLabel(6));
  EXPECT_EQ(gone.key.value(), 1048576u);
  EXPECT_EQ(gone.status, MvpnDecapHwState::invalid);
  EXPECT_EQ(t->mplsDecapStatus(Nivo::MplsLabel(6)).key.value(), 1048576u);
  EXPECT_STREQ(DecapConfig::mplsDecapConfigMountPath, "routing/multicast/mpls/decapconfig");
}

namespace {

using Counts = std::map<std::string, std::uint64_t, std::less<>>;
// The registry is asked by the table's address. The last test calls this after the table is gone,
// so the pointer must serve as a key only and not be followed.
Counts exported(Vorn::Node const *table) { return Export::CounterRegistry::instance().counters(table); }

// The names of the attributes a table publishes, in order.
struct AttrProbe : Zel::NotifieeConst {
  explicit AttrProbe(Zel::Notifier const *n) : Zel::NotifieeConst(n) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override { names.push_back(a->name); }
  std::vector<std::string> names;
};

}  // namespace

TEST(MplsDecapTables, EachTableExportsItsThreeOperationCountersByName) {
  // Is twice (insert, replace), Del of a stored and of an absent label, Notify: the absent Del is
  // counted but publishes nothing.
  auto const config = DecapConfig::DecapConfigIs("decapconfig");
  AttrProbe configChanges(config.get());
  config->mplsDecapConfigIs(MplsDecapConfig(Nivo::MplsLabel(16), Bridging::VlanIdOrNone(10)));
  config->mplsDecapConfigIs(MplsDecapConfig(Nivo::MplsLabel(16), Bridging::VlanIdOrNone(20)));
  config->mplsDecapConfigDel(Nivo::MplsLabel(16));
  config->mplsDecapConfigDel(Nivo::MplsLabel(17));
  // Label 18 was never stored: Notify publishes a change for the label without needing an entry.
  config->mplsDecapConfigNotify(Nivo::MplsLabel(18));
  EXPECT_EQ(exported(config.get()),
            (Counts{{"mplsDecapConfigDel", 2}, {"mplsDecapConfigIs", 2}, {"mplsDecapConfigNotify", 4}}));
  // Two writes, the removal of label 16 and the explicit Notify make four, and the probe agrees
  // with the Notify counter.
  EXPECT_EQ(configChanges.names.size(), 4u);

  auto const status = DecapStatus::DecapStatusIs("decapstatus");
  status->mplsDecapStatusIs(MplsDecapStatus(Nivo::MplsLabel(5), MvpnDecapHwState::programmed));
  // Label 6 is absent, so the Notify count stays at the 1 that came from the write of label 5.
  status->mplsDecapStatusDel(Nivo::MplsLabel(6));
  EXPECT_EQ(exported(status.get()),
            (Counts{{"mplsDecapStatusDel", 1}, {"mplsDecapStatusIs", 1}, {"mplsDecapStatusNotify", 1}}));
}

TEST(MplsDecapTables, ControlFollowsTheTableLibraryAndEndsTheTablesLife) {
  auto t = DecapStatus::DecapStatusIs("decapstatus");
  auto const first = t->mplsDecapStatusControl();
  ASSERT_TRUE(first);
  t->mplsDecapStatusNotifyQuiesced(true);
  EXPECT_TRUE(first->quiesced());
  // Hands the table's own mounted state to the control: false at first, true after mountedIs(true)
  // and a second call.
  t->mplsDecapStatusNotifyMountStatus();
  EXPECT_FALSE(first->mounted());
  t->mountedIs(true);
  t->mplsDecapStatusNotifyMountStatus();
  EXPECT_TRUE(first->mounted());

  AttrProbe changes(t.get());
  t->mplsDecapStatusControlIs(first);
  EXPECT_TRUE(changes.names.empty()) << "the same control publishes nothing";
  auto const next = Vorn::make<ZelVesk::CollectionControl>();
  t->mplsDecapStatusControlIs(next);
  EXPECT_EQ(changes.names, std::vector<std::string>{"mplsDecapStatusControl"});
  EXPECT_EQ(t->mplsDecapStatusControl(), next);

  // The last user going hands the table to its present control, which tears it down.
  Vorn::Node const *const owner = t.get();
  changes.notifierIs(nullptr);  // a counted reactor keeps its notifier
  t = nullptr;
  EXPECT_EQ(next->teardowns(), 1u);
  // The control that was replaced earlier takes no part in the teardown.
  EXPECT_EQ(first->teardowns(), 0u);
  EXPECT_TRUE(exported(owner).empty());
}
