/*
 * Creates the notification socket wrapper during construction and replaces or clears it through
 * attribute helpers that publish the change to reactors on the endpoint.
 */
#include "boundary/MrtPam.h"

#include "boundary/FastdropTrace.h"
#include "zel/Assert.h"

namespace Fanorel::BoundaryFastdrop {

MrtPam::MrtPam(Nivo::AddressFamily af, Nivo::NamespaceName netNs) : af_(af), netNs_(std::move(netNs)) {
  handlePamInit();
}

MrtPam::~MrtPam() { pamDel(); }

Vorn::Ptr<MrtPam::SocketPam> MrtPam::pamIs(std::string const &name) {
  // A repeated request for the same name returns the present wrapper and publishes nothing, so
  // reactors stay attached to it.
  if (pam_ && pam_->name() == name) return pam_;
  auto const fresh = Vorn::make<SocketPam>(name);
  Zel::assignAttr(*this, pam_, fresh, attrPam_);
  return fresh;
}

Vorn::Ptr<MrtPam::SocketPam> MrtPam::pamDel() { return Zel::delAttr(*this, pam_, attrPam_); }

void MrtPam::handlePamInit() {
  switch (af_) {
    case Nivo::AddressFamily::ipv4: break;
    case Nivo::AddressFamily::ipv6: ZEL_ASSERT(0 && "IPv6 is not supported."); return;
    default: ZEL_ASSERT(0 && "Unknown address family"); return;
  }
  DTRACE(Trace::debug(), 9, "Initializing Pam for IPv4");
  // The namespace goes onto the wrapper after pamIs has stored it; during construction no reactor
  // can yet see the state in between.
  pamIs(pamName)->netNsIs(netNs_);
}

std::string MrtPam::describe() const { return "BoundaryFastdrop::MrtPam " + netNs_.value(); }

}  // namespace Fanorel::BoundaryFastdrop
