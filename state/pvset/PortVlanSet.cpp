#include "state/pvset/PortVlanSet.h"

#include <tuple>

#include <fmt/format.h>

namespace Fanorel {

bool PortVlanSet::portVlanIs(PortVlan const &pv) {
  if (!members_.insert(pv).second) return false;
  changed();
  return true;
}

bool PortVlanSet::portVlanDel(PortVlan const &pv) {
  if (members_.erase(pv) == 0) return false;
  changed();
  return true;
}

PortVlanSet::const_iterator PortVlanSet::portVlanDel(const_iterator it) {
  changed();
  return members_.erase(it);
}

void PortVlanSet::portVlanDelAll() {
  if (members_.empty()) return;
  members_.clear();
  changed();
}

void PortVlanSet::merge(PortVlanSet const &other) {
  for (auto const &pv : other.members_) portVlanIs(pv);
}

void PortVlanSet::discard(PortVlanSet const &other) {
  for (auto const &pv : other.members_) portVlanDel(pv);
}

void PortVlanSet::toCpuIs(bool v) {
  if (toCpu_ != v) changed();
  toCpu_ = v;
}
void PortVlanSet::acceptingVlanIdIs(std::uint16_t v) {
  if (acceptingVlanId_ != v) changed();
  acceptingVlanId_ = v;
}
void PortVlanSet::fastdropIs(bool v) {
  if (fastdrop_ != v) changed();
  fastdrop_ = v;
}
void PortVlanSet::typeIs(std::uint32_t v) {
  if (type_ != v) changed();
  type_ = v;
}
void PortVlanSet::featureFlagIs(std::uint32_t v) {
  if (featureFlag_ != v) changed();
  featureFlag_ = v;
}
void PortVlanSet::plainVlanFloodsetIs(bool v) {
  if (plainVlanFloodset_ != v) changed();
  plainVlanFloodset_ = v;
}

std::uint32_t PortVlanSet::computeHash(std::uint32_t seed) const {
  Zel::Hash h(seed);
  for (auto const &pv : members_) pv.zelHashMix(h);
  h.hashMix(static_cast<std::uint8_t>(toCpu_));
  h.hashMix(acceptingVlanId_);
  h.hashMix(static_cast<std::uint8_t>(fastdrop_));
  h.hashMix(type_);
  h.hashMix(featureFlag_);
  h.hashMix(static_cast<std::uint8_t>(plainVlanFloodset_));
  return h.result();
}

bool PortVlanSet::operator==(PortVlanSet const &o) const {
  if (savedHash_ && o.savedHash_ && *savedHash_ != *o.savedHash_) return false;
  return std::tie(toCpu_, acceptingVlanId_, fastdrop_, type_, featureFlag_, plainVlanFloodset_, members_) ==
         std::tie(o.toCpu_, o.acceptingVlanId_, o.fastdrop_, o.type_, o.featureFlag_, o.plainVlanFloodset_, o.members_);
}

std::strong_ordering PortVlanSet::operator<=>(PortVlanSet const &o) const {
  if (auto c = members_ <=> o.members_; c != 0) return c;
  return std::tie(toCpu_, acceptingVlanId_, fastdrop_, type_, featureFlag_, plainVlanFloodset_) <=>
         std::tie(o.toCpu_, o.acceptingVlanId_, o.fastdrop_, o.type_, o.featureFlag_, o.plainVlanFloodset_);
}

std::string PortVlanSet::pretty() const {
  std::string out = "{";
  for (auto const &pv : members_) {
    out += ' ';
    out += pv.port.stringValue();
    out += pv.isOutLif() ? fmt::format(":lif {}", pv.outLif) : fmt::format(":{}", pv.outLif);
    if (pv.flags) out += fmt::format("#{:#x}", pv.flags);
    if (pv.overlayVlan) out += fmt::format("@{}", pv.overlayVlan);
  }
  out += " }";
  if (toCpu_) out += " toCpu";
  if (acceptingVlanId_) out += fmt::format(" acceptingVlan {}", acceptingVlanId_);
  if (fastdrop_) out += " fastdrop";
  if (type_) out += fmt::format(" type {}", type_);
  if (featureFlag_) out += fmt::format(" featureFlag {:#x}", featureFlag_);
  if (plainVlanFloodset_) out += " plainVlanFloodset";
  return out;
}

}  // namespace Fanorel
