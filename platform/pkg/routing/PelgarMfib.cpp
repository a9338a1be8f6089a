#include "pkg/routing/PelgarMfib.h"

#include "vesk/SafeRead.h"

ZEL_REGISTER_TYPE(Pelgar::Multicast::Fib::Status);

namespace Pelgar::Multicast::Fib {

std::uint8_t Route::getIntfFlags(Nivo::IntfId intf) const { return ZelSharedMem::lookup(intfColl(), intf); }

}  // namespace Pelgar::Multicast::Fib
