#include "nivo/IntfIdKinds.h"

#include <cstring>
#include <string>

namespace Nivo {

std::uint32_t EthIntfId::module(IntfId id) noexcept {
  if (!isEthernet(id)) return 0;
  bool const multiPart = ((id.index() >> 8) & 0xff) != 0;
  return multiPart ? id.index() >> 16 : 0;
}

std::uint16_t VlanIntfId::vlanId(IntfId id) noexcept {
  bool const valid = isVlanIntfId(id) && id.index() <= IntfId::maxVlanIntfNumber;
  return valid ? static_cast<std::uint16_t>(id.index()) : 0;
}

IntfId VlanIntfId::vlanIdToIntfId(std::uint16_t v) { return IntfId("Vlan" + std::to_string(v)); }

IntfId SubIntfId::parentIntfId(IntfId id) {
  if (!isSubIntfId(id)) return IntfId();
  std::string const &p = id.internedPayload();
  if (p.size() != 8) return IntfId();
  std::uint32_t parent = 0;
  std::memcpy(&parent, p.data(), 4);
  return IntfId::fromRaw(parent);
}

IntfId VxlanTunnelIntfId::vxlanTunnelToIntfId(std::uint32_t n) { return IntfId("Vxlan" + std::to_string(n)); }

}  // namespace Nivo
