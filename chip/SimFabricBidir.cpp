/*
 * Owns two independent chip collections, one for group chips and one for DF chips, and passes
 * their creation and removal to the shared helpers in SimChipColl.h. A chip has this fabric as
 * parent from creation until it is removed or the fabric is destroyed.
 */
#include "chip/SimFabricBidir.h"

#include <utility>

#include "chip/SimChipColl.h"

namespace Fanorel {

SimFabricBidir::SimFabricBidir(std::string name) : Zel::Entity(std::move(name)) {}

SimFabricBidir::~SimFabricBidir() {
  // Chips may outlive the fabric (a programmer's fabric holds them): no dangling parent.
  simChipsOrphan(bidirGroupChip_);
  simChipsOrphan(bidirDfChip_);
}

Vorn::Ptr<SimFabricBidir> SimFabricBidir::SimFabricBidirIs(std::string const &name) {
  return Vorn::make<SimFabricBidir>(name);
}

Vorn::Ptr<SimFabricBidir> simFabricBidirFactory(std::string const &name) {
  return SimFabricBidir::SimFabricBidirIs(name);
}

// Asking again for the same name and index returns the existing chip, so its table and log are
// kept.
Vorn::Ptr<SimBidirGroupChip> SimFabricBidir::bidirGroupChipIs(std::string const &name, std::uint32_t index) {
  return simChipIs(*this, bidirGroupChip_, name, index, "SimFabricBidir", "bidirGroupChip");
}
// The returned pointer keeps the chip alive after the collection has dropped it.
Vorn::Ptr<SimBidirGroupChip> SimFabricBidir::bidirGroupChipDel(std::string const &name) {
  return simChipDel(bidirGroupChip_, name);
}
void SimFabricBidir::bidirGroupChipDelAll() { simChipDelAll(bidirGroupChip_); }

Vorn::Ptr<SimBidirDfChip> SimFabricBidir::bidirDfChipIs(std::string const &name, std::uint32_t index) {
  return simChipIs(*this, bidirDfChip_, name, index, "SimFabricBidir", "bidirDfChip");
}
Vorn::Ptr<SimBidirDfChip> SimFabricBidir::bidirDfChipDel(std::string const &name) {
  return simChipDel(bidirDfChip_, name);
}
// Names are copied before any removal, since deleting while iterating would invalidate the loop;
// each chip is then orphaned and removed singly.
void SimFabricBidir::bidirDfChipDelAll() { simChipDelAll(bidirDfChip_); }

}  // namespace Fanorel
