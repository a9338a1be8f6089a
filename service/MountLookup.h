#pragma once
// Look-ups of mounted entities by path for the mount catalogue: null when the manager is absent,
// nothing is mounted at the path, or the entity there is of another type. Shared-memory tables of
// the Pelgar kind first pass the platform's access check when the manager asks for it.

#include <string>

#include "kordex/EntityManager.h"
#include "pkg/iptunnel/GroupStatusType.h"
#include "pkg/irb/AppClient.h"
#include "pkg/mvpn/MvpnClient.h"
#include "vesk/EntityManager.h"

namespace Fanorel::MountLookup {

namespace Selectors {
// The platform's selectors of whose status is meant.
constexpr Routing::Multicast::GroupStatusType groupStatusType0{0};
constexpr Routing::Multicast::GroupStatusType groupStatusType3{3};
constexpr Routing::Multicast::MvpnClient mvpnClient0{0};
constexpr Routing::Multicast::MvpnClient mvpnClient2{2};
constexpr Routing::Multicast::MvpnClient mvpnClient3{3};
constexpr Irb::Multicast::App::Client irbClient3{3};
constexpr Irb::Multicast::App::Client proxyClient6{6};
}  // namespace Selectors

template <class T>
Vorn::Ptr<T> kordex(Kordex::EntityManager const *em, std::string const &path) {
  return em ? em->getEntity<T>(path) : nullptr;
}

template <class T>
Vorn::Ptr<T> vesk(ZelSharedMem::EntityManager const *em, std::string const &path) {
  return em ? em->getEntity<T>(path) : nullptr;
}

template <class T>
Vorn::Ptr<T> pelgar(ZelSharedMem::EntityManager const *em, std::string const &path) {
  if (!em) return nullptr;
  if (em->needsAccessCheck()) em->assertSafeToAccess(path);
  return em->getEntity<T>(path);
}

}  // namespace Fanorel::MountLookup
