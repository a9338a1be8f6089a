// The state of one build: the builder context (defaults, text form, derived attributes, clones)
// and the scratchpad (tunnel list on demand and shared by copies, to-CPU, merges, truth and
// equality, hash).

#include <gtest/gtest.h>

#include "PvSetFixture.h"
#include "pvset/BuilderScratchpad.h"
#include "pvset/MrouteBuilderContext.h"
#include "zel/Exception.h"

namespace PvSetTest {
namespace {

using Fanorel::BuilderScratchpad;
using Fanorel::MrouteBuilderContext;
using Multicast::Tunnel::TunnelId;

// The text form is compared character by character, uneven spacing included, so any change to the
// format has to be made here too.
TEST(MrouteBuilderContextTest, NewContextDefaultsAndTextForm) {
  auto const ctx = Fanorel::mrouteBuilderContextFactory();
  EXPECT_EQ(ctx->vrfId().value(), 16777215u);
  EXPECT_TRUE(ctx->acceptingIntfId().isEmpty());
  EXPECT_EQ(ctx->forwardingType(), Kind::invalid);
  EXPECT_FALSE(ctx->fastdrop());
  EXPECT_EQ(ctx->stringValue(), "Ctx( iifVlan :0, iif: ,key: " + RouteKey().pretty() +
                                    ", group: " + Nivo::IpGenAddr().stringValue() + " fastdrop: false");

  ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone(10));
  ctx->acceptingIntfIdIs(intf("Vlan10"));
  ctx->routeKeyIs(sgKey());
  ctx->groupIs(Nivo::IpGenAddr("239.1.1.1"));
  ctx->fastdropIs(true);
  EXPECT_EQ(ctx->stringValue(),
            "Ctx( iifVlan :10, iif: Vlan10,key: " + sgKey().pretty() + ", group: 239.1.1.1 fastdrop: true");
  // Neither the VRF nor the SBD VLAN is printed.
  std::string const before = ctx->stringValue();
  ctx->vrfNameIs(L3::VrfName("red"));
  ctx->sbdVlanIdIs(Bridging::VlanIdOrNone(30));
  EXPECT_EQ(ctx->stringValue(), before);
}

TEST(MrouteBuilderContextTest, DerivedAttributesFollowTheKey) {
  auto const ctx = Fanorel::mrouteBuilderContextFactory();
  ctx->routeKeyIs(sgKey());
  EXPECT_EQ(ctx->forwardingType(), Kind::mroute);
  Nivo::EthAddr const mac("01:00:5e:01:02:03");
  // Setting another key must replace the kind derived from the previous one: mroute becomes
  // ethGroup, and the MAC address is read from the new key.
  ctx->routeKeyIs(RouteKey::makeRouteKeyEthGroup(vid(10), mac));
  EXPECT_EQ(ctx->forwardingType(), Kind::ethGroup);
  EXPECT_EQ(ctx->ethAddr(), mac);
  // The kind is kept beside the key: a clone carries it, a reset takes it with the key.
  EXPECT_EQ(ctx->clone()->forwardingType(), Kind::ethGroup);
  ctx->reset();
  EXPECT_EQ(ctx->forwardingType(), Kind::invalid);
  // A context can be used again after a reset, and the kind is derived afresh from the key.
  ctx->routeKeyIs(sgKey());
  EXPECT_EQ(ctx->forwardingType(), Kind::mroute);
}

TEST(MrouteBuilderContextTest, CloneIsIndependent) {
  auto const ctx = context(sgKey(), 10, "Vlan10");
  ctx->vrfNameIs(L3::VrfName("red"));
  ctx->vrfIdIs(L3::VrfId(5));
  ctx->sbdVlanIdIs(Bridging::VlanIdOrNone(30));
  ctx->groupIs(Nivo::IpGenAddr("239.1.1.1"));
  auto const side = ctx->clone();
  EXPECT_EQ(side->stringValue(), ctx->stringValue());
  // The text form leaves out the VRF and the SBD VLAN, so equal text does not prove that they were
  // cloned; they are compared one by one.
  EXPECT_EQ(side->vrfName(), ctx->vrfName());
  EXPECT_EQ(side->vrfId(), ctx->vrfId());
  EXPECT_EQ(side->sbdVlanId(), ctx->sbdVlanId());
  // The writes go to the clone and the checks read the original, so a field shared between the two
  // would show up here.
  side->fastdropIs(true);
  side->acceptingVlanIdIs(Bridging::VlanIdOrNone(20));
  side->acceptingIntfIdIs(intf("Vlan20"));
  EXPECT_FALSE(ctx->fastdrop());
  EXPECT_EQ(ctx->acceptingVlanId(), Bridging::VlanIdOrNone(10));
  EXPECT_EQ(ctx->acceptingIntfId(), intf("Vlan10"));
}

TEST(MrouteBuilderContextTest, OverlongVrfNameIsRefusedAndTheNameKept) {
  auto const ctx = Fanorel::mrouteBuilderContextFactory();
  ctx->vrfNameIs(L3::VrfName("red"));
  try {
    ctx->vrfNameIs(L3::VrfName(std::string(101, 'v')));
    // Without this line the test would pass when nothing is thrown, since the checks on the
    // exception sit in the handler alone.
    FAIL() << "no range error";
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), "Zel::String::bytes > maxLength() not allowed");
  }
  // The exception comes before the stored name is replaced, so the context still holds the last
  // valid name.
  EXPECT_EQ(ctx->vrfName(), L3::VrfName("red"));
}

