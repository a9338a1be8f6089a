#pragma once
// Routing::Multicast::Notify::MrtNotifySocketPam: the endpoint of the kernel's multicast-routing
// notification socket (the upcalls for packets without a forwarding cache entry), on Nivo::Pam.
//
//   auto pam = Vorn::make<MrtNotifySocketPam>("MrouteMrtNotify");
//   pam->netNsIs(ns); pam->optionsIs(2); pam->maxRxPktDataIs(8124); pam->enabledIs(true);
//   pam->inject(upcallBytes);                 // tests: the kernel's message, read with rxPkt()
//
// Its options are the socket's option bits; the stand-in keeps them and opens no socket, so a
// message's data starts with the upcall exactly as injected.

#include <cstdint>
#include <string>

#include "nivo/Pam.h"
#include "zel/Attr.h"

namespace Routing::Multicast::Notify {

class MrtNotifySocketPam : public Nivo::Pam {
 public:
  ZEL_ATTR_ID(attrOptions_, "options");

  explicit MrtNotifySocketPam(std::string name) : Nivo::Pam(std::move(name)) {}

  std::uint32_t options() const noexcept { return options_; }
  void optionsIs(std::uint32_t v) { Zel::assignAttr(*this, options_, v, attrOptions_); }

 private:
  std::uint32_t options_ = 0;
};

}  // namespace Routing::Multicast::Notify
