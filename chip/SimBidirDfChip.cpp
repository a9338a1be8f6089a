/*
 * Simulates a table of per-VLAN profiles whose entry count is checked against a configurable size.
 * Each operation is logged first, then traced, and add and delete also change the table and its
 * free flag. Verify compares nothing.
 */
#include "chip/SimBidirDfChip.h"

#include <fmt/format.h>

#include <utility>

#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("SimFabricBidir");
constexpr int level = 3;
}  // namespace

SimBidirDfChip::SimBidirDfChip(std::string name, std::uint32_t index) : BidirDfChip(std::move(name), index) {}

void SimBidirDfChip::doAddDfProfile(Bridging::VlanIdOrNone vlanId, std::uint64_t bitmap) {
  auto const seq = opLog_.record(name(), "doAddDfProfile", [&] {
    return SimOpLog::Args{{"vlanId", vlanId.stringValue()}, {"bitmap", fmt::format("{:#x}", bitmap)}};
  });
  DTRACE(th, level, "doAddDfProfilevlanId {}, numProfiles {}", vlanId.value(), dfProfile_.size());
  // The flag falls on the first refused add, not on the one that takes the last entry: with size
  // 32, the 32nd profile is stored and the 33rd add clears it.
  if (dfProfile_.size() < dfTblSize_) {
    dfProfileIs(vlanId, true);
    opLog_.resultIs(seq, "stored");
  } else {
    dfProfileTblFreeIs(false);
    opLog_.resultIs(seq, "full");
  }
}

void SimBidirDfChip::doDelDfProfile(Bridging::VlanIdOrNone vlanId) {
  opLog_.record(name(), "doDelDfProfile", [&] { return SimOpLog::Args{{"vlanId", vlanId.stringValue()}}; });
  dfProfileDel(vlanId);
  DTRACE(th, level, "doDelDfProfilevlanId {}, numProfiles {}", vlanId.value(), dfProfile_.size());
  // The size is tested again because it can be lowered below the current count; then one removal
  // may not make room.
  if (dfProfile_.size() < dfTblSize_) dfProfileTblFreeIs(true);
}

void SimBidirDfChip::doVerifyDfProfile(Bridging::VlanIdOrNone vlanId, std::uint64_t bitmap) {
  opLog_.record(name(), "doVerifyDfProfile", [&] {
    return SimOpLog::Args{{"vlanId", vlanId.stringValue()}, {"bitmap", fmt::format("{:#x}", bitmap)}};
  });
  DTRACE(th, level, "doVerifyDfProfilevlanId {}, bitmap {}", vlanId.value(), bitmap);
}

}  // namespace Fanorel
