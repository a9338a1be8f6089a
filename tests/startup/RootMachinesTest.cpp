// The routing roots' overlay machines: the routing configlet installs the overlay's creators before
// it builds the routing services, and a root keeps each machine while it watches the same objects.
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "mira/MiraRoot.h"
#include "overlay/MiraHerUnderlaySm.h"
#include "overlay/MrouteVxlanDecapTableSm.h"
#include "overlay/RootMachines.h"
#include "pkg/ip/IpGenStatus.h"

namespace StartupTest {
namespace {

using Fanorel::MiraRoot;

// Checks how the overlay machine creators reach MiraRoot and how long a root keeps the machines
// built from them. The creators are static state shared by all roots, so SetUp saves and empties
// them and TearDown puts them back; what a test finds there was installed during its own run. One
// test lets the routing configlet install them through the configuration, the other installs them
// itself and builds a root by hand from Inputs.
class RootMachinesTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    saved = MiraRoot::overlayMachineCreators();
    MiraRoot::overlayMachineCreatorsIs({});
  }
  void TearDown() override {
    MiraRoot::overlayMachineCreatorsIs(saved);
    StartupFixture::TearDown();
  }
  MiraRoot::OverlayMachineCreators saved;
};

TEST_F(RootMachinesTest, TheRoutingConfigletInstallsTheOverlayCreatorsBeforeItBuildsTheServices) {
  start();
  config().afIs(Nivo::AddressFamily::ipv4);
  config().initializedIs(true);
  ASSERT_TRUE(root->service("MiraRoutingService::ipv4"));
  EXPECT_TRUE(MiraRoot::overlayMachineCreators().mrouteVxlanDecapTableSm);
  EXPECT_TRUE(MiraRoot::overlayMachineCreators().miraHerUnderlaySm);
}

TEST_F(RootMachinesTest, ARootKeepsItsOverlayMachinesOnTheSameObjectsAndReplacesThemOtherwise) {
  // SetUp left no creators, so they must be installed before the root is asked for a machine.
  Fanorel::Overlay::installRootMachines();
  auto const localStatus = Fanorel::LocalStatus::LocalStatusIs();
  auto const info = Fanorel::MiraRootInfo::MiraRootInfoIs();
  auto const decap = Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decap");
  info->ipTunnelDecapConfigIs(decap);
  MiraRoot::Inputs in;
  in.mrouteTableColl = localStatus->afStatusIs(Nivo::AddressFamily::ipv4)->mrouteTableCollIs();
  in.ipGenStatus = Vorn::make<IpGen::Ipv4Status>(Vorn::make<Ip::Status>("ip"));
  in.mrouteVxlanDecapTable = Vorn::make<Fanorel::MrouteVxlanDecapTable>("decapTable");
  in.oismFloodSet = Vorn::make<Routing::Multicast::Evpn::OismFloodSet>("oism");
  in.info = info;
  auto const mira = MiraRoot::MiraRootIs(in);
  // The table is created before the first request for a machine, which is then expected to watch
  // this same object.
  auto const table = in.mrouteTableColl->vrfMrouteTableIs(L3::VrfName("default"));

  auto const sm = mira->mrouteVxlanDecapTableSmIs().get<Fanorel::MrouteVxlanDecapTableSm>();
  ASSERT_TRUE(sm);
  EXPECT_TRUE(sm->notificationActive());
  EXPECT_EQ(sm->mrouteTable(), table);
  EXPECT_EQ(sm->ipTunnelDecapConfig(), decap);
  EXPECT_EQ(sm->mrouteVxlanDecapTable(), in.mrouteVxlanDecapTable);
  EXPECT_EQ(mira->mrouteVxlanDecapTableSmIs().get<Fanorel::MrouteVxlanDecapTableSm>(), sm);
  // The root shares this info object, so clearing the decap configuration changes a watched input
  // without rebuilding the root. The next request sees the difference and replaces the machine.
  info->ipTunnelDecapConfigIs(nullptr);
  auto const next = mira->mrouteVxlanDecapTableSmIs().get<Fanorel::MrouteVxlanDecapTableSm>();
  EXPECT_NE(next, sm);
  EXPECT_FALSE(sm->notificationActive()) << "the replaced machine is switched off";

  auto const her = mira->miraHerUnderlaySmIs().get<Fanorel::MiraHerUnderlaySm>();
  ASSERT_TRUE(her);
  EXPECT_EQ(her->miraRoot(), mira.get());
  EXPECT_EQ(her->oismFloodSet(), in.oismFloodSet);
  EXPECT_EQ(mira->miraHerUnderlaySmIs().get<Fanorel::MiraHerUnderlaySm>(), her);
  // Switching the root off reaches both machines it holds now, including the replacement.
  mira->hasNotificationActiveIs(false);
  EXPECT_FALSE(her->notificationActive());
  EXPECT_FALSE(next->notificationActive());
}

}  // namespace
}  // namespace StartupTest
