#include "pkg/interface/EthLagIntfStatusDir.h"

#include "zel/Entity.h"

namespace Interface {

Vorn::Ptr<EthLagIntfStatus> EthLagIntfStatusDir::intfStatusIs(Nivo::IntfId lag) {
  if (auto present = intfStatus_.get(lag)) return present;
  auto status = Vorn::make<EthLagIntfStatus>(lag.stringValue(), lag);
  intfStatus_.set(lag, status);
  return status;
}

}  // namespace Interface

ZEL_REGISTER_TYPE(Interface::EthLagIntfStatusDir);
