// The SBD VLAN mapping tracker: once ready, every change of a VLAN's entry marks that VLAN; the
// start marks nothing, synchronously or in slices.

#include "OverlayFixture.h"
#include "overlay/MiraEvpnSbdVlanMappingSm.h"

namespace {

using namespace OverlayTest;
using Fanorel::MiraEvpnSbdVlanMappingSm;
using Irb::Multicast::VlanToSbd;

class SbdVlanMapping : public OverlayTest::OverlayTest {
 protected:
  Vorn::Ptr<MiraEvpnSbdVlanMappingSm> start(Quorx::SmControl const &c) {
    return MiraEvpnSbdVlanMappingSm::MiraEvpnSbdVlanMappingSmIs(irb, changeSet, c);
  }
  void sbd(unsigned vlan, unsigned sbdVlan) { irb->vlanToSbdIs(VlanToSbd(vid(vlan), vid(sbdVlan))); }

  Vorn::Ptr<Irb::Multicast::McastIrbStatus> irb = Vorn::make<Irb::Multicast::McastIrbStatus>("irb");
};

TEST_F(SbdVlanMapping, EveryChangeOfAnEntryMarksItsVlanButNotTheSbdVlan) {
  sbd(5, 100);
  auto sm = start(defaultControl());
  ASSERT_TRUE(sm->ready());
  EXPECT_EQ(marks->take(), Lines{});  // mapped at creation: not marked
  sbd(10, 100);
  sbd(10, 200);
  irb->vlanToSbdNotify(vid(10));  // unchanged entry
  irb->vlanToSbdDel(vid(10));
  EXPECT_EQ(marks->take(), (Lines{"vlan 10", "vlan 10", "vlan 10", "vlan 10"}));
  sm->doDeleteAll();  // every VLAN present now, none absent
  EXPECT_EQ(marks->take(), Lines{"vlan 5"});
  sm->hasNotificationActiveIs(false);
  sbd(11, 100);
  EXPECT_EQ(marks->take(), Lines{});
}

TEST_F(SbdVlanMapping, TheDefaultControlIsSynchronousAndTracesUnderTheClassName) {
  traceOn("MiraEvpnSbdVlanMappingSm", 7);
  auto sm = start(defaultControl());
  EXPECT_TRUE(sm->synchronous());
  EXPECT_TRUE(sm->ready());
  sbd(10, 100);
  EXPECT_EQ(traced("Line 14: from( irbStatus.vlanToSbd[] ): vlanId=10"), 1u);
  EXPECT_EQ(traced("into( dirtyChangeSet.dirtyVlan ): inserting value=10"), 1u);
}

TEST_F(SbdVlanMapping, ASlicedStartMarksNothingUntilReadyAndThenMarksLikeTheSynchronousOne) {
  for (unsigned v = 1; v <= 40; ++v) sbd(v, 100);
  yieldAlways();
  auto sliced = start(async());
  EXPECT_EQ(scheduler->tasksNamed("Fanorel::MiraEvpnSbdVlanMappingSm-IrbStatusSm0InputScanTask0").size(), 1u);
  unsigned next = 41;
  int slices = 0;
  while (!sliced->ready()) {
    ASSERT_LT(++slices, 1000);
    runOnce();
    if (sliced->ready()) break;
    sbd(next++, 100);                 // added during a paused scan
    irb->vlanToSbdDel(vid(slices));   // the scan's bookmark among them
  }
  EXPECT_GT(slices, 10);
  EXPECT_EQ(marks->take(), Lines{});  // nothing before ready
  auto whole = start(sync());
  marks->take();
  sbd(10, 200);
  irb->vlanToSbdDel(vid(next - 1));
  EXPECT_EQ(marks->take(), (Lines{"vlan 10", "vlan 10", "vlan " + std::to_string(next - 1), "vlan " + std::to_string(next - 1)}));
}

}  // namespace