TEST(BuilderScratchpadTest, TunnelListIsMadeOnDemandAndSharedByCopies) {
  BuilderScratchpad pad;
  // A new scratchpad is false and has no tunnel list; the first tunnelVersionIs makes the list,
  // and later calls add to the same one.
  EXPECT_FALSE(pad);
  EXPECT_EQ(pad.tvList(), nullptr);
  auto const a = TunnelId::fromGreIntf(intf("Tunnel1"));
  auto const b = TunnelId::fromVxlanMcast(Nivo::IpGenAddr("239.9.9.9"));
  pad.tunnelVersionIs(a, 1);
  auto const list = pad.tvList();
  ASSERT_NE(list, nullptr);
  pad.tunnelVersionIs(b, 2);
  EXPECT_EQ(pad.tvList(), list);
  EXPECT_EQ(list->size(), 2u);

  // Copying a scratchpad copies the pointer to the list, not its pairs. A version recorded through
  // the copy is therefore seen by the original as well, and the two stay equal.
  BuilderScratchpad copy = pad;
  copy.tunnelVersionIs(TunnelId::fromGreIntf(intf("Tunnel2")), 3);
  EXPECT_EQ(list->size(), 3u);  // the copy wrote into the same list
  EXPECT_EQ(copy, pad);

  // Equal pairs in another list make the scratchpads differ.
  BuilderScratchpad other;
  other.tvListIs(Vorn::make<Fanorel::TVList>());
  // The merge brings in the same three pairs, but equality compares which list is held and not
  // what is in it.
  other.tvList()->merge(list);
  EXPECT_FALSE(other == pad);

  // A reset drops the list without clearing it: a tunnel use handed out keeps its pairs.
  pad.reset();
  EXPECT_EQ(pad.tvList(), nullptr);
  EXPECT_EQ(list->size(), 3u);
}

