#include "pkg/irb/McastIrbStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Irb::Multicast::McastIrbStatus);

namespace Irb::Multicast {
std::string McastIrbStatus::mountPath(Nivo::AddressFamily af, App::Client client) {
  return Pkg::familyPath(af, "irb/multicast/irbStatus", "irb/multicast6/irbStatus", "client",
                         static_cast<unsigned>(client));
}

}  // namespace Irb::Multicast
