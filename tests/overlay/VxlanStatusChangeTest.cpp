// The VXLAN status tracker: once ready, VNI-map and SBD-VLAN changes and the decapsulation CPU
// flag mark the VLANs concerned; the start marks nothing; VNI-map keys that are no VLAN are dropped.

#include "OverlayFixture.h"
#include "overlay/VxlanStatusChangeSm.h"

namespace {

using namespace OverlayTest;
using Fanorel::VxlanStatusChangeSm;

class VxlanStatusChange : public OverlayTest::OverlayTest {
 protected:
  // The control decides how the first pass runs: with defaultControl() it is finished on return,
  // with async() it is left to tasks that the test must run.
  Vorn::Ptr<VxlanStatusChangeSm> start(Quorx::SmControl const &c) {
    return VxlanStatusChangeSm::VxlanStatusChangeSmIs(status, changeSet, c);
  }
  void vni(unsigned vlan, std::uint32_t v) { status->vlanToVniMapIs(vid(vlan), v); }
  // Takes a bare number and not a VLAN type, so a test can also write values such as 0 and 4095
  // that are no VLAN.
  void sbd(char const *vrf, std::uint16_t vlan) { status->vrfToSBDVlanIs(L3::VrfName(vrf), vlan); }

  Vorn::Ptr<Vxlan::EnabledStatus> status = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
};

TEST_F(VxlanStatusChange, WhatTheStatusHoldsAtCreationMarksNothingAndTheMachineIsReadyAtOnce) {
  // All three inputs are filled before the machine exists; marking them again at the start would
  // report changes that never happened.
  vni(10, 10010);
  sbd("red", 100);
  status->decapUcastMcastFloodsetExcludeCpuIs(true);
  auto sm = start(defaultControl());
  EXPECT_TRUE(sm->synchronous());
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(marks->take(), Lines{});
  // With a synchronous control the first pass runs inside the creation, so no scan task is left
  // behind.
  EXPECT_EQ(scheduler->tasksNamed("Fanorel::Vxlan::VxlanStatusChangeSm-VxlanStatusSm0InputScanTask0").size(), 0u);
}

TEST_F(VxlanStatusChange, EachVniMapChangeMarksItsVlan) {
  auto sm = start(defaultControl());
  vni(10, 10010);   // added
  vni(10, 10011);   // changed
  status->vlanToVniMapDel(vid(10));  // removed
  // Three changes give three lines: the marks are not merged, and the VNI value itself does not
  // appear in them.
  EXPECT_EQ(marks->take(), (Lines{"vlan 10", "vlan 10", "vlan 10"}));
}

TEST_F(VxlanStatusChange, AnSbdChangeMarksTheOldThenTheNewVlanAndSkipsSidesThatAreNoVlan) {
  auto sm = start(defaultControl());
  struct Step {
    std::optional<std::uint16_t> to;  // none: the entry is removed
    Lines marked;
  };
  // The steps share one VRF, so the old side of each is what the step before wrote. From 200 to 0
  // marks 200, from 0 to 4095 marks nothing, and from 4095 to 300 marks only 300.
  std::vector<Step> const steps{
      {100, {"vlan 100"}},
      {200, {"vlan 100", "vlan 200"}},
      {0, {"vlan 200"}},  // 0 is no VLAN: only the old side
      {4095, {}},         // neither side is a VLAN
      {300, {"vlan 300"}},
      {std::nullopt, {"vlan 300"}},
  };
  for (auto const &s : steps) {
    if (s.to)
      sbd("red", *s.to);
    else
      status->vrfToSBDVlanDel(L3::VrfName("red"));
    // take() also empties the collector, so a step sees its own marks alone. The message names the
    // failing step.
    EXPECT_EQ(marks->take(), s.marked) << (s.to ? std::to_string(*s.to) : "removed");
  }
}

TEST_F(VxlanStatusChange, TheCpuFlagMarksEveryVniMappedVlanInEitherDirection) {
  auto sm = start(defaultControl());
  status->decapUcastMcastFloodsetExcludeCpuIs(true);
  EXPECT_EQ(marks->take(), Lines{});  // empty map
  vni(20, 10020);
  vni(10, 10010);
  // Discards the marks the two VNI entries caused themselves, which would otherwise come before
  // those of the flag.
  marks->take();
  status->decapUcastMcastFloodsetExcludeCpuIs(false);
  // The walk goes in VLAN order and not in order of insertion: 20 was added first, yet 10 is
  // marked first.
  EXPECT_EQ(marks->take(), (Lines{"vlan 10", "vlan 20"}));
  status->decapUcastMcastFloodsetExcludeCpuIs(true);
  EXPECT_EQ(marks->take(), (Lines{"vlan 10", "vlan 20"}));
}

TEST_F(VxlanStatusChange, VniMapKeysThatAreNoVlanAreDroppedCountedAndTraced) {
  traceOn("VxlanStatusChangeSm", 1);
  auto sm = start(defaultControl());
  vni(10, 10010);
  marks->take();
  // The raw setter takes a plain key, so it can store values outside 1 to 4094: both neighbours of
  // the range and the largest 16-bit number.
  for (std::uint16_t const key : {std::uint16_t(0), std::uint16_t(4095), std::uint16_t(65535)})
    EXPECT_NO_THROW(status->vlanToVniMapRawIs(key, 1)) << key;
  EXPECT_EQ(marks->take(), Lines{});
  EXPECT_EQ(sm->dropCount(), 3u);
  EXPECT_EQ(traced("dropped VNI-map key: vlanToVniMap key 0 is not a VLAN (1 to 4094)"), 1u);
  status->decapUcastMcastFloodsetExcludeCpuIs(true);  // the walk skips them and marks the rest
  EXPECT_EQ(marks->take(), Lines{"vlan 10"});
  // The dropped keys stay in the status map, so the walk meets them again and counts them once
  // more: 3 from the changes and 3 from the walk make 6.
  EXPECT_EQ(sm->dropCount(), 6u);
}

TEST_F(VxlanStatusChange, ASlicedStartMarksNothingBeforeReadyAndThenEveryChange) {
  // Thirty entries give the start enough work to be spread over several slices once the tasks
  // yield.
  for (unsigned v = 1; v <= 30; ++v) vni(v, 10000 + v);
  sbd("red", 100);
  yieldAlways();
  auto sm = start(async());
  for (char const *n : {"Fanorel::Vxlan::VxlanStatusChangeSm-VxlanStatusSm0InputScanTask0",
                        "Fanorel::Vxlan::VxlanStatusChangeSm-VxlanStatusSm0InputScanTask1",
                        "Fanorel::Vxlan::VxlanStatusChangeSm-VxlanStatusSm0InputScanTask2"})
    EXPECT_EQ(scheduler->tasksNamed(n).size(), 1u) << n;
  // Changes all three inputs between slices while the first pass is still running. turn % 30 + 1
  // stays within the VLANs 1 to 30 already mapped, and 101 + turn % 100 gives 101 to 200, so each
  // value written is a real VLAN that could be marked.
  ASSERT_TRUE(runSlices([&] { return sm->ready(); }, [&](int turn) {
    // Once the machine is ready a change does mark, so the inputs must be left alone from that
    // turn on or the check below would fail.
    if (!sm->ready()) {
      vni(static_cast<unsigned>(turn % 30) + 1, 20000u + static_cast<unsigned>(turn));
      status->decapUcastMcastFloodsetExcludeCpuIs(!status->decapUcastMcastFloodsetExcludeCpu());
      sbd("red", static_cast<std::uint16_t>(101 + turn % 100));
    }
  }));
  EXPECT_EQ(marks->take(), Lines{});
  // VLAN 4000 was not used during the start, so its mark can only come from this change.
  vni(4000, 1);
  EXPECT_EQ(marks->take(), Lines{"vlan 4000"});
}

TEST_F(VxlanStatusChange, DeleteAllMarksEverySbdVlanThenEveryMappedVlanOnceReady) {
  vni(10, 10010);
  vni(20, 10020);
  sbd("red", 100);
  sbd("blue", 200);
  yieldAlways();
  auto sm = start(async());
  sm->doDeleteAll();  // before the first pass ends: nothing
  EXPECT_EQ(marks->take(), Lines{});
  runUntilIdle();
  ASSERT_TRUE(sm->ready());
  sm->doDeleteAll();
  // blue comes before red, hence 200 before 100. The SBD VLANs come first, then the mapped VLANs
  // in ascending order.
  EXPECT_EQ(marks->take(), (Lines{"vlan 200", "vlan 100", "vlan 10", "vlan 20"}));  // VRFs in name order
}

TEST_F(VxlanStatusChange, NullInputsFailTheArgumentCheck) {
  // The check throws during creation, so no half-built machine is handed out. Catching
  // std::exception leaves the exact type open.
  EXPECT_THROW(VxlanStatusChangeSm::VxlanStatusChangeSmIs(nullptr, changeSet, defaultControl()), std::exception);
  EXPECT_THROW(VxlanStatusChangeSm::VxlanStatusChangeSmIs(status, nullptr, defaultControl()), std::exception);
}

}  // namespace
