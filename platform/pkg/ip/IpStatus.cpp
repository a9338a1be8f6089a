#include "pkg/ip/IpStatus.h"

ZEL_REGISTER_TYPE(Ip::Status);
ZEL_REGISTER_TYPE(Ip6::Status);
