/*
 * Defines the factories of the two prefix route tables, each building its entity under the default
 * name from the header, and registers both types with Zel.
 */
#include "prefix/PrefixRouteTables.h"

namespace Fanorel {

Vorn::Ptr<PrefixRouteConfig> PrefixRouteConfig::PrefixRouteConfigIs() { return Vorn::make<PrefixRouteConfig>(); }
Vorn::Ptr<PrefixRouteStatus> PrefixRouteStatus::PrefixRouteStatusIs() { return Vorn::make<PrefixRouteStatus>(); }
Vorn::Ptr<PrefixRouteConfig> prefixRouteConfigFactory() { return PrefixRouteConfig::PrefixRouteConfigIs(); }
Vorn::Ptr<PrefixRouteStatus> prefixRouteStatusFactory() { return PrefixRouteStatus::PrefixRouteStatusIs(); }

}  // namespace Fanorel

ZEL_REGISTER_TYPE(Fanorel::PrefixRouteConfig);
ZEL_REGISTER_TYPE(Fanorel::PrefixRouteStatus);
