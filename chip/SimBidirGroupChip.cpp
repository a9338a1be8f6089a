/*
 * Simulates a group table that hands out numbered handles while entries remain below the capacity.
 * An add leaves its answer in the bidirGroupHandle attribute, and later delete and verify calls
 * name the entry by that handle. The VRF and prefix go only to the log and trace, so the table
 * itself knows handles alone.
 */
#include "chip/SimBidirGroupChip.h"

#include <fmt/format.h>

#include <utility>

#include "trace/DebugHandle.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("SimFabricBidir");
constexpr int level = 3;
}  // namespace

SimBidirGroupChip::SimBidirGroupChip(std::string name, std::uint32_t index) : BidirGroupChip(std::move(name), index) {}

void SimBidirGroupChip::doAddBidirGroup(L3::VrfName const &vrfName, Nivo::IpGenPrefix const &prefix) {
  auto const seq = opLog_.record(name(), "doAddBidirGroup", [&] {
    return SimOpLog::Args{{"vrfName", vrfName.stringValue()}, {"prefix", prefix.stringValue()}};
  });
  DTRACE(th, level, "doAddBidirGroup, prefix {}", prefix);
  if (handle_.size() < total_) {
    // The counter moves only when there is room, and deletion never winds it back. With total 2,
    // adds give 1 and 2, a third gets the null handle, and after deleting 1 the next add gives 3.
    RouteHandle const h(nextHandleInc(1));
    bidirGroupHandleIs(h);
    handleIs(h, true);
  } else {
    bidirGroupHandleIs(RouteHandle());
    mcastGroupTcamFreeIs(false);
  }
  // Reads the attribute back after either branch, so a refusal is logged too; the text is built
  // only if the call was recorded.
  opLog_.resultIs(seq, [&] { return fmt::format("{}", bidirGroupHandle().value()); });
}

void SimBidirGroupChip::doDelBidirGroup(RouteHandle bidirGroupHandle) {
  opLog_.record(name(), "doDelBidirGroup", [&] {
    return SimOpLog::Args{{"bidirGroupHandle", fmt::format("{}", bidirGroupHandle.value())}};
  });
  DTRACE(th, level, "doDelBidirGroup, Handle: {}", bidirGroupHandle.value());
  // An unknown or already deleted handle ends here, logged but with the free flag untouched.
  if (!handleInUse(bidirGroupHandle)) return;
  handleDel(bidirGroupHandle);
  if (handle_.size() < total_) mcastGroupTcamFreeIs(true);
}

void SimBidirGroupChip::doVerifyBidirGroup(RouteHandle bidirGroupHandle, L3::VrfName const &vrfName,
                                           Nivo::IpGenPrefix const &prefix) {
  opLog_.record(name(), "doVerifyBidirGroup", [&] {
    return SimOpLog::Args{{"bidirGroupHandle", fmt::format("{}", bidirGroupHandle.value())},
                          {"vrfName", vrfName.stringValue()},
                          {"prefix", prefix.stringValue()}};
  });
  DTRACE(th, level, "doVerifyBidirGroup, Handle: {} prefix {}", bidirGroupHandle.value(), prefix);
  ZEL_ASSERT(handleInUse(bidirGroupHandle));
}

}  // namespace Fanorel
