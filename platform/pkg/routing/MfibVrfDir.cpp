#include "pkg/routing/MfibVrfDir.h"

namespace Routing::Multicast::Fib {

Vorn::Ptr<MfibVrfAdapter> MfibVrfDir::mfibVrfAdapterIs(L3::VrfName const &vrf) {
  auto *n = refs_.findMutable(vrf);
  if (n) {
    ++*n;
    return adapter_.get(vrf);
  }
  refs_.put(vrf, 1);
  auto a = Vorn::make<MfibVrfAdapter>(vrf.value());
  adapter_.set(vrf, a);
  return a;
}

Vorn::Ptr<MfibVrfAdapter> MfibVrfDir::mfibVrfAdapterDel(L3::VrfName const &vrf) {
  auto *n = refs_.findMutable(vrf);
  if (!n) return nullptr;
  if (--*n > 0) return nullptr;
  refs_.erase(vrf);
  return adapter_.del(vrf);
}

}  // namespace Routing::Multicast::Fib
