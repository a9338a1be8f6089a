/*
 * Answers designated-forwarder profile requests from two maps keyed by VLAN, one of profiles and
 * one of transactions. An add finds or creates the VLAN's transaction, checks the room left, then
 * settles and returns it in the same call; a delete clears both entries. The container at the end
 * builds chips by name and leaves their removal to the shared simChip helpers.
 */
#include "chip/SimAsyncBidirDfChip.h"

#include <utility>

#include "chip/SimChipColl.h"
#include "trace/DebugHandle.h"

ZEL_REGISTER_TYPE(Fanorel::SimAsyncFabricBidir);

namespace Fanorel {

namespace {
Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("SimAsyncFabricBidir");
  return h;
}
}  // namespace

SimAsyncBidirDfChip::SimAsyncBidirDfChip(std::string name, std::uint32_t index)
    : AsyncBidirDfChip(std::move(name), index) {}

// Gives back the transaction already stored for the id, so repeated adds of one VLAN share an
// object and are told apart by its status version.
Vorn::Ptr<Tumo::Xact> SimAsyncBidirDfChip::dfAllocXactIs(std::uint32_t id) {
  if (auto x = dfAllocXact_.get(id)) return x;
  auto x = Vorn::make<Tumo::Xact>(id);
  dfAllocXact_.set(id, x);
  return x;
}

AsyncBidirDfChip::XactPtr SimAsyncBidirDfChip::doAddDfProfile(Bridging::VlanIdOrNone vlanId, RpaBitmap,
                                                              XactPtr const &) {
  DTRACE(th(), 3, "doAddDfProfile: vlanId {}, numProfiles {}", vlanId.value(), dfProfile_.size());
  // Fetched before the room check, so a refused add has a transaction to carry its failure. With
  // dfTblSize 2 and VLANs 10 and 20 stored, adding 30 fails (2 <= 2) and leaves a transaction
  // without a profile until doDelDfProfile clears it.
  auto const xact = dfAllocXactIs(vlanId.value());
  // A VLAN that has a profile counts too: a full table refuses its re-add.
  if (dfTblSize_ <= dfProfile_.size()) {
    dfProfileFailureReasonIs(defaultXactFailureReason_);
    xact->resultIs(Tumo::XactResult::failure);
  } else {
    dfProfile_.set(vlanId, true);
    xact->resultIs(Tumo::XactResult::success);
  }
  xact->statusVersionIs(xact->statusVersion() + 1);
  DTRACE(th(), 3, " Total profiles {}", dfProfile_.size());
  return xact;
}

void SimAsyncBidirDfChip::doDelDfProfile(Bridging::VlanIdOrNone vlanId) {
  dfProfile_.del(vlanId);
  dfAllocXact_.del(vlanId.value());
  DTRACE(th(), 3, "doDelDfProfile: vlanId {}, numProfiles {}", vlanId.value(), dfProfile_.size());
}

void SimAsyncBidirDfChip::doVerifyDfProfile(Bridging::VlanIdOrNone, RpaBitmap) {
  DTRACE(th(), 3, "doVerifyDfProfile: Num of dfProfiles: {}", dfProfile_.size());
}

// The reason is kept per chip, not per transaction, so the argument plays no part.
BidirDfFailureReason SimAsyncBidirDfChip::doGetBidirDfXactFailureReason(XactPtr const &) {
  return dfProfileFailureReason();
}

SimAsyncFabricBidir::SimAsyncFabricBidir(std::string name) : Zel::Entity(std::move(name)) {}
SimAsyncFabricBidir::~SimAsyncFabricBidir() { simChipDelAll(bidirDfChip_); }

Vorn::Ptr<SimAsyncFabricBidir> SimAsyncFabricBidir::SimAsyncFabricBidirIs(std::string const &name) {
  return Vorn::make<SimAsyncFabricBidir>(name);
}
Vorn::Ptr<SimAsyncFabricBidir> simAsyncFabricBidirFactory(std::string const &name) {
  return SimAsyncFabricBidir::SimAsyncFabricBidirIs(name);
}

Vorn::Ptr<SimAsyncBidirDfChip> SimAsyncFabricBidir::bidirDfChipIs(std::string const &name, std::uint32_t index) {
  return simChipIs(*this, bidirDfChip_, name, index, "SimAsyncFabricBidir", "bidirDfChip");
}
Vorn::Ptr<SimAsyncBidirDfChip> SimAsyncFabricBidir::bidirDfChipDel(std::string const &name) {
  return simChipDel(bidirDfChip_, name);
}
void SimAsyncFabricBidir::bidirDfChipDelAll() { simChipDelAll(bidirDfChip_); }

}  // namespace Fanorel
