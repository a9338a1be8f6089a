/*
 * Registers two separate types named BidirStatus, told apart by their namespaces.
 */
#include "pkg/routing/BidirStatus.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::BidirStatus);
ZEL_REGISTER_TYPE(Vesk::Multicast::Fib::BidirStatus);
