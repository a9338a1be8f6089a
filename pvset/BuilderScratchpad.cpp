#include "pvset/BuilderScratchpad.h"

#include <utility>

#include <fmt/format.h>

#include "pvset/PvSetTrace.h"

namespace Fanorel {

void BuilderScratchpad::mergePvSet(PortVlanSet const &pvSet, bool tunnel) {
  DTRACE(PvSetTrace::builder(), 9, "mergePvSet {}", pvSet.pretty());
  portVlanSet_.merge(pvSet);
  if (tunnel) tunnelPortVlanSet_.merge(pvSet);
}

void BuilderScratchpad::mergePvSet(PortVlanSet &&pvSet) {
  DTRACE(PvSetTrace::builder(), 9, "mergePvSet {}", pvSet.pretty());
  portVlanSet_.takeMembers(pvSet);
}

void BuilderScratchpad::tunnelVersionIs(Multicast::Tunnel::TunnelId const &tunnel, std::uint64_t version) {
  DTRACE(PvSetTrace::builder(), 9, "tunnelVersionIs {},{}", tunnel.stringValue(), version);
  if (!tvList_)
    tvList_ =
        spareTvList_ && spareTvList_->refCount() == 1 ? std::exchange(spareTvList_, nullptr) : Vorn::make<TVList>();
  tvList_->tVPairIs(TVPair{tunnel, version});
}

void BuilderScratchpad::setToCpu(bool tunnel) {
  DTRACE(PvSetTrace::builder(), 8, "setToCpu");
  portVlanSet_.toCpuIs(true);
  if (tunnel) tunnelPortVlanSet_.toCpuIs(true);
}

void BuilderScratchpad::filterVlan(Bridging::VlanIdOrNone vlan) {
  DTRACE(PvSetTrace::builder(), 8, "filterVlan({})", vlan);
  filter_.filterVlan(vlan);
}

void BuilderScratchpad::filterVlanPort(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) {
  DTRACE(PvSetTrace::builder(), 8, "filterVlanPort({}, {})", vlan, port);
  filter_.filterVlanPort(vlan, port);
}

void BuilderScratchpad::filterTunnel(Multicast::Tunnel::TunnelId const &tunnel) {
  DTRACE(PvSetTrace::builder(), 8, "filterTunnel({})", tunnel.stringValue());
  filter_.filterTunnel(tunnel);
}

void BuilderScratchpad::filterIpTunnel(Nivo::IpGenAddr const &address) {
  DTRACE(PvSetTrace::builder(), 8, "filterIpTunnel({})", address);
  filter_.filterIpTunnel(address);
}

void BuilderScratchpad::filterLag(Nivo::IntfId lag) {
  DTRACE(PvSetTrace::builder(), 8, "filterLag({})", lag);
  filter_.filterLag(lag);
}

void BuilderScratchpad::filterPort(Nivo::IntfId port) {
  DTRACE(PvSetTrace::builder(), 8, "filterPort({})", port);
  filter_.filterPort(port);
}

void BuilderScratchpad::reset() noexcept {
  portVlanSet_.reset();
  tunnelPortVlanSet_.reset();
  if (tvList_ && tvList_->refCount() == 1) {
    tvList_->clear();
    spareTvList_ = std::move(tvList_);
  }
  tvList_ = nullptr;
  filter_ = MrouteFilter();
  complete_ = false;
}

bool BuilderScratchpad::operator==(BuilderScratchpad const &o) const {
  return tvList_ == o.tvList_ && complete_ == o.complete_ && portVlanSet_ == o.portVlanSet_ &&
         tunnelPortVlanSet_ == o.tunnelPortVlanSet_ && filter_ == o.filter_;
}

BuilderScratchpad::operator bool() const {
  return tvList_ || complete_ || portVlanSet_ != PortVlanSet() || tunnelPortVlanSet_ != PortVlanSet() ||
         filter_ != MrouteFilter();
}

std::string BuilderScratchpad::stringValue() const {
  return fmt::format(
      "Fanorel::BuilderScratchpad(portVlanSet={}, tunnelPortVlanSet={}, tvList={}, filter={}, "
      "complete={})",
      portVlanSet_.pretty(), tunnelPortVlanSet_.pretty(), tvList_ ? tvList_->pretty() : "null", filter_.stringValue(),
      complete_);
}

}  // namespace Fanorel
