#include <gtest/gtest.h>

#include "state/tunnel/MplsDecapTables.h"
#include "zel/Exception.h"
#include "zel/TextForm.h"

using namespace Vesk::Multicast::Tunnel;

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
  bad.replace(bad.find("programmed"), 10, "sideways!!");
  Zel::CharRange br(bad);
  EXPECT_ANY_THROW(MplsDecapStatus{br});
}

TEST(MplsDecapTables, RemovingAnAbsentLabelGivesTheDefaultAndPublishesNothing) {
  auto t = DecapStatus::DecapStatusIs("status");
  t->mplsDecapStatusIs(MplsDecapStatus(Nivo::MplsLabel(5), MvpnDecapHwState::programmed));
  EXPECT_EQ(t->mplsDecapStatus(Nivo::MplsLabel(5)).status, MvpnDecapHwState::programmed);
  auto const gone = t->mplsDecapStatusDel(Nivo::MplsLabel(6));
  EXPECT_EQ(gone.key.value(), 1048576u);
  EXPECT_EQ(gone.status, MvpnDecapHwState::invalid);
  EXPECT_EQ(t->mplsDecapStatus(Nivo::MplsLabel(6)).key.value(), 1048576u);
  EXPECT_STREQ(DecapConfig::mplsDecapConfigMountPath, "routing/multicast/mpls/decapconfig");
}