TEST(BuilderScratchpadTest, ALaterBuildTakesBackOnlyAListNothingElseHolds) {
  BuilderScratchpad pad;
  auto const a = TunnelId::fromGreIntf(intf("Tunnel1"));
  auto const b = TunnelId::fromGreIntf(intf("Tunnel2"));
  pad.tunnelVersionIs(a, 1);
  // A raw pointer on purpose: a Vorn::Ptr would be a second holder of the list, and the reset
  // could then not keep it for reuse. It serves only to compare addresses.
  Fanorel::TVList const *const first = pad.tvList().get();
  pad.reset();  // nothing else held it
  pad.tunnelVersionIs(b, 2);
  EXPECT_EQ(pad.tvList().get(), first);  // the storage came back, emptied
  // The pair recorded before the reset must be gone. If the list came back with it, the count
  // would be 2 and the new build would claim a tunnel it does not use.
  ASSERT_EQ(pad.tvList()->size(), 1u);
  EXPECT_EQ(pad.tvList()->entries().count({b, 2}), 1u);

  // This pointer is the second holder that bars reuse. If the next build took the list back all
  // the same, the pair {b, 2} would vanish under whoever still uses it.
  auto const held = pad.tvList();  // a tunnel use handed out
  pad.reset();
  pad.tunnelVersionIs(a, 3);
  EXPECT_NE(pad.tvList(), held);
  ASSERT_EQ(held->size(), 1u);
  EXPECT_EQ(held->entries().count({b, 2}), 1u);
}

TEST(BuilderScratchpadTest, MergesToCpuCompleteAndHash) {
  BuilderScratchpad pad;
  // The flag says whether the ports also go into the tunnel set. Ethernet1 is merged with false
  // and Ethernet2 with true, so the main set ends with both and the tunnel set with Ethernet2
  // alone.
  pad.mergePvSet(pvSet({pv("Ethernet1", 10)}), false);
  EXPECT_TRUE(pad.tunnelPortVlanSet().empty());
  pad.mergePvSet(pvSet({pv("Ethernet2", 10)}), true);
  EXPECT_EQ(pad.portVlanSet().size(), 2u);
  EXPECT_EQ(pad.tunnelPortVlanSet(), pvSet({pv("Ethernet2", 10)}));

  // The argument does not switch to-CPU on or off: the main set is marked either way, and true
  // marks the tunnel set as well.
  pad.setToCpu(false);
  EXPECT_TRUE(pad.portVlanSet().toCpu());
  EXPECT_FALSE(pad.tunnelPortVlanSet().toCpu());
  pad.setToCpu(true);
  EXPECT_TRUE(pad.tunnelPortVlanSet().toCpu());

  // The hash is saved for the main set only; code that needs one for the tunnel set cannot count
  // on this call.
  pad.saveHash();
  EXPECT_TRUE(pad.portVlanSet().hashSaved());
  EXPECT_FALSE(pad.tunnelPortVlanSet().hashSaved());

  // Being complete or having a filter is enough to make a scratchpad true, even with both port
  // sets empty. A build that found no ports is thus told apart from one that recorded nothing.
  BuilderScratchpad onlyComplete;
  onlyComplete.completeIs(true);
  EXPECT_TRUE(onlyComplete);
  BuilderScratchpad onlyFilter;
  onlyFilter.filterLag(intf("Port-Channel1"));
  EXPECT_TRUE(onlyFilter);
}

TEST(BuilderScratchpadTest, FieldViewsWriteThePvSet) {
  // These setters keep no copy in the scratchpad; they write through to the main set, where the
  // values are read back. The tunnel set must stay equal to a default one, so none of them may
  // write there too.
  BuilderScratchpad pad;
  pad.acceptingVlanIdIs(10);
  pad.fastdropIs(true);
  pad.typeIs(8);
  pad.featureFlagIs(0x40);
  EXPECT_EQ(pad.portVlanSet().acceptingVlanId(), 10);
  EXPECT_TRUE(pad.portVlanSet().fastdrop());
  EXPECT_EQ(pad.portVlanSet().type(), 8u);
  EXPECT_EQ(pad.portVlanSet().featureFlag(), 0x40u);
  EXPECT_TRUE(pad.tunnelPortVlanSet() == PortVlanSet());
}

}  // namespace
}  // namespace PvSetTest
