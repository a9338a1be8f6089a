/*
 * Returns a context to its default attributes, copies it and prints it. reset and clone each name
 * all nine stored fields one by one, so a field added to the class has to be added to both.
 */
#include "pvset/MrouteBuilderContext.h"

#include <fmt/format.h>

namespace Fanorel {

void MrouteBuilderContext::reset() noexcept {
  acceptingVlanId_ = Bridging::VlanIdOrNone();
  acceptingIntfId_ = Nivo::IntfId();
  group_ = Nivo::IpGenAddr();
  sbdVlanId_ = Bridging::VlanIdOrNone();
  routeKey_ = RouteKey();
  // Read from the key just cleared, so it has to follow that assignment; otherwise forwardingType
  // would still answer for the previous route.
  kind_ = routeKey_.kind();
  vrfName_ = L3::VrfName();
  vrfId_ = Vrf::VrfIdMap::VrfId();
  fastdrop_ = false;
}

Vorn::Ptr<MrouteBuilderContext> MrouteBuilderContext::clone() const {
  auto c = Vorn::make<MrouteBuilderContext>();
  c->acceptingVlanId_ = acceptingVlanId_;
  c->acceptingIntfId_ = acceptingIntfId_;
  c->group_ = group_;
  c->sbdVlanId_ = sbdVlanId_;
  c->routeKey_ = routeKey_;
  c->kind_ = kind_;
  c->vrfName_ = vrfName_;
  c->vrfId_ = vrfId_;
  c->fastdrop_ = fastdrop_;
  return c;
}

std::string MrouteBuilderContext::stringValue() const {
  return fmt::format("Ctx( iifVlan :{}, iif: {},key: {}, group: {} fastdrop: {}", acceptingVlanId_.value(),
                     acceptingIntfId_.stringValue(), routeKey_.pretty(), group_.stringValue(), fastdrop_);
}

}  // namespace Fanorel
